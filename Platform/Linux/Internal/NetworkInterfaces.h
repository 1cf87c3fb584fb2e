#pragma once
#include "Platform/Linux/PlatformSources.h"

// The machine's interfaces through SIOCGIFCONF, skipping those whose flags are 0 or exactly
// IFF_LOOPBACK; an interface whose flags or address cannot be read is logged and left out.
InterfaceListStatus ListInterfaceHardwareAddresses(dynamic_array<HardwareAddress>& out);
