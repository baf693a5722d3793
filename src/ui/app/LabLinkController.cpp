// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabLinkController.h"

#include "ui/app/AppLogging.h"
#include "ui/app/LabLinkBridge.h"

#include <QInputDialog>
#include <QPointer>
#include <QWidget>

// Parented to the window, so it is destroyed with it.
LabLinkController::LabLinkController(QWidget *window, BridgeOf bridge, std::unique_ptr<SecretStore> store)
    : QObject(window), m_window(window), m_bridge(std::move(bridge)), m_store(std::move(store))
{
}

void LabLinkController::showProblem(const QString &reason)
{
    // Creates the bridge if needed, so the problem shows even when the link was never started.
    m_bridge(true)->showProblem(reason);
}

// Clears the shared flag so a store answer arriving later, which holds its own copy, returns
// without touching this object.
LabLinkController::~LabLinkController()
{
    *m_alive = false;
}

void LabLinkController::noteStore(const SecretStore::Answer &answer)
{
    // NoStore means Missing; Done and NotFound show a store that answers; Failed leaves the state
    // as it was.
    if (answer.status == SecretStore::Status::NoStore)
        m_storeState = LabLinkDialog::SecretStoreState::Missing;
    else if (answer.status != SecretStore::Status::Failed)
        m_storeState = LabLinkDialog::SecretStoreState::Available;
    // An open dialog's notice follows the state at once.
    if (m_dialog)
        m_dialog->setSecretStoreState(m_storeState);
}

void LabLinkController::startFromSettings()
{
    const LabLinkSettings settings = LabLinkSettings::load();
    // Settings with the link off start nothing here.
    if (!settings.enabled)
        return;
    const QString problem = settings.broker.problem();
    if (!problem.isEmpty()) {
        showProblem(problem);
        return;
    }
    const QString key = settings.passwordKey();
    // An empty key means no password is kept for these settings, so the link starts without one.
    if (key.isEmpty()) {
        apply(settings, QString());
        return;
    }
    // The settings are captured by value because the answer may arrive after this call returns.
    m_store->read(key, [this, alive = m_alive, settings](const SecretStore::Answer &answer) {
        if (!*alive)
            return;
        noteStore(answer);
        if (answer.status == SecretStore::Status::Done) {
            m_password = answer.secret;
            apply(settings, m_password);
            return;
        }
        // A failure is logged; NotFound, NoStore and Failed all end in asking the user.
        if (answer.status == SecretStore::Status::Failed)
            qCWarning(lcApp).noquote() << "The lab broker's password could not be read:" << answer.error;
        askPassword(settings);
    });
}

void LabLinkController::askPassword(const LabLinkSettings &settings)
{
    const QString why = m_storeState == LabLinkDialog::SecretStoreState::Missing
                            ? tr("No secret store runs on this desktop, so the password is not kept.")
                            : tr("The password is not in the desktop's secret store.");
    bool given = false;
    const QString password = QInputDialog::getText(
        m_window, tr("Lab Link"),
        why + QLatin1Char('\n') +
            tr("Password of %1 on the lab's broker %2:").arg(settings.broker.user, settings.broker.address()),
        QLineEdit::Password, QString(), &given);
    // Cancelling leaves the link unstarted and shows why in the status text.
    if (!given) {
        showProblem(tr("no password given"));
        return;
    }
    m_password = password;
    // Stored only when a store is known to run; with Unknown or Missing the password lives in
    // m_password for this session, and the write's answer is ignored.
    if (m_storeState == LabLinkDialog::SecretStoreState::Available)
        m_store->write(settings.passwordKey(), password, [](const SecretStore::Answer &) {});
    apply(settings, password);
}

void LabLinkController::openDialog()
{
    // Only one dialog at a time: a second request brings the open one forward.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const LabLinkSettings saved = LabLinkSettings::load();
    // Opening the dialog does not create the bridge; without one the dialog gets no publisher.
    LabLinkBridge *bridge = m_bridge(false);
    LabLinkDialog dialog(saved, m_password, bridge ? bridge->publisher() : nullptr, m_window);
    dialog.setSecretStoreState(m_storeState);
    // Points at the stack dialog only during exec(); it is reset before the dialog is destroyed.
    m_dialog = &dialog;
    // The read also tells whether a store runs at all, once per session.
    const bool wanted = !saved.passwordKey().isEmpty() && m_password.isEmpty();
    if (wanted || m_storeState == LabLinkDialog::SecretStoreState::Unknown) {
        // With no saved key, "probe" is read only to learn whether a store answers.
        const QString key = saved.passwordKey().isEmpty() ? QStringLiteral("probe") : saved.passwordKey();
        // The answer may come after the dialog has closed; the QPointer is then null.
        QPointer<LabLinkDialog> open(&dialog);
        m_store->read(key, [this, alive = m_alive, open, wanted](const SecretStore::Answer &answer) {
            if (!*alive)
                return;
            noteStore(answer);
            // Only when a password was wanted; setStoredPassword() leaves text the user has typed
            // in place.
            if (open && wanted && answer.status == SecretStore::Status::Done)
                open->setStoredPassword(answer.secret);
        });
    }
    const int result = dialog.exec();
    m_dialog = nullptr;
    // Cancel keeps the saved settings and the running link as they were.
    if (result == QDialog::Accepted)
        commit(dialog.settings(), dialog.password());
}

void LabLinkController::commit(const LabLinkSettings &settings, const QString &password)
{
    // Read before save(), which replaces the key that load() would return.
    const QString oldKey = LabLinkSettings::load().passwordKey();
    settings.save();
    const QString key = settings.passwordKey();
    const auto told = [alive = m_alive, this](const SecretStore::Answer &answer) {
        if (!*alive)
            return;
        noteStore(answer);
        if (answer.status == SecretStore::Status::Failed)
            qCWarning(lcApp).noquote() << "The lab broker's password could not be kept:" << answer.error;
    };
    // A login no longer used leaves nothing behind in the store.
    if (!oldKey.isEmpty() && oldKey != key)
        m_store->remove(oldKey, told);
    if (!key.isEmpty()) {
        // An emptied password field removes the stored password instead of writing an empty one.
        if (password.isEmpty())
            m_store->remove(key, told);
        else
            m_store->write(key, password, told);
    }
    // apply() restarts the link with the new settings, or stops it when they have it off.
    m_password = password;
    apply(settings, password);
}

void LabLinkController::apply(const LabLinkSettings &settings, const QString &password)
{
    // Switched off: an existing bridge is stopped, and none is created just for that.
    if (!settings.enabled) {
        if (LabLinkBridge *bridge = m_bridge(false))
            bridge->stop();
        return;
    }
    LabBrokerSettings broker = settings.broker;
    broker.password = password;
    // Creates the bridge on the first start; the password travels in the broker settings copy.
    m_bridge(true)->start(broker, settings.pcName);
}
