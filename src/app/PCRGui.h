#pragma once

#include "device/PcrMessages.h"
#include "library/TavroProgram.h"

#include <QHash>
#include <QMainWindow>
#include <QScopedPointer>

class PCRVisualizer;
class QTabWidget;
class TavroConnection;
class TavroConnectionModel;
class TavroProgramModel;

namespace Ui {
class PCRGuiUI;
}

// The program's one main window: it owns the machines found on the USB bus and
// the protocol library, shows the library panel on its first tab and one
// monitoring page per machine on the others, and keeps the working library in
// the user's home folder from start to close.
class PCRGui : public QMainWindow
{
    Q_OBJECT

public:
    PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory);
    ~PCRGui() override;

    QTabWidget *tabWidget() const;

    // Closes the window the way the user would, also from inside one of its
    // modal dialogs: used when the session ends (logout, shutdown, Ctrl+C).
    // Open dialogs are cancelled first, and nothing asks the user anything.
    void closeForSessionEnd();

    static QString windowTitleText();
    static QString versionText();
    static QString libraryFolderPath();
    static QString workingLibraryPath();
    static QString replugText();
    static QString unsupportedFirmwareText();

    QString exampleFolder() const { return m_exampleFolder; }

public slots:
    void slotCurrentChanged(int i);
    void moveDesktopCursor();

private:
    void applyLooks();

    QScopedPointer<Ui::PCRGuiUI> m_ui;
    QString m_exampleFolder;
    bool m_endingSession = false;
};
