#pragma once
// The identifier of this machine that analytics and scripts see: the system's machine id, or,
// where no machine-id file can be read, the MD5 of the network interfaces' hardware addresses
// (the "DUID"). The first identifier computed is kept for the rest of the run. Any thread.
#include "Runtime/Core/Containers/String.h"

// The trimmed machine-id file ("/etc/machine-id", else "/var/lib/dbus/machine-id"), else GetDUID.
const char* GetDeviceUniqueIdentifier();
// 32 lowercase hexadecimal digits of the interfaces' digest. When the interface list cannot be
// had, "Error getting DUID: %s" is logged, the empty text answered and nothing kept.
const char* GetDUID();
// The first line of "/sys/class/net/eth0/address" without its line end; empty when unreadable.
core::string ReadEth0HardwareAddress();
