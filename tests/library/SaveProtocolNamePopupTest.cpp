// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/SaveProtocolNamePopup.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class SaveProtocolNamePopupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lookAndLimit();
    void proposeName_data();
    void proposeName();
    void buttonsDecideTheResult_data();
    void buttonsDecideTheResult();
    void typingStopsAtTheLimit();
    void runsModallyWithoutAnAnswer();
    void namesAMachineCannotHoldAreToldAsTyped_data();
    void namesAMachineCannotHoldAreToldAsTyped();
};

namespace {

// Widgets are found by object name, so these lookups hold only while the dialog keeps names such
// as "lineEdit", "RenameButton" and "CancelButton". An unknown name gives nullptr.
QLineEdit *lineEdit(SaveProtocolNamePopup &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
}

void click(SaveProtocolNamePopup &dialog, const char *button)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

} // namespace

void SaveProtocolNamePopupTest::namesAMachineCannotHoldAreToldAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // An empty stored value means the note must stay hidden. Otherwise each character the note
    // cannot hold appears as one '?'. The test emoji is one code point stored as two UTF-16 units,
    // and it still becomes a single '?' ("Mix ?").
    QTest::addRow("Latin-1") << QStringLiteral("Caf\u00e9 37") << QString();
    QTest::addRow("Greek") << QStringLiteral("\u03a9mega") << QStringLiteral("?mega");
    QTest::addRow("beyond the basic plane") << QStringLiteral("Mix \U0001F9EA") << QStringLiteral("Mix ?");
}

void SaveProtocolNamePopupTest::namesAMachineCannotHoldAreToldAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    SaveProtocolNamePopup dialog;
    // Shown so that isVisible on the note depends on the note itself rather than on a hidden
    // parent.
    dialog.show();
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("storedNameNote"));
    QVERIFY(note);
    lineEdit(dialog)->clear();
    // Typed as an input method would, characters beyond the keyboard's keys included.
    for (const uint codePoint : typed.toUcs4()) {
        // Each event carries one whole code point. fromUcs4 turns a character beyond the basic
        // plane back into its surrogate pair, so the line edit receives both halves in one
        // insertion.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&codePoint, 1));
        QCoreApplication::sendEvent(lineEdit(dialog), &press);
    }
    QCOMPARE(lineEdit(dialog)->text(), typed);
    // Told before Rename is pressed, in the dialog itself.
    QCOMPARE(note->isVisible(), !stored.isEmpty());
    if (!stored.isEmpty())
        QVERIFY2(note->text().contains(QLatin1Char('"') + stored + QLatin1Char('"')), qPrintable(note->text()));
    // Replacing the text with a plain name must hide the note again, so the note follows the
    // current text, not the history of typing.
    lineEdit(dialog)->setText(QStringLiteral("Plain"));
    QVERIFY(!note->isVisible());
}

void SaveProtocolNamePopupTest::initTestCase()
{
    // Registers the resource file, so the url(:/Resources/...) images named in the style sheet
    // resolve.
    Q_INIT_RESOURCE(cyclora);
}

void SaveProtocolNamePopupTest::cleanup()
{
    // Every answer a test queued must have been asked for.
    QCOMPARE(SaveProtocolNamePopup::pendingAnswers(), 0);
    QCOMPARE(SaveProtocolNamePopup::pendingNoticeAnswers(), 0);
    // The answer queues are static and shared by every test function, so they are emptied after
    // each one.
    SaveProtocolNamePopup::clearAnswers();
}

void SaveProtocolNamePopupTest::lookAndLimit()
{
    QWidget panel;
    SaveProtocolNamePopup dialog(&panel);
    QCOMPARE(dialog.parentWidget(), &panel);
    QCOMPARE(dialog.objectName(), QStringLiteral("SaveProtocolNamePopup"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Protocol already exists"));
    // 27 is the limit that proposeName cuts longer proposals to.
    QCOMPARE(lineEdit(dialog)->maxLength(), 27);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Choose protocol name:"));
    // The buttons carry no text; their look comes from the style sheet's background images.
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("RenameButton"))->text().isEmpty());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("CancelButton"))->text().isEmpty());

    // The sheet is expected to be six rules joined by runs of exactly 24 spaces. Splitting on that
    // run recovers the rules, and the loop below checks that none keeps a leading space and each
    // ends with a closing brace.
    const QStringList rules = dialog.styleSheet().split(QString(24, QLatin1Char(' ')));
    QCOMPARE(rules.size(), 6);
    QCOMPARE(rules.first(),
             QStringLiteral("QWidget#SaveProtocolNamePopup{background-image: url(:/Resources/app-bg.png) }"));
    QCOMPARE(rules.at(3), QStringLiteral("QPushButton#CancelButton:pressed{background-image: "
                                         "url(:/Resources/cancel-down.png); border-style:none}"));
    QCOMPARE(rules.last(), QStringLiteral("QPushButton#RenameButton:pressed{background-image: "
                                          "url(:/Resources/rename-down.png); border-style:none }"));
    for (const QString &rule : rules)
        QVERIFY2(!rule.startsWith(QLatin1Char(' ')) && rule.endsWith(QLatin1Char('}')), qPrintable(rule));
}

void SaveProtocolNamePopupTest::proposeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<bool>("tooLong");

    // " (copy)" adds 7 characters: 20 + 7 = 27 fits exactly, while 21 + 7 = 28 is one over. The
    // dialog is then expected to show the notice and keep only the first 27.
    const QString name20(20, QLatin1Char('a'));
    const QString name21(21, QLatin1Char('b'));
    QTest::addRow("short name") << "Mix"
                                << "Mix (copy)" << false;
    QTest::addRow("20 characters make exactly 27") << name20 << name20 + " (copy)" << false;
    QTest::addRow("21 characters make 28") << name21 << QString(name21 + " (copy)").left(27) << true;
    // An empty name gives "(copy)" with no leading space.
    QTest::addRow("empty name") << ""
                                << "(copy)" << false;
}

void SaveProtocolNamePopupTest::proposeName()
{
    QFETCH(QString, name);
    QFETCH(QString, proposal);
    QFETCH(bool, tooLong);

    SaveProtocolNamePopup dialog;
    // Stale text stands for a reused dialog. The notice callback records what the line edit holds,
    // which proves the notice comes before the proposal is written.
    lineEdit(dialog)->setText(QStringLiteral("left over from the last run"));
    QStringList seen;
    if (tooLong) {
        // A queued notice answer is handed the message box in place of running it. Cleanup then
        // checks that it was used, which happens only in the too-long case.
        SaveProtocolNamePopup::queueNoticeAnswer([&](QMessageBox &box) {
            // The box comes before the dialog has its proposal.
            seen << lineEdit(dialog)->text();
            QCOMPARE(box.parent(), &dialog);
            QCOMPARE(box.icon(), QMessageBox::Information);
            QCOMPARE(box.windowTitle(), QStringLiteral("Name too long."));
            QCOMPARE(box.text(),
                     QStringLiteral("<font color='black'>Name is too long. Please enter a shorter name.</font>"));
            QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        });
    }
    dialog.proposeName(name);
    QCOMPARE(seen, tooLong ? QStringList{"left over from the last run"} : QStringList());
    QCOMPARE(lineEdit(dialog)->text(), proposal);
    QCOMPARE(dialog.chosenName(), proposal);
}

void SaveProtocolNamePopupTest::buttonsDecideTheResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addRow("rename") << "RenameButton" << int(QDialog::Accepted);
    QTest::addRow("cancel") << "CancelButton" << int(QDialog::Rejected);
    // An empty button name means the callback returns without clicking, which counts as closing
    // the dialog and must give Rejected.
    QTest::addRow("closed") << "" << int(QDialog::Rejected);
}

void SaveProtocolNamePopupTest::buttonsDecideTheResult()
{
    QFETCH(QString, button);
    QFETCH(int, result);

    SaveProtocolNamePopup dialog;
    dialog.proposeName(QStringLiteral("Mix"));
    // A run that accepted last time must not make a closed run count as accepted.
    SaveProtocolNamePopup::queueAnswer([](SaveProtocolNamePopup &shown) { click(shown, "RenameButton"); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    SaveProtocolNamePopup::queueAnswer([&](SaveProtocolNamePopup &shown) {
        QCOMPARE(&shown, &dialog);
        // The first exec accepted without changing the text, so the proposal from proposeName is
        // still there.
        QCOMPARE(shown.chosenName(), QStringLiteral("Mix (copy)"));
        lineEdit(shown)->setText(QStringLiteral("Typed"));
        if (!button.isEmpty())
            click(shown, qPrintable(button));
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(dialog.result(), result);
    // chosenName follows the line edit whatever the result, so a caller must check the result
    // before using the name.
    QCOMPARE(dialog.chosenName(), QStringLiteral("Typed"));
}

void SaveProtocolNamePopupTest::typingStopsAtTheLimit()
{
    SaveProtocolNamePopup dialog;
    dialog.proposeName(QStringLiteral("Mix"));
    lineEdit(dialog)->clear();
    // Forty key clicks against a 27-character maxLength leave only the first 27.
    QTest::keyClicks(lineEdit(dialog), QString(40, QLatin1Char('k')));
    QCOMPARE(dialog.chosenName(), QString(27, QLatin1Char('k')));

    // An empty name can be accepted; the library decides what to do with it.
    SaveProtocolNamePopup::queueAnswer([](SaveProtocolNamePopup &shown) {
        lineEdit(shown)->clear();
        click(shown, "RenameButton");
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosenName(), QString());
}

void SaveProtocolNamePopupTest::runsModallyWithoutAnAnswer()
{
    // Without a queued answer the dialog really runs modally; answer it the way
    // a person would, from inside its event loop.
    QWidget panel;
    SaveProtocolNamePopup dialog(&panel);
    dialog.proposeName(QStringLiteral("Mix"));
    bool wasModal = false;
    // A zero-delay timer fires only once exec's event loop is running, so the lambda sees the
    // dialog as the active modal widget.
    QTimer::singleShot(0, &dialog, [&] {
        auto *shown = qobject_cast<SaveProtocolNamePopup *>(QApplication::activeModalWidget());
        wasModal = shown == &dialog && dialog.isVisible();
        click(dialog, "RenameButton");
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(wasModal);
    // Clicking Rename hides the dialog, which is what ends exec.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.chosenName(), QStringLiteral("Mix (copy)"));
}

QTEST_MAIN(SaveProtocolNamePopupTest)
#include "SaveProtocolNamePopupTest.moc"
