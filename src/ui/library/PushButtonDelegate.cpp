// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/PushButtonDelegate.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleOptionButton>

// The delegate only fills in Qt's item delegate hooks; it keeps no state of its own.
PushButtonDelegate::PushButtonDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The option is copied so that initStyleOption can fill in the cell's text, palette and state from
// the index without touching the view's option. Those values are then handed to a button option
// and drawn as a push button.
void PushButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);

    QStyleOptionButton button;
    button.text = item.text;
    button.rect = item.rect;
    button.palette = item.palette;
    button.state = item.state;
    // A view option can come without a widget; the application's style then draws the button.
    const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, item.widget);
}

// Every editor button forwards its press and release through the delegate's own signals, so one
// connection to the delegate covers every cell.
QWidget *PushButtonDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *button = new QPushButton(parent);
    connect(button, &QPushButton::pressed, this, &PushButtonDelegate::buttonPressed);
    connect(button, &QPushButton::released, this, &PushButtonDelegate::buttonReleased);
    return button;
}

// An editor that is not a push button is left as it is.
void PushButtonDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *button = qobject_cast<QPushButton *>(editor);
    if (!button)
        return;
    button->setText(index.data(Qt::EditRole).toString());
    // Opening the cell's editor is the press of its button.
    emit const_cast<PushButtonDelegate *>(this)->pressed();
    button->setDown(true);
}

// The button's text came from the same EditRole in setEditorData, so the model gets back what it
// gave unless the text changed meanwhile.
void PushButtonDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *button = qobject_cast<QPushButton *>(editor))
        model->setData(index, button->text(), Qt::EditRole);
}

void PushButtonDelegate::buttonPressed()
{
    emit pressed();
}

void PushButtonDelegate::buttonReleased()
{
    emit released();
}
