// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class ShortHeatBlockProgrammingWidget;
}

// The heat-block form: one block temperature held for a number of whole minutes.
// The machine receives it as a ramp whose start and final temperatures are equal.
class ShortHeatBlockProgrammingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ShortHeatBlockProgrammingWidget(QWidget *parent = nullptr);
    ~ShortHeatBlockProgrammingWidget() override;

    void setProtocol(const ShortLinearRampProtocol &protocol);
    ShortLinearRampProtocol protocol() const;

private:
    QScopedPointer<Ui::ShortHeatBlockProgrammingWidget> m_ui;
};
