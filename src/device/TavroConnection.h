// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"
#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <memory>

namespace TavroFraming {
struct InboundMessage;
}

// The link to one thermal cycler on USB HID: polls the machine, splits what it
// sends into messages, keeps the latest state report, protocol and machine
// settings, and frames the program's commands into output reports. A connection
// outlives its handle: when the machine is unplugged it detaches, keeping what
// it knew, and the discovery model attaches it again when the machine returns.
class TavroConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 900;
    // A machine cannot queue more than this between two polls; the bound keeps a
    // device that never stops talking from holding the event loop.
    static constexpr int kMaxReportsPerPoll = 4096;
    // An answer to the request for the machine's settings or protocol can be
    // lost (cut across two polls, or in noise); while one is missing the
    // request goes out again every this many polls, at most this many times
    // after each attachment.
    static constexpr int kRequestRetryPolls = 3;
    static constexpr int kMaxRequestRetries = 5;
    // After an upload the machine is asked for its protocol; an upload whose
    // protocol the machine has not shown back within this many polls failed.
    static constexpr int kUploadCheckPolls = 5;

    // Attaches the opened machine (which may be null); every attachment asks
    // the machine for its settings and its current protocol.
    explicit TavroConnection(std::unique_ptr<HidTransport::Device> device);
    // The same, for a machine already known by the serial number it was listed
    // under: that serial number identifies it for good, even when it is empty or
    // the machine could not be opened.
    TavroConnection(std::unique_ptr<HidTransport::Device> device, const QString &serialNumber);
    ~TavroConnection() override;

    void setDevice(std::unique_ptr<HidTransport::Device> device);
    bool isConnected() const;
    QString serialNumber() const;
    QString machineName() const;
    QString softwareName() const;
    MachineSettings machineSettings() const;
    TavroProgram program() const;
    const PCRState &state() const;
    QTime remainingTime(const PCRState &state) const;

    void setState(Status status);
    // Uploads the protocol and asks the machine to show it back; false when the
    // frames could not be written (uploadFailed tells why).
    bool sendProgram(const TavroProgram &program);
    void setMachineName(const QString &name);
    void setSoftwareName(const QString &name);
    void setSoftwareVersion(int major, int minor);
    bool isFirmwareSupported() const;
    // Between an upload written to the machine and the machine's answer:
    // program() is then the protocol sent, which the machine may not hold.
    bool isUploadPending() const { return m_uploadCheck.pending; }

    // One poll of the machine, as each tick of the poll timer runs it.
    void poll();
    // Input reports read from the machine since the connection was made. A
    // machine that is plugged in reports about every second, running or not.
    quint64 reportsRead() const { return m_reportsRead; }
    // Id of the running poll timer, 0 while detached.
    int pollTimerId() const { return m_pollTimerId; }

signals:
    void stateRecieved(const PCRState &state);
    void programRecieved(const TavroProgram &program, bool fromMachine);
    void settingsRecieved(const MachineSettings &settings);
    void resetProgram();
    // A read failed and the connection let go of its handle: the machine was
    // unplugged. Nothing else tells the moment; a run on it is now out of sight.
    void detached();
    // The machine answered an upload with the protocol sent.
    void uploadConfirmed();
    // The upload could not be written, or the machine holds another protocol,
    // did not answer in time, or went away before it answered; the connection
    // then shows what the machine holds, or what it held before the upload.
    void uploadFailed(const QString &reason);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // A request whose answer the connection waits for.
    struct Request
    {
        bool answered = true;
        int pollsWaited = 0;
        int retriesLeft = 0;
    };

    // The upload the connection waits to see confirmed.
    struct UploadCheck
    {
        bool pending = false;
        int pollsLeft = 0;
        QByteArray sent;
        // What the connection held before the upload, shown again when it fails.
        TavroProgram before;
        // Protocol answers still due to requests sent before the upload: they
        // tell what the machine held then, not whether the upload took.
        int answersBefore = 0;
    };

    void askMachine();
    void askAgainIfUnanswered();
    void receive();
    bool requestProgram();
    bool requestMachineSettings();
    bool sendAction(ActionType type, Status status);
    // Frames and writes one message; false when no machine is attached or a
    // write failed, whose error text then goes to `error` when given.
    bool sendMessage(MessageType type, const google::protobuf::MessageLite &message, const char *sizeText,
                     QString *error = nullptr);
    void detach();
    void handleMessage(const TavroFraming::InboundMessage &message);
    // Takes a protocol from the machine; false for an answer the upload check
    // sets aside as older than the upload.
    bool takeMachineProgram(PCRProtocol &protocol);
    void failUpload(const QString &reason);

    std::unique_ptr<HidTransport::Device> m_device;
    int m_pollTimerId = 0;
    TavroProgram m_program;
    MachineSettings m_machineSettings;
    SoftwareSettings m_softwareSettings;
    QString m_serialNumber;
    bool m_serialNumberKnown = false;
    Request m_settingsRequest;
    Request m_programRequest;
    // Requests for the protocol sent to the attached machine and not yet answered.
    int m_programAnswersOwed = 0;
    UploadCheck m_uploadCheck;
    PCRState m_state;
    quint64 m_reportsRead = 0;
};
