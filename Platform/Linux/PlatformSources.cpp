#include "Platform/Linux/PlatformSources.h"
#include <cstdlib>
#include <ctime>
#include <sys/utsname.h>
#include "Platform/Linux/Internal/NetworkInterfaces.h"

namespace
{
double ReadMonotonicClock(void*)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const char* ReadEnvironment(const char* name)
{
    return getenv(name);
}

PlatformSources MachineSources()
{
    PlatformSources sources;
    sources.getEnvironment = &ReadEnvironment;
    sources.readClock = &ReadMonotonicClock;
    sources.clockUserData = nullptr;
    sources.readUname = &uname;
    sources.cpuInfoPath = "/proc/cpuinfo";
    sources.lsbReleasePath = "/usr/bin/lsb_release";
    sources.lsbReleaseTimeoutMilliseconds = 3000;
    sources.machineIdPath = "/etc/machine-id";
    sources.dbusMachineIdPath = "/var/lib/dbus/machine-id";
    sources.eth0AddressPath = "/sys/class/net/eth0/address";
    sources.listHardwareAddresses = &ListInterfaceHardwareAddresses;
    return sources;
}

PlatformSources s_Sources = MachineSources();
} // namespace

PlatformSources& GetPlatformSources()
{
    return s_Sources;
}

void ResetPlatformSources()
{
    s_Sources = MachineSources();
}
