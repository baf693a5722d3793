#pragma once

#include "device/HidTransport.h"
#include "library/PcrMessages.h"
#include "library/TavroProgram.h"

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

    // Attaches the opened machine (which may be null) and, once attached, asks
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
    void sendProgram(const TavroProgram &program);
    void setMachineName(const QString &name);
    void setSoftwareName(const QString &name);
    void setSoftwareVersion(int major, int minor);
    bool isFirmwareSupported() const;

    // One poll of the machine, as each tick of the poll timer runs it.
    void poll();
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

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool requestProgram();
    bool requestMachineSettings();
    bool sendAction(ActionType type, Status status);
    // Frames and writes one message; false when no machine is attached or a write failed.
    bool sendMessage(MessageType type, const google::protobuf::MessageLite &message, const char *sizeText);
    void detach();
    void handleMessage(const TavroFraming::InboundMessage &message);

    std::unique_ptr<HidTransport::Device> m_device;
    int m_pollTimerId = 0;
    TavroProgram m_program;
    MachineSettings m_machineSettings;
    SoftwareSettings m_softwareSettings;
    QString m_serialNumber;
    bool m_serialNumberKnown = false;
    // Whether the requests for settings and protocol have reached the machine;
    // a connection whose first handle failed asks at its first real attachment.
    bool m_machineAsked = false;
    PCRState m_state;
};
