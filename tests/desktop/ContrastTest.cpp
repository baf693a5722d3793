// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Texts are readable: each text's colour, as the program sets it (a widget's
// palette once its style sheet is applied, a style sheet rule, a colour in rich
// text), stands out from what is drawn behind it by the WCAG AA contrast: 4.5:1
// for text, 3:1 for large text. What lies behind is read off the window as it
// is drawn, so that pictures, gradients and the parents' backgrounds count.

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "library/TavroProgramModel.h"
#include "run/RunStatus.h"
#include "sim/SimulatedBus.h"
#include "support/TemporaryHome.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/PCRGui.h"
#include "ui/app/StartUp.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/history/RunPlot.h"
#include "ui/library/RowSelectionTable.h"

#include <QAction>
#include <QFileDialog>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <qwt_legend_label.h>

#include <cmath>
#include <memory>

namespace {

// The WCAG AA minimum ratios, against which each text is checked.
constexpr double kTextContrast = 4.5;
constexpr double kLargeTextContrast = 3.0;
// Large text: 18 pt, or 14 pt when bold, at 96 dots per inch.
constexpr int kLargeTextPixels = 24;
// 14 pt at 96 dpi is 14 × 96 / 72 = 18.67 pixels, rounded up to 19; 18 pt likewise gives the 24
// above.
constexpr int kLargeBoldTextPixels = 19;
// A colour that covers at least this share of a text's box is part of what lies behind the text;
// the glyphs' own edge shades each cover far less.
constexpr double kBackdropShare = 0.08;
// Colours this close (per channel) to the text's own are the glyphs themselves.
constexpr int kGlyphTolerance = 8;

// Linearises one sRGB channel given from 0 to 1: values up to 0.03928 are scaled down linearly,
// higher ones follow the 2.4 power, so 0.5 becomes about 0.214.
double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Green weighs most and blue least, so a pure green reads far lighter than a pure blue of the same
// strength.
double relativeLuminance(const QColor &colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the two colours does not matter; the ratio runs from 1 for equal luminance to 21
// for black against white, (1 + 0.05) / (0 + 0.05).
double contrast(const QColor &one, const QColor &other)
{
    const double a = relativeLuminance(one);
    const double b = relativeLuminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// QFontInfo gives the pixel size the font actually resolved to, which the thresholds above are
// compared against.
double requiredContrast(const QFont &font)
{
    const int pixels = QFontInfo(font).pixelSize();
    const bool large = pixels >= kLargeTextPixels || (font.bold() && pixels >= kLargeBoldTextPixels);
    return large ? kLargeTextContrast : kTextContrast;
}

// Compares 0 to 255 channels one by one; alpha plays no part.
bool near(const QColor &one, const QColor &other)
{
    return std::abs(one.red() - other.red()) <= kGlyphTolerance &&
           std::abs(one.green() - other.green()) <= kGlyphTolerance &&
           std::abs(one.blue() - other.blue()) <= kGlyphTolerance;
}

// The colours that fill the box behind a text, as drawn, leaving out the text's own.
QList<QColor> backdrop(const QImage &drawn, const QColor &text)
{
    // Tallies each distinct colour; setting the alpha byte to full makes one colour count once
    // whatever its alpha.
    QHash<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            ++counts[drawn.pixel(x, y) | 0xff000000u];
    }
    // For a 100 × 20 box of 2000 pixels, a colour needs at least 160 of them to count as backdrop.
    const int pixels = drawn.width() * drawn.height();
    QList<QColor> colours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour = QColor::fromRgb(it.key());
        // A backdrop colour within the glyph tolerance of the text is dropped too, so text on a
        // near-identical background leaves the list empty.
        if (it.value() >= kBackdropShare * pixels && !near(colour, text))
            colours << colour;
    }
    return colours;
}

// The part of the window's drawing that a widget's box covers.
QImage drawnBehind(QWidget *widget, const QRect &box)
{
    // The whole window is grabbed, not the widget alone, so the parents' backgrounds and pictures
    // show through as they are drawn.
    QWidget *window = widget->window();
    const QImage whole = window->grab().toImage();
    // On a high-density screen the grab has more pixels than the logical box; with a ratio of 2, a
    // box at (10, 5) of 40 × 12 is cut from (20, 10) at 80 × 24.
    const qreal ratio = whole.devicePixelRatio();
    const QRect inWindow(widget->mapTo(window, box.topLeft()), box.size());
    const QRect scaled(inWindow.topLeft() * ratio, inWindow.size() * ratio);
    return whole.copy(scaled);
}

// One declaration of a style sheet rule, found by the rule's selector as written.
QColor declaredColour(const QString &styleSheet, const QString &selector, const QString &property)
{
    // Each match is one rule: the selector text before a brace and the declarations inside it; a
    // selector must equal the wanted one exactly after trimming, so a comma-separated selector
    // list does not match.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    for (auto rules = rule.globalMatch(styleSheet); rules.hasNext();) {
        const QRegularExpressionMatch match = rules.next();
        if (match.captured(1).trimmed() != selector)
            continue;
        for (const QString &declaration : match.captured(2).split(QLatin1Char(';'))) {
            // A colon at position 0 would mean an empty property name, so it must come later; the
            // first matching declaration of the first matching rule wins.
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0 && declaration.left(colon).trimmed() == property)
                return QColor(declaration.mid(colon + 1).trimmed());
        }
    }
    // An invalid colour says the rule or property was not found; listShortfalls relies on this to
    // fall back to the plain item colour.
    return QColor();
}

// Each run of a rich text in its own colour, the label's where the text sets none.
QList<QPair<QString, QColor>> textColours(const QString &text, const QColor &plain)
{
    // Plain text goes through the same parse and comes back as runs in the label's colour.
    QTextDocument document;
    document.setHtml(text);
    QList<QPair<QString, QColor>> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            const QString shown = fragment.fragment().text().trimmed();
            // Whitespace runs and the object replacement character that stands for an embedded
            // image carry no readable text.
            if (shown.isEmpty() || shown == QString(QChar::ObjectReplacementCharacter))
                continue;
            // Only a fragment that sets its own foreground gets that colour; the rest take the
            // label's.
            runs << qMakePair(shown,
                              format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : plain);
        }
    }
    return runs;
}

// Every shortfall of a text against what lies behind it, in words.
QStringList shortfalls(const QString &what, const QColor &text, const QImage &behind, double required)
{
    const QList<QColor> colours = backdrop(behind, text);
    // Finding nothing behind a text counts as a shortfall, so a check cannot pass without having
    // measured anything.
    if (colours.isEmpty())
        return {what + QStringLiteral(": nothing found behind the text")};
    QStringList found;
    for (const QColor &colour : colours) {
        const double ratio = contrast(text, colour);
        // Each backdrop colour is checked on its own, so every large shade of a gradient or
        // picture must meet the ratio.
        if (ratio < required)
            found << QStringLiteral("%1: %2 on %3 is %4:1, under %5:1")
                         .arg(what, text.name(), colour.name(), QString::number(ratio, 'f', 2),
                              QString::number(required, 'f', 1));
    }
    return found;
}

QStringList labelShortfalls(QLabel *label, const QString &what)
{
    QStringList found;
    // The window is grabbed once for all runs of the label's text.
    const QImage behind = drawnBehind(label, label->rect());
    // The palette's foreground colour already reflects the label's style sheet.
    for (const auto &[shown, colour] : textColours(label->text(), label->palette().color(label->foregroundRole())))
        found << shortfalls(what + QStringLiteral(" \"") + shown + QLatin1Char('"'), colour, behind,
                            requiredContrast(label->font()));
    return found;
}

// A list's header, its plain rows and its selected row, as its style sheets colour them.
QStringList listShortfalls(RowSelectionTable *list)
{
    QStringList found;
    QHeaderView *header = list->header();
    const QColor headerText =
        declaredColour(header->styleSheet(), QStringLiteral("QHeaderView::section"), QStringLiteral("color"));
    // Only the first section is measured; its viewport position takes any horizontal scrolling
    // into account.
    const QRect firstSection(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    found << shortfalls(list->objectName() + QStringLiteral(" header"), headerText, drawnBehind(header, firstSection),
                        kTextContrast);

    // The item rules are looked up by the list's object name, written as "#name::item".
    const QString itemRule = QLatin1Char('#') + list->objectName() + QStringLiteral("::item");
    const QColor itemText = declaredColour(list->styleSheet(), itemRule, QStringLiteral("color"));
    QColor selectedText =
        declaredColour(list->styleSheet(), itemRule + QStringLiteral(":selected"), QStringLiteral("color"));
    if (!selectedText.isValid())
        selectedText = itemText;
    // Row 0 is selected and events processed so the highlight is drawn before the grab.
    list->selectRow(0);
    QApplication::processEvents();
    const QModelIndex first = list->model()->index(0, 0);
    const QRect selectedRow = list->visualRect(first);
    found << shortfalls(list->objectName() + QStringLiteral(" selected row"), selectedText,
                        drawnBehind(list->viewport(), selectedRow), kTextContrast);
    // Row 1 stays unselected after row 0 is chosen, so it shows the plain look; a one-row list has
    // no plain row to measure.
    if (list->model()->rowCount() > 1) {
        const QRect plainRow = list->visualRect(list->model()->index(1, 0));
        found << shortfalls(list->objectName() + QStringLiteral(" row"), itemText,
                            drawnBehind(list->viewport(), plainRow), kTextContrast);
    }
    return found;
}

} // namespace

class ContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void libraryAndEditor();
    void machinePageLidCaution();
    void runHistory();
    void machineChoice();
    void fileMenu();
    void fileDialogLabels();

private:
    PCRGui *window() { return m_window.get(); }

    std::unique_ptr<TemporaryHome> m_home;
    SimulatedBus m_bus;
    std::unique_ptr<PCRGui> m_window;
};

void ContrastTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    // As the program starts.
    QApplication::setStyle(new ImageButtonStyle);
    // The application-wide sheet and style match start-up, so colours are measured as the program
    // shows them.
    qApp->setStyleSheet(StartUp::applicationStyleSheet());
}

void ContrastTest::init()
{
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    m_bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
    m_window = std::make_unique<PCRGui>(nullptr, Qt::WindowFlags(), QDir::homePath(), &m_bus);
    // A fixed size keeps the layout, and so the measured boxes, the same on every run.
    m_window->resize(916, 720);
    m_window->show();
    // The scan timer's event is sent directly, so the machine is found at once instead of after
    // the timer fires; poll then gets its answer.
    QTimerEvent tick(m_window->scanTimerId());
    QApplication::sendEvent(m_window.get(), &tick);
    m_window->connectionModel()->connectionAt(0)->poll();
    QApplication::processEvents();
}

void ContrastTest::cleanup()
{
    // The window goes first because it was given the bus, which is cleared only after it.
    m_window.reset();
    m_bus.clear();
    m_home.reset();
}

void ContrastTest::libraryAndEditor()
{
    window()->tabWidget()->setCurrentIndex(0);
    QApplication::processEvents();
    QStringList found;
    auto *list = window()->findChild<RowSelectionTable *>(QStringLiteral("programList"));
    QVERIFY(list);
    // A list with no rows would leave nothing to select and measure.
    QVERIFY(list->model()->rowCount() > 0);
    found << listShortfalls(list);

    // The editor's labels sit on the library's editing panel.
    auto *panel = window()->findChild<QWidget *>(QStringLiteral("frame"));
    QVERIFY(panel);
    int labels = 0;
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        // Labels of the protocol forms not on show, and empty labels, have no drawn text to
        // measure.
        if (!label->isVisibleTo(window()) || label->text().trimmed().isEmpty())
            continue;
        ++labels;
        found << labelShortfalls(label, QStringLiteral("editor label ") + label->objectName());
    }
    // Guards against a panel search that finds no labels and so checks nothing.
    QVERIFY(labels > 0);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void ContrastTest::machinePageLidCaution()
{
    window()->tabWidget()->setCurrentIndex(1);
    QApplication::processEvents();
    auto *lid = window()->tabWidget()->widget(1)->findChild<QLabel *>(QStringLiteral("rem"));
    QVERIFY(lid);
    // A lid temperature 10 degrees above the caution threshold makes the label show its caution
    // text.
    lid->setText(RunStatus::lidTemperatureText(RunStatus::kLidCautionTemperature + 10.0f));
    QApplication::processEvents();
    const QStringList found = labelShortfalls(lid, QStringLiteral("lid"));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void ContrastTest::runHistory()
{
    // A short run on the machine, so that the history lists one.
    TavroConnection *machine = window()->connectionModel()->connectionAt(0);
    // The first program is sent and 30 simulated seconds pass one at a time, each polled with
    // events processed, so the run is recorded for the history.
    machine->sendProgram(window()->programModel()->programAt(0));
    for (int second = 0; second < 30; ++second) {
        m_bus.advance(1000);
        machine->poll();
        QApplication::processEvents();
    }
    window()->findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
    RunHistoryWindow *history = window()->runHistoryWindow();
    QVERIFY(history);
    QVERIFY(QTest::qWaitForWindowExposed(history));
    QVERIFY(history->runList()->model()->rowCount() > 0);

    QStringList found = listShortfalls(history->runList());
    const QList<QwtLegendLabel *> legend = history->plot()->findChildren<QwtLegendLabel *>();
    QVERIFY(!legend.isEmpty());
    for (QwtLegendLabel *entry : legend) {
        // A legend title's own colour wins; without one the label's palette text colour is what is
        // drawn.
        const QColor text = entry->data().title().color().isValid() ? entry->data().title().color()
                                                                    : entry->palette().color(QPalette::Text);
        found << shortfalls(QStringLiteral("legend \"") + entry->plainText() + QLatin1Char('"'), text,
                            drawnBehind(entry, entry->contentsRect()), requiredContrast(entry->font()));
    }
    // The history window is closed before the check, so a failure does not leave it open.
    history->close();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void ContrastTest::machineChoice()
{
    SelectConnectionDialog choice(window()->connectionModel(), window());
    choice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&choice));
    auto *list = choice.findChild<RowSelectionTable *>(QStringLiteral("connectionsTable"));
    QVERIFY(list);
    QVERIFY(list->model()->rowCount() > 0);
    const QStringList found = listShortfalls(list);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void ContrastTest::fileMenu()
{
    auto *menu = window()->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(menu);
    // The menu is popped up at the window's top-left corner so that it can be grabbed.
    menu->popup(window()->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction *first = menu->actions().value(0);
    QVERIFY(first);
    const QString sheet = qApp->styleSheet();
    // The first item is grabbed plain, then made active and grabbed again with its highlight.
    const QImage plain = drawnBehind(menu, menu->actionGeometry(first));
    menu->setActiveAction(first);
    QApplication::processEvents();
    const QImage chosen = drawnBehind(menu, menu->actionGeometry(first));
    // The colours are read off the application sheet copied above, so the menu can be closed
    // before the checks.
    menu->close();
    QStringList found;
    found << shortfalls(QStringLiteral("menu item"),
                        declaredColour(sheet, QStringLiteral("QMenu#menuFile::item"), QStringLiteral("color")), plain,
                        kTextContrast);
    found << shortfalls(QStringLiteral("chosen menu item"),
                        declaredColour(sheet, QStringLiteral("QMenu#menuFile::item:selected"), QStringLiteral("color")),
                        chosen, kTextContrast);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void ContrastTest::fileDialogLabels()
{
    // The file dialogs the program opens are Qt's own where the desktop offers none.
    QFileDialog dialog(window(), QStringLiteral("Save data"), QDir::homePath(), QStringLiteral("*.csv"));
    // Qt's own dialog is forced, since the labels below exist only in it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList found;
    // The object names Qt gives the labels of its own file dialog.
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        found << labelShortfalls(label, QLatin1String(name));
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// Widgets need a QApplication, which QTEST_MAIN creates.
QTEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
