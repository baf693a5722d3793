// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnection.h"

#include "device/DeviceLogging.h"
#include "device/TavroFraming.h"
#include "protocol/TextConversion.h"

#include <QTimerEvent>

#include <array>

namespace {

// Firmware the program can drive: 0.9 onwards in the 0 series; in the 1 series
// up to 1.50, except 1.6 to 1.9, whose protocol handling differs.
constexpr quint32 kFirstSupportedZeroMinor = 9;
constexpr quint32 kLastSupportedOneMinor = 50;
constexpr quint32 kFirstUnsupportedOneMinor = 6;
constexpr quint32 kLastUnsupportedOneMinor = 9;

// A first read this short carries no message; it is dropped.
constexpr int kMinimumFirstRead = 3;

} // namespace

TavroConnection::TavroConnection(std::unique_ptr<HidTransport::Device> device)
{
    setDevice(std::move(device));
}

TavroConnection::TavroConnection(std::unique_ptr<HidTransport::Device> device, const QString &serialNumber)
    : m_serialNumber(serialNumber), m_serialNumberKnown(true)
{
    setDevice(std::move(device));
}

TavroConnection::~TavroConnection() = default;

void TavroConnection::setDevice(std::unique_ptr<HidTransport::Device> device)
{
    // A machine replaced while still attached would otherwise keep a second
    // poll timer beside the first.
    if (m_device)
        detach();
    m_device = std::move(device);
    if (!m_device)
        return;

    if (!m_serialNumberKnown && m_serialNumber.isEmpty()) {
        QString serial;
        if (m_device->serialNumber(serial)) {
            m_serialNumber = serial;
            m_serialNumberKnown = !m_serialNumber.isEmpty();
        }
    }
    if (m_pollTimerId == 0)
        m_pollTimerId = startTimer(kPollIntervalMs);
    askMachine();
}

void TavroConnection::askMachine()
{
    // A machine plugged back in may have been renamed or given another protocol
    // meanwhile; until it answers, the connection shows what it held.
    m_settingsRequest = {false, 0, kMaxRequestRetries};
    m_programRequest = {false, 0, kMaxRequestRetries};
    m_programAnswersOwed = 0;
    if (requestMachineSettings())
        requestProgram();
}

void TavroConnection::askAgainIfUnanswered()
{
    const auto askAgain = [](Request &request) {
        if (request.answered || request.retriesLeft == 0 || ++request.pollsWaited < kRequestRetryPolls)
            return false;
        request.pollsWaited = 0;
        --request.retriesLeft;
        return true;
    };
    if (askAgain(m_settingsRequest))
        requestMachineSettings();
    if (askAgain(m_programRequest))
        requestProgram();
}

bool TavroConnection::isConnected() const
{
    return m_device != nullptr;
}

QString TavroConnection::serialNumber() const
{
    return m_serialNumber;
}

QString TavroConnection::machineName() const
{
    return TextConversion::fromMessageText(m_machineSettings.machinename());
}

QString TavroConnection::softwareName() const
{
    return TextConversion::fromMessageText(m_softwareSettings.softwarename());
}

MachineSettings TavroConnection::machineSettings() const
{
    return m_machineSettings;
}

TavroProgram TavroConnection::program() const
{
    return m_program;
}

const PCRState &TavroConnection::state() const
{
    return m_state;
}

QTime TavroConnection::remainingTime(const PCRState &state) const
{
    return m_program.remainingTime(state);
}

void TavroConnection::setState(Status status)
{
    sendAction(SET_STATE, status);
    // The page clears its run whether or not the machine heard the reset.
    if (status == RESET)
        emit resetProgram();
}

bool TavroConnection::sendProgram(const TavroProgram &program)
{
    QString error;
    if (!sendMessage(PCR_PROTOCOL, program.protocol(), "Sending message of size:", &error)) {
        // The machine keeps what it held, and so does the connection.
        emit uploadFailed(m_device ? tr("The protocol could not be sent to the machine: %1").arg(error)
                                   : tr("The machine is not connected."));
        return false;
    }
    // An upload still unconfirmed does not count as what the machine held.
    const TavroProgram before = m_uploadCheck.pending ? m_uploadCheck.before : m_program;
    m_program = program;

    // A machine may take the frames in and keep its old protocol: only its
    // answer shows whether the upload took. Pending before the page hears of
    // the protocol, so that the run history waits for that answer.
    m_uploadCheck.pending = true;
    m_uploadCheck.pollsLeft = kUploadCheckPolls;
    m_uploadCheck.sent = QByteArray::fromStdString(m_program.protocol().SerializePartialAsString());
    m_uploadCheck.before = before;
    m_uploadCheck.answersBefore = m_programAnswersOwed;
    emit resetProgram();
    emit programRecieved(m_program, true);
    m_programRequest = {false, 0, kMaxRequestRetries};
    requestProgram();
    return true;
}

void TavroConnection::setMachineName(const QString &name)
{
    m_machineSettings.set_machinename(TextConversion::toMessageText(name));
    if (!sendMessage(MACHINE_SETTINGS, m_machineSettings, "Message size:"))
        return;
    // The machine's answer confirms the name and brings settingsRecieved.
    requestMachineSettings();
}

void TavroConnection::setSoftwareName(const QString &name)
{
    m_softwareSettings.set_softwarename(TextConversion::toMessageText(name));
    sendMessage(SOFTWARE_SETTINGS, m_softwareSettings, "Message size:");
}

void TavroConnection::setSoftwareVersion(int major, int minor)
{
    qCDebug(lcDevice) << "TavroConnection::setSoftwareVersion";
    m_softwareSettings.set_softwaremajorversion(static_cast<quint32>(major));
    m_softwareSettings.set_softwareminorversion(static_cast<quint32>(minor));
    if (!sendMessage(SOFTWARE_SETTINGS, m_softwareSettings, "Message size:"))
        return;
    qCDebug(lcDevice).noquote() << "\n\n name" << softwareName()
                                << "is initialized: " << m_softwareSettings.IsInitialized();
}

bool TavroConnection::isFirmwareSupported() const
{
    const quint32 major = m_machineSettings.firmwaremajorversion();
    const quint32 minor = m_machineSettings.firmwareminorversion();
    qCDebug(lcDevice) << "\n\n**" << major << "." << minor;
    if (major == 0)
        return minor >= kFirstSupportedZeroMinor;
    if (major == 1)
        return minor <= kLastSupportedOneMinor &&
               (minor < kFirstUnsupportedOneMinor || minor > kLastUnsupportedOneMinor);
    return false;
}

void TavroConnection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pollTimerId || m_pollTimerId == 0)
        return;
    poll();
}

void TavroConnection::poll()
{
    if (!m_device)
        return;
    receive();
    if (!m_device)
        return;
    if (m_uploadCheck.pending && --m_uploadCheck.pollsLeft == 0)
        failUpload(tr("The machine did not answer."));
    askAgainIfUnanswered();
}

void TavroConnection::receive()
{
    // Nothing is carried from one poll to the next: a message split across two
    // polls is lost, and the stream starts afresh at a message boundary. Reads
    // never wait: a poll must not stall the event loop.
    QByteArray received;
    std::array<unsigned char, TavroFraming::kReportDataSize> report{};
    int read = m_device->read(report.data(), report.size(), 0);
    if (read < 0) {
        // The machine was unplugged. The page learns of it from isConnected and
        // from the state reports stopping.
        detach();
        emit detached();
        return;
    }
    if (read > 0)
        ++m_reportsRead;
    if (read < kMinimumFirstRead)
        return;
    received.append(reinterpret_cast<const char *>(report.data()), read);
    for (int reports = 1; reports < kMaxReportsPerPoll; ++reports) {
        read = m_device->read(report.data(), report.size(), 0);
        if (read <= 0)
            break;
        ++m_reportsRead;
        received.append(reinterpret_cast<const char *>(report.data()), read);
    }

    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(received);
    for (const TavroFraming::InboundMessage &message : messages)
        handleMessage(message);
}

void TavroConnection::handleMessage(const TavroFraming::InboundMessage &message)
{
    using TavroFraming::Ending;
    using TavroFraming::TypeFault;

    if (message.typeFault == TypeFault::Invalid)
        qCDebug(lcDevice) << "Message Type Error: invalid type.";
    else if (message.typeFault == TypeFault::TooLarge)
        qCDebug(lcDevice) << "Message type value too large. Did you just add a new message type?";

    if (message.ending == Ending::TooShort) {
        qCDebug(lcDevice) << "Message too short!";
        return;
    }
    if (message.type == INVALID_MESSAGE_TYPE) {
        // The bytes go with the trace line, never bare onto the program's output.
        qCDebug(lcDevice).noquote()
            << QStringLiteral("Invalid message: ") +
                   QString::fromLatin1(TavroFraming::invalidMessageDump(message.head)).trimmed();
        return;
    }

    // A payload cut short by the end of the poll fails as a message that does
    // not parse. Parsing goes into a fresh message, so that a bad one never
    // wipes what the connection last knew.
    const bool complete = message.ending == Ending::Complete;
    const char *payload = message.payload.constData();
    const int size = message.payload.size();
    switch (message.type) {
    case CURRENT_STATE: {
        PCRState state;
        if (!complete || !state.ParseFromArray(payload, size)) {
            qCDebug(lcDevice) << "PCR state parse error";
            return;
        }
        m_state.Swap(&state);
        emit stateRecieved(m_state);
        return;
    }
    case ACTION:
        return;
    case PCR_PROTOCOL: {
        PCRProtocol protocol;
        if (!complete || !protocol.ParseFromArray(payload, size)) {
            qCDebug(lcDevice) << "Full protocol parse error";
            takeMachineProgram(protocol);
            return;
        }
        if (!takeMachineProgram(protocol))
            return;
        protocol.Swap(m_program.mutableProtocol());
        m_programRequest.answered = true;
        qCDebug(lcDevice) << "Timer event";
        emit programRecieved(m_program, true);
        if (!m_uploadCheck.pending)
            return;
        m_uploadCheck.pending = false;
        if (QByteArray::fromStdString(m_program.protocol().SerializePartialAsString()) == m_uploadCheck.sent)
            emit uploadConfirmed();
        else
            emit uploadFailed(tr("The machine holds \"%1\", not the protocol sent.").arg(m_program.name()));
        return;
    }
    case SHORT_PCR_PROTOCOL:
        qCDebug(lcDevice) << "ERROR: No transfer of short protocols";
        return;
    case MACHINE_SETTINGS: {
        MachineSettings settings;
        if (!complete || !settings.ParseFromArray(payload, size)) {
            qCDebug(lcDevice) << "Machine Settings parse error";
            return;
        }
        m_machineSettings.Swap(&settings);
        m_settingsRequest.answered = true;
        qCDebug(lcDevice).noquote() << "Machine Settings Retrieved: " << machineName();
        emit settingsRecieved(m_machineSettings);
        return;
    }
    default:
        return;
    }
}

bool TavroConnection::takeMachineProgram(PCRProtocol &protocol)
{
    // Every protocol message, whole or not, is the answer to one request.
    m_programAnswersOwed = qMax(0, m_programAnswersOwed - 1);
    if (!m_uploadCheck.pending || m_uploadCheck.answersBefore == 0)
        return true;
    --m_uploadCheck.answersBefore;
    // An older answer that holds the upload still confirms it; any other would
    // only show the old protocol for a moment.
    return protocol.IsInitialized() &&
           QByteArray::fromStdString(protocol.SerializePartialAsString()) == m_uploadCheck.sent;
}

void TavroConnection::failUpload(const QString &reason)
{
    // Without the machine's word, what it held before is the best guess; the
    // request for its protocol goes on until it answers.
    m_uploadCheck.pending = false;
    if (m_uploadCheck.before.IsInitialized()) {
        m_program = m_uploadCheck.before;
        emit programRecieved(m_program, true);
    }
    emit uploadFailed(reason);
}

bool TavroConnection::requestProgram()
{
    if (!sendAction(GET_CURRENT_PROGRAM, RUNNING))
        return false;
    ++m_programAnswersOwed;
    return true;
}

bool TavroConnection::requestMachineSettings()
{
    return sendAction(GET_MACHINE_SETTINGS, RUNNING);
}

bool TavroConnection::sendAction(ActionType type, Status status)
{
    Action action;
    action.set_type(type);
    // Required by the schema; the machine reads it only for SET_STATE.
    action.set_status(status);
    return sendMessage(ACTION, action, "Message size:");
}

bool TavroConnection::sendMessage(MessageType type, const google::protobuf::MessageLite &message, const char *sizeText,
                                  QString *error)
{
    if (!m_device)
        return false;
    // Partial: the software settings first go out with the name only, and a
    // machine may be renamed before it ever sent its firmware version.
    QByteArray payload(static_cast<int>(message.ByteSizeLong()), '\0');
    message.SerializePartialToArray(payload.data(), payload.size());

    const QByteArray frame = TavroFraming::encodeFrame(type, payload);
    int unsent = frame.size();
    for (const QByteArray &report : TavroFraming::outputReports(frame)) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(report.constData());
        if (m_device->write(bytes, report.size()) < 0) {
            const QString text = m_device->errorText();
            qCWarning(lcDevice).noquote() << "HID write error" << text;
            if (error)
                *error = text;
            return false;
        }
        qCDebug(lcDevice) << sizeText << unsent;
        unsent -= TavroFraming::kReportDataSize;
    }
    return true;
}

void TavroConnection::detach()
{
    m_device.reset();
    if (m_pollTimerId != 0)
        killTimer(m_pollTimerId);
    m_pollTimerId = 0;
    if (m_uploadCheck.pending)
        failUpload(tr("The machine was unplugged before it answered."));
}
