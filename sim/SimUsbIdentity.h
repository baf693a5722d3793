// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The USB identity every simulated thermal cycler presents. Free of Qt, so that
// the preloaded hidapi stand-in brings nothing of its own into the program it
// is loaded into; the in-process bus checks it against the ids the program
// looks for.
namespace SimUsbIdentity {

constexpr unsigned short kVendorId = 0x16C0;
constexpr unsigned short kProductId = 0x0487;
constexpr unsigned short kReleaseNumber = 0x0100;
constexpr unsigned short kUsagePage = 0xFF00;
constexpr unsigned short kUsage = 0x0001;
constexpr wchar_t kManufacturer[] = L"Cyclora";
constexpr wchar_t kProduct[] = L"Simulated thermal cycler";
// Bytes of one input report.
constexpr int kInputReportSize = 64;

} // namespace SimUsbIdentity
