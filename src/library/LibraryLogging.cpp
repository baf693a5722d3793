// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/LibraryLogging.h"

Q_LOGGING_CATEGORY(lcLibrary, "cyclora.library", QtInfoMsg)
