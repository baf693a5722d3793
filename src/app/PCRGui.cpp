#include "app/PCRGui.h"

#include "app/Constants.h"

#include "ui_PCRGui.h"

PCRGui::PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory)
    : QMainWindow(parent, flags)
    , m_ui(new Ui::PCRGuiUI)
{
    Q_UNUSED(applicationDirectory)
    m_ui->setupUi(this);
    setWindowTitle(windowTitleText());
}

PCRGui::~PCRGui() = default;

QString PCRGui::windowTitleText()
{
    return QStringLiteral("%1 %2.%3")
        .arg(QLatin1String(Cyclora::kApplicationName))
        .arg(Cyclora::kSoftwareMajorVersion)
        .arg(Cyclora::kSoftwareMinorVersion);
}
