// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "AlarmSound.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

constexpr int sampleRate = 44100;
constexpr int bitsPerSample = 16;
constexpr int channelCount = 1;
constexpr double periodSeconds = 0.5;
constexpr int periodCount = 6;
constexpr double beepSeconds = 0.16;
constexpr double lowFrequency = 880.0;
constexpr double highFrequency = 1320.0;
constexpr double highBeepStart = 0.2;
// Each beep swells in and dies away over a few milliseconds so that the speaker does not click.
constexpr double fadeSeconds = 0.008;
// Loud enough to be heard across a lab bench; together the two peak a little below -2 dBFS.
constexpr double fundamentalLevel = 0.85;
constexpr double overtoneLevel = 0.25;

double beepSample(double t, double frequency)
{
    if (t < 0.0 || t >= beepSeconds)
        return 0.0;
    const double edge = std::min(t, beepSeconds - t);
    const double envelope = edge >= fadeSeconds ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * edge / fadeSeconds);
    // A little third harmonic makes the tone carry on small laptop speakers that lose pure sines.
    const double phase = 2.0 * M_PI * frequency * t;
    return envelope * (fundamentalLevel * std::sin(phase) + overtoneLevel * std::sin(3.0 * phase));
}

void appendLe16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    appendLe16(bytes, value & 0xffff);
    appendLe16(bytes, value >> 16);
}

} // namespace

QByteArray encodeAlarmSound()
{
    const int periodSamples = int(std::lround(periodSeconds * sampleRate));
    const int sampleCount = periodSamples * periodCount;
    const int bytesPerSample = bitsPerSample / 8 * channelCount;
    const quint32 dataSize = quint32(sampleCount * bytesPerSample);

    QByteArray file;
    file.append("RIFF", 4);
    appendLe32(file, 36 + dataSize);
    file.append("WAVE", 4);
    file.append("fmt ", 4);
    appendLe32(file, 16); // format chunk size
    appendLe16(file, 1);  // PCM
    appendLe16(file, channelCount);
    appendLe32(file, sampleRate);
    appendLe32(file, quint32(sampleRate * bytesPerSample));
    appendLe16(file, quint32(bytesPerSample));
    appendLe16(file, bitsPerSample);
    file.append("data", 4);
    appendLe32(file, dataSize);

    for (int i = 0; i < sampleCount; ++i) {
        const double t = double(i % periodSamples) / sampleRate;
        const double value = beepSample(t, lowFrequency) + beepSample(t - highBeepStart, highFrequency);
        const int sample = std::clamp(int(std::lround(value * 32767.0)), -32768, 32767);
        appendLe16(file, quint32(quint16(qint16(sample))));
    }
    return file;
}
