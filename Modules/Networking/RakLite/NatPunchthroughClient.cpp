/*
 * Asks a facilitator to introduce this peer to a target GUID and turns the facilitator's answer
 * into a local packet on the attached peer. OpenNAT records the facilitator and the GUID that
 * HandleConnectAt later checks, so on the asking side the request has to come first. The accepting
 * side needs only the facilitator set and a peer attached.
 */
#include "Modules/Networking/RakLite/NatPunchthroughClient.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/RakPeer.h"

namespace raklite
{
void NatPunchthroughClient::Attach(RakPeer* peer)
{
    m_Peer = peer;
}

void NatPunchthroughClient::Detach()
{
    m_Peer = nullptr;
    m_Requested.clear();
}

void NatPunchthroughClient::WriteRequest(BitStream& stream, uint64_t targetGuid)
{
    stream.WriteU8(kIdNatPunchthroughRequest);
    stream.WriteU64(targetGuid);
}

void NatPunchthroughClient::WriteConnectAt(BitStream& stream, bool asked, const SystemAddress& address, uint64_t guid)
{
    stream.WriteU8(kIdNatConnectAt);
    stream.WriteU8(asked ? 1 : 0);
    address.Write(stream);
    stream.WriteU64(guid);
}

bool NatPunchthroughClient::OpenNAT(uint64_t targetGuid, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    m_Facilitator = facilitator;
    BitStream request;
    WriteRequest(request, targetGuid);
    if (!m_Peer->Send(request, kHighPriority, kReliableOrdered, 0, facilitator, false))
        return false;
    // Recorded only after a successful send, so a failed request leaves no entry that could admit
    // an answer. Asking twice stores the GUID twice.
    m_Requested.push_back(targetGuid);
    return true;
}

bool NatPunchthroughClient::HandleConnectAt(const Packet& packet)
{
    if (m_Peer == nullptr || packet.systemAddress != m_Facilitator)
        return false;
    BitStream stream(packet.data(), packet.length());
    uint8_t asked = 0;
    SystemAddress other;
    uint64_t guid = 0;
    if (!stream.IgnoreBits(8) || !stream.ReadU8(asked) || !other.Read(stream) || !stream.ReadU64(guid))
        return false;
    // An answer uses up one matching entry, so a second copy is dropped unless the target was
    // requested twice. An introduction with asked 0 needs no entry.
    if (asked != 0)
    {
        bool requested = false;
        for (size_t i = 0; i < m_Requested.size() && !requested; ++i)
            if (m_Requested[i] == guid)
            {
                m_Requested.erase(m_Requested.begin() + i);
                requested = true;
            }
        if (!requested)
            return false;
    }
    const uint8_t succeeded[2] = {kIdNatPunchthroughSucceeded, uint8_t(asked != 0 ? 1 : 0)};
    m_Peer->QueueLocalPacket(other, guid, succeeded, sizeof(succeeded));
    return true;
}
} // namespace raklite
