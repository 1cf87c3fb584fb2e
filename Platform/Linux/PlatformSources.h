#pragma once
// Everything the platform queries read from outside the process, in one place so that tests
// can put fixtures in its stead: the environment, the clock, uname, system files, the
// distribution program and the network interfaces. Set before the queries run (their answers
// are often kept for the whole run); the defaults read the real machine.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct utsname;

// One interface's hardware address as the system reports it: the address family in the first
// two bytes (1 Ethernet, 772 loopback), then the address bytes padded with zeros.
struct HardwareAddress
{
    uint8_t bytes[16];
};

enum InterfaceListStatus : int32_t
{
    kInterfaceListRead = 0,
    kInterfaceListUnavailable = 1,   // errno tells why
};

struct PlatformSources
{
    const char* (*getEnvironment)(const char* name);
    // Seconds on a clock that never steps backwards.
    double (*readClock)(void* userData);
    void* clockUserData;
    int (*readUname)(struct utsname* out);
    const char* cpuInfoPath;
    const char* lsbReleasePath;
    // How long the distribution program may take before it is stopped.
    int32_t lsbReleaseTimeoutMilliseconds;
    const char* machineIdPath;
    const char* dbusMachineIdPath;
    const char* eth0AddressPath;
    // Appends the hardware addresses of the interfaces to consider, in the system's order.
    InterfaceListStatus (*listHardwareAddresses)(dynamic_array<HardwareAddress>& out);
};

PlatformSources& GetPlatformSources();
// Back to the real machine.
void ResetPlatformSources();
