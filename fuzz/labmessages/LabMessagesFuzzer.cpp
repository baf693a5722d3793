// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Feeds arbitrary bytes to the lab message reader, as a topic and as each kind
// of payload. Junk must read as nothing; never a crash, a hang or an exception.
// Whatever reads as a message must be written back by the desktop's own code
// into a message that reads the same again, so that the reader takes nothing
// that the contract cannot say.
#include "lab/LabMessageDecoder.h"
#include "lab/LabMessages.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &written)
{
    std::fprintf(stderr, "%s\n--- written again ---\n%s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("cyclora.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    if (const std::optional<LabMessageDecoder::Topic> topic = LabMessageDecoder::parseTopic(QString::fromUtf8(bytes))) {
        if (topic->pc.isEmpty())
            fail("a topic read with no PC", bytes);
    }

    if (const std::optional<LabMessages::Online> online = LabMessageDecoder::decodeOnline(bytes)) {
        const QByteArray written = LabMessages::onlinePayload(*online);
        const std::optional<LabMessages::Online> again = LabMessageDecoder::decodeOnline(written);
        if (!again || LabMessages::onlinePayload(*again) != written)
            fail("an online message reads back different", written);
    }

    if (const std::optional<LabMessageDecoder::MachineState> state = LabMessageDecoder::decodeMachineState(bytes)) {
        const QByteArray written = LabMessages::machineStatePayload(state->pc, state->state);
        const std::optional<LabMessageDecoder::MachineState> again = LabMessageDecoder::decodeMachineState(written);
        if (!again || LabMessages::machineStatePayload(again->pc, again->state) != written)
            fail("a machine state reads back different", written);
    }

    QString pc;
    if (const std::optional<LabMessages::Run> run = LabMessageDecoder::decodeRun(bytes, &pc)) {
        const QByteArray written = LabMessages::runPayload(pc, *run);
        QString pcAgain;
        const std::optional<LabMessages::Run> again = LabMessageDecoder::decodeRun(written, &pcAgain);
        if (!again || LabMessages::runPayload(pcAgain, *again) != written)
            fail("a run summary reads back different", written);
    }

    if (const std::optional<LabMessageDecoder::RunStates> batch = LabMessageDecoder::decodeRunStates(bytes)) {
        if (batch->states.isEmpty() || batch->states.size() > LabMessageDecoder::kMaxStatesPerBatch)
            fail("a batch of states read beyond its bounds", bytes);
        const QByteArray written =
            LabMessages::runStatesPayload(batch->pc, batch->runUuid, batch->machine, batch->firstSeq, batch->states);
        const std::optional<LabMessageDecoder::RunStates> again = LabMessageDecoder::decodeRunStates(written);
        if (!again || again->firstSeq != batch->firstSeq || again->states != batch->states)
            fail("a batch of states reads back different", written);
    }

    QString eventPc;
    if (const std::optional<LabMessages::Event> event = LabMessageDecoder::decodeEvent(bytes, &eventPc)) {
        const QByteArray written = LabMessages::eventPayload(eventPc, *event);
        QString pcAgain;
        const std::optional<LabMessages::Event> again = LabMessageDecoder::decodeEvent(written, &pcAgain);
        if (!again || LabMessages::eventPayload(pcAgain, *again) != written)
            fail("an event reads back different", written);
    }
    return 0;
}
