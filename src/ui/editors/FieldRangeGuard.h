// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QAbstractSpinBox;
class QLabel;

// A number field of a protocol form refuses what lies outside its range (a
// block at 150 °C, 0 cycles). The guard makes that refusal heard: the field's
// tooltip names the allowed range, and a key the field refuses, or a value it
// is about to throw away when the user leaves it or presses Enter, shows a
// short notice just below the field at once.
class FieldRangeGuard : public QObject
{
    Q_OBJECT

public:
    enum class Unit
    {
        Celsius,
        Seconds,
        Minutes,
        Cycles
    };

    // How long the notice stays unless the user moves on sooner.
    static constexpr int kNoticeMs = 5000;

    // Watches the field for the rest of its life; the guard is the field's child.
    static FieldRangeGuard *watch(QAbstractSpinBox *field, Unit unit);

    // "Allowed: 20.0 to 105.0 °C", from the field's own range and decimals.
    static QString rangeText(const QAbstractSpinBox *field, Unit unit);
    // What the notice says when the field refuses this text.
    static QString refusalText(const QAbstractSpinBox *field, Unit unit, const QString &typed);

    // The notice, shown or not (for tests and screenshots).
    QLabel *notice() const { return m_notice; }
    QTimer *noticeTimer() { return &m_noticeTimer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FieldRangeGuard(QAbstractSpinBox *field, Unit unit);
    // The field's text as it would be once this typed text went in.
    QString textAfterTyping(const QString &typed) const;
    void refuse(const QString &typed);

    QAbstractSpinBox *m_field;
    Unit m_unit;
    QLabel *m_notice;
    QTimer m_noticeTimer;
};
