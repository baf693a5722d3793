// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabLinkDialog.h"

#include "lab/LabPublisher.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Wide enough for a host name or a path without the dialog growing past a small screen.
constexpr int kFieldMinimumWidth = 320;

// The window's dark background, on which the application's labels are white.
QString dialogStyleSheet()
{
    // The rules are joined into one style sheet; the QDialog#LabLinkDialog selector relies on the
    // object name set in the constructor.
    return QStringList{
        QStringLiteral("QDialog#LabLinkDialog {background-image: url(:/Resources/app-bg.png)}"),
        QStringLiteral("QCheckBox {color: white; font-family: 'Arial'; font: bold; font-size: 12px}"),
        QStringLiteral("QCheckBox:disabled, QLabel:disabled {color: #9a9a9a}"),
        QStringLiteral("QLabel#message, QLabel#storeNotice, QLabel#pastRunsMessage {font-weight: normal}"),
    }
        .join(QLatin1Char(' '));
}

// Selectable text lets the user copy a message; the object name selects the normal-weight rule of
// the style sheet.
QLabel *wrappedLabel(QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

LabLinkDialog::LabLinkDialog(const LabLinkSettings &settings, const QString &password, LabPublisher *publisher,
                             QWidget *parent)
    : QDialog(parent), m_publisher(publisher)
{
    setObjectName(QStringLiteral("LabLinkDialog"));
    setWindowTitle(tr("Lab Link"));
    setStyleSheet(dialogStyleSheet());

    m_enabled = new QCheckBox(tr("Publish this PC's machines and runs to the lab's broker"), this);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(settings.enabled);

    m_host = new QLineEdit(settings.broker.host, this);
    m_host->setObjectName(QStringLiteral("host"));
    m_host->setPlaceholderText(tr("broker.lab.example or 192.168.1.10"));
    m_host->setMinimumWidth(kFieldMinimumWidth);
    m_port = new QLineEdit(QString::number(settings.broker.port), this);
    m_port->setObjectName(QStringLiteral("port"));
    // Five digits are enough for any port up to 65535.
    m_port->setMaxLength(5);
    // Seven zeros' width leaves room for five digits plus the field's frame.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    m_tls = new QCheckBox(tr("Encrypted (TLS, mqtts)"), this);
    m_tls->setObjectName(QStringLiteral("tls"));
    m_tls->setChecked(settings.broker.tls);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(m_port);
    portRow->addSpacing(12);
    portRow->addWidget(m_tls);
    portRow->addStretch();

    m_caFile = new QLineEdit(settings.broker.caFile, this);
    m_caFile->setObjectName(QStringLiteral("caFile"));
    m_caFile->setPlaceholderText(tr("The system's trusted certificates"));
    m_caBrowse = new QPushButton(tr("Choose…"), this);
    m_caBrowse->setObjectName(QStringLiteral("caBrowse"));
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(m_caBrowse);

    m_user = new QLineEdit(settings.broker.user, this);
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setPlaceholderText(tr("None: the broker lets anyone in"));
    // Starts with the password in use this session, which may be empty until the store answers.
    m_password = new QLineEdit(password, this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_storeNotice = wrappedLabel(this, "storeNotice");
    m_pcName = new QLineEdit(settings.pcName, this);
    m_pcName->setObjectName(QStringLiteral("pcName"));
    // The placeholder shows the name used when the field is left empty, since the bridge falls
    // back to the host name.
    m_pcName->setPlaceholderText(QSysInfo::machineHostName());

    auto *form = new QFormLayout;
    form->addRow(tr("Broker host:"), m_host);
    form->addRow(tr("Port:"), portRow);
    form->addRow(tr("CA file:"), caRow);
    form->addRow(tr("User name:"), m_user);
    form->addRow(tr("Password:"), m_password);
    // A row without a label puts the store notice right under the password.
    form->addRow(QString(), m_storeNotice);
    form->addRow(tr("PC name:"), m_pcName);

    m_test = new QPushButton(tr("Test connection"), this);
    m_test->setObjectName(QStringLiteral("testConnection"));
    m_message = wrappedLabel(this, "message");
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test, 0, Qt::AlignTop);
    testRow->addWidget(m_message, 1);

    m_publishPast = new QPushButton(tr("Publish past runs"), this);
    m_publishPast->setObjectName(QStringLiteral("publishPastRuns"));
    m_pastRuns = wrappedLabel(this, "pastRunsMessage");
    auto *pastRow = new QHBoxLayout;
    pastRow->addWidget(m_publishPast, 0, Qt::AlignTop);
    pastRow->addWidget(m_pastRuns, 1);

    // OK goes through the overridden accept(), which checks the fields first.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LabLinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LabLinkDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addLayout(pastRow);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(m_tls, &QCheckBox::toggled, this, &LabLinkDialog::tlsToggled);
    connect(m_caBrowse, &QPushButton::clicked, this, &LabLinkDialog::chooseCaFile);
    // textEdited fires only for the user's own edits, not for setText(), so the flag marks typing
    // alone.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    connect(m_test, &QPushButton::clicked, this, &LabLinkDialog::testConnection);
    connect(m_publishPast, &QPushButton::clicked, this, &LabLinkDialog::publishPastRuns);
    connect(&m_check, &LabConnectionCheck::finished, this, &LabLinkDialog::checkFinished);
    // Run once to match the CA fields to the saved TLS switch; a saved TLS setting with the plain
    // default port also has its port changed to the TLS one here.
    tlsToggled(m_tls->isChecked());
    // The notice stays hidden until the controller reports what it learned of the store.
    setSecretStoreState(SecretStoreState::Unknown);
    // The past-runs button is enabled only while a publisher is started.
    updatePastRunsButton();
}

LabLinkSettings LabLinkDialog::settings() const
{
    LabLinkSettings settings;
    settings.enabled = m_enabled->isChecked();
    settings.broker.host = m_host->text().trimmed();
    bool number = false;
    const int port = m_port->text().trimmed().toInt(&number);
    // Not a number counts as no port, which the check turns down.
    settings.broker.port = number ? port : 0;
    settings.broker.tls = m_tls->isChecked();
    settings.broker.caFile = m_caFile->text().trimmed();
    settings.broker.user = m_user->text().trimmed();
    settings.pcName = m_pcName->text().trimmed();
    return settings;
}

QString LabLinkDialog::password() const
{
    // Not trimmed: spaces belong to the password.
    return m_password->text();
}

void LabLinkDialog::setStoredPassword(const QString &password)
{
    // A password arriving late from the store never replaces what the user has typed.
    if (!m_passwordTyped)
        m_password->setText(password);
}

void LabLinkDialog::setSecretStoreState(SecretStoreState state)
{
    switch (state) {
    case SecretStoreState::Unknown:
        m_storeNotice->clear();
        m_storeNotice->hide();
        break;
    case SecretStoreState::Available:
        m_storeNotice->setText(tr("The password is kept in the desktop's secret store."));
        m_storeNotice->show();
        break;
    case SecretStoreState::Missing:
        m_storeNotice->setText(tr("No secret store runs on this desktop: the password is not kept, and Cyclora asks "
                                  "for it at each start."));
        m_storeNotice->show();
        break;
    }
}

QString LabLinkDialog::inputProblem() const
{
    // Empty when the broker settings are acceptable; otherwise the reason, wrapped in a hint.
    const QString problem = settings().broker.problem();
    if (problem.isEmpty())
        return QString();
    return tr("Check the settings: %1.").arg(problem);
}

QString LabLinkDialog::messageText() const
{
    return m_message->text();
}

QString LabLinkDialog::pastRunsText() const
{
    return m_pastRuns->text();
}

void LabLinkDialog::accept()
{
    // Switched off, the fields are kept as they are for later.
    if (m_enabled->isChecked()) {
        // Only with the link switched on do the fields have to pass the check.
        const QString problem = inputProblem();
        if (!problem.isEmpty()) {
            showMessage(problem);
            return;
        }
    }
    // Ends exec() with Accepted, on which the controller commits the settings.
    QDialog::accept();
}

void LabLinkDialog::testConnection()
{
    const QString problem = inputProblem();
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    // The test uses the fields as they stand now, with the password typed, not the saved settings.
    LabBrokerSettings broker = settings().broker;
    broker.password = password();
    // Disabled until checkFinished(), so only one check runs at a time.
    m_test->setEnabled(false);
    showMessage(tr("Connecting to %1…").arg(broker.address()));
    m_check.start(broker);
}

// The outcome is not used here; the check's message is shown as it is.
void LabLinkDialog::checkFinished(LabConnectionCheck::Outcome, const QString &message)
{
    m_test->setEnabled(true);
    showMessage(message);
}

void LabLinkDialog::publishPastRuns()
{
    // Without a started publisher nothing is done, and no message replaces the hint.
    if (!m_publisher || !m_publisher->isStarted())
        return;
    const int runs = m_publisher->publishPastRuns();
    // A negative count means the run history failed, zero that nothing is left, and a positive
    // count the runs queued.
    if (runs < 0)
        m_pastRuns->setText(tr("The run history could not be read or written, so no past runs are published."));
    else if (runs == 0)
        m_pastRuns->setText(tr("No past runs are left to publish."));
    else
        m_pastRuns->setText(tr("%n past run(s) will be published as the link catches up.", nullptr, runs));
}

void LabLinkDialog::updatePastRunsButton()
{
    const bool running = m_publisher && m_publisher->isStarted();
    m_publishPast->setEnabled(running);
    // The hint is only written when the link is off, so a result message is not overwritten.
    if (!running)
        m_pastRuns->setText(tr("Switch the link on first: past runs go out through it."));
}

void LabLinkDialog::tlsToggled(bool on)
{
    m_caFile->setEnabled(on);
    m_caBrowse->setEnabled(on);
    // A port left at the other way's usual one follows the switch.
    const QString plain = QString::number(LabBrokerSettings::kPlainPort);
    const QString secure = QString::number(LabBrokerSettings::kTlsPort);
    // Switching TLS on with the port at kPlainPort changes it to kTlsPort and back; any other port
    // is kept.
    if (on && m_port->text().trimmed() == plain)
        m_port->setText(secure);
    else if (!on && m_port->text().trimmed() == secure)
        m_port->setText(plain);
}

void LabLinkDialog::chooseCaFile()
{
    // The file dialog opens at the current field's path.
    const QString file = QFileDialog::getOpenFileName(this, tr("CA File"), m_caFile->text(),
                                                      tr("Certificates (*.crt *.pem *.cer);;All files (*)"));
    // Cancelling gives an empty name, which leaves the field as it was.
    if (!file.isEmpty())
        m_caFile->setText(file);
}

void LabLinkDialog::showMessage(const QString &text)
{
    // One label is shared by input problems, test progress and test results; each replaces the
    // last.
    m_message->setText(text);
}
