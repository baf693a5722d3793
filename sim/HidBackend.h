#pragma once

// What the hidapi stand-ins are served by: the machines of the in-process
// simulated bus (cyclora_hidsim) or those of a running cyclora-sim daemon (the
// preloadable libcyclora-hidapi-sim.so). The hidapi functions themselves
// (HidApi.cpp) are shared by both. Free of Qt, so that the preloaded library
// brings nothing of its own into the program it is loaded into.

#include <cstddef>
#include <string>
#include <vector>

namespace SimHid {

// The USB identity every simulated thermal cycler presents.
constexpr unsigned short kVendorId = 0x16C0;
constexpr unsigned short kProductId = 0x0487;
constexpr unsigned short kReleaseNumber = 0x0100;
constexpr unsigned short kUsagePage = 0xFF00;
constexpr unsigned short kUsage = 0x0001;
constexpr wchar_t kManufacturer[] = L"Cyclora";
constexpr wchar_t kProduct[] = L"Simulated thermal cycler";
// Bytes of one input report.
constexpr int kInputReportSize = 64;

struct Device
{
    std::string path;
    std::wstring serialNumber;
};

} // namespace SimHid

class HidBackend
{
public:
    virtual ~HidBackend() = default;

    // The machines plugged in now, in a stable order.
    virtual std::vector<SimHid::Device> devices() = 0;
    // A handle number, or −1 with the reason in error.
    virtual int open(const std::string &path, SimHid::Device &device, std::wstring &error) = 0;
    // Bytes taken, or −1 (the machine is gone).
    virtual int write(int handle, const unsigned char *data, size_t length, std::wstring &error) = 0;
    // Bytes of one input report copied (at most length), 0 when none arrived
    // within the timeout (0: do not wait, −1: wait as long as it takes), or −1
    // (the machine is gone).
    virtual int read(int handle, unsigned char *data, size_t length, int timeoutMs, std::wstring &error) = 0;
    virtual void close(int handle) = 0;

    // The backend of the library these functions were linked from.
    static HidBackend &instance();
};
