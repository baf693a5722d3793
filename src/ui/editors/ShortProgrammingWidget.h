// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class ShortProgrammingWidgetLayout;
}

// The PCR form: a name, the heated lid, an initial denaturation, the repeated
// denaturation-annealing-extension cycle and a final extension, laid over a
// picture of the block temperature profile.
class ShortProgrammingWidget : public QWidget
{
    Q_OBJECT

public:
    // The heated lid is a two-way choice that the machine receives as a temperature.
    static constexpr float kLidOnTemp = 105.0f;
    static constexpr float kLidOffTemp = 25.0f;

    explicit ShortProgrammingWidget(QWidget *parent = nullptr);
    ~ShortProgrammingWidget() override;

    void setProtocol(const ShortPCRProtocol &protocol);
    ShortPCRProtocol protocol() const;

private slots:
    void comboTest(int value);

private:
    QScopedPointer<Ui::ShortProgrammingWidgetLayout> m_ui;
};
