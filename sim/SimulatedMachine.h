// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/Pcr.pb.h"
#include "sim/HostFrameDecoder.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <deque>
#include <random>

// One simulated thermal cycler, as the program sees it over USB: it takes the
// program's 65-byte output reports, answers in 64-byte input reports, reports
// its state periodically and runs protocols on a simple thermal model of block,
// lid and probe.
//
// Nothing here sleeps or reads a clock: the owner moves machine time on with
// advance(), in milliseconds, and collects the input reports the machine has
// sent with takeInputReports(). The same calls in the same order give the same
// reports, byte for byte (noise is off unless asked for and comes from a
// generator seeded by the serial number).
//
// Running a protocol follows the machine's own step rules, not the program's
// record, so that the program's estimate of a run is checked against them:
// - HOLD moves the block to the target and holds it `time` seconds; the step
//   time counts only once the block is within 0.5 °C of the target.
// - LINEAR_RAMP moves the block linearly to the target over `time` seconds.
// - CYCLE takes no time: `cycle` is 1 from the start of a run and goes up by
//   one at every cycle step met; while it is at most the step's `time` the run
//   jumps back to the step numbered by `target`, otherwise it goes on, so a
//   cycle number of 30 makes exactly 30 passes.
// - After the last step the status is FINISHED and the block returns to ambient.
// Commands (SET_STATE):
// - START_UP heats the lid and starts (or resumes) the run once the lid is
//   within 2 °C of the protocol's lid temperature; run time counts from the
//   command, so the program sees the run alive while the lid warms.
// - RUNNING starts (or resumes) at once, the lid still heating.
// - PAUSED freezes the run time and holds block and lid where they are.
// - STOPPED abandons the run with the heaters off; the run's time and step stay
//   in the reports so that the program keeps the stopped run's plot.
// - RESET returns to the start of the protocol and waits, reporting RESET.
// A lost supply (the NO_POWER fault) turns the heaters off and freezes the run;
// when it returns, a run in progress waits, PAUSED, for the program's recovery
// command (RUNNING or START_UP).
class SimulatedMachine
{
public:
    static constexpr float kAmbientTemp = 25.0f;
    // Unless told otherwise (setRampRates), the block heats and cools at up to
    // this rate: the rate the program assumes of a machine it has not learned.
    static constexpr float kBlockRampRate = 1.5f;
    static constexpr float kLidRampRate = 0.5f;
    // The fastest any heater can be set to, in °C per second.
    static constexpr float kMaxRampRate = 20.0f;
    static constexpr float kHoldBand = 0.5f;
    static constexpr float kLidReadyBand = 2.0f;
    static constexpr float kSupplyVoltage = 12.0f;
    static constexpr float kMinBlockTemp = 4.0f;
    static constexpr float kMaxBlockTemp = 105.0f;
    static constexpr float kMaxLidTemp = 115.0f;
    static constexpr int kMaxNameLength = 20;
    static constexpr qint64 kDefaultReportPeriodMs = 1000;
    static constexpr quint32 kDefaultFirmwareMajor = 1;
    static constexpr quint32 kDefaultFirmwareMinor = 10;
    static constexpr char kFactoryProtocolName[] = "Factory Protocol";
    static constexpr quint32 kFactoryCycles = 30;
    // Reports the machine keeps for a program that does not read them.
    static constexpr int kMaxQueuedReports = 4096;

    explicit SimulatedMachine(const QString &serialNumber, const QString &name = QString(),
                              quint32 firmwareMajor = kDefaultFirmwareMajor,
                              quint32 firmwareMinor = kDefaultFirmwareMinor);

    QString serialNumber() const { return m_serialNumber; }

    // --- The USB side -------------------------------------------------------
    // One output report as hid_write passes it: the report id (0), then up to
    // 64 frame bytes; a shorter report is padded with zeros. False (and nothing
    // taken) for a report with another id or no data.
    bool receiveOutputReport(const unsigned char *data, size_t length);
    // Acts on a frame still held back because it could have been the start of a
    // longer one; advance() does this first. Call it once the program has
    // finished writing.
    void flushInput();
    bool hasPendingInput() const { return m_decoder.hasPendingData(); }
    // The 64-byte input reports the machine has sent so far, oldest first.
    QVector<QByteArray> takeInputReports();
    bool hasInputReports() const;

    // --- Machine time -------------------------------------------------------
    void advance(qint64 milliseconds);
    qint64 clockMs() const { return m_clockMs; }
    void setReportPeriodMs(qint64 milliseconds);
    qint64 reportPeriodMs() const { return m_reportPeriodMs; }
    // Gaussian noise of this standard deviation on the reported temperatures
    // and voltage; 0 (the default) turns it off.
    void setNoise(float standardDeviation);
    // The rates (°C per second) at which the block heats and cools and the lid
    // heats, as a particular machine manages them: real machines differ from
    // one another and from what the program assumes. Each is clamped to
    // (0, kMaxRampRate]; a rate of 0 or less keeps the default.
    void setRampRates(float blockHeating, float blockCooling, float lidHeating);
    float blockHeatingRate() const { return m_blockHeatingRate; }
    float blockCoolingRate() const { return m_blockCoolingRate; }
    float lidHeatingRate() const { return m_lidHeatingRate; }
    // How often the factory protocol repeats its cycle (kFactoryCycles unless
    // told); many more make a run that lasts days. Only while the machine
    // still holds the factory's protocol.
    void setFactoryCycles(quint32 cycles);

    // --- The front panel: the same effect as the program's messages ---------
    void command(Status status);
    void loadProgram(const PCRProtocol &protocol);

    // --- Faults -------------------------------------------------------------
    // NO_POWER cuts the supply; every other code is reported in the state, and
    // SLOW_BLOCK_HEATER and SLOW_LID_HEATER also slow that heater.
    void injectFault(Error fault);
    void clearFault(Error fault);
    void clearFaults();
    QVector<Error> faults() const { return m_faults; }
    bool isPowerLost() const { return m_faults.contains(NO_POWER); }
    // Takes uploads in but keeps the protocol it holds, as a machine whose
    // protocol memory cannot be written.
    void refuseUploads(bool refuse) { m_refusesUploads = refuse; }
    // Sends this many bytes of noise (whole reports) in place of messages.
    void injectGarbage(int bytes);
    // The next message of the given type (a state report unless told) is sent
    // across two input reports, the rest held back for the given machine time,
    // so that it reaches the program in two polls.
    void injectSplitMessage(qint64 holdBackMs, MessageType type = CURRENT_STATE);

    // --- What the machine is doing ------------------------------------------
    PCRState currentState() const;
    Status status() const; // as reported
    quint32 step() const { return m_step; }
    quint32 cycle() const { return m_cycle; }
    quint32 timeInSec() const { return static_cast<quint32>(m_runTimeMs / 1000); }
    quint32 stepTimeInSec() const { return static_cast<quint32>(m_stepTimeMs / 1000); }
    float blockTemp() const { return m_blockTemp; }
    float lidTemp() const { return m_lidTemp; }
    float probeTemp() const { return m_probeTemp; }
    const PCRProtocol &program() const { return m_program; }
    QString programName() const;
    const MachineSettings &machineSettings() const { return m_settings; }
    QString machineName() const;
    bool hasSoftwareSettings() const { return m_hasSoftwareSettings; }
    const SoftwareSettings &softwareSettings() const { return m_softwareSettings; }

    // --- What the machine has received --------------------------------------
    int messageCount(MessageType type) const { return m_messageCounts.value(type); }
    int actionCount(ActionType type) const { return m_actionCounts.value(type); }
    // SET_STATE commands in the order they arrived (front panel commands too).
    QVector<Status> receivedCommands() const { return m_receivedCommands; }
    // Frames that were not a message the machine understands.
    int ignoredCount() const { return m_ignoredCount; }
    // State reports the machine has sent since it was made, and those of them
    // that told of a run in progress (running, paused or starting up).
    qint64 statesSent() const { return m_statesSent; }
    qint64 runStatesSent() const { return m_runStatesSent; }

private:
    void handleFrame(const HostFrameDecoder::Frame &frame);
    void handleAction(const Action &action);
    void queueReports(const QVector<QByteArray> &reports, qint64 releaseAtMs);
    // Sends one message of the machine's stream, split if a split is asked for.
    void send(int type, const google::protobuf::MessageLite &message);
    void sendState();

    void simulate(qint64 milliseconds);
    void updateTemperatures(double seconds);
    void updateRun(qint64 milliseconds);
    bool blockSetPoint(float &setPoint) const;
    bool lidSetPoint(float &setPoint) const;
    float protocolLidTemp() const;

    void positionAtStart();
    void startRun(Status status);
    // Settles the run on the first step from this number on that takes time;
    // false when the protocol has none left.
    bool settleFrom(quint32 number);
    quint32 jumpTarget(const PCRStep &cycleStep) const;
    void enterStep(const PCRStep &step);
    void moveToNextStep();
    void finishRun();
    void holdTemperatures();
    float noisy(float value);

    QString m_serialNumber;
    MachineSettings m_settings;
    SoftwareSettings m_softwareSettings;
    bool m_hasSoftwareSettings = false;
    PCRProtocol m_program;

    HostFrameDecoder m_decoder;
    struct QueuedReport
    {
        qint64 releaseAtMs;
        QByteArray report;
    };
    std::deque<QueuedReport> m_output;
    qint64 m_splitHoldBackMs = -1;
    int m_splitType = CURRENT_STATE;
    bool m_refusesUploads = false;

    qint64 m_clockMs = 0;
    qint64 m_reportPeriodMs = kDefaultReportPeriodMs;
    qint64 m_nextReportMs = kDefaultReportPeriodMs;

    Status m_status = STOPPED;
    quint32 m_step = 0;
    quint32 m_cycle = 0;
    qint64 m_runTimeMs = 0;
    qint64 m_stepTimeMs = 0;
    PCRStep m_currentStep;
    bool m_holdReached = false;
    float m_rampStartTemp = kAmbientTemp;
    float m_heldBlockTemp = kAmbientTemp;
    float m_heldLidTemp = kAmbientTemp;
    bool m_lidHeld = false;

    float m_blockHeatingRate = kBlockRampRate;
    float m_blockCoolingRate = kBlockRampRate;
    float m_lidHeatingRate = kLidRampRate;

    float m_blockTemp = kAmbientTemp;
    float m_lidTemp = kAmbientTemp;
    float m_probeTemp = kAmbientTemp;

    QVector<Error> m_faults;
    float m_noise = 0.0f;
    std::mt19937 m_random;

    QHash<int, int> m_messageCounts;
    QHash<int, int> m_actionCounts;
    qint64 m_statesSent = 0;
    qint64 m_runStatesSent = 0;
    QVector<Status> m_receivedCommands;
    int m_ignoredCount = 0;
};
