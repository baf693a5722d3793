#include "device/HidTransport.h"

HidTransport::Device::~Device() = default;

HidTransport::~HidTransport() = default;
