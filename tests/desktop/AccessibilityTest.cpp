// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The program as a screen reader and a keyboard user meet it: every button and
// field the accessibility tree offers has a name, every button that shows only
// a picture also has a tip, the Tab key walks each form in reading order, and
// the control with the focus carries a visible mark that moves nothing.

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "library/TavroProgramModel.h"
#include "sim/SimulatedBus.h"
#include "support/TemporaryHome.h"
#include "ui/app/FocusMarker.h"
#include "ui/app/PCRGui.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/ProgramLibrary.h"
#include "ui/library/SaveProtocolNamePopup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFocusFrame>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

bool isButton(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        return true;
    default:
        return false;
    }
}

bool isField(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::SpinBox || role == QAccessible::ComboBox;
}

QString describe(QAccessibleInterface *node)
{
    const QString name = node->object() ? node->object()->objectName() : QString();
    return name.isEmpty() ? QStringLiteral("(role %1)").arg(int(node->role())) : name;
}

// Every fault below a node of the accessibility tree: a button or field
// without a name, a picture-only button without a tip, a chooser whose name
// would be no more than its current choice.
void collectFaults(QAccessibleInterface *node, const QString &path, QStringList &faults)
{
    const QString here = path + QLatin1Char('/') + describe(node);
    const QAccessible::Role role = node->role();
    if (isButton(role) || isField(role)) {
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            faults << here + QStringLiteral(" has no name");
        auto *button = qobject_cast<QAbstractButton *>(node->object());
        if (button && button->text().isEmpty() && button->toolTip().isEmpty())
            faults << here + QStringLiteral(" shows only a picture and has no tip");
        // A chooser reads out its current item when nothing else names it.
        auto *chooser = qobject_cast<QComboBox *>(node->object());
        if (chooser && chooser->accessibleName().isEmpty() && chooser->toolTip().isEmpty())
            faults << here + QStringLiteral(" is a chooser with neither a name nor a tip");
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i))
            collectFaults(child, here, faults);
    }
}

int countButtons(QAccessibleInterface *node)
{
    int count = isButton(node->role()) ? 1 : 0;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i))
            count += countButtons(child);
    }
    return count;
}

// Puts the widget on screen as the active window, so that the Tab key works.
bool activate(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Builds the window to look at on the bus of simulated machines; what must be
// destroyed afterwards goes into `keep`, windows last.
using Build = std::function<QWidget *(SimulatedBus &bus, std::vector<std::unique_ptr<QObject>> &keep)>;

} // namespace

Q_DECLARE_METATYPE(Build)

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyControlIsNamed_data();
    void everyControlIsNamed();

    void tabWalksInReadingOrder_data();
    void tabWalksInReadingOrder();

    void focusedControlIsRingedWithoutMoving();

private:
    std::unique_ptr<TemporaryHome> m_home;
    SimulatedBus m_bus;
};

void AccessibilityTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
}

void AccessibilityTest::init()
{
    // The main window reads and writes the working library in the home folder.
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
}

void AccessibilityTest::cleanup()
{
    m_bus.clear();
    m_home.reset();
}

void AccessibilityTest::everyControlIsNamed_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<int>("leastButtons");

    // The library tab, and the page of a machine that has answered.
    QTest::addRow("main window with a machine")
        << Build([](SimulatedBus &bus, std::vector<std::unique_ptr<QObject>> &keep) -> QWidget * {
               bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
               auto *window = new PCRGui(nullptr, Qt::WindowFlags(), QDir::homePath(), &bus);
               keep.emplace_back(window);
               QTimerEvent scan(window->scanTimerId());
               QCoreApplication::sendEvent(window, &scan);
               window->connectionModel()->connectionAt(0)->poll();
               return window;
           })
        << 11;
    QTest::addRow("alert box asking OK or Cancel")
        << Build([](SimulatedBus &, std::vector<std::unique_ptr<QObject>> &keep) -> QWidget * {
               auto *box = new AlertMessageBox;
               box->setText(PCRGui::replugText());
               box->addCancelButton();
               keep.emplace_back(box);
               return box;
           })
        << 2;
    QTest::addRow("name dialog") << Build([](SimulatedBus &, std::vector<std::unique_ptr<QObject>> &keep) -> QWidget * {
        auto *dialog = new SaveProtocolNamePopup;
        dialog->proposeName(QStringLiteral("Mix"));
        keep.emplace_back(dialog);
        return dialog;
    }) << 2;
    QTest::addRow("run history") << Build([](SimulatedBus &, std::vector<std::unique_ptr<QObject>> &keep) -> QWidget * {
        auto *window = new RunHistoryWindow(QDir::homePath() + QStringLiteral("/runs.sqlite"));
        keep.emplace_back(window);
        return window;
    }) << 4;
    QTest::addRow("machine choice") << Build([](SimulatedBus &bus,
                                                std::vector<std::unique_ptr<QObject>> &keep) -> QWidget * {
        bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
        auto *model = new TavroConnectionModel(bus);
        keep.emplace_back(model);
        model->update();
        auto *dialog = new SelectConnectionDialog(model, nullptr);
        keep.emplace_back(dialog);
        return dialog;
    }) << 2;
}

void AccessibilityTest::everyControlIsNamed()
{
    QFETCH(Build, build);
    QFETCH(int, leastButtons);
    std::vector<std::unique_ptr<QObject>> keep;
    QWidget *window = build(m_bus, keep);
    window->show();
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root);
    // A walk that finds no buttons would pass without looking at anything.
    QVERIFY2(countButtons(root) >= leastButtons, qPrintable(QString::number(countButtons(root))));
    QStringList faults;
    collectFaults(root, QString(), faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The windows that own no other windows are closed by their keepers.
    while (!keep.empty())
        keep.pop_back();
}

void AccessibilityTest::tabWalksInReadingOrder_data()
{
    QTest::addColumn<int>("protocolKind");
    QTest::addColumn<QStringList>("order");

    const QStringList buttonsAbove = {"addProgram", "makeCopyButton", "removeProgram", "protocolType", "protocolName"};
    const QStringList buttonsBelow = {"saveButton", "cancelButton"};
    QTest::addRow("library with the PCR form")
        << 0
        << buttonsAbove +
               QStringList{"initializationTemp", "initializationTime", "denaturationTemp",   "denaturationTime",
                           "annealingTemp",      "annealingTime",      "extensionTemp",      "extensionTime",
                           "cycleNumber",        "finalExtensionTemp", "finalExtensionTime", "protocolLidTemp"} +
               buttonsBelow;
    QTest::addRow("library with the ramp form")
        << 1 << buttonsAbove + QStringList{"startTemp", "finalTemp", "time"} + buttonsBelow;
    QTest::addRow("library with the heat-block form")
        << 2 << buttonsAbove + QStringList{"startTemp", "time"} + buttonsBelow;
}

void AccessibilityTest::tabWalksInReadingOrder()
{
    QFETCH(int, protocolKind);
    QFETCH(QStringList, order);

    TavroProgramModel model;
    ProgramLibrary panel;
    panel.setModel(&model);
    panel.findChild<QComboBox *>(QStringLiteral("protocolType"))->setCurrentIndex(protocolKind);
    QVERIFY(activate(&panel));

    QWidget *first = panel.findChild<QWidget *>(order.first());
    first->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (int i = 0; i < order.size() + 1; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        walked << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Round the form and back to where it started.
    QCOMPARE(walked, order + QStringList{order.first()});
}

void AccessibilityTest::focusedControlIsRingedWithoutMoving()
{
    TavroProgramModel model;
    ProgramLibrary panel;
    panel.setModel(&model);
    FocusMarker marker;
    QVERIFY(activate(&panel));

    auto *save = panel.findChild<QToolButton *>(QStringLiteral("saveButton"));
    auto *cancel = panel.findChild<QToolButton *>(QStringLiteral("cancelButton"));
    const QRect saveGeometry = save->geometry();
    const QRect cancelGeometry = cancel->geometry();

    save->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QFocusFrame *ring = marker.ring();
    QVERIFY(ring);
    QCOMPARE(marker.markedWidget(), save);
    QVERIFY(ring->isVisible());
    QVERIFY(ring->geometry().contains(save->geometry()));
    QVERIFY(ring->geometry() != save->geometry());

    // The ring is drawn in the theme's blue just outside the picture.
    const QImage shot = save->parentWidget()->grab().toImage();
    const QPoint outside = save->geometry().topLeft() + QPoint(-1, save->height() / 2);
    QCOMPARE(QColor(shot.pixel(outside)), QColor(0x04, 0xa1, 0xdf));

    // A new look of the control (the run buttons take one with every state
    // report) keeps the ring.
    save->setStyleSheet(save->styleSheet() + QLatin1Char(' '));
    QApplication::processEvents();
    QVERIFY(ring->isVisible());
    QCOMPARE(marker.markedWidget(), save);

    QTest::keyClick(save, Qt::Key_Tab);
    QApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), cancel);
    QCOMPARE(marker.markedWidget(), cancel);
    QVERIFY(ring->isVisible());
    QCOMPARE(save->geometry(), saveGeometry);
    QCOMPARE(cancel->geometry(), cancelGeometry);
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
