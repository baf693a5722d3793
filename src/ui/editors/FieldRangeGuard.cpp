// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/FieldRangeGuard.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

namespace {

// The notice hangs this far below the field, as a tooltip would.
constexpr int kNoticeGap = 2;
// Dark text on a pale yellow ground, about 16:1.
const char kNoticeStyle[] = "QLabel#rangeNotice {color: #1f1f1f; background-color: #fff4ce; "
                            "border: 1px solid #8a6d00; padding: 3px; font-weight: normal;}";

// The degree sign is not translated. The other units go through tr, with a note for translators. A
// value outside the enum gives empty text.
QString unitText(FieldRangeGuard::Unit unit)
{
    switch (unit) {
    case FieldRangeGuard::Unit::Celsius:
        return QStringLiteral("°C");
    case FieldRangeGuard::Unit::Seconds:
        return FieldRangeGuard::tr("s", "seconds, after a number");
    case FieldRangeGuard::Unit::Minutes:
        return FieldRangeGuard::tr("min", "minutes, after a number");
    case FieldRangeGuard::Unit::Cycles:
        return FieldRangeGuard::tr("cycles", "after a number");
    }
    return QString();
}

struct Range
{
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;
};

// A spin box that is neither a QDoubleSpinBox nor a QSpinBox gets an all-zero range, so its text
// reads "0 to 0".
Range rangeOf(const QAbstractSpinBox *field)
{
    if (const auto *decimal = qobject_cast<const QDoubleSpinBox *>(field))
        return {decimal->minimum(), decimal->maximum(), decimal->decimals()};
    if (const auto *whole = qobject_cast<const QSpinBox *>(field))
        return {double(whole->minimum()), double(whole->maximum()), 0};
    return {};
}

// Typing means a printable first character without Ctrl or Alt. Shift passes, while arrows,
// Backspace and shortcuts are never checked.
bool isTyping(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// The guard is parented to the field, which deletes it; the caller need not keep the pointer.
FieldRangeGuard *FieldRangeGuard::watch(QAbstractSpinBox *field, Unit unit)
{
    return new FieldRangeGuard(field, unit);
}

// A Qt::ToolTip label floats above the other widgets in its own window, yet is still deleted with
// the field.
FieldRangeGuard::FieldRangeGuard(QAbstractSpinBox *field, Unit unit)
    : QObject(field), m_field(field), m_unit(unit), m_notice(new QLabel(field, Qt::ToolTip))
{
    setObjectName(QStringLiteral("rangeGuard"));
    m_field->setToolTip(rangeText(field, unit));
    m_notice->setObjectName(QStringLiteral("rangeNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    // Its own colours: the application's rule for labels (white, bold) would
    // not read on a tooltip's light ground.
    m_notice->setStyleSheet(QLatin1String(kNoticeStyle));
    // Single-shot, and each refusal restarts it, so the notice hides 5 seconds after the last
    // refusal.
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    // The filter goes in last, once the notice and timer are ready for the first event.
    field->installEventFilter(this);
}

QString FieldRangeGuard::rangeText(const QAbstractSpinBox *field, Unit unit)
{
    const Range range = rangeOf(field);
    // As the field shows its numbers: without thousands separators.
    QLocale locale = field->locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // For a QDoubleSpinBox from 20 to 105 with one decimal and Unit::Celsius, this gives "Allowed:
    // 20.0 to 105.0 °C".
    return tr("Allowed: %1 to %2 %3")
        .arg(locale.toString(range.minimum, 'f', range.decimals), locale.toString(range.maximum, 'f', range.decimals),
             unitText(unit));
}

// The reason is chosen in this order: not a number, then out of range, then too many decimals. A 1
// to 99 cycle field given "150" gives "150 cycles is out of range. Allowed: 1 to 99 cycles." Given
// "2.5", it gives "2.5 is not a whole number.".
QString FieldRangeGuard::refusalText(const QAbstractSpinBox *field, Unit unit, const QString &typed)
{
    const Range range = rangeOf(field);
    const QString shown = typed.trimmed();
    bool isNumber = false;
    // The text is read in the field's locale, so a comma-decimal locale reads "2,5" as a number.
    const double value = field->locale().toDouble(shown, &isNumber);
    QString why;
    if (!isNumber)
        why = tr("Only a number can go here.");
    else if (value < range.minimum || value > range.maximum)
        why = tr("%1 %2 is out of range.").arg(shown, unitText(unit));
    else if (range.decimals == 0)
        why = tr("%1 is not a whole number.").arg(shown);
    else
        why = tr("%1 has too many decimals.").arg(shown);
    return why + QLatin1Char(' ') + rangeText(field, unit) + QLatin1Char('.');
}

QString FieldRangeGuard::textAfterTyping(const QString &typed) const
{
    const auto *edit = m_field->findChild<QLineEdit *>();
    // Without an inner line edit the text is assumed to go at the end.
    if (!edit)
        return m_field->text() + typed;
    QString text = edit->text();
    int cursor = edit->cursorPosition();
    // A key press replaces the selected text, so the selection is cut out first and the typed text
    // goes in at its start.
    if (edit->hasSelectedText()) {
        cursor = edit->selectionStart();
        text.remove(cursor, edit->selectedText().size());
    }
    return text.insert(cursor, typed);
}

bool FieldRangeGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A read-only or disabled field gets no notice. The filter always returns false, so the field
    // receives every event itself.
    if (watched != m_field || m_field->isReadOnly() || !m_field->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_field->hasAcceptableInput())
                m_notice->hide();
            else
                refuse(m_field->text());
        } else if (isTyping(key)) {
            // validate takes its text and position by reference and may change them. The refusal
            // is therefore rebuilt from textAfterTyping rather than taken from candidate.
            QString candidate = textAfterTyping(key->text());
            // The cursor position given to validate is the end of the candidate text.
            int position = candidate.size();
            if (m_field->validate(candidate, position) == QValidator::Invalid)
                refuse(textAfterTyping(key->text()));
            else
                m_notice->hide();
        }
        break;
    }
    // Only text the field would not accept gets a notice on leaving it; acceptable text passes
    // silently.
    case QEvent::FocusOut:
        // The field is about to put back its last good value.
        if (!m_field->hasAcceptableInput())
            refuse(m_field->text());
        break;
    // The notice is a separate window, so it would stay on screen after the field hides unless
    // hidden here too.
    case QEvent::Hide:
        m_notice->hide();
        break;
    default:
        break;
    }
    return false;
}

void FieldRangeGuard::refuse(const QString &typed)
{
    m_notice->setText(refusalText(m_field, m_unit, typed));
    // The label is sized to its new text before it is placed.
    m_notice->adjustSize();
    // A tooltip window is placed in global coordinates: kNoticeGap pixels below the field's
    // bottom-left corner.
    m_notice->move(m_field->mapToGlobal(QPoint(0, m_field->height() + kNoticeGap)));
    m_notice->show();
    m_notice->raise();
    // start restarts a running timer, so the countdown begins again.
    m_noticeTimer.start();
}
