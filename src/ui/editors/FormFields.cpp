// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/FormFields.h"

#include <QDoubleSpinBox>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FormFields {

QString chooserStyleSheet()
{
    // Built once, on the first call.
    static const QStringList rules = {
        QStringLiteral("QComboBox{color: white;  font-family: 'Arial'; font: bold; font-size: 12px; "
                       "border-image: url(:/Resources/select-bg.png);}"),
        QStringLiteral("QComboBox::drop-down {border-image: url(:/Resources/select-arrow-up.png);}"),
        QStringLiteral("QComboBox QAbstractItemView {selection-background-color: gray;}"),
    };
    // The rules are joined by 20 spaces; this affects whitespace only.
    return rules.join(QString(20, QLatin1Char(' ')));
}

QString fieldStyleSheet()
{
    return QStringLiteral("QAbstractSpinBox:disabled, QLineEdit:disabled {color: rgb(120, 120, 120);}");
}

void showTemperature(QDoubleSpinBox *field, float temperature)
{
    // NaN is tested for before setValue. A non-NaN value is rounded and clamped by the field
    // itself.
    field->setValue(std::isnan(temperature) ? field->minimum() : static_cast<double>(temperature));
}

int spinValue(quint32 value)
{
    // Example: 4,000,000,000 exceeds int and becomes 2,147,483,647, which the field then clamps to
    // its maximum.
    return static_cast<int>(std::min<quint32>(value, std::numeric_limits<int>::max()));
}

} // namespace FormFields
