// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

class QTabWidget;

// The arrows a tab bar shows when its tabs do not fit (many machines on the main
// window) are pictures only: they get a tip beside the name Qt gives them.
namespace TabArrows {

void describe(QTabWidget *tabs);

} // namespace TabArrows
