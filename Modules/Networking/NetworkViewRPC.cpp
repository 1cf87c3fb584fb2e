// Script functions called on other peers through a network view. Every script method carrying
// the RPC attribute is registered with the kit under its own name, all with one handler; the
// parameter bits start with the view id and the mode, and a client's call for one other client
// carries a relay bit and the target, which only the server acts on.
#include <cstring>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/RemoteProcedureCalls.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"

using raklite::BitStream;

namespace
{
// RPCToPlayer writes this mode and ReceiveRPC branches on it. It is the mode whose header goes on
// after the mode bits, with a relay bit and, when that bit is set, a 32-bit target.
constexpr int32_t kRPCModeOnePlayer = 3;
constexpr uint32_t kModeBits = 3;

// The manager's own calls travel under these names; no script may take them over.
bool IsInternalRPCName(const char* name)
{
    // Compares five characters, the length of the prefix, so a name that is exactly __RPC is
    // refused as well. The match is case-sensitive.
    return strncmp(name, "__RPC", 5) == 0;
}
} // namespace

// Hands the name to the peer with the shared handler. The manager travels along as user data,
// which ReceiveRPC casts back, so this pointer has to be a NetworkManager. Without a manager or a
// name nothing is registered and nothing is logged.
void NetworkView::RegisterRPCName(const char* name)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || name == nullptr)
        return;
    if (IsInternalRPCName(name))
    {
        ErrorStringFormat("The RPC function '%s' is not registered: names starting with __RPC are the network manager's own", name);
        return;
    }
    manager->GetPeer().RegisterAsRemoteProcedureCall(name, &NetworkView::ReceiveRPC, manager);
}

// Writes the part ReceiveRPC reads first, in the same order: view id, then three mode bits. False
// means the id could not be written and the stream must not be sent.
bool NetworkView::WriteRPCHeader(BitStream& stream, int32_t mode) const
{
    if (!m_ViewID.Write(stream))
    {
        ErrorStringFormat("Can't send RPC function because the view id %s cannot be sent", m_ViewID.ToString().c_str());
        return false;
    }
    const uint8_t bits = uint8_t(mode & 7);
    stream.WriteBits(&bits, kModeBits);
    return true;
}

// Both senders ask this before packing anything. A missing connection is reported as an error,
// while a disabled group only leaves an informational line, because muting a group is a normal
// setting.
bool NetworkView::MaySendRPC(NetworkManager& manager, const char* name) const
{
    if (manager.GetPeerType() == kDisconnected)
    {
        manager.ReportNetworkError("Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager.GetSendingGroupEnabled(int32_t(m_Group)))
    {
        manager.LogNetworkInfo("RPC %s is ignored since the group of its network view is disabled.", name);
        return false;
    }
    return true;
}

// Packs the header and arguments once, then uses the same bits for the local call and for the
// network.
void NetworkView::RPC(const char* name, int32_t mode, ScriptingArrayPtr arguments)
{
    NetworkManager& manager = GetNetworkManager();
    GameObject* go = GetGameObjectPtr();
    if (!MaySendRPC(manager, name) || go == nullptr)
        return;
    BitStream stream;
    if (!WriteRPCHeader(stream, mode))
        return;
    // Remembers where the header ends, because the local call below must start reading at the
    // arguments.
    const uint32_t argumentsStart = stream.BitsUsed();
    if (!SendRPCParameters(*go, name, stream, arguments, this))
        return;
    if ((mode & kRPCModeMask) == kRPCModeAll)
    {
        // The local call reads through a stream of its own, cut to the exact bit count, so its
        // read position does not touch the stream that is sent afterwards.
        BitStream local(stream.Data(), stream.BytesUsed());
        local.Truncate(stream.BitsUsed());
        local.SetReadOffset(argumentsStart);
        ::ReceiveRPC(*go, name, local, manager.GetPeer().GetInternalID(), m_ViewID, raklite::GetTime(), this);
    }
    manager.SendViewRPC(name, mode, stream, m_ViewID, int32_t(m_Group));
}

// A player with a record here is called directly with relay bit 0. A client that has no record of
// the target sends to player 0, the server, with relay bit 1 and the target number: for player 5
// the header is view id, mode 3, bit 1, then 5 in 32 bits.
void NetworkView::RPCToPlayer(const char* name, int32_t player, ScriptingArrayPtr arguments)
{
    NetworkManager& manager = GetNetworkManager();
    GameObject* go = GetGameObjectPtr();
    if (!MaySendRPC(manager, name) || go == nullptr)
        return;
    BitStream stream;
    if (!WriteRPCHeader(stream, kRPCModeOnePlayer))
        return;
    const NetPlayerRecord* record = manager.FindPlayer(player);
    if (record != nullptr)
        stream.Write0();
    else if (!manager.IsClient())
    {
        manager.ReportNetworkError("Can't send RPC function because the target is not connected to the server.");
        return;
    }
    else
    {
        stream.Write1();
        stream.WriteU32(uint32_t(player));
        record = manager.FindPlayer(0);
        if (record == nullptr)
            return;
    }
    // Copied before the arguments are packed, so the send does not depend on what the record
    // pointer refers to by then.
    const NetPlayerRecord target = *record;
    if (SendRPCParameters(*go, name, stream, arguments, this))
        manager.SendRPCToPlayer(name, target, stream, int32_t(m_Group));
}

void NetworkView::ReceiveRPC(const raklite::RPCParameters& call)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(call.userData);
    const char* name = call.name != nullptr ? call.name : "";
    // The bit count is rounded up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes. The
    // truncation then cuts the stream back to 13 bits, so the three padding bits cannot be read as
    // arguments.
    BitStream stream(call.input, (call.numberOfBitsOfData + 7u) / 8u);
    stream.Truncate(call.numberOfBitsOfData);
    NetworkViewID id;
    uint8_t mode = 0;
    if (!id.Read(stream) || !stream.ReadBits(&mode, kModeBits))
    {
        manager.ReportNetworkError("Malformed RPC '%s' from %s ignored", name, call.sender.ToString().c_str());
        return;
    }
    manager.LogNetworkFull("Received RPC '%s'- mode %d - sender %s", name, mode & kRPCModeMask, call.sender.ToString().c_str());
    if ((mode & kRPCModeMask) == kRPCModeOnePlayer)
    {
        bool relay = false;
        if (!stream.ReadBit(relay))
        {
            manager.ReportNetworkError("Malformed RPC '%s' from %s ignored", name, call.sender.ToString().c_str());
            return;
        }
        if (relay)
        {
            uint32_t target = 0;
            if (!manager.IsServer() || !stream.ReadU32(target))
            {
                manager.ReportNetworkError("RPC '%s' for relaying from %s ignored: only a server relays calls", name, call.sender.ToString().c_str());
                return;
            }
            // The message is rebuilt with relay bit 0 and without the target number. With the bit
            // still set, the receiving client would take it for a relay request and drop it.
            BitStream relayed;
            (void)id.Write(relayed);
            relayed.WriteBits(&mode, kModeBits);
            relayed.Write0();
            const uint32_t rest = stream.UnreadBits();
            dynamic_array<uint8_t> bits((rest + 7u) / 8u, uint8_t(0), kMemNetwork);
            (void)stream.ReadBits(bits.data(), rest, false);
            relayed.WriteBits(bits.data(), rest, false);
            manager.RelayRPCToPlayer(name, relayed, int32_t(target));
            return;
        }
    }
    NetworkView* view = manager.FindView(id);
    if (view == nullptr)
    {
        manager.ReportNetworkError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name, id.ToString().c_str());
        return;
    }
    if (!manager.MayReceiveFromPlayer(call.sender, view->GetGroup()))
    {
        manager.LogNetworkInfo("RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // The first stream has already been read past the header, so the relay gets a fresh one that
    // starts at the first bit. The local call below continues with the first stream, which now
    // stands at the arguments.
    BitStream whole(call.input, (call.numberOfBitsOfData + 7u) / 8u);
    whole.Truncate(call.numberOfBitsOfData);
    manager.RelayReceivedRPC(name, mode, id, view->GetGroup(), call.sender, call.remoteTimestamp, whole);
    if (GameObject* go = view->GetGameObjectPtr())
        ::ReceiveRPC(*go, name, stream, call.sender, id, call.remoteTimestamp, view);
}
