#pragma once
// The kit's punch-through client: asks a facilitator to bring this peer and a target, known by
// its kit GUID, together. The facilitator answers the asking side with the target's address (or
// 69 when the target is not connected to it) and tells the target the asker's address; each
// side's client then hands its own peer a 74 from the other side's address: byte 1 is 1 on the
// side that asked (it connects next), 0 on the side that accepts. This kit talks to peers it can
// reach directly, so no holes are punched: the addresses are all there is to exchange.
//
// Only messages from the facilitator the client was given are taken, and an answer for a target
// it never asked about is dropped.
#include <cstdint>
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace raklite
{
class BitStream;
class RakPeer;
struct Packet;

enum NatPunchthroughMessageId : uint8_t
{
    kIdNatPunchthroughRequest = 64,  // [64][u64 target guid]
    kIdNatConnectAt = 65,            // [65][u8 asked][system address][u64 guid of that address]
};

class NatPunchthroughClient
{
public:
    void Attach(RakPeer* peer);
    void Detach();
    bool IsAttached() const { return m_Peer != nullptr; }
    // The facilitator whose introductions are taken.
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }

    // Sends the request; false when detached or when the peer cannot send to the facilitator.
    bool OpenNAT(uint64_t targetGuid, const SystemAddress& facilitator);
    // A 65 from the facilitator: queues the matching 74 on the peer. False (nothing queued) for a
    // message from anyone else, a malformed one, or an answer nobody asked for.
    bool HandleConnectAt(const Packet& packet);

    static void WriteRequest(BitStream& stream, uint64_t targetGuid);
    static void WriteConnectAt(BitStream& stream, bool asked, const SystemAddress& address, uint64_t guid);

private:
    RakPeer* m_Peer = nullptr;
    SystemAddress m_Facilitator;
    dynamic_array<uint64_t> m_Requested{dynamic_array<uint64_t>(kMemNetwork)};
};
} // namespace raklite
