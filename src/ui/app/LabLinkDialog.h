// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabConnectionCheck.h"
#include "lab/LabLinkSettings.h"

#include <QDialog>
#include <QPointer>

class LabPublisher;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// File > "Lab Link…": whether the link is on, the broker and how to log in
// to it, the PC's label, a try of the connection, and the older history
// published on request. The caller keeps what it returns; bad input is told
// here and keeps the dialog open.
class LabLinkDialog : public QDialog
{
    Q_OBJECT

public:
    // Whether a secret store keeps the password.
    enum class SecretStoreState
    {
        Unknown,
        Available,
        Missing,
    };

    // `publisher` is the link running now (null when it is off): "Publish
    // past runs" hands the older history to it.
    LabLinkDialog(const LabLinkSettings &settings, const QString &password, LabPublisher *publisher,
                  QWidget *parent = nullptr);

    LabLinkSettings settings() const;
    QString password() const;
    // Fills in the password read from the secret store, unless one was typed meanwhile.
    void setStoredPassword(const QString &password);
    void setSecretStoreState(SecretStoreState state);

    // What is wrong with the fields, in a sentence; empty when they can be used.
    QString inputProblem() const;
    // What the last check, test or publishing said.
    QString messageText() const;
    QString pastRunsText() const;
    LabConnectionCheck *connectionCheck() { return &m_check; }

    void accept() override;

public slots:
    void testConnection();
    void publishPastRuns();

private:
    void tlsToggled(bool on);
    void chooseCaFile();
    void showMessage(const QString &text);
    void checkFinished(LabConnectionCheck::Outcome outcome, const QString &message);
    void updatePastRunsButton();

    QCheckBox *m_enabled;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QCheckBox *m_tls;
    QLineEdit *m_caFile;
    QPushButton *m_caBrowse;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_storeNotice;
    QLineEdit *m_pcName;
    QPushButton *m_test;
    QLabel *m_message;
    QPushButton *m_publishPast;
    QLabel *m_pastRuns;
    bool m_passwordTyped = false;
    QPointer<LabPublisher> m_publisher;
    LabConnectionCheck m_check;
};
