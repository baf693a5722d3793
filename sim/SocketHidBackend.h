// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The hidapi stand-in's side of cyclora-sim, for the preloadable library: each
// plugged machine is a local socket in the runtime folder's "devices" folder,
// named by its serial number. An open handle is a connection to that socket;
// the program's output reports go out as records of a 16-bit little-endian
// length and the report, and the machine's 64-byte input reports come back as
// they are. When the daemon unplugs a machine it closes the connection, and the
// next read fails. A runtime folder that another user owns or can write to
// serves no machines. Plain POSIX, no Qt: this is loaded into the program,
// whose hidapi calls (sim/HidApi.cpp) it serves.
class SocketHidBackend
{
public:
    static constexpr size_t kMaxOutputReport = 4096;

    struct Device
    {
        std::string path;
        std::wstring serialNumber;
    };

    static SocketHidBackend &instance();

    // The machines plugged in now, in a stable order.
    std::vector<Device> devices();
    // A handle number, or −1 with the reason in error.
    int open(const std::string &path, Device &device, std::wstring &error);
    // Bytes taken, or −1 (the machine is gone).
    int write(int handle, const unsigned char *data, size_t length, std::wstring &error);
    // Bytes of one input report copied (at most length), 0 when none arrived
    // within the timeout (0: do not wait, −1: wait as long as it takes), or −1
    // (the machine is gone).
    int read(int handle, unsigned char *data, size_t length, int timeoutMs, std::wstring &error);
    void close(int handle);

private:
    // Whether the runtime folder and its devices folder may be used; a reason
    // when they are there but must not be.
    static bool trustsFolders(const std::string &directory, std::string &reason);
    // Tells the user on standard error why no machine is served.
    void complain(const std::string &reason);

    struct Connection
    {
        int socket = -1;
        std::string received;
    };

    std::mutex m_mutex;
    std::map<int, Connection> m_connections;
    int m_nextHandle = 1;
    std::string m_lastComplaint;
};
