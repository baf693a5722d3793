// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The form's on_<object>_<signal> slots are connected by name when the form is
// set up: that is how this class's form is meant to work, and its slots keep
// those names. clazy:excludeall=connect-by-name

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class ProgrammingWidgetLayout;
}

class ShortHeatBlockProgrammingWidget;
class ShortLinearRampProgrammingWidget;
class ShortProgrammingWidget;

// The editor frame: a protocol-type chooser over a stack of the three protocol
// forms. It shows a record in the form of the record's kind (PCR, linear ramp or
// heat block), and expands the form the chooser names back into a record.
class ProgrammingWidget : public QWidget
{
    Q_OBJECT

public:
    // The protocol type index: the chooser's row, and one less than the stack page;
    // the same numbers as the record's kinds.
    enum ProtocolType
    {
        PcrProtocol = static_cast<int>(TavroProgram::Kind::Pcr),
        LinearRampProtocol = static_cast<int>(TavroProgram::Kind::LinearRamp),
        HeatBlockProtocol = static_cast<int>(TavroProgram::Kind::HeatBlock),
    };

    explicit ProgrammingWidget(QWidget *parent = nullptr);
    ~ProgrammingWidget() override;

    void setEditable(bool editable);
    void loadProgram(const TavroProgram &program);
    TavroProgram program() const;

    static TavroProgram programFromShortPCR(const ShortPCRProtocol &shortProtocol);
    static TavroProgram programFromShortRamp(const ShortLinearRampProtocol &shortProtocol);

    // The kind of the record last loaded, not of the form the user may have chosen since.
    int protocolType() const;
    ShortProgrammingWidget *pcrForm() const;

signals:
    void indexChanged(int index);

private slots:
    void on_protocolType_currentIndexChanged(int index);
    void wrapperSignal(int index);

private:
    QScopedPointer<Ui::ProgrammingWidgetLayout> m_ui;
    // The stack owns the three forms from the moment they are added to it.
    ShortProgrammingWidget *m_pcrForm = nullptr;
    ShortLinearRampProgrammingWidget *m_rampForm = nullptr;
    ShortHeatBlockProgrammingWidget *m_heatBlockForm = nullptr;
    int m_protocolType = PcrProtocol;
};
