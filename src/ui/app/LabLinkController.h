// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabLinkSettings.h"
#include "lab/SecretStore.h"
#include "ui/app/LabLinkDialog.h"

#include <QObject>

#include <functional>
#include <memory>

class LabLinkBridge;
class QWidget;

// The lab link as the user sets it up: File > "Lab Link…", and the start of
// the link from the saved settings when the program starts. The password
// lives in the secret store; where none runs, only in memory for this
// session, and the user is asked for it at each start.
class LabLinkController : public QObject
{
    Q_OBJECT

public:
    // The window's lab link: made on the first call with `create`, null
    // without it until then.
    using BridgeOf = std::function<LabLinkBridge *(bool create)>;

    // `window` is the parent of the dialog and of the password question.
    LabLinkController(QWidget *window, BridgeOf bridge, std::unique_ptr<SecretStore> store);
    ~LabLinkController() override;

    // Starts the link from the saved settings when they have it on (the
    // password read from the secret store, or asked for).
    void startFromSettings();
    // Shows the dialog, and keeps and applies what it returns.
    void openDialog();
    // Keeps these settings (the password in the secret store) and restarts
    // the link with them, or stops it when they have it off.
    void commit(const LabLinkSettings &settings, const QString &password);

    LabLinkDialog::SecretStoreState secretStoreState() const { return m_storeState; }
    // The dialog while it is open (null otherwise).
    LabLinkDialog *dialog() const { return m_dialog; }

private:
    void apply(const LabLinkSettings &settings, const QString &password);
    void askPassword(const LabLinkSettings &settings);
    void noteStore(const SecretStore::Answer &answer);

    void showProblem(const QString &reason);

    QWidget *m_window;
    BridgeOf m_bridge;
    std::unique_ptr<SecretStore> m_store;
    LabLinkDialog::SecretStoreState m_storeState = LabLinkDialog::SecretStoreState::Unknown;
    // The password in use this session.
    QString m_password;
    LabLinkDialog *m_dialog = nullptr;
    // Tells a late answer of the store that this object is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
