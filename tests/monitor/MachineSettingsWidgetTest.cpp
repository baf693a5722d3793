// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ScriptedMachine.h"

#include "device/TavroConnection.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/monitor/MachineSettingsWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Builds a settings reply with only the machine name and the firmware major and minor filled in,
// the parts these tests look at.
MachineSettings settings(const char *name, quint32 major, quint32 minor)
{
    MachineSettings message;
    message.set_machinename(name);
    message.set_firmwaremajorversion(major);
    message.set_firmwareminorversion(minor);
    return message;
}

} // namespace

// Drives the machine settings page through a connection to the scripted machine: replies are
// queued with ScriptedMachine::say, delivered by poll(), and what the page sends back is read from
// ScriptedMachine::sentSettings.
class MachineSettingsWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void infoLines_data();
    void infoLines();
    void longNamesAreCutAndSentCut();
    void updateSendsTheNameAndTheAnswerRefreshes();
    void serialNumberIsNotMarkup();
    void learnedRatesAndForget();
    void alertBoxLook();
};

void MachineSettingsWidgetTest::initTestCase()
{
    // Registers the compiled resources so the qrc pictures named in the alert box's button style
    // sheet resolve.
    Q_INIT_RESOURCE(cyclora);
}

// The minor is printed as a plain number after the dot, so major 0 and minor 12 read 0.12.
void MachineSettingsWidgetTest::infoLines_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<QString>("firmware");
    QTest::addRow("1.5") << 1u << 5u << "Firmware Version: 1.5";
    QTest::addRow("no leading zero on the minor") << 0u << 12u << "Firmware Version: 0.12";
    QTest::addRow("nothing heard yet") << 0u << 0u << "Firmware Version: 0.0";
}

void MachineSettingsWidgetTest::infoLines()
{
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(QString, firmware);
    // The page is built before the machine speaks, so everything it shows below comes from the
    // reply that poll() delivers.
    TavroConnection connection(ScriptedMachine::open());
    MachineSettingsWidget page(&connection);
    ScriptedMachine::say(MACHINE_SETTINGS, settings("Bench A", major, minor));
    connection.poll();
    // Comparing the whole list checks there are exactly three lines; the serial number SCRIPTED-1
    // comes from the scripted machine, not from the settings reply.
    const QStringList lines = page.findChild<QTextEdit *>("settingsInfo")->toPlainText().split('\n');
    QCOMPARE(lines, (QStringList{"Cyclora (www.cyclora.example)", "Serial Number: SCRIPTED-1", firmware}));
    QCOMPARE(page.findChild<QLineEdit *>("machineName")->text(), QStringLiteral("Bench A"));
}

void MachineSettingsWidgetTest::longNamesAreCutAndSentCut()
{
    TavroConnection connection(ScriptedMachine::open());
    MachineSettingsWidget page(&connection);
    // The 25-letter name is cut to its first 20 letters, both in the field and in the message the
    // Update button sends.
    ScriptedMachine::say(MACHINE_SETTINGS, settings("ABCDEFGHIJKLMNOPQRSTUVWXY", 1, 10));
    connection.poll();
    QCOMPARE(page.findChild<QLineEdit *>("machineName")->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // Drops whatever the connection wrote while opening, so sentSettings holds only what the click
    // sends.
    ScriptedMachine::clearWritten();
    QTest::mouseClick(page.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
    QCOMPARE(ScriptedMachine::sentSettings().size(), 1);
    QCOMPARE(ScriptedMachine::sentSettings().first().machinename(), std::string("ABCDEFGHIJKLMNOPQRST"));
}

void MachineSettingsWidgetTest::updateSendsTheNameAndTheAnswerRefreshes()
{
    TavroConnection connection(ScriptedMachine::open());
    MachineSettingsWidget page(&connection);
    ScriptedMachine::say(MACHINE_SETTINGS, settings("Bench A", 1, 10));
    connection.poll();
    ScriptedMachine::clearWritten();

    auto *name = page.findChild<QLineEdit *>("machineName");
    name->setText(QStringLiteral("Teaching lab"));
    QTest::mouseClick(page.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
    QCOMPARE(ScriptedMachine::sentSettings().size(), 1);
    QCOMPARE(ScriptedMachine::sentSettings().first().machinename(), std::string("Teaching lab"));
    // The sent message keeps minor 10 from the last reply, so an update carries the firmware
    // fields the machine reported along with the new name.
    QCOMPARE(ScriptedMachine::sentSettings().first().firmwareminorversion(), 10u);

    // The page shows what the machine answers, not what was typed.
    name->setText(QStringLiteral("Half typed"));
    // A reply overwrites text still being typed in the name field.
    ScriptedMachine::say(MACHINE_SETTINGS, settings("Teaching lab", 1, 11));
    connection.poll();
    QCOMPARE(name->text(), QStringLiteral("Teaching lab"));
    QVERIFY(page.findChild<QTextEdit *>("settingsInfo")->toPlainText().endsWith("Firmware Version: 1.11"));

    // Unchanged, the name is sent again.
    ScriptedMachine::clearWritten();
    // Pressing Update with the name left as the machine reported it still sends one message.
    QTest::mouseClick(page.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
    QCOMPARE(ScriptedMachine::sentSettings().size(), 1);
    QCOMPARE(ScriptedMachine::sentSettings().first().machinename(), std::string("Teaching lab"));
}

void MachineSettingsWidgetTest::serialNumberIsNotMarkup()
{
    // No machine is attached; the serial number given to the connection is shown as typed, so the
    // tags come back in the plain text rather than being rendered.
    TavroConnection connection(nullptr, QStringLiteral("<b>X</b>"));
    MachineSettingsWidget page(&connection);
    QCOMPARE(page.findChild<QTextEdit *>("settingsInfo")->toPlainText().split('\n').at(1),
             QStringLiteral("Serial Number: <b>X</b>"));

    // An empty serial number still leaves the label on the second line, ending in a space.
    TavroConnection unnamed(nullptr, QString());
    MachineSettingsWidget empty(&unnamed);
    QCOMPARE(empty.findChild<QTextEdit *>("settingsInfo")->toPlainText().split('\n').at(1),
             QStringLiteral("Serial Number: "));
}

void MachineSettingsWidgetTest::learnedRatesAndForget()
{
    // The C locale fixes the decimal point, so rates read 2.4 and 1.5 whatever the machine's
    // locale is.
    QLocale::setDefault(QLocale::c());
    TavroConnection connection(nullptr, QStringLiteral("SN-1"));
    MachineSettingsWidget page(&connection);
    auto *text = page.findChild<QLabel *>(QStringLiteral("learnedRates"));
    auto *forget = page.findChild<QPushButton *>(QStringLiteral("forgetRatesButton"));
    QVERIFY(text && forget);
    // With nothing learned, both rates show the 1.5 default and there is nothing to forget.
    QVERIFY(text->text().startsWith(QStringLiteral("Heating and cooling 1.5 °C/s (the default)")));
    QVERIFY(!forget->isEnabled());

    LearnedRates learned;
    learned.heating = RampRates::Rate{2.4, 1.0};
    learned.cooling = RampRates::Rate{1.1, 3.0};
    learned.runCount = 3;
    page.showLearnedRates(learned);
    QCOMPARE(text->text(), QStringLiteral("Heating 2.4 °C/s, cooling 1.1 °C/s, learned from 3 runs"));
    QVERIFY(forget->isEnabled());
    // The click only emits forgetRatesRequested; the label is not checked afterwards.
    QSignalSpy forgetting(&page, &MachineSettingsWidget::forgetRatesRequested);
    forget->click();
    QCOMPARE(forgetting.size(), 1);

    // Only heating learned: cooling stays at the default.
    learned.cooling.reset();
    learned.runCount = 1;
    page.showLearnedRates(learned);
    QCOMPARE(text->text(), QStringLiteral("Heating 2.4 °C/s, cooling 1.5 °C/s, learned from 1 run"));
    // An empty LearnedRates turns the forget button off again.
    page.showLearnedRates(LearnedRates());
    QVERIFY(!forget->isEnabled());
}

void MachineSettingsWidgetTest::alertBoxLook()
{
    AlertMessageBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Warning"));
    QVERIFY(box.isModal());
    // Compared character for character, so any change to the sheet's text fails here.
    QCOMPARE(box.styleSheet(),
             QStringLiteral("background-color: #333333;text-align: center; border-width: 0px;color:white}"));
    QCOMPARE(box.buttons().size(), 1);
    QAbstractButton *ok = box.button(QMessageBox::Ok);
    QVERIFY(ok);
    QVERIFY(ok->text().isEmpty());
    // Equal minimum and maximum sizes pin the button at 101 by 30; it has no text, only its
    // pictures.
    QCOMPARE(ok->size(), QSize(101, 30));
    QCOMPARE(ok->minimumSize(), QSize(101, 30));
    QCOMPARE(ok->maximumSize(), QSize(101, 30));
    // The rules are joined by exactly 22 spaces, which the expected string rebuilds.
    QCOMPARE(ok->styleSheet(), QStringLiteral("QPushButton{background-image: url(:/Resources/ok-up.png); "
                                              "border-style:none }") +
                                   QString(22, ' ') +
                                   QStringLiteral("QPushButton:pressed{background-image: "
                                                  "url(:/Resources/ok-down.png); border-style:none }"));

    box.setText(QStringLiteral("<br><br>Device disconnected, please replug USB<br>"));
    // exec() blocks in its own event loop; this zero-delay timer runs inside that loop once the
    // box is up, checks it, and clicks OK so exec() returns Ok instead of waiting for a user.
    QTimer::singleShot(0, &box, [&box] {
        QVERIFY(box.isVisible());
        QVERIFY(box.width() >= 300);
        box.button(QMessageBox::Ok)->click();
    });
    QCOMPARE(box.exec(), int(QMessageBox::Ok));
}

QTEST_MAIN(MachineSettingsWidgetTest)
#include "MachineSettingsWidgetTest.moc"
