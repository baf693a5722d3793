// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/HidTransport.h"

HidTransport::Device::~Device() = default;

HidTransport::~HidTransport() = default;
