// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/StartUp.h"
#include "ui/app/PCRGui.h"

#include <QtTest>

class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void styleSheetIsTwelveRulesApart();
    void centring_data();
    void centring();
    void mainWindowIdentity();
};

void StartUpTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
}

void StartUpTest::styleSheetIsTwelveRulesApart()
{
    const QString sheet = StartUp::applicationStyleSheet();
    const QString gap(24, QLatin1Char(' '));
    // The rules are joined by runs of exactly 24 spaces, so splitting on that run yields the
    // twelve rules, with index 0 being the main window's background.
    const QStringList rules = sheet.split(gap);
    QCOMPARE(rules.size(), 12);
    // The selector's object name is the one mainWindowIdentity checks on PCRGui, so renaming
    // either the window or the rule loses the background.
    QCOMPARE(rules.first(), QStringLiteral("QWidget#PCRGuiUI {background-image: url(:/Resources/app-bg.png) }"));
    // The doubled ";;" is part of the expected text; the rule must match character for character.
    QCOMPARE(rules.at(3),
             QStringLiteral(
                 "QMenu#menuFile::item:selected {color: black; background-color: lightgray; border-style: none;;}"));
    QCOMPARE(rules.at(6),
             QStringLiteral("QMenuBar#menuBar::item:selected{background-color: transparent; color: #4e8bde;  "
                            "font-family: 'Arial'; font: bold; font-size: 12px}"));
    QCOMPARE(rules.at(10), QStringLiteral("QLabel{color: white;  font-family: 'Arial'; font: bold; font-size: 12px}"));
    QCOMPARE(rules.last(), QStringLiteral("QFileDialog QLabel{color: palette(window-text);}"));
    for (const QString &rule : rules) {
        // A rule starting with a blank would mean a gap wider than 24 spaces, and a rule not
        // ending in '}' would mean one was cut in the middle.
        QVERIFY2(!rule.startsWith(QLatin1Char(' ')) && rule.endsWith(QLatin1Char('}')), qPrintable(rule));
        QVERIFY(!rule.contains(gap));
    }
}

void StartUpTest::centring_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    // Each expected point is the area's centre minus half of one less than each window side. For
    // example, 1920 by 1040 has its centre at (959, 519); subtracting (399, 299) for 800 by 600
    // gives (560, 220).
    QTest::addRow("full HD less a task bar") << QRect(0, 0, 1920, 1040) << QSize(800, 600) << QPoint(560, 220);
    QTest::addRow("main window on a laptop") << QRect(0, 0, 1366, 728) << QSize(916, 720) << QPoint(225, 4);
    // With negative coordinates, the centre of -1920..-1 is -960, because the sum -1921 halved
    // rounds toward zero.
    QTest::addRow("screen left of the primary")
        << QRect(-1920, 0, 1920, 1080) << QSize(800, 600) << QPoint(-960 - 399, 539 - 299);
    // Nothing clamps the result: a window larger than the area gets a negative position, (399,
    // 299) minus (457, 359).
    QTest::addRow("window larger than the area") << QRect(0, 0, 800, 600) << QSize(916, 720) << QPoint(-58, -60);
    QTest::addRow("screen above and left")
        << QRect(-1280, -1024, 1280, 1024) << QSize(916, 720) << QPoint(-640 - 457, -512 - 359);
}

void StartUpTest::centring()
{
    QFETCH(QRect, available);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(StartUp::centredPosition(available, window), expected);
}

void StartUpTest::mainWindowIdentity()
{
    PCRGui window(nullptr, Qt::WindowFlags(), QDir::tempPath());
    QCOMPARE(window.objectName(), QStringLiteral("PCRGuiUI"));
    // The size 916 by 720 is the window size used in the centring rows.
    QCOMPARE(window.size(), QSize(916, 720));
    QCOMPARE(window.windowTitle(), QStringLiteral("Cyclora 1.6"));
}

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
