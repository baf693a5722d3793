// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// hidapi 0.13's public functions, served by the machines of a running
// cyclora-sim daemon (SocketHidBackend), for the preloadable stand-in.
// Functions the simulated machines have no use for (feature and indexed-string
// requests) fail honestly, as hidapi does for a device that does not support
// them.
#include "sim/SimUsbIdentity.h"
#include "sim/SocketHidBackend.h"

#pragma GCC visibility push(default)
#include <hidapi.h>
#pragma GCC visibility pop

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>

// The opaque handle that hid_open_path gives out and hid_close deletes. Each call on an open
// device goes through its backend handle, and the device's own error text is what hid_error
// returns for it.
struct hid_device_
{
    // Stays -1 until hid_open_path stores the handle the backend returned; every read, write and
    // close passes it to the backend.
    int handle = -1;
    // Set by hid_set_nonblocking; hid_read turns it into a timeout of 0, or -1 when it is false.
    bool nonBlocking = false;
    // Kept from the backend's open so that hid_get_serial_number_string and hid_get_device_info
    // answer without asking the backend again.
    SocketHidBackend::Device device;
    std::wstring error;
    // Built on the first hid_get_device_info call and reused after that. The device owns it and
    // hid_close frees it, so callers must not free it.
    hid_device_info *info = nullptr;
};

namespace {

constexpr wchar_t kNoError[] = L"Success";
constexpr wchar_t kNotSupported[] = L"Not supported by the simulated thermal cycler";

// Error text for calls that have no device to hold it. The mutex guards it because any thread may
// set it or read it through hid_error.
std::mutex g_errorMutex;
std::wstring g_error = kNoError;

void setGlobalError(const std::wstring &error)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_error = error;
}

// Sends the text to the device when there is one, and otherwise to the shared global text.
void setError(hid_device *device, const std::wstring &error)
{
    if (device != nullptr)
        device->error = error;
    else
        setGlobalError(error);
}

// Uses malloc so that freeInfo can release the copy with std::free. The size + 1 bytes include the
// terminator. Returns null if the allocation fails.
char *copyText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

wchar_t *copyText(const std::wstring &text)
{
    auto *copy = static_cast<wchar_t *>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr)
        std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Walks the whole list from info. A null list does nothing, and std::free ignores null strings, so
// a node that makeInfo only partly filled is also freed cleanly.
void freeInfo(hid_device_info *info)
{
    while (info != nullptr) {
        hid_device_info *next = info->next;
        std::free(info->path);
        std::free(info->serial_number);
        std::free(info->manufacturer_string);
        std::free(info->product_string);
        std::free(info);
        info = next;
    }
}

// calloc zeroes every field, so a string left unset is null. If any of the four string copies
// fails, the whole node is freed and null is returned, so a caller never sees a half-built entry.
hid_device_info *makeInfo(const SocketHidBackend::Device &device)
{
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    if (info == nullptr)
        return nullptr;
    info->path = copyText(device.path);
    info->vendor_id = SimUsbIdentity::kVendorId;
    info->product_id = SimUsbIdentity::kProductId;
    info->serial_number = copyText(device.serialNumber);
    info->release_number = SimUsbIdentity::kReleaseNumber;
    info->manufacturer_string = copyText(std::wstring(SimUsbIdentity::kManufacturer));
    info->product_string = copyText(std::wstring(SimUsbIdentity::kProduct));
    info->usage_page = SimUsbIdentity::kUsagePage;
    info->usage = SimUsbIdentity::kUsage;
    info->interface_number = 0;
    info->next = nullptr;
    info->bus_type = HID_API_BUS_USB;
    if (info->path == nullptr || info->serial_number == nullptr || info->manufacturer_string == nullptr ||
        info->product_string == nullptr) {
        freeInfo(info);
        return nullptr;
    }
    return info;
}

// Zero acts as a wildcard, as in hidapi. For example, hid_enumerate(0, 0) lists every simulated
// machine.
bool matches(unsigned short wanted, unsigned short actual)
{
    return wanted == 0 || wanted == actual;
}

// wcsncpy leaves the result unterminated when the text is maxlen or longer, so the last slot is
// always forced to null. With maxlen 4 and the text "ABCDEF", the caller gets "ABC". A null device
// or buffer sets the global error instead.
int copyString(hid_device *dev, const std::wstring &text, wchar_t *string, size_t maxlen)
{
    if (dev == nullptr || string == nullptr || maxlen == 0) {
        setError(dev, L"Invalid argument");
        return -1;
    }
    std::wcsncpy(string, text.c_str(), maxlen);
    string[maxlen - 1] = L'\0';
    dev->error = kNoError;
    return 0;
}

int unsupported(hid_device *dev)
{
    setError(dev, kNotSupported);
    return -1;
}

} // namespace

extern "C" {

// No state needs setting up here; both hid_init and hid_exit only reset the global error text.
int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    setGlobalError(kNoError);
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    setGlobalError(kNoError);
    return 0;
}

// Returns a list in the backend's device order, which the caller releases with
// hid_free_enumeration. If an allocation fails partway, the list stops there and the entries built
// so far are still returned.
struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    if (!matches(vendor_id, SimUsbIdentity::kVendorId) || !matches(product_id, SimUsbIdentity::kProductId)) {
        setGlobalError(L"No HID devices with requested VID/PID found in the system.");
        return nullptr;
    }
    hid_device_info *head = nullptr;
    // Points at the next link to fill, so each append needs no walk of the list.
    hid_device_info **tail = &head;
    for (const SocketHidBackend::Device &device : SocketHidBackend::instance().devices()) {
        hid_device_info *info = makeInfo(device);
        if (info == nullptr)
            break;
        *tail = info;
        tail = &info->next;
    }
    setGlobalError(head != nullptr ? kNoError : L"No HID devices found in the system.");
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    freeInfo(devs);
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path)
{
    if (path == nullptr) {
        setGlobalError(L"Invalid argument");
        return nullptr;
    }
    SocketHidBackend::Device device;
    std::wstring error;
    // A negative handle means the open failed, and the backend has filled error with the reason.
    const int handle = SocketHidBackend::instance().open(path, device, error);
    if (handle < 0) {
        setGlobalError(error);
        return nullptr;
    }
    // The nothrow form turns running out of memory into a null return with error text. The handle
    // that was just opened is then closed so that it does not leak.
    auto *dev = new (std::nothrow) hid_device_;
    if (dev == nullptr) {
        SocketHidBackend::instance().close(handle);
        setGlobalError(L"Out of memory");
        return nullptr;
    }
    dev->handle = handle;
    dev->device = device;
    dev->error = kNoError;
    setGlobalError(kNoError);
    return dev;
}

// Opens the first machine whose serial matches, or the first machine at all when serial_number is
// null. Any failure to open is reported by hid_open_path.
HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t *serial_number)
{
    if (!matches(vendor_id, SimUsbIdentity::kVendorId) || !matches(product_id, SimUsbIdentity::kProductId)) {
        setGlobalError(L"Device Not Found");
        return nullptr;
    }
    for (const SocketHidBackend::Device &device : SocketHidBackend::instance().devices()) {
        if (serial_number == nullptr || device.serialNumber == serial_number)
            return hid_open_path(device.path.c_str());
    }
    setGlobalError(L"Device Not Found");
    return nullptr;
}

// A zero length is rejected here, before the backend sees it. Otherwise the result is the
// backend's count, and each call replaces the device's error text.
int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    if (dev == nullptr || data == nullptr || length == 0) {
        setError(dev, L"Invalid argument");
        return -1;
    }
    std::wstring error;
    const int written = SocketHidBackend::instance().write(dev->handle, data, length, error);
    dev->error = written < 0 ? error : std::wstring(kNoError);
    return written;
}

// A timeout of -1 blocks and 0 returns at once. A zero length is passed on to the backend
// unchanged.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    if (dev == nullptr || data == nullptr) {
        setError(dev, L"Invalid argument");
        return -1;
    }
    std::wstring error;
    const int read = SocketHidBackend::instance().read(dev->handle, data, length, milliseconds, error);
    dev->error = read < 0 ? error : std::wstring(kNoError);
    return read;
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    return hid_read_timeout(dev, data, length, dev != nullptr && dev->nonBlocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock)
{
    if (dev == nullptr) {
        setGlobalError(L"Invalid argument");
        return -1;
    }
    dev->nonBlocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device *dev, const unsigned char *, size_t)
{
    return unsupported(dev);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device *dev, unsigned char *, size_t)
{
    return unsupported(dev);
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device *dev, unsigned char *, size_t)
{
    return unsupported(dev);
}

// Once this returns, the pointers given out by hid_get_device_info and hid_error for this device
// are invalid.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    if (dev == nullptr)
        return;
    SocketHidBackend::instance().close(dev->handle);
    freeInfo(dev->info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copyString(dev, SimUsbIdentity::kManufacturer, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copyString(dev, SimUsbIdentity::kProduct, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    // The empty text is only a placeholder for a null device, which copyString then rejects.
    return copyString(dev, dev != nullptr ? dev->device.serialNumber : std::wstring(), string, maxlen);
}

// Repeated calls return the same cached pointer. If building the info fails, null is returned and
// the device's error says why.
struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_get_device_info(hid_device *dev)
{
    if (dev == nullptr) {
        setGlobalError(L"Invalid argument");
        return nullptr;
    }
    if (dev->info == nullptr)
        dev->info = makeInfo(dev->device);
    if (dev->info == nullptr)
        dev->error = L"Out of memory";
    return dev->info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device *dev, int, wchar_t *, size_t)
{
    return unsupported(dev);
}

// The returned pointer stays valid until the next call that changes this device's error text.
HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev)
{
    if (dev != nullptr)
        return dev->error.c_str();
    // hidapi keeps the text until the next call; so does this copy, per thread.
    thread_local std::wstring text;
    std::lock_guard<std::mutex> lock(g_errorMutex);
    text = g_error;
    return text.c_str();
}

HID_API_EXPORT const struct hid_api_version *HID_API_CALL hid_version(void)
{
    // Static, so the returned pointer stays valid for the life of the process.
    static const hid_api_version version = {HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char *HID_API_CALL hid_version_str(void)
{
    return HID_API_VERSION_STR;
}

} // extern "C"
