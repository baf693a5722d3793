// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/Pcr.pb.h"

#include <QMetaType>

// The machine's messages travel through signals and are watched in tests.
Q_DECLARE_METATYPE(PCRState)
Q_DECLARE_METATYPE(MachineSettings)
Q_DECLARE_METATYPE(PCRProtocol)
