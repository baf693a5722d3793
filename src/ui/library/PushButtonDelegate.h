// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QStyledItemDelegate>

// Draws a column of the protocol list as push buttons; editing a cell stands
// for pressing its button.
class PushButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PushButtonDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void pressed();
    void released();

public slots:
    void buttonPressed();
    void buttonReleased();
};
