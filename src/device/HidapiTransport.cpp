// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/HidapiTransport.h"

#include <hidapi.h>

#include <array>

namespace {

// Wide characters of room for the USB serial number.
constexpr size_t kSerialNumberCapacity = 255;

// hidapi's state is the process's; transports share it.
int s_transports = 0;

// A null string from hidapi becomes a null QString, which DeviceInfo reads as no serial number at
// all.
QString wideText(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

class HidapiDevice : public HidTransport::Device
{
public:
    explicit HidapiDevice(hid_device *handle) : m_handle(handle) {}
    // The handle is closed exactly once, here; copying is deleted so that no second object can
    // close it again.
    ~HidapiDevice() override { hid_close(m_handle); }

    HidapiDevice(const HidapiDevice &) = delete;
    HidapiDevice &operator=(const HidapiDevice &) = delete;

    int write(const unsigned char *data, int length) override
    {
        return hid_write(m_handle, data, static_cast<size_t>(length));
    }

    int read(unsigned char *data, int length, int timeoutMs) override
    {
        return hid_read_timeout(m_handle, data, static_cast<size_t>(length), timeoutMs);
    }

    bool serialNumber(QString &serialNumber) override
    {
        std::array<wchar_t, kSerialNumberCapacity> serial{};
        if (hid_get_serial_number_string(m_handle, serial.data(), serial.size()) != 0)
            return false;
        // The last slot is forced to end the string, so a serial that fills all 255 slots is still
        // terminated.
        serial.back() = L'\0';
        serialNumber = QString::fromWCharArray(serial.data());
        return true;
    }

    QString errorText() override { return wideText(hid_error(m_handle)); }

private:
    hid_device *m_handle;
};

} // namespace

HidapiTransport::HidapiTransport()
{
    // Counts live transports: the first one constructed sets hidapi up, and the destructor of the
    // last one shuts it down.
    if (s_transports++ == 0)
        hid_init();
}

HidapiTransport::~HidapiTransport()
{
    if (--s_transports == 0)
        hid_exit();
}

QVector<HidTransport::DeviceInfo> HidapiTransport::enumerate(quint16 vendorId, quint16 productId)
{
    QVector<DeviceInfo> devices;
    hid_device_info *list = hid_enumerate(vendorId, productId);
    for (const hid_device_info *entry = list; entry; entry = entry->next) {
        // An entry without a path could not be opened later, so the scan drops it.
        if (entry->path)
            devices.append({QByteArray(entry->path), wideText(entry->serial_number)});
    }
    // Path and serial are copied into Qt types above, so the list can be freed before returning.
    hid_free_enumeration(list);
    return devices;
}

std::unique_ptr<HidTransport::Device> HidapiTransport::open(const QByteArray &path)
{
    hid_device *handle = hid_open_path(path.constData());
    // A handle hidapi cannot open becomes a null device, as the interface promises.
    if (!handle)
        return nullptr;
    return std::make_unique<HidapiDevice>(handle);
}
