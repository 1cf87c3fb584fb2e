/*
 * Computes a machine identifier once and keeps it in a static buffer shared by both public
 * getters. Whichever getter succeeds first fixes the answer for both. A mutex covers the test, the
 * computation and the store.
 */
#include "Platform/Linux/DeviceIdentifier.h"
#include <cerrno>
#include <cstring>
#include "Platform/Linux/Digests.h"
#include "Platform/Linux/Internal/SystemFiles.h"
#include "Platform/Linux/PlatformSources.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// A machine id is 32 digits; anything a file holds is cut to fit.
const size_t kIdentifierCapacity = 256;
// Callers receive a pointer into this buffer and use it after the lock is released. That works
// because the buffer is not written again once s_IdentifierKnown is set.
char s_Identifier[kIdentifierCapacity];
bool s_IdentifierKnown = false;
Mutex s_IdentifierMutex;

// The caller must hold the mutex. At most 255 bytes are copied, which leaves room for the
// terminator.
const char* Keep(const core::string& identifier)
{
    size_t length = identifier.size() < kIdentifierCapacity - 1 ? identifier.size() : kIdentifierCapacity - 1;
    memcpy(s_Identifier, identifier.c_str(), length);
    s_Identifier[length] = 0;
    s_IdentifierKnown = true;
    return s_Identifier;
}

const char* ComputeDUID()
{
    dynamic_array<HardwareAddress> addresses(kMemTempAlloc);
    if (GetPlatformSources().listHardwareAddresses(addresses) != kInterfaceListRead)
    {
        ErrorStringFormat("Error getting DUID: %s", strerror(errno));
        return "";
    }
    uint8_t digest[16];
    // The digest covers the raw bytes of the records, so their order and layout are part of the
    // identifier.
    ComputeMD5(addresses.data(), addresses.size() * sizeof(HardwareAddress), digest);
    return Keep(Digest16ToHexString(digest));
}
} // namespace

const char* GetDeviceUniqueIdentifier()
{
    Mutex::AutoLock lock(s_IdentifierMutex);
    if (s_IdentifierKnown)
        return s_Identifier;
    const PlatformSources& sources = GetPlatformSources();
    core::string text;
    // The clear drops anything the first read left in text before the second file is tried.
    if (ReadWholeFile(sources.machineIdPath, text) || (text.clear(), ReadWholeFile(sources.dbusMachineIdPath, text)))
        return Keep(TrimString(text, core::string(" \t\r\n")));
    return ComputeDUID();
}

const char* GetDUID()
{
    Mutex::AutoLock lock(s_IdentifierMutex);
    if (s_IdentifierKnown)
        return s_Identifier;
    return ComputeDUID();
}

core::string ReadEth0HardwareAddress()
{
    core::string text;
    if (!ReadWholeFile(GetPlatformSources().eth0AddressPath, text) || text.empty())
        return core::string();
    size_t end = 0;
    // Stops at the end of the text as well, so a line without a newline is returned whole.
    while (end < text.size() && text[end] != '\n')
        ++end;
    return core::string(text.c_str(), end);
}
