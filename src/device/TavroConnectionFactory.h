#pragma once

#include <QObject>
#include <QVector>

#include <hidapi.h>

class TavroConnection;

// Finds the attached machines on the USB bus and opens them. The entries handed
// out by a scan belong to the factory and stay valid until the next scan or the
// factory's end.
class TavroConnectionFactory : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned short kVendorId = 0x16C0;
    static constexpr unsigned short kProductId = 0x0487;

    explicit TavroConnectionFactory(QObject *parent = nullptr);
    ~TavroConnectionFactory() override;

    QVector<const hid_device_info *> enumerate();
    // A new connection on the opened entry, detached when the open failed.
    TavroConnection *createConnection(const hid_device_info *device);
    void reconnect(TavroConnection *connection, const hid_device_info *device);

    // The serial number an entry is listed under; a missing one is empty text.
    static QString serialNumberOf(const hid_device_info *device);

private:
    static hid_device *open(const hid_device_info *device);

    hid_device_info *m_devices = nullptr;
};
