// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class ShortLinearRampProgrammingWidgetLayout;
}

// The linear-ramp form: the block moves from a start to a final temperature over
// a number of whole minutes.
class ShortLinearRampProgrammingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ShortLinearRampProgrammingWidget(QWidget *parent = nullptr);
    ~ShortLinearRampProgrammingWidget() override;

    void setProtocol(const ShortLinearRampProtocol &protocol);
    ShortLinearRampProtocol protocol() const;

private:
    QScopedPointer<Ui::ShortLinearRampProgrammingWidgetLayout> m_ui;
};
