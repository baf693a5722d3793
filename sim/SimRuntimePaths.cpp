#include "sim/SimRuntimePaths.h"

#include <cstdlib>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kFolderName[] = "cyclora-sim";
constexpr char kMachineNumberMark = '@';

bool isSet(const char *value)
{
    return value != nullptr && *value != '\0';
}

} // namespace

std::string SimRuntimePaths::defaultDirectory()
{
    if (const char *chosen = std::getenv(kDirectoryVariable); isSet(chosen))
        return chosen;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); isSet(runtime))
        return std::string(runtime) + "/" + kFolderName;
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
    const size_t mark = socketName.rfind(kMachineNumberMark);
    if (mark == std::string::npos) {
        serialNumber = socketName;
        return isValidSerialNumber(serialNumber);
    }
    const std::string number = socketName.substr(mark + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    serialNumber = socketName.substr(0, mark);
    return serialNumber.empty() || isValidSerialNumber(serialNumber);
}

bool SimRuntimePaths::isValidSerialNumber(const std::string &serialNumber)
{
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
    return path.size() < sizeof(sockaddr_un::sun_path);
}
