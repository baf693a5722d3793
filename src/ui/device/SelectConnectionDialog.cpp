// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/device/SelectConnectionDialog.h"

#include "device/TavroConnectionModel.h"
#include "ui/library/RowSelectionTable.h"
#include "ui_SelectConnectionDialog.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>

namespace {

// Both standard buttons get this fixed size, because they show only a background picture.
const QSize kButtonSize(101, 30);

// The rules of one style sheet, joined as the dialog's sheets have always been written.
QString joinedRules(const QStringList &rules, int blanks)
{
    // The rules are joined by this many spaces; the count changes only whitespace inside the
    // sheet.
    return rules.join(QString(blanks, QLatin1Char(' ')));
}

// One hook shared by every dialog, made on first use. An empty std::function means the modal loop
// runs.
SelectConnectionDialog::AnswerHook &answerHook()
{
    static SelectConnectionDialog::AnswerHook hook;
    return hook;
}

// The buttons show only their pictures; the name and tip are for screen
// readers and the pointer.
void styleButton(QPushButton *button, const QString &upImage, const QString &downImage, const QString &name,
                 const QString &tip)
{
    // The button box may not hold this standard button, and then there is nothing to style.
    if (!button)
        return;
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setStyleSheet(joinedRules(
        {QStringLiteral("QPushButton{background-image: url(:/Resources/%1); border-style:none }").arg(upImage),
         QStringLiteral("QPushButton:pressed{background-image: url(:/Resources/%1); border-style:none }")
             .arg(downImage)},
        22));
    // The label is cleared so only the picture shows; the accessible name set above still names
    // the button.
    button->setText(QString());
    button->setFixedSize(kButtonSize);
}

} // namespace

// m_model may be null; the preselection loop and selectedConnection both check for this.
SelectConnectionDialog::SelectConnectionDialog(TavroConnectionModel *model, QWidget *parent, Qt::WindowFlags flags,
                                               TavroConnection *preselected)
    : QDialog(parent, flags), m_ui(new Ui::SelectConnectionLayout), m_model(model)
{
    m_ui->setupUi(this);

    RowSelectionTable *table = m_ui->connectionsTable;
    table->setModel(m_model);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 0 unless a row's connection equals the preselected one; when several rows match, the
    // last one wins. The loop does not run without a preselection or a model.
    int preselectedRow = 0;
    for (int row = 0; preselected && m_model && row < m_model->connectionCount(); ++row) {
        if (m_model->connectionAt(row) == preselected)
            preselectedRow = row;
    }
    table->selectRow(preselectedRow);

    // The selector matches the dialog by the object name that the generated layout gives it.
    setStyleSheet(QStringLiteral("QWidget#SelectConnectionLayout{background-image: url(:/Resources/app-bg.png) }"));
    styleButton(m_ui->buttonBox->button(QDialogButtonBox::Ok), QStringLiteral("ok-up.png"),
                QStringLiteral("ok-down.png"), QCoreApplication::translate("SelectConnectionDialog", "OK"),
                QCoreApplication::translate("SelectConnectionDialog", "Use the selected machine"));
    styleButton(m_ui->buttonBox->button(QDialogButtonBox::Cancel), QStringLiteral("cancel-up.png"),
                QStringLiteral("cancel-down.png"), QCoreApplication::translate("SelectConnectionDialog", "Cancel"),
                QCoreApplication::translate("SelectConnectionDialog", "Close without choosing a machine"));
    table->setAccessibleName(QCoreApplication::translate("SelectConnectionDialog", "Machines"));
    // Four rules for the table itself, its items, the selected item and the hovered item.
    table->setStyleSheet(joinedRules(
        {QStringLiteral("QWidget#connectionsTable {background-color: #5e5e5d; border:1px solid black;}"),
         QStringLiteral("#connectionsTable::item{color: white; font-size: 12px; font-family: 'Arial'; height: 20; }"),
         QStringLiteral("#connectionsTable::item:selected{ background-color: #737372; border-style: none;}"),
         QStringLiteral("#connectionsTable::item:hover{ border: 1px solid #868685;} ")},
        37));
    // Columns take the width of their contents, so the user cannot drag them.
    table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

SelectConnectionDialog::~SelectConnectionDialog() = default;

TavroConnection *SelectConnectionDialog::getConnection(TavroConnectionModel *model, QWidget *parent,
                                                       const QString &title, TavroConnection *preselected)
{
    // The dialog lives on the stack. Its selection is read before it is destroyed at return.
    SelectConnectionDialog dialog(model, parent, {}, preselected);
    dialog.setWindowTitle(title);
    // A copy: the hook may replace itself while it answers.
    const AnswerHook hook = answerHook();
    // With a hook set, exec never runs: the hook selects a row if it wishes and returns the
    // result.
    const int result = hook ? hook(dialog) : dialog.exec();
    // Any result but Accepted, Rejected included, gives null.
    return result == QDialog::Accepted ? dialog.selectedConnection() : nullptr;
}

void SelectConnectionDialog::setAnswerHook(AnswerHook hook)
{
    // Setting an empty hook brings back the modal exec in getConnection.
    answerHook() = std::move(hook);
}

RowSelectionTable *SelectConnectionDialog::connectionsTable() const
{
    return m_ui->connectionsTable;
}

TavroConnection *SelectConnectionDialog::selectedConnection() const
{
    const QItemSelectionModel *selection = m_ui->connectionsTable->selectionModel();
    if (!m_model || !selection)
        return nullptr;
    const QModelIndexList rows = selection->selectedRows();
    // Single selection keeps at most one row selected; its model row gives the connection.
    return rows.isEmpty() ? nullptr : m_model->connectionAt(rows.first().row());
}
