// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/device/SelectConnectionDialog.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "ui/library/RowSelectionTable.h"

#include "support/ScriptedHid.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

class SelectConnectionDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogIsBuiltAsDesigned();
    void firstRowIsSelected_data();
    void firstRowIsSelected();
    void preselectedMachineIsSelected_data();
    void preselectedMachineIsSelected();
    void getConnectionReturnsTheChoice_data();
    void getConnectionReturnsTheChoice();
    void modalDialogIsAnsweredFromOutside_data();
    void modalDialogIsAnsweredFromOutside();
    void rowFoundWhileOpenShowsUp();

private:
    void addMachines(int count);

    // The model reads from this scripted HID bus. init replaces both for every case; cleanup
    // resets only the model.
    std::unique_ptr<ScriptedHid> m_bus;
    std::unique_ptr<TavroConnectionModel> m_model;
};

void SelectConnectionDialogTest::initTestCase()
{
    // The dialog's style sheets use images from the cyclora resources, so they are loaded once for
    // every case.
    Q_INIT_RESOURCE(cyclora);
}

void SelectConnectionDialogTest::init()
{
    m_bus = std::make_unique<ScriptedHid>();
    m_model = std::make_unique<TavroConnectionModel>(*m_bus);
}

void SelectConnectionDialogTest::cleanup()
{
    SelectConnectionDialog::setAnswerHook({});
    m_model.reset();
}

// Each machine gets its own device path and a serial counted from 1. For example, count 2 adds
// /dev/scripted0 as SN-1 and /dev/scripted1 as SN-2. A single update then gives the model one row
// per machine.
void SelectConnectionDialogTest::addMachines(int count)
{
    for (int i = 0; i < count; ++i)
        m_bus->addMachine(QByteArray("/dev/scripted") + QByteArray::number(i), QStringLiteral("SN-%1").arg(i + 1));
    m_model->update();
}

// The form's values are compared literally. The style sheets include runs of 37 and 22 spaces
// between rules, so any whitespace change to these strings fails this test.
void SelectConnectionDialogTest::dialogIsBuiltAsDesigned()
{
    addMachines(1);
    SelectConnectionDialog dialog(m_model.get());

    QCOMPARE(dialog.objectName(), QStringLiteral("SelectConnectionLayout"));
    QCOMPARE(dialog.size(), QSize(396, 237));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.styleSheet(),
             QStringLiteral("QWidget#SelectConnectionLayout{background-image: url(:/Resources/app-bg.png) }"));

    auto *table = dialog.findChild<RowSelectionTable *>("connectionsTable");
    QVERIFY(table);
    QCOMPARE(table, dialog.connectionsTable());
    // The table shows the model itself, so its rows are the model's rows, and the row numbers used
    // in these tests index both.
    QCOMPARE(table->model(), m_model.get());
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    const QString gap37(37, ' ');
    QCOMPARE(table->styleSheet(),
             "QWidget#connectionsTable {background-color: #5e5e5d; border:1px solid black;}" + gap37 +
                 "#connectionsTable::item{color: white; font-size: 12px; font-family: 'Arial'; height: 20; }" + gap37 +
                 "#connectionsTable::item:selected{ background-color: #737372; border-style: none;}" + gap37 +
                 "#connectionsTable::item:hover{ border: 1px solid #868685;} ");

    auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(box);
    QCOMPARE(box->orientation(), Qt::Horizontal);
    const QString gap22(22, ' ');
    const QList<std::pair<QDialogButtonBox::StandardButton, QString>> buttons{{QDialogButtonBox::Ok, "ok"},
                                                                              {QDialogButtonBox::Cancel, "cancel"}};
    // Both buttons are image-only, with the same fixed size. Each button's image name gives its up
    // and pressed images; for example, "ok" gives ok-up.png and ok-down.png.
    for (const auto &[which, image] : buttons) {
        QPushButton *button = box->button(which);
        QVERIFY(button);
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->minimumSize(), QSize(101, 30));
        QCOMPARE(button->maximumSize(), QSize(101, 30));
        QCOMPARE(
            button->styleSheet(),
            QStringLiteral("QPushButton{background-image: url(:/Resources/%1-up.png); border-style:none }").arg(image) +
                gap22 +
                QStringLiteral("QPushButton:pressed{background-image: url(:/Resources/%1-down.png); "
                               "border-style:none }")
                    .arg(image));
    }
}

void SelectConnectionDialogTest::firstRowIsSelected_data()
{
    QTest::addColumn<int>("machines");
    QTest::addColumn<int>("selected");
    // With no rows nothing can be selected, so the selected row is -1. With rows, the first one is
    // selected.
    QTest::addRow("no machine") << 0 << -1;
    QTest::addRow("two machines") << 2 << 0;
}

void SelectConnectionDialogTest::preselectedMachineIsSelected_data()
{
    QTest::addColumn<int>("machines");
    QTest::addColumn<int>("preselected"); // -1: none
    QTest::addColumn<int>("selected");
    QTest::addRow("the second of three") << 3 << 1 << 1;
    QTest::addRow("the last of three") << 3 << 2 << 2;
    QTest::addRow("the first of three") << 3 << 0 << 0;
    QTest::addRow("none falls back to the first") << 3 << -1 << 0;
}

void SelectConnectionDialogTest::preselectedMachineIsSelected()
{
    QFETCH(int, machines);
    QFETCH(int, preselected);
    QFETCH(int, selected);
    addMachines(machines);
    // connectionAt(-1) is null, which getConnectionReturnsTheChoice also relies on for its -1
    // rows. The last data row therefore passes no preselection and expects row 0.
    TavroConnection *machine = m_model->connectionAt(preselected);
    SelectConnectionDialog dialog(m_model.get(), nullptr, {}, machine);
    QCOMPARE(dialog.connectionsTable()->selectedViewRow(), selected);

    // getConnection offers the same, and OK takes it as offered.
    SelectConnectionDialog::setAnswerHook([](SelectConnectionDialog &) { return int(QDialog::Accepted); });
    QCOMPARE(SelectConnectionDialog::getConnection(m_model.get(), nullptr, "Select Machine", machine),
             m_model->connectionAt(selected));
}

void SelectConnectionDialogTest::firstRowIsSelected()
{
    QFETCH(int, machines);
    QFETCH(int, selected);
    addMachines(machines);
    SelectConnectionDialog dialog(m_model.get());
    QCOMPARE(dialog.connectionsTable()->selectedViewRow(), selected);
}

void SelectConnectionDialogTest::getConnectionReturnsTheChoice_data()
{
    QTest::addColumn<int>("machines");
    QTest::addColumn<int>("chosenRow"); // -1 keeps the dialog's own selection, -2 clears it
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expectedRow"); // -1: null

    QTest::addRow("OK with the first row as offered") << 2 << -1 << true << 0;
    QTest::addRow("OK with the second machine chosen") << 2 << 1 << true << 1;
    QTest::addRow("OK with the selection cleared") << 2 << -2 << true << -1;
    QTest::addRow("cancel") << 2 << 1 << false << -1;
    QTest::addRow("OK on an empty table") << 0 << -1 << true << -1;
}

void SelectConnectionDialogTest::getConnectionReturnsTheChoice()
{
    QFETCH(int, machines);
    QFETCH(int, chosenRow);
    QFETCH(bool, accepted);
    QFETCH(int, expectedRow);
    addMachines(machines);

    QString title;
    // The hook records the title getConnection gave the dialog, then applies the row's choice
    // before answering.
    SelectConnectionDialog::setAnswerHook([&](SelectConnectionDialog &dialog) {
        title = dialog.windowTitle();
        if (chosenRow >= 0)
            dialog.connectionsTable()->selectRow(chosenRow);
        else if (chosenRow == -2)
            dialog.connectionsTable()->selectionModel()->clearSelection();
        return accepted ? QDialog::Accepted : QDialog::Rejected;
    });
    TavroConnection *chosen = SelectConnectionDialog::getConnection(m_model.get(), nullptr, "Select Machine");

    QCOMPARE(title, QStringLiteral("Select Machine"));
    // Cancel, a cleared selection and an empty table all expect connectionAt(-1), which is null.
    QCOMPARE(chosen, m_model->connectionAt(expectedRow));
}

void SelectConnectionDialogTest::modalDialogIsAnsweredFromOutside_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("OK") << true;
    QTest::addRow("cancel") << false;
}

void SelectConnectionDialogTest::modalDialogIsAnsweredFromOutside()
{
    QFETCH(bool, accept);
    addMachines(2);

    QString title;
    // No hook is set, so getConnection runs a real modal loop. The zero-delay timer fires once
    // that loop is running, while the dialog is the active modal widget, and clicking a button
    // ends the loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->findChild<RowSelectionTable *>("connectionsTable")->selectRow(1);
        auto *box = dialog->findChild<QDialogButtonBox *>("buttonBox");
        box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    TavroConnection *chosen = SelectConnectionDialog::getConnection(m_model.get(), nullptr, "Select Machine");

    QCOMPARE(title, QStringLiteral("Select Machine"));
    QCOMPARE(chosen, accept ? m_model->connectionAt(1) : nullptr);
}

void SelectConnectionDialogTest::rowFoundWhileOpenShowsUp()
{
    addMachines(1);
    SelectConnectionDialog dialog(m_model.get());
    QCOMPARE(dialog.connectionsTable()->model()->rowCount(), 1);

    // The open dialog's table shares the model, so a row added by a later update appears without
    // rebuilding the dialog, and selecting it gives that row's connection.
    m_bus->addMachine("/dev/scripted9", "SN-0009");
    m_model->update();
    QCOMPARE(dialog.connectionsTable()->model()->rowCount(), 2);
    dialog.connectionsTable()->selectRow(1);
    QCOMPARE(dialog.selectedConnection(), m_model->connectionBySerial("SN-0009"));
}

QTEST_MAIN(SelectConnectionDialogTest)
#include "SelectConnectionDialogTest.moc"
