/*
 * Splits an address text at its last ':' and last '/', checks the characters and lengths of both
 * parts, and only then writes the outputs. They are cleared on entry, so each early return leaves
 * them empty.
 */
#include "Modules/ClusterRenderer/ClusterAddress.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
bool IsAddressCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '*' || c == '.';
}

bool IsAddressText(const char* begin, const char* end)
{
    for (const char* c = begin; c != end; ++c)
        if (!IsAddressCharacter(*c))
            return false;
    return true;
}

// Digits only by the time it is called; at most 5 of them, so no overflow.
int32_t DecimalValue(const char* begin, const char* end)
{
    int32_t value = 0;
    for (const char* c = begin; c != end && *c >= '0' && *c <= '9'; ++c)
        value = value * 10 + (*c - '0');
    return value;
}

bool RefuseAddress()
{
    ErrorString("Invalid IP or Port");
    return false;
}
}

bool ParseIpAndPort(const char* address, char (&host)[kClusterHostTextCapacity], int32_t& port)
{
    host[0] = '\0';
    port = 0;
    if (address == nullptr)
        address = "";
    // Looking one character past the limit tells a text of 127 characters (accepted) from a longer
    // one (128, refused) without scanning further.
    const size_t length = strnlen(address, kClusterAddressTextLength + 1);
    if (length > size_t(kClusterAddressTextLength))
        return RefuseAddress();
    const char* end = address + length;
    const char* colon = static_cast<const char*>(memrchr(address, ':', length));
    if (colon == nullptr)
    {
        ErrorString("Invalid IP format");
        return false;
    }
    const char* slash = static_cast<const char*>(memrchr(address, '/', length));
    if (slash != nullptr && slash > colon)
        return RefuseAddress();
    const char* hostBegin = slash != nullptr ? slash + 1 : address;
    const char* portBegin = colon + 1;
    if (!IsAddressText(hostBegin, colon) || !IsAddressText(portBegin, end))
        return RefuseAddress();
    // Must precede the copy: 23 characters and the terminator exactly fill the host buffer.
    if (colon - hostBegin > kClusterHostTextCapacity - 1 || end - portBegin > kClusterPortTextLength)
        return RefuseAddress();
    memcpy(host, hostBegin, size_t(colon - hostBegin));
    host[colon - hostBegin] = '\0';
    port = *portBegin == '*' ? 0 : DecimalValue(portBegin, end);
    return true;
}
