// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <functional>

class RowSelectionTable;
class TavroConnection;
class TavroConnectionModel;

namespace Ui {
class SelectConnectionLayout;
}

// The small modal dialog in which the user picks the machine an operation
// (an upload, saving the data log) is meant for.
class SelectConnectionDialog : public QDialog
{
public:
    // Answers the dialog in place of the modal loop: given the built dialog, it
    // may select a row and returns QDialog::Accepted or QDialog::Rejected.
    using AnswerHook = std::function<int(SelectConnectionDialog &dialog)>;

    // The preselected machine's row is selected at first; without one (or when
    // it is not listed), the first row.
    SelectConnectionDialog(TavroConnectionModel *model, QWidget *parent = nullptr, Qt::WindowFlags flags = {},
                           TavroConnection *preselected = nullptr);
    ~SelectConnectionDialog() override;

    // The machine the user chose, or null when cancelled or nothing was
    // selected. The connection may be detached; the caller checks isConnected.
    static TavroConnection *getConnection(TavroConnectionModel *model, QWidget *parent, const QString &title,
                                          TavroConnection *preselected = nullptr);

    // For tests and headless runs: every following getConnection is answered by
    // the hook until it is set to an empty one.
    static void setAnswerHook(AnswerHook hook);

    RowSelectionTable *connectionsTable() const;
    // The chosen machine as the dialog stands: the first selected row's connection.
    TavroConnection *selectedConnection() const;

private:
    QScopedPointer<Ui::SelectConnectionLayout> m_ui;
    TavroConnectionModel *m_model;
};
