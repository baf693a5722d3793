// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SocketHidBackend.h"

#include "sim/SimRuntimePaths.h"
#include "sim/SimUsbIdentity.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A write that the daemon does not take within this time fails rather than
// freezing the program.
constexpr int kSendTimeoutMs = 2000;

// Each byte becomes one wide character of the same value, so only ASCII text comes through
// unchanged.
std::wstring widen(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// Reads errno when it is called, so it has to come straight after the failing call, before
// anything else can overwrite errno.
std::wstring systemError(const char *what)
{
    return widen(std::string(what) + ": " + std::strerror(errno));
}

// Gives a connected stream socket, or -1 with errno set. A path too long for sun_path fails with
// ENAMETOOLONG before any socket is made, so systemError can still report why.
int connectTo(const std::string &path)
{
    if (!SimRuntimePaths::fitsSocketAddress(path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating NUL as well. This is only within bounds because fitsSocketAddress has
    // already checked that the path and its NUL fit.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        // close() may change errno, so connect's error is saved and put back for the caller.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    // 2000 ms becomes {2 s, 0 µs}; 2500 ms would become {2 s, 500000 µs}. Once this is set, a send
    // the daemon does not drain fails after that long instead of blocking.
    timeval timeout{kSendTimeoutMs / 1000, static_cast<suseconds_t>(kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    return fd;
}

// For example, "/run/x/devices/sock" gives "sock"; a path without a slash is returned whole.
std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loops until every byte is sent, because send may take only part of the buffer. EINTR retries. A
// timeout, an error or a zero-byte send returns false. MSG_NOSIGNAL makes a closed peer return an
// error rather than raise SIGPIPE.
bool sendAll(int fd, const unsigned char *data, size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

// Peer gone: the daemon closed the connection (machine unplugged or daemon stopped).
bool hungUp(int fd)
{
    // A zero timeout makes this a check, not a wait. Plain readable data gives false; only hangup,
    // error or an invalid descriptor give true.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

// A function-local static, built on first use; C++ makes that first construction thread-safe.
SocketHidBackend &SocketHidBackend::instance()
{
    static SocketHidBackend backend;
    return backend;
}

// Checks the runtime directory first, then its devices folder. A folder that does not exist
// returns false with an empty reason, which complain() ignores. Any refusal from SimRuntimePaths
// becomes the reason.
bool SocketHidBackend::trustsFolders(const std::string &directory, std::string &reason)
{
    reason.clear();
    struct stat status
    {
    };
    for (const std::string &folder : {directory, SimRuntimePaths::devicesFolder(directory)}) {
        // No folder, no daemon: nothing to say.
        if (::lstat(folder.c_str(), &status) != 0 && errno == ENOENT)
            return false;
        const std::string refusal = SimRuntimePaths::refusal(folder);
        if (!refusal.empty()) {
            reason.assign("refusing the runtime folder ").append(folder).append(": ").append(refusal);
            return false;
        }
    }
    return true;
}

// Only a reason that differs from the last one is printed, so two reasons that alternate are each
// printed every time.
void SocketHidBackend::complain(const std::string &reason)
{
    // Said once, not at every scan of the program.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (reason.empty() || reason == m_lastComplaint)
        return;
    m_lastComplaint = reason;
    std::fprintf(stderr, "libcyclora-hidapi-sim: %s\n", reason.c_str());
    std::fflush(stderr);
}

// Takes entries whose names parse as a device socket and sorts them, so scans list machines in the
// same order. Each entry must still be a socket, checked with lstat so symbolic links are not
// followed. Each must also accept a connection, which is closed at once.
std::vector<SocketHidBackend::Device> SocketHidBackend::devices()
{
    const std::string directory = SimRuntimePaths::defaultDirectory();
    const std::string folder = SimRuntimePaths::devicesFolder(directory);
    std::string reason;
    if (!trustsFolders(directory, reason)) {
        complain(reason);
        return {};
    }
    std::vector<std::string> names;
    if (DIR *listing = ::opendir(folder.c_str())) {
        std::string serial;
        while (const dirent *entry = ::readdir(listing)) {
            if (SimRuntimePaths::serialNumberOfSocket(entry->d_name, serial))
                names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());

    std::vector<Device> list;
    for (const std::string &name : names) {
        const std::string path = SimRuntimePaths::deviceSocket(directory, name);
        struct stat status
        {
        };
        if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        // A socket left behind by a daemon that died answers nobody.
        const int probe = connectTo(path);
        if (probe < 0)
            continue;
        ::close(probe);
        std::string serial;
        SimRuntimePaths::serialNumberOfSocket(name, serial);
        list.push_back({path, widen(serial)});
    }
    return list;
}

// The path has to start with the devices folder and a slash. Without that prefix the reason stays
// empty, and the error carries no parenthesis. Handles come from a counter under the mutex, so
// open connections never share a handle.
int SocketHidBackend::open(const std::string &path, Device &device, std::wstring &error)
{
    const std::string directory = SimRuntimePaths::defaultDirectory();
    std::string reason;
    if (path.rfind(SimRuntimePaths::devicesFolder(directory) + "/", 0) != 0 || !trustsFolders(directory, reason)) {
        complain(reason);
        error = widen("No simulated machine at " + path + (reason.empty() ? "" : " (" + reason + ")"));
        return -1;
    }
    const int fd = connectTo(path);
    if (fd < 0) {
        error = systemError(("No simulated machine at " + path).c_str());
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const int handle = m_nextHandle++;
    m_connections[handle].socket = fd;
    std::string serial;
    SimRuntimePaths::serialNumberOfSocket(baseName(path), serial);
    device = {path, widen(serial)};
    return handle;
}

// Each report goes out behind a two-byte little-endian length; for 65 bytes the header is {0x41,
// 0x00}. The mutex is held throughout, so another write can wait up to the send timeout.
int SocketHidBackend::write(int handle, const unsigned char *data, size_t length, std::wstring &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(handle);
    if (it == m_connections.end() || it->second.socket < 0) {
        error = L"The simulated machine was unplugged";
        return -1;
    }
    if (length > kMaxOutputReport) {
        error = L"Output report too long";
        return -1;
    }
    const unsigned char header[2] = {static_cast<unsigned char>(length & 0xFF),
                                     static_cast<unsigned char>(length >> 8)};
    if (!sendAll(it->second.socket, header, sizeof(header)) || !sendAll(it->second.socket, data, length)) {
        error = systemError("The simulated machine did not take the report");
        return -1;
    }
    return static_cast<int>(length);
}

// Returns one 64-byte report, truncated to length, or 0 when the timeout passes, or -1 once the
// machine is gone. A negative timeout waits with no end.
int SocketHidBackend::read(int handle, unsigned char *data, size_t length, int timeoutMs, std::wstring &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(handle);
    if (it == m_connections.end() || it->second.socket < 0) {
        error = L"The simulated machine was unplugged";
        return -1;
    }
    Connection &connection = it->second;
    // A negative timeout is clamped only for the deadline; the wait below uses -1 for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Reports still buffered are lost with the cable, as on a real bus.
        if (hungUp(connection.socket)) {
            ::close(connection.socket);
            connection.socket = -1;
            connection.received.clear();
            error = L"The simulated machine was unplugged";
            return -1;
        }
        // One report at a time, as from a device node: what the program has
        // not read yet waits on the machine's side, within its queue's bound,
        // and not in a buffer here that would grow for as long as the program
        // lags behind.
        bool gone = false;
        // Asks only for the bytes still missing from one report, so no more than one report is
        // ever taken from the socket.
        while (connection.received.size() < size_t(SimUsbIdentity::kInputReportSize)) {
            char chunk[SimUsbIdentity::kInputReportSize];
            const ssize_t got = ::recv(connection.socket, chunk,
                                       SimUsbIdentity::kInputReportSize - connection.received.size(), MSG_DONTWAIT);
            if (got > 0) {
                connection.received.append(chunk, size_t(got));
                continue;
            }
            // Zero from recv means the daemon closed the connection. EAGAIN, EWOULDBLOCK or EINTR
            // only mean that nothing has arrived yet.
            gone = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        if (gone) {
            ::close(connection.socket);
            connection.socket = -1;
            connection.received.clear();
            error = L"The simulated machine was unplugged";
            return -1;
        }
        if (connection.received.size() >= size_t(SimUsbIdentity::kInputReportSize)) {
            // A caller buffer shorter than 64 bytes gets the start of the report, and the rest is
            // dropped with it.
            const size_t copied = std::min(length, size_t(SimUsbIdentity::kInputReportSize));
            std::memcpy(data, connection.received.data(), copied);
            connection.received.erase(0, SimUsbIdentity::kInputReportSize);
            return static_cast<int>(copied);
        }
        // The wait is the time left until the deadline; a 100 ms timeout with 30 ms gone polls for
        // 70 ms. A timeout of 0 makes one non-blocking try and returns 0.
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return 0;
            wait = static_cast<int>(left.count());
        }
        pollfd entry{connection.socket, POLLIN, 0};
        // Data, a timeout or EINTR all loop back to check again. The mutex stays held during the
        // poll, so calls on every other handle wait.
        if (::poll(&entry, 1, wait) < 0 && errno != EINTR) {
            error = systemError("Waiting for the simulated machine");
            return -1;
        }
    }
}

// An unknown handle is ignored. The socket may already be -1 after an unplug. Once the entry is
// erased, later calls on the handle report the machine unplugged.
void SocketHidBackend::close(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return;
    if (it->second.socket >= 0)
        ::close(it->second.socket);
    m_connections.erase(it);
}
