// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>
#include <QtGlobal>

class QDoubleSpinBox;

// What the protocol forms and the editor frame share: the look of their choosers
// and fields, and the way a message's numbers are brought into a field.
namespace FormFields {

// The ramp and heat-block forms show whole minutes; the machine counts seconds.
inline constexpr quint32 kSecondsPerMinute = 60;

// The white-on-picture look of the protocol-type chooser and the heated-lid chooser.
QString chooserStyleSheet();

// A read-only editor (a monitoring page) shows its values in the forms' disabled
// text colour; the application's field rules would otherwise leave them a faint
// grey on white that is hard to read during a run.
QString fieldStyleSheet();

// Shows a message's temperature in a field, which rounds it to the field's
// decimals and clamps it to its range. A temperature that is not a number (a
// damaged file or message) shows as the field's lowest value: left to the spin
// box it would become the hottest block temperature the field allows.
void showTemperature(QDoubleSpinBox *field, float temperature);

// Times and cycle counts travel as unsigned 32-bit numbers, but spin boxes hold
// an int: anything beyond int's reach must clamp to the field's maximum rather
// than wrap round to a negative number and clamp to the minimum.
int spinValue(quint32 value);

} // namespace FormFields
