#pragma once
// A peer's IPv4 address and port. On the wire it takes 48 bits: the address in network byte order
// with every bit inverted, then the port as a 16-bit number.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

namespace raklite
{
class BitStream;

struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;  // network byte order, as in sockaddr_in
    uint16_t port = 0xFFFF;                // host byte order

    bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFFu && port == 0xFFFF; }

    // A dotted IPv4 text and a port; false (and the address left alone) for any other text.
    [[nodiscard]] bool SetFromText(const char* host, uint16_t newPort);
    // "a.b.c.d:port", or "a.b.c.d" without the port.
    core::string ToString(bool withPort = true) const;

    void Write(BitStream& stream) const;
    [[nodiscard]] bool Read(BitStream& stream);
};

// The address no peer has.
inline SystemAddress UnassignedSystemAddress() { return SystemAddress(); }
} // namespace raklite
