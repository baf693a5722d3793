// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/RampRates.h"

#include <QMetaType>
#include <QString>
#include <QTime>

// The protocol record: exactly one PCRProtocol, copied deeply as a value, with
// the behaviour the program needs on top. On the wire it is the PCRProtocol
// byte for byte; the generated message class is final, so the record holds the
// message instead of deriving from it and converts to it implicitly.
class TavroProgram
{
public:
    // Step numbers of the PCR layout (counted from 1, as the machine counts them).
    static constexpr int kPcrStepCount = 7;
    static constexpr int kPcrCycleStep = 5;
    static constexpr int kRampStepCount = 2;
    // The name of a protocol the user has not named yet, in English; the name
    // given is defaultProtocolName(), in the user's language.
    static constexpr char kDefaultProtocolName[] = QT_TRANSLATE_NOOP("TavroProgram", "New Protocol");
    static QString defaultProtocolName();

    // The three kinds of protocol, numbered as the editor's protocol-type chooser lists them.
    enum class Kind
    {
        Pcr = 0,
        LinearRamp = 1,
        HeatBlock = 2,
    };

    TavroProgram() = default;
    TavroProgram(const PCRProtocol &protocol); // NOLINT: a record is a PCRProtocol

    static TavroProgram defaultProgram();
    // The seven-step PCR layout from the PCR form's compact message.
    static TavroProgram fromShortPCR(const ShortPCRProtocol &shortProtocol);
    // The two-step layout shared by the linear-ramp and heat-block forms.
    static TavroProgram fromShortRamp(const ShortLinearRampProtocol &shortProtocol);

    QString name() const;
    void setName(const QString &name);

    // The kind of protocol by its step layout: the PCR layout is PCR; the ramp
    // layout is a heat block when it ends exactly where it starts, otherwise a
    // linear ramp; a record of any other shape counts as PCR.
    Kind kind() const;
    // The PCR form's compact message for this record: the PCR layout's values, or
    // the form's defaults under the record's name when the record has another shape.
    ShortPCRProtocol shortPCR() const;
    // The cycle count and the initial denaturation temperature as the PCR form
    // shows them: clamped to the form's ranges, the temperature to one decimal.
    quint32 shownCycleNumber() const;
    float shownInitializationTemp() const;

    PCRStep stepAt(const PCRState &cursor) const;
    PCRStep nextStep(PCRState &cursor) const;
    // The estimated time left in a run at this state, in milliseconds; negative
    // when the machine has held its last step longer than the step's time. The
    // block and lid move at the rates given (by default those assumed of every
    // machine).
    qint64 remainingMilliseconds(const PCRState &state, const RampRates &rates = RampRates()) const;
    // The same estimate, with the part of it that block and lid spend moving
    // (the rest is what the steps hold, which the machine counts exactly).
    struct Remaining
    {
        qint64 totalMs = 0;
        qint64 movingMs = 0;
    };
    Remaining remaining(const PCRState &state, const RampRates &rates = RampRates()) const;
    // The same as a time of day from midnight, which wraps at 24 hours.
    QTime remainingTime(const PCRState &state) const;
    void incrementName();

    operator const PCRProtocol &() const { return m_protocol; }
    const PCRProtocol &protocol() const { return m_protocol; }
    PCRProtocol *mutableProtocol() { return &m_protocol; }

    // The message's own accessors for the fields the program uses.
    const std::string &protocolname() const { return m_protocol.protocolname(); }
    bool has_protocolname() const { return m_protocol.has_protocolname(); }
    void set_protocolname(const std::string &name) { m_protocol.set_protocolname(name); }
    void set_protocolname(const char *name) { m_protocol.set_protocolname(name); }
    float lidtemp() const { return m_protocol.lidtemp(); }
    bool has_lidtemp() const { return m_protocol.has_lidtemp(); }
    void set_lidtemp(float temperature) { m_protocol.set_lidtemp(temperature); }
    const PCRStep &steps(int index) const { return m_protocol.steps(index); }
    int steps_size() const { return m_protocol.steps_size(); }
    PCRStep *add_steps() { return m_protocol.add_steps(); }
    PCRStep *mutable_steps(int index) { return m_protocol.mutable_steps(index); }
    google::protobuf::RepeatedPtrField<PCRStep> *mutable_steps() { return m_protocol.mutable_steps(); }
    void clear_steps() { m_protocol.clear_steps(); }
    void Clear() { m_protocol.Clear(); }
    bool IsInitialized() const { return m_protocol.IsInitialized(); }

private:
    PCRProtocol m_protocol;
};

Q_DECLARE_METATYPE(TavroProgram)
