// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The window fits small and high-density screens: its smallest size, title bar
// included, fits the area a 1366 x 768 laptop screen leaves beside its panel,
// and that of a 1920 x 1080 screen at a scale of 1.5 (1280 x 720 in the
// window's own pixels); at start it is placed wholly inside the available area.

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "sim/SimulatedBus.h"
#include "support/TemporaryHome.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/PCRGui.h"
#include "ui/app/StartUp.h"

#include <QLayout>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// A desktop panel along one edge, and a window manager's title bar, in the window's pixels.
constexpr int kPanelHeight = 40;
constexpr int kTitleBarHeight = 32;

// The smallest size the window can take, in each dimension the larger of its layout's hint and any
// minimum set on it: a hint of 700 x 500 with a minimum of 640 x 600 gives 700 x 600.
QSize smallestSize(QWidget *window)
{
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

// Every widget inside whose own smallest size leaves the available area, for the failure message.
QStringList tooLarge(QWidget *root, const QSize &room)
{
    QStringList found;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // Widgets that would stay hidden when the window shows, such as those on tabs not shown,
        // do not count.
        if (!widget->isVisibleTo(root))
            continue;
        const QSize smallest = widget->minimumSizeHint().expandedTo(widget->minimumSize());
        // Either dimension alone is enough to list a widget.
        if (smallest.width() > room.width() || smallest.height() > room.height())
            found << QStringLiteral("%1 (%2) at least %3 x %4")
                         .arg(widget->objectName(), QLatin1String(widget->metaObject()->className()))
                         .arg(smallest.width())
                         .arg(smallest.height());
    }
    return found;
}

} // namespace

// Registers QMargins so that it can be a column of test data below.
Q_DECLARE_METATYPE(QMargins)

class ScreenFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void smallestWindowFitsTheScreen_data();
    void smallestWindowFitsTheScreen();

    void startPlacesTheWindowInsideTheArea_data();
    void startPlacesTheWindowInsideTheArea();
};

void ScreenFitTest::initTestCase()
{
    // Makes the program's compiled-in resources available, as the program has them when it starts.
    Q_INIT_RESOURCE(cyclora);
    // As the program starts.
    QApplication::setStyle(new ImageButtonStyle);
    qApp->setStyleSheet(StartUp::applicationStyleSheet());
}

void ScreenFitTest::smallestWindowFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("page");
    // Each screen is checked with both pages, the library and the machine, which gives four rows
    // in all.
    for (const auto &[name, screen] :
         {std::make_pair("1366 x 768", QSize(1366, 768)), std::make_pair("1920 x 1080 at 1.5", QSize(1280, 720))}) {
        QTest::addRow("%s, library", name) << screen << 0;
        QTest::addRow("%s, machine", name) << screen << 1;
    }
}

void ScreenFitTest::smallestWindowFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, page);
    const TemporaryHome home;
    QVERIFY(home.isValid());
    SimulatedBus bus;
    bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
    PCRGui window(nullptr, Qt::WindowFlags(), QDir::homePath(), &bus);
    window.show();
    // Delivering the scan timer's event by hand makes the window look for machines at once, and
    // the poll lets the one found answer, so the machine page is filled before it is measured.
    QTimerEvent tick(window.scanTimerId());
    QApplication::sendEvent(&window, &tick);
    window.connectionModel()->connectionAt(0)->poll();
    window.tabWidget()->setCurrentIndex(page);
    // Lets the page switch and the layouts settle before any size is read.
    QApplication::processEvents();

    // The room left below a panel and a title bar: 1366 x 768 leaves 1366 x 696, and 1280 x 720
    // leaves 1280 x 648.
    const QSize room(screen.width(), screen.height() - kPanelHeight - kTitleBarHeight);
    const QSize smallest = smallestSize(&window);
    QVERIFY2(smallest.width() <= room.width() && smallest.height() <= room.height(),
             qPrintable(QStringLiteral("the window needs at least %1 x %2, the screen leaves %3 x %4:\n")
                            .arg(smallest.width())
                            .arg(smallest.height())
                            .arg(room.width())
                            .arg(room.height()) +
                        tooLarge(&window, room).join(QLatin1Char('\n'))));

    // Squeezed to that room, the window still lays its page out inside itself.
    window.resize(smallest);
    QApplication::processEvents();
    QWidget *shown = window.tabWidget()->currentWidget();
    // The current page, mapped into the window's coordinates, must lie wholly within the window
    // rather than reach past its edges.
    QVERIFY(window.rect().contains(QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size())));
}

void ScreenFitTest::startPlacesTheWindowInsideTheArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("expected");
    const QSize opening(916, 720);
    const QSize smallest(640, 480);
    // The frame in most rows is just a title bar along the top.
    const QMargins titleBar(0, kTitleBarHeight, 0, 0);
    QTest::addRow("full HD, room to spare") << QRect(0, 0, 1920, 1040) << opening << titleBar << opening;
    // Only the height shrinks: 728 less the 32-pixel title bar leaves 696, while the width of 916
    // still fits.
    QTest::addRow("laptop with a panel below") << QRect(0, 0, 1366, 768 - kPanelHeight) << opening << titleBar
                                               << QSize(916, 768 - kPanelHeight - kTitleBarHeight);
    // The area starts below the panel at y 40 and is 680 high, which leaves 648 for the window
    // inside its frame.
    QTest::addRow("full HD at 1.5 with a panel above") << QRect(0, kPanelHeight, 1280, 720 - kPanelHeight) << opening
                                                       << titleBar << QSize(916, 720 - kPanelHeight - kTitleBarHeight);
    QTest::addRow("frame not yet known") << QRect(0, 0, 1366, 728) << opening << QMargins() << opening;
    // A frame on every side is taken off both dimensions: 800 less 4 and 4 gives 792, and 600 less
    // 32 and 4 gives 564; the area's negative x must not change that.
    QTest::addRow("narrow screen left of the primary")
        << QRect(-800, 0, 800, 600) << opening << QMargins(4, kTitleBarHeight, 4, 4)
        << QSize(800 - 8, 600 - kTitleBarHeight - 4);
    // An area of 600 x 400 is smaller than 640 x 480, so the size stops at the smallest instead of
    // fitting the area.
    QTest::addRow("never below the smallest size") << QRect(0, 0, 600, 400) << opening << titleBar << smallest;
}

void ScreenFitTest::startPlacesTheWindowInsideTheArea()
{
    QFETCH(QRect, available);
    QFETCH(QSize, window);
    QFETCH(QMargins, frame);
    QFETCH(QSize, expected);
    // Must equal the smallest size used in the data, since below it tells a row held at the
    // smallest apart from the others.
    const QSize smallest(640, 480);
    const QRect placed = StartUp::startGeometry(available, window, smallest, frame);
    QCOMPARE(placed.size(), expected);
    // The checks below concern the window together with its frame, as it sits in the area.
    const QRect outer = placed.marginsAdded(frame);
    // A window sized to fit lies inside the area and is centred to within a pixel, allowing for
    // the rounding of each centre; one held at its smallest size cannot fit, and it starts at the
    // area's top-left corner instead.
    if (expected != smallest) {
        QVERIFY2(
            available.contains(outer),
            qPrintable(
                QStringLiteral("%1,%2 %3 x %4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())));
        // Centred, as the program always placed its window.
        QVERIFY(qAbs(outer.center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(outer.center().y() - available.center().y()) <= 1);
    } else {
        QCOMPARE(outer.topLeft(), available.topLeft());
    }
}

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
