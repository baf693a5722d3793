// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimRuntimePaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kFolderName[] = "cyclora-sim";
// '@' cannot occur in a valid serial number, so the last '@' in a socket name always separates the
// serial number from the machine number.
constexpr char kMachineNumberMark = '@';

bool isSet(const char *value)
{
    return value != nullptr && *value != '\0';
}

std::string systemReason(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::string SimRuntimePaths::defaultDirectory()
{
    // A variable that is unset or empty falls through to the next choice.
    if (const char *chosen = std::getenv(kDirectoryVariable); isSet(chosen))
        return chosen;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); isSet(runtime))
        return std::string(runtime) + "/" + kFolderName;
    // The user id keeps the /tmp folders of different users apart: user 1000 gets
    // /tmp/cyclora-sim-1000.
    return std::string("/tmp/") + kFolderName + "-" + std::to_string(getuid());
}

std::string SimRuntimePaths::controlSocket(const std::string &directory)
{
    return directory + "/" + kControlSocketName;
}

std::string SimRuntimePaths::devicesFolder(const std::string &directory)
{
    return directory + "/" + kDevicesFolderName;
}

std::string SimRuntimePaths::deviceSocket(const std::string &directory, const std::string &socketName)
{
    return devicesFolder(directory) + "/" + socketName;
}

std::string SimRuntimePaths::socketName(const std::string &serialNumber, int machineNumber)
{
    return serialNumber + kMachineNumberMark + std::to_string(machineNumber);
}

bool SimRuntimePaths::serialNumberOfSocket(const std::string &socketName, std::string &serialNumber)
{
    // The last '@' is taken, so "SIM-0001@3" gives "SIM-0001". A name without '@' must itself be a
    // valid serial number.
    const size_t mark = socketName.rfind(kMachineNumberMark);
    if (mark == std::string::npos) {
        serialNumber = socketName;
        return isValidSerialNumber(serialNumber);
    }
    const std::string number = socketName.substr(mark + 1);
    // The part after '@' must be one or more digits: "SIM@" and "SIM@x" are refused.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    serialNumber = socketName.substr(0, mark);
    // An empty serial number is accepted only with a machine number: "@2" gives an empty serial
    // and true. That is how a machine without a serial number is named.
    return serialNumber.empty() || isValidSerialNumber(serialNumber);
}

bool SimRuntimePaths::isValidSerialNumber(const std::string &serialNumber)
{
    // A leading '.' would allow "." and "..". The character check below also keeps '/' and '@' out
    // of socket names.
    if (serialNumber.empty() || serialNumber.size() > kMaxSerialLength || serialNumber.front() == '.')
        return false;
    for (char c : serialNumber) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool SimRuntimePaths::fitsSocketAddress(const std::string &path)
{
    // Strictly less, because sun_path also needs room for the terminating NUL.
    return path.size() < sizeof(sockaddr_un::sun_path);
}

std::string SimRuntimePaths::refusal(const std::string &folder)
{
    struct stat status
    {
    };
    // lstat reports a symbolic link by name. The checks below run on the descriptor, so they apply
    // to what was actually opened.
    if (::lstat(folder.c_str(), &status) != 0)
        return systemReason("it cannot be examined");
    if (S_ISLNK(status.st_mode))
        return "it is a symbolic link";
    // Examined as opened, without following a link put in its place since.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOTDIR)
            return "it is not a folder";
        return errno == ELOOP ? "it is a symbolic link" : systemReason("it cannot be opened");
    }
    const int examined = ::fstat(descriptor, &status);
    // The errno text is formed before close, which could change errno.
    std::string examineError = examined != 0 ? systemReason("it cannot be examined") : std::string();
    ::close(descriptor);
    if (examined != 0)
        return examineError;
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    // The folder must belong to the effective user, the one whose sockets will be made there.
    if (status.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(::geteuid());
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        // The permission bits are shown in octal: a world-writable folder reads "(mode 0777)".
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return std::string("others can write to it (mode ") + mode + ")";
    }
    return {};
}

std::string SimRuntimePaths::makeFolder(const std::string &folder)
{
    // Scanning starts at index 1 so that a leading '/' does not make an empty first part. For
    // "/run/user/1000/x" the code makes "/run", "/run/user", "/run/user/1000" and then the whole
    // path, when find returns npos. Folders that already exist keep their modes; only the last one
    // is checked, by refusal.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return systemReason("it cannot be made");
        if (slash == std::string::npos)
            break;
    }
    return refusal(folder);
}
