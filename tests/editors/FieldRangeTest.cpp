// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The protocol forms' number fields tell their range: in each field's tooltip,
// and in a notice shown at once when the field refuses what was typed.

#include "ui/editors/FieldRangeGuard.h"
#include "ui/editors/ProgrammingWidget.h"
#include "ui/editors/ShortHeatBlockProgrammingWidget.h"
#include "ui/editors/ShortLinearRampProgrammingWidget.h"
#include "ui/editors/ShortProgrammingWidget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

// Checks that the number fields on the three protocol forms show their allowed range in a tooltip.
// It also checks that each field shows a notice when it refuses typed input, and that the notice
// hides on a timer or on the next accepted key.
class FieldRangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tooltipShowsTheAllowedRange_data();
    void tooltipShowsTheAllowedRange();
    void refusedInputIsTold_data();
    void refusedInputIsTold();
    void noticeGoesAway();

private:
    QAbstractSpinBox *field(const QString &form, const QString &name) const;

    // A new editor is built before each test function and destroyed after it, so no typed value or
    // visible notice carries over into the next test.
    std::unique_ptr<ProgrammingWidget> m_editor;
};

void FieldRangeTest::initTestCase()
{
    // Loads the compiled resources once for the whole run, before any editor is built.
    Q_INIT_RESOURCE(cyclora);
}

void FieldRangeTest::init()
{
    m_editor = std::make_unique<ProgrammingWidget>();
    m_editor->setEditable(true);
    m_editor->show();
    // Key clicks only reach the field if the editor's window is active and can give it keyboard
    // focus. The test aborts here if activation never happens.
    QApplication::setActiveWindow(m_editor.get());
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
}

void FieldRangeTest::cleanup()
{
    m_editor.reset();
}

QAbstractSpinBox *FieldRangeTest::field(const QString &form, const QString &name) const
{
    // The order of this list must match the order of the items in the protocolType combo, because
    // the position of the form name is used as the combo index.
    static const QStringList kinds = {QStringLiteral("pcr"), QStringLiteral("ramp"), QStringLiteral("heat block")};
    // Switching the combo brings up the chosen form before its field is looked up. An unknown name
    // gives index -1, and then the heat block page is searched below.
    m_editor->findChild<QComboBox *>(QStringLiteral("protocolType"))->setCurrentIndex(kinds.indexOf(form));
    QWidget *page = nullptr;
    if (form == QLatin1String("pcr"))
        page = m_editor->findChild<ShortProgrammingWidget *>();
    else if (form == QLatin1String("ramp"))
        page = m_editor->findChild<ShortLinearRampProgrammingWidget *>();
    else
        page = m_editor->findChild<ShortHeatBlockProgrammingWidget *>();
    // Returns null when either the page or the named field is missing, and callers check this with
    // QVERIFY.
    return page ? page->findChild<QAbstractSpinBox *>(name) : nullptr;
}

void FieldRangeTest::tooltipShowsTheAllowedRange_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");
    // Every tooltip has the form "Allowed: min to max unit". Temperatures show one decimal; times
    // and cycle counts show whole numbers.
    QTest::addRow("initial denaturation") << "pcr"
                                          << "initializationTemp"
                                          << "Allowed: 20.0 to 100.0 °C";
    QTest::addRow("denaturation") << "pcr"
                                  << "denaturationTemp"
                                  << "Allowed: 20.0 to 105.0 °C";
    QTest::addRow("annealing time") << "pcr"
                                    << "annealingTime"
                                    << "Allowed: 1 to 9999 s";
    QTest::addRow("cycles") << "pcr"
                            << "cycleNumber"
                            << "Allowed: 1 to 99 cycles";
    QTest::addRow("final extension") << "pcr"
                                     << "finalExtensionTemp"
                                     << "Allowed: 20.0 to 105.0 °C";
    QTest::addRow("ramp start") << "ramp"
                                << "startTemp"
                                << "Allowed: 20.0 to 105.0 °C";
    QTest::addRow("ramp final") << "ramp"
                                << "finalTemp"
                                << "Allowed: 20.0 to 105.0 °C";
    QTest::addRow("ramp time") << "ramp"
                               << "time"
                               << "Allowed: 10 to 9999 min";
    QTest::addRow("heat block temperature") << "heat block"
                                            << "startTemp"
                                            << "Allowed: 35.0 to 105.0 °C";
    QTest::addRow("heat block time") << "heat block"
                                     << "time"
                                     << "Allowed: 1 to 9999 min";
}

void FieldRangeTest::tooltipShowsTheAllowedRange()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    QAbstractSpinBox *box = field(form, name);
    QVERIFY(box);
    QCOMPARE(box->toolTip(), tooltip);
}

void FieldRangeTest::refusedInputIsTold_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");  // "", "enter" or "tab"
    QTest::addColumn<QString>("notice"); // empty: no notice shows
    QTest::addColumn<QString>("value");  // the field's text at the end

    // The last key would make the value out of range, so that key is refused. The field keeps
    // "15", while the notice names the full 150 that was typed.
    QTest::addRow("150 °C is refused as it is typed") << "pcr"
                                                      << "denaturationTemp"
                                                      << "150"
                                                      << ""
                                                      << "150 °C is out of range. Allowed: 20.0 to 105.0 °C."
                                                      << "15";
    // Enter commits the leftover 15, which is also out of range. The field then shows 94.0 and the
    // notice names 15.
    QTest::addRow("what is left of it is put back on Enter") << "pcr"
                                                             << "denaturationTemp"
                                                             << "150"
                                                             << "enter"
                                                             << "15 °C is out of range. Allowed: 20.0 to 105.0 °C."
                                                             << "94.0";
    QTest::addRow("0 cycles is put back on leaving the field") << "pcr"
                                                               << "cycleNumber"
                                                               << "0"
                                                               << "tab"
                                                               << "0 cycles is out of range. Allowed: 1 to 99 cycles."
                                                               << "30";
    QTest::addRow("a letter in a time") << "pcr"
                                        << "annealingTime"
                                        << "x"
                                        << ""
                                        << "Only a number can go here. Allowed: 1 to 9999 s."
                                        << "30";
    // The third typed digit is refused for exceeding one decimal place, leaving 60.2.
    QTest::addRow("a second decimal") << "pcr"
                                      << "annealingTemp"
                                      << "60.25"
                                      << ""
                                      << "60.25 has too many decimals. Allowed: 20.0 to 105.0 °C."
                                      << "60.2";
    QTest::addRow("a ramp under 10 minutes") << "ramp"
                                             << "time"
                                             << "5"
                                             << "enter"
                                             << "5 min is out of range. Allowed: 10 to 9999 min."
                                             << "10";
    QTest::addRow("a heat block at 30 °C") << "heat block"
                                           << "startTemp"
                                           << "30"
                                           << "tab"
                                           << "30 °C is out of range. Allowed: 35.0 to 105.0 °C."
                                           << "35.0";
    // An empty notice column means the notice must stay hidden. The accepted value is shown with
    // one decimal.
    QTest::addRow("a value in range is taken quietly") << "pcr"
                                                       << "extensionTemp"
                                                       << "68"
                                                       << "enter"
                                                       << ""
                                                       << "68.0";
}

void FieldRangeTest::refusedInputIsTold()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, notice);
    QFETCH(QString, value);
    QAbstractSpinBox *box = field(form, name);
    QVERIFY(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Selecting everything first makes the typed text replace the form's current value instead of
    // adding to it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    if (leave == QLatin1String("enter"))
        QTest::keyClick(box, Qt::Key_Return);
    else if (leave == QLatin1String("tab"))
        QTest::keyClick(box, Qt::Key_Tab);

    // The guard is looked up as a child of the spin box, so each field has its own guard and its
    // own notice.
    auto *guard = box->findChild<FieldRangeGuard *>();
    QVERIFY(guard);
    // Compares visibility in both directions, so a notice that appears when it should not also
    // fails the row.
    QCOMPARE(guard->notice()->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(guard->notice()->text(), notice);
    QCOMPARE(box->text(), value);
}

void FieldRangeTest::noticeGoesAway()
{
    QAbstractSpinBox *box = field(QStringLiteral("pcr"), QStringLiteral("cycleNumber"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    // Cycles allow at most 99, so the final 0 is refused, leaving "10" in the field and putting up
    // the notice.
    QTest::keyClicks(box, QStringLiteral("100"));
    auto *guard = box->findChild<FieldRangeGuard *>();
    QVERIFY(guard->notice()->isVisible());
    // Shown just below the field.
    QVERIFY(qAbs(guard->notice()->geometry().left() - box->mapToGlobal(QPoint(0, 0)).x()) <= 4);
    // The notice's geometry is compared with screen coordinates of the field's bottom edge, so it
    // must sit at or below the field, in line with its left edge within 4 pixels.
    QVERIFY(guard->notice()->geometry().top() >= box->mapToGlobal(QPoint(0, box->height())).y());
    QVERIFY(guard->noticeTimer()->isActive());
    QCOMPARE(guard->noticeTimer()->interval(), FieldRangeGuard::kNoticeMs);
    // Restarting the timer with a zero interval makes it fire right away instead of after
    // kNoticeMs, so the auto-hide path can be tested without the full wait.
    guard->noticeTimer()->start(0);
    QTRY_VERIFY(!guard->notice()->isVisible());

    // A key the field takes clears it at once.
    QTest::keyClicks(box, QStringLiteral("0"));
    QVERIFY(guard->notice()->isVisible());
    QTest::keyClick(box, Qt::Key_Backspace);
    box->selectAll();
    // After the backspace and select-all, "2" is a value the field accepts, and that accepted key
    // must hide the notice at once without waiting for the timer.
    QTest::keyClicks(box, QStringLiteral("2"));
    QVERIFY(!guard->notice()->isVisible());
}

// A full QApplication is created here, since the test shows widgets, moves focus and waits for
// windows.
QTEST_MAIN(FieldRangeTest)
#include "FieldRangeTest.moc"
