// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <string>

// Where cyclora-sim and the preloaded hidapi stand-in meet: a folder holding the
// daemon's control socket and, under "devices", one socket per plugged machine,
// named by its serial number. Free of Qt: the preloaded library uses it too.
class SimRuntimePaths
{
public:
    // Overrides the folder for the daemon, its control command and the stand-in.
    static constexpr char kDirectoryVariable[] = "CYCLORA_SIM_DIR";
    static constexpr char kControlSocketName[] = "control";
    static constexpr char kDevicesFolderName[] = "devices";
    static constexpr size_t kMaxSerialLength = 64;

    // $CYCLORA_SIM_DIR, else $XDG_RUNTIME_DIR/cyclora-sim, else /tmp/cyclora-sim-<uid>.
    static std::string defaultDirectory();
    static std::string controlSocket(const std::string &directory);
    static std::string devicesFolder(const std::string &directory);
    static std::string deviceSocket(const std::string &directory, const std::string &socketName);
    // A serial number names a socket file: letters, digits, '.', '_' and '-',
    // not starting with '.'.
    static bool isValidSerialNumber(const std::string &serialNumber);
    // A machine's socket is named by its serial number; machines that may share
    // one (or have none) add '@' and their number among the daemon's machines.
    static std::string socketName(const std::string &serialNumber, int machineNumber);
    // The serial number a socket's name gives; false for a name no machine has.
    static bool serialNumberOfSocket(const std::string &socketName, std::string &serialNumber);
    // Whether a socket path fits the system's limit for local socket addresses.
    static bool fitsSocketAddress(const std::string &path);

    // Why a runtime folder (or its devices folder) must not be used, or empty
    // when it may be: it must be a real folder, not a symbolic link, belong to
    // the user running this, and be writable by nobody else. Otherwise another
    // local user could put sockets there and offer the program machines of
    // their own making.
    static std::string refusal(const std::string &folder);
    // Makes the folder, and any missing parent, for its owner only (0700);
    // an existing one is left as it is. Then the refusal, as above.
    static std::string makeFolder(const std::string &folder);
};
