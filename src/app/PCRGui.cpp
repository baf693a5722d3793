/*
 * Builds the main window from its designer form and dresses it in applyLooks: the logo, version
 * label, title, upload button, tab bar and separator take their looks from resource images and
 * style sheets. The constructor looks for the example folder once and keeps the answer. The static
 * helpers compose the title, the version, the library paths and the messages shown for an
 * unplugged machine or unsupported firmware, and need no window. The upload button shows only
 * while the first tab is current, and closeForSessionEnd dismisses stacked modal dialogs before
 * closing the window.
 */
#include "app/PCRGui.h"

#include "app/Constants.h"
#include "app/Logging.h"

#include "ui_PCRGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QStandardPaths>
#include <QTimerEvent>

#include <yaml-cpp/exceptions.h>

#include <exception>

namespace {

constexpr int kScanIntervalMs = 2000;
// Nested modal dialogs a session end may have to cancel: the machine choice or
// a file dialog, with a warning or the name dialog on top.
constexpr int kMaxModalDepth = 8;

const char kExampleFolderName[] = "Example";
// Installed layout: <prefix>/bin/cyclora beside <prefix>/share/cyclora/Example.
const char kInstalledExampleFolder[] = "/../share/cyclora/Example";
const char kDataExampleFolder[] = "cyclora/Example";
const char kLibraryFolderName[] = "Cyclora";
const char kWorkingLibraryName[] = "Current Library.plf";
const char kUnreadableSuffix[] = ".unreadable-";
const char kRecoveredSuffix[] = ".recovered-";
const char kStampFormat[] = "yyyyMMdd-HHmmss";
const char kLibrarySuffix[] = "plf";
const char kDataSuffix[] = "csv";
const char kDataFileEnding[] = "-data.csv";

const char kLogo[] = "<img src=':/Resources/logo1.png' />";
const char kVersionStyle[] = "QLabel { color: #00adee; font-size: 12px; }";
const char kUploadButtonStyle[] =
    "QPushButton:pressed {background-image: url(:/Resources/upload-down.png); border-style: none;} "
    "QPushButton{background-image: url(:/Resources/upload-up.png); border-style: none;}";
const char kSeparatorStyle[] =
    "QLabel{background-image: url(:/Resources/separator-down.png);background-repeat:repeat-x;}";
// Number of spaces put between the tab style rules; whitespace between rules does not change what
// the style sheet means.
constexpr int kTabStyleGap = 43;

QString tabWidgetStyle()
{
    const QStringList rules = {
        QStringLiteral("QTabBar::tab {width: 130px ; height: 35px; margin-left: -5; margin-right: 1px;"
                       "border-image: url(:/Resources/main-tab-unactive.png); text-algin: center; "
                       "font-family:'Arial'; color:white; font-size:12px; font-weight:bold;}"),
        QStringLiteral("QTabBar::tab:selected {width: 130px ; height: 35px; margin-left: -5; margin-right: 1px; "
                       "border-image: url(:/Resources/main-tab-active.png); text-algin: center; "
                       "font-family:'Arial'; color: #04a1df; font-size:12px; font-weight:bold;}"),
        QStringLiteral("QWidget#tab{border-image: url(:/Resources/tab-bg.png); border-width:4px;}"),
    };
    return rules.join(QString(kTabStyleGap, QLatin1Char(' ')));
}

QString findExampleFolder(const QString &applicationDirectory)
{
    // Tried in this order: beside the program, the installed share folder, then the generic data
    // folders. QStandardPaths::locate returns an empty string when nothing is found, which the
    // isEmpty check skips.
    const QStringList candidates = {
        applicationDirectory + QLatin1Char('/') + QLatin1String(kExampleFolderName),
        QDir::cleanPath(applicationDirectory + QLatin1String(kInstalledExampleFolder)),
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String(kDataExampleFolder),
                               QStandardPaths::LocateDirectory),
    };
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            qCDebug(lcApp) << " Example folder exists ";
            return candidate;
        }
    }
    qCDebug(lcApp) << " Example folder not exist ";
    // Falls back to the program's own folder, so the result is never empty while
    // applicationDirectory is not.
    return applicationDirectory;
}

} // namespace

PCRGui::PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory)
    : QMainWindow(parent, flags)
    , m_ui(new Ui::PCRGuiUI)
{
    // Must come first: the connect and applyLooks below reach widgets that setupUi creates.
    m_ui->setupUi(this);

    m_exampleFolder = findExampleFolder(applicationDirectory);
    // currentChanged fires only on a change of tab, so until the first change the upload button
    // keeps the visibility the form gives it.
    connect(m_ui->programLibraryViewer, &QTabWidget::currentChanged, this, &PCRGui::slotCurrentChanged);
    applyLooks();
}

PCRGui::~PCRGui() = default;

void PCRGui::applyLooks()
{
    m_ui->label->setText(QLatin1String(kLogo));
    m_ui->version_label->setText(versionText());
    m_ui->version_label->setStyleSheet(QLatin1String(kVersionStyle));
    setWindowTitle(windowTitleText());
    m_ui->uploadProgram->setStyleSheet(QLatin1String(kUploadButtonStyle));
    m_ui->programLibraryViewer->setDocumentMode(true);
    m_ui->programLibraryViewer->setStyleSheet(tabWidgetStyle());
    m_ui->label_2->setStyleSheet(QLatin1String(kSeparatorStyle));
}

QTabWidget *PCRGui::tabWidget() const
{
    return m_ui->programLibraryViewer;
}

QString PCRGui::versionText()
{
    // Built from the software version numbers, not from kApplicationVersion: major 1 and minor 6
    // give "1.6".
    return QStringLiteral("%1.%2").arg(Cyclora::kSoftwareMajorVersion).arg(Cyclora::kSoftwareMinorVersion);
}

QString PCRGui::windowTitleText()
{
    // With the constants as they stand this gives "Cyclora 1.6".
    return QLatin1String(Cyclora::kApplicationName) + QLatin1Char(' ') + versionText();
}

QString PCRGui::libraryFolderPath()
{
    // Rooted in the home folder, so the working library is "<home>/Cyclora/Current Library.plf".
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(kLibraryFolderName);
}

QString PCRGui::workingLibraryPath()
{
    return libraryFolderPath() + QLatin1Char('/') + QLatin1String(kWorkingLibraryName);
}

QString PCRGui::replugText()
{
    return tr("<br><br>Device disconnected, please replug USB<br>");
}

QString PCRGui::unsupportedFirmwareText()
{
    // The links carry a scheme so that a click opens the browser or the mail
    // program; without one the desktop has nothing to open.
    const QString web = QLatin1String(Cyclora::kMakerWebAddress);
    const QString mail = QLatin1String(Cyclora::kSupportEmailAddress);
    // The multi-argument arg fills %1 to %4 in a single pass, so a '%' inside an address is not
    // substituted again.
    return tr("<style>a:link {color: #069ed7}</style><body><br><br>Your Cyclora device is not supported by this "
              "software version. Please download an updated software version from <a href=\"%1\">%2</a> or "
              "contact <a href=\"%3\">%4</a>.<br></body>")
        .arg(QStringLiteral("https://") + web, web, QStringLiteral("mailto:") + mail, mail);
}

void PCRGui::slotCurrentChanged(int i)
{
    // Tab 0 holds the library panel, the only page the upload button acts on.
    m_ui->uploadProgram->setVisible(i == 0);
}

// The pointer ends where it started; only the two setPos calls in between move it, by one pixel to
// the left and back.
void PCRGui::moveDesktopCursor()
{
    const QPoint position = QCursor::pos();
    QCursor::setPos(position - QPoint(1, 0));
    QCursor::setPos(position);
}

void PCRGui::closeForSessionEnd()
{
    m_endingSession = true;
    // Each pass dismisses the topmost modal, so a warning over a file dialog takes two passes. The
    // bound keeps a modal that survives reject or close from looping forever.
    for (int i = 0; i < kMaxModalDepth; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        // reject ends a QDialog's exec with Rejected, as Cancel would; any other modal widget is
        // simply closed.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // Runs only once the modals are gone, so the window's close goes through the same path as a
    // user's close.
    close();
}

