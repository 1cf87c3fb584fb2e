/*
 * Converts a peer's IPv4 address between dotted text, its stored form and the bit stream. Write
 * and Read must mirror each other in field order, byte order and inversion.
 */
#include "Modules/Networking/RakLite/SystemAddress.h"
#include <arpa/inet.h>
#include <cstdio>
#include "Modules/Networking/RakLite/BitStream.h"

namespace raklite
{
bool SystemAddress::SetFromText(const char* host, uint16_t newPort)
{
    in_addr parsed = {};
    if (host == nullptr || inet_pton(AF_INET, host, &parsed) != 1)
        return false;
    binaryAddress = parsed.s_addr;
    port = newPort;
    return true;
}

core::string SystemAddress::ToString(bool withPort) const
{
    in_addr address = {};
    address.s_addr = binaryAddress;
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, host, sizeof(host));
    char text[INET_ADDRSTRLEN + 8];
    if (withPort)
        snprintf(text, sizeof(text), "%s:%u", host, unsigned(port));
    else
        snprintf(text, sizeof(text), "%s", host);
    return core::string(text, kMemNetwork);
}

void SystemAddress::Write(BitStream& stream) const
{
    stream.WriteU32(~ntohl(binaryAddress));
    stream.WriteU16(port);
}

bool SystemAddress::Read(BitStream& stream)
{
    // The whole length is checked first, so a short stream leaves both fields unchanged.
    if (stream.UnreadBits() < 48)
        return false;
    uint32_t inverted = 0;
    (void)stream.ReadU32(inverted);
    (void)stream.ReadU16(port);
    binaryAddress = htonl(~inverted);
    return true;
}
} // namespace raklite
