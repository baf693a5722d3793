// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "CycloraVersion.h"

// The program's identity as the desktop and the user see it.
namespace Cyclora {

inline constexpr char kApplicationName[] = "Cyclora";
inline constexpr char kOrganisationName[] = "Norvane";
inline constexpr char kOrganisationDomain[] = "cyclora.example";

// Where users find updates and help; shown when a machine's firmware is too new or too old.
inline constexpr char kMakerWebAddress[] = "www.cyclora.example";
inline constexpr char kSupportEmailAddress[] = "support@cyclora.example";

} // namespace Cyclora
