// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/RunTimeField.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionSpinBox>

namespace {
// The widest text the time editor measured itself by: its latest time of day.
constexpr char kWidestTimeOfDay[] = "23:59:59";
// The room a spin box leaves for its blinking cursor.
constexpr int kCursorRoom = 2;
} // namespace

RunTimeField::RunTimeField(QWidget *parent) : QAbstractSpinBox(parent)
{
    setReadOnly(true);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    lineEdit()->setText(QStringLiteral("0:00:00"));
}

RunTimeField::~RunTimeField() = default;

void RunTimeField::setText(const QString &text)
{
    if (text == lineEdit()->text())
        return;
    const bool wider = fontMetrics().horizontalAdvance(text) > fontMetrics().horizontalAdvance(lineEdit()->text());
    lineEdit()->setText(text);
    if (wider)
        updateGeometry();
}

QSize RunTimeField::sizeHint() const
{
    // Measured as the time editor measures itself, by its widest text and a blank.
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    const QString blank = QStringLiteral(" ");
    const int width = qMax(metrics.horizontalAdvance(QLatin1String(kWidestTimeOfDay) + blank),
                           metrics.horizontalAdvance(lineEdit()->text() + blank)) +
                      kCursorRoom;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, lineEdit()->sizeHint().height()), this)
        .expandedTo(QApplication::globalStrut());
}

QSize RunTimeField::minimumSizeHint() const
{
    return sizeHint();
}

QAbstractSpinBox::StepEnabled RunTimeField::stepEnabled() const
{
    return StepNone;
}
