// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QAbstractSpinBox>

// A read-only field that shows a run time as hours, minutes and seconds. A run
// may take days, which a time-of-day editor cannot show, so this field takes
// its text as it is given; it looks and sizes itself as the time editor with
// the format "h:mm:ss" did, and widens for the hours of a longer run.
class RunTimeField : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit RunTimeField(QWidget *parent = nullptr);
    ~RunTimeField() override;

    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;
};
