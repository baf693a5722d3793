#include "device/TavroConnectionFactory.h"

#include "device/TavroConnection.h"

TavroConnectionFactory::TavroConnectionFactory(QObject *parent) : QObject(parent) {}

TavroConnectionFactory::~TavroConnectionFactory()
{
    hid_free_enumeration(m_devices);
    hid_exit();
}

QVector<const hid_device_info *> TavroConnectionFactory::enumerate()
{
    hid_free_enumeration(m_devices);
    m_devices = hid_enumerate(kVendorId, kProductId);
    QVector<const hid_device_info *> devices;
    for (const hid_device_info *device = m_devices; device; device = device->next)
        devices.append(device);
    return devices;
}

TavroConnection *TavroConnectionFactory::createConnection(const hid_device_info *device)
{
    // The listed serial number, not the handle's, names the connection: it is
    // what every later scan looks the machine up by, even when this open fails.
    return new TavroConnection(open(device), serialNumberOf(device));
}

void TavroConnectionFactory::reconnect(TavroConnection *connection, const hid_device_info *device)
{
    if (connection)
        connection->setDevice(open(device));
}

QString TavroConnectionFactory::serialNumberOf(const hid_device_info *device)
{
    return device && device->serial_number ? QString::fromWCharArray(device->serial_number) : QString();
}

hid_device *TavroConnectionFactory::open(const hid_device_info *device)
{
    return device && device->path ? hid_open_path(device->path) : nullptr;
}
