#pragma once

#include "sim/HidBackend.h"

#include <map>
#include <mutex>
#include <string>

// The hidapi stand-in's side of cyclora-sim, for the preloadable library: each
// plugged machine is a local socket in the runtime folder's "devices" folder,
// named by its serial number. An open handle is a connection to that socket;
// the program's output reports go out as records of a 16-bit little-endian
// length and the report, and the machine's 64-byte input reports come back as
// they are. When the daemon unplugs a machine it closes the connection, and the
// next read fails. Plain POSIX, no Qt: this is loaded into the program.
class SocketHidBackend : public HidBackend
{
public:
    static constexpr size_t kMaxOutputReport = 4096;

    std::vector<SimHid::Device> devices() override;
    int open(const std::string &path, SimHid::Device &device, std::wstring &error) override;
    int write(int handle, const unsigned char *data, size_t length, std::wstring &error) override;
    int read(int handle, unsigned char *data, size_t length, int timeoutMs, std::wstring &error) override;
    void close(int handle) override;

private:
    struct Connection
    {
        int socket = -1;
        std::string received;
    };

    std::mutex m_mutex;
    std::map<int, Connection> m_connections;
    int m_nextHandle = 1;
};
