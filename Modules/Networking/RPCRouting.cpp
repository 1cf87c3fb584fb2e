// How remote procedure calls leave this peer: clients talk only to the server, the server relays
// what other players must see, and calls marked for buffering are kept for every later player.
// A call through the relay proxy is addressed to the proxy with the final target in front.
#include <algorithm>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Runtime/Core/Logging/LogAssert.h"

using raklite::BitStream;
using raklite::SystemAddress;

namespace
{
// Groups wrap at 32: group 33 tests bit 1. The unsigned cast keeps the remainder in range for
// negative groups, so -1 tests bit 31.
bool GroupIn(uint32_t mask, int32_t group)
{
    return (mask & (1u << (uint32_t(group) % 32u))) != 0;
}
} // namespace

// Sends straight to one address, with the same priority and reliable ordered delivery as the
// proxied route.
bool NetworkManager::SendRPCTo(const char* name, const BitStream& stream, const SystemAddress& target, bool withTimestamp,
                               uint64_t timestamp)
{
    return m_Peer->RPC(name, stream, raklite::kHighPriority, raklite::kReliableOrdered, 0, target, false, withTimestamp, timestamp);
}

// The packet itself goes to the proxy; the final target travels in the prefix, and proxyMessage
// tells the direction. The prefix is a separate stream, so the caller's parameters stay unchanged
// and can be sent again to the next player.
bool NetworkManager::SendRPCViaProxy(const char* name, const BitStream& stream, uint8_t proxyMessage, const SystemAddress& target,
                                     bool withTimestamp, uint64_t timestamp)
{
    BitStream prefix;
    WriteViaProxyPrefix(prefix, proxyMessage, target);
    return m_Peer->RPC(name, stream, raklite::kHighPriority, raklite::kReliableOrdered, 0, m_ProxyAddress, false, withTimestamp,
                       timestamp, &prefix);
}

// Chooses the route per player, so callers that loop over players can mix direct and relayed ones.
bool NetworkManager::SendRPCToRecord(const char* name, const BitStream& stream, const NetPlayerRecord& record, bool withTimestamp,
                                     uint64_t timestamp)
{
    if (record.relayed)
        return SendRPCViaProxy(name, stream, kNetMsgToClientViaProxy, record.address, withTimestamp, timestamp);
    return SendRPCTo(name, stream, record.address, withTimestamp, timestamp);
}

// Sends to the listed players one by one. RelayReceivedRPC excludes the sender, which must not get
// its own call back, while SendViewRPC passes a default address to exclude nobody. A failed send
// is reported and the loop goes on, so one bad connection does not cost the others the call.
void NetworkManager::SendRPCToAllExcept(const char* name, const BitStream& stream, const SystemAddress& excluded, bool withTimestamp,
                                        uint64_t timestamp, int32_t group)
{
    for (const NetPlayerRecord& listed : m_Players)
    {
        if (listed.address == excluded)
            continue;
        const NetPlayerRecord* record = FindPlayer(listed.address);
        if (record == nullptr)
        {
            LogNetworkInfo("NetworkPlayer instance not found for address %s, probably not connected", listed.address.ToString().c_str());
            continue;
        }
        // A player is passed over without a message when its sending mask lacks the group or when
        // it is already being removed.
        if (!GroupIn(record->sendingGroups, group) || record->removing)
            continue;
        if (!SendRPCToRecord(name, stream, *record, withTimestamp, timestamp))
            ReportNetworkError(record->relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name);
    }
}

// Just the address of the target is used; the record is looked up again, so the group mask and the
// relayed flag are the current ones. A group that is switched off for the player drops the call
// without an error.
void NetworkManager::SendRPCToPlayer(const char* name, const NetPlayerRecord& target, const BitStream& stream, int32_t group)
{
    const uint64_t now = raklite::GetTime();
    const NetPlayerRecord* record = FindPlayer(target.address);
    if (record == nullptr)
    {
        LogNetworkInfo("NetworkPlayer instance not found for address %s, probably not connected", target.address.ToString().c_str());
        return;
    }
    if (!GroupIn(record->sendingGroups, group))
        return;
    bool sent = false;
    // A client behind the proxy wraps the call itself, marked as going towards the server. In the
    // other cases the record's relayed flag picks the route.
    if (IsClient() && m_UseProxy)
    {
        LogNetworkFull("Client sending specific target RPC '%s' to %s", name, record->address.ToString().c_str());
        sent = SendRPCViaProxy(name, stream, kNetMsgToServerViaProxy, record->address, true, now);
    }
    else
    {
        if (IsServer() && record->relayed)
            LogNetworkFull("Server sending specific target RPC '%s' to %s", name, record->address.ToString().c_str());
        sent = SendRPCToRecord(name, stream, *record, true, now);
    }
    if (!sent)
        ReportNetworkError("Couldn't send RPC function '%s'\n", name);
}

// Here the player is given by index and no group mask is tested. The call is stamped with the time
// of relaying, unlike RelayReceivedRPC, which passes on the sender's timestamp.
void NetworkManager::RelayRPCToPlayer(const char* name, const BitStream& stream, int32_t player)
{
    const uint64_t now = raklite::GetTime();
    const NetPlayerRecord* record = FindPlayer(player);
    if (record == nullptr)
    {
        ReportNetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    if (record->relayed)
        LogNetworkFull("Server sending proxied relay specific target RPC '%s' to %s", name, record->address.ToString().c_str());
    if (!SendRPCToRecord(name, stream, *record, true, now))
        ReportNetworkError("Couldn't relay RPC call '%s'", name);
}

// A client hands the call to the server alone and buffers nothing itself, as buffering happens on
// the server in RelayReceivedRPC. A server sends to its players directly. A peer that is neither
// does nothing.
void NetworkManager::SendViewRPC(const char* name, int32_t modeFlags, const BitStream& stream, const NetworkViewID& viewID, int32_t group)
{
    const uint64_t now = raklite::GetTime();
    if (IsClient())
    {
        if (m_UseProxy && MaySendToPlayer(m_ServerAddress, group))
        {
            LogNetworkFull("Performing proxied RPC '%s' to server %s", name, m_ServerAddress.ToString().c_str());
            if (!SendRPCViaProxy(name, stream, kNetMsgToServerViaProxy, m_ServerAddress, true, now))
                ReportNetworkError("Couldn't send proxied RPC function '%s' to proxy server\n", name);
        }
        else if (!SendRPCTo(name, stream, m_ServerAddress, true, now))
            ReportNetworkError("Couldn't send RPC function '%s' to server\n", name);
    }
    else if (IsServer())
    {
        SendRPCToAllExcept(name, stream, SystemAddress(), true, now, group);
        LogNetworkInfo("Sent RPC call '%s' to all connected clients\n", name);
        // The server's own buffered calls are stored under its own index, which AddRPCToBuffer
        // exempts from the limit.
        if ((modeFlags & kRPCBuffered) != 0)
            (void)AddRPCToBuffer(name, m_PlayerIndex, viewID, group, stream);
    }
}

// Forwards a client's call to the other players if its mode asks for that, then buffers it if
// flagged. The two decisions are independent, so a flagged call is buffered even when its mode is
// not relayed.
void NetworkManager::RelayReceivedRPC(const char* name, int32_t modeFlags, const NetworkViewID& viewID, int32_t group,
                                      const SystemAddress& sender, uint64_t remoteTimestamp, const BitStream& stream)
{
    LogNetworkFull("Relay RPC - name: %s - mode %d - sender %s", name, modeFlags & kRPCModeMask, sender.ToString().c_str());
    if (!IsServer())
        return;
    // The mask strips the buffered flag and other bits; without it a buffered call to others would
    // not compare equal to the plain mode.
    const int32_t mode = modeFlags & kRPCModeMask;
    // A remote timestamp of 0 stands for none, so the call is then forwarded without one.
    if (mode == kRPCModeOthers || mode == kRPCModeAll)
        SendRPCToAllExcept(name, stream, sender, remoteTimestamp != 0, remoteTimestamp, group);
    // Stored under the sender's index, which is what ReceiveRemoveRPCs later matches when that
    // client takes its calls back.
    if ((modeFlags & kRPCBuffered) != 0)
        (void)AddRPCToBuffer(name, GetIndexFromSystemAddress(sender), viewID, group, stream);
}

// Stores a copy of the call for SendBufferedRPCs. Calls of other players are limited per player;
// the answer is false when the limit refuses one.
bool NetworkManager::AddRPCToBuffer(const char* name, int32_t player, const NetworkViewID& viewID, int32_t group, const BitStream& stream)
{
    if (player != m_PlayerIndex)
    {
        // The player's entries are counted afresh for each call, so removals need no counter kept
        // in step. With a limit of 2, the third call is refused.
        int32_t held = 0;
        for (const BufferedRPC& entry : m_RPCBuffer)
            held += entry.player == player ? 1 : 0;
        if (held >= m_MaxBufferedRPCsPerPlayer)
        {
            // One report per player, so a script that keeps sending does not flood the log. The
            // list is emptied when entries are removed.
            if (std::find(m_BufferCapReported.begin(), m_BufferCapReported.end(), player) == m_BufferCapReported.end())
            {
                m_BufferCapReported.push_back(player);
                ReportNetworkError("RPC '%s' of player %d was not buffered: the player already has %d buffered RPCs", name, player,
                                   m_MaxBufferedRPCsPerPlayer);
            }
            return false;
        }
    }
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.player = player;
    entry.group = group;
    // The copy is made in whole bytes: 13 written bits are stored as 2 bytes and replayed as 16
    // bits, the last 3 of them padding.
    entry.parameters = BitStream(stream.Data(), stream.BytesUsed());
    m_RPCBuffer.push_back(std::move(entry));
    LogNetworkInfo("Added RPC '%s' to buffer.", name);
    return true;
}

// Replays the calls in the order they were buffered. Original send times are not kept, so all
// carry the time of this replay. A failed send does not stop the rest.
void NetworkManager::SendBufferedRPCs(const NetPlayerRecord& record)
{
    const uint64_t now = raklite::GetTime();
    for (const BufferedRPC& entry : m_RPCBuffer)
    {
        if (!SendRPCToRecord(entry.name.c_str(), entry.parameters, record, true, now))
            ErrorString(record.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
    }
}

// Removes the entries that match all three filters and returns their number. An unassigned view
// and player -1 match everything, but the group mask has no such wildcard: a mask of 0 removes
// nothing.
int32_t NetworkManager::RemoveBufferedRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask)
{
    int32_t removed = 0;
    auto kept = m_RPCBuffer.begin();
    for (auto entry = m_RPCBuffer.begin(); entry != m_RPCBuffer.end(); ++entry)
    {
        const bool matches = GroupIn(groupMask, entry->group) && (viewID.IsUnassigned() || viewID == entry->viewID) &&
                             (player == -1 || player == entry->player);
        if (matches)
        {
            LogNetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry->name.c_str(),
                           entry->viewID.ToString().c_str(), entry->player, entry->group);
            ++removed;
            continue;
        }
        // Kept entries slide down in order, which the replay depends on. With A, B, C, D and B
        // removed, C moves to slot 1, D to slot 2, and the erase drops slot 3. The test avoids
        // moving an entry onto itself, which could empty it.
        if (kept != entry)
            *kept = std::move(*entry);
        ++kept;
    }
    m_RPCBuffer.erase(kept, m_RPCBuffer.end());
    // Room may have been made, so a player who reaches the limit again is reported again.
    if (removed > 0)
        m_BufferCapReported.clear();
    LogNetworkInfo("%d RPC function were removed with RemoveRPC", removed);
    return removed;
}

// The server, or an unconnected peer, edits its own buffer at once. A client sends a command
// instead and does not learn here whether it was accepted.
void NetworkManager::RemoveRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (!IsClient())
    {
        (void)RemoveBufferedRPCs(player, viewID, groupMask);
        return;
    }
    BitStream message;
    RemoveRPCsCommand command;
    command.player = player;
    command.view = viewID;
    command.groupMask = groupMask;
    if (!WriteRemoveRPCs(message, command))
    {
        ReportNetworkError("Failed to send remove RPCs command to network: view id %s cannot be sent", viewID.ToString().c_str());
        return;
    }
    if (m_Peer->Send(message, raklite::kHighPriority, raklite::kReliableOrdered, 0, m_ServerAddress, false))
        LogNetworkInfo("Sent remove RPCs player command to server");
    else
        ReportNetworkError("Failed to send remove RPCs command to network");
}

void NetworkManager::ReceiveRemoveRPCs()
{
    const SystemAddress sender = m_Packet->systemAddress;
    BitStream stream(m_Packet->data(), m_Packet->length());
    RemoveRPCsCommand command;
    // Skips the leading byte of the message before the command is read. A short packet fails one
    // of the two steps and changes nothing.
    if (!stream.IgnoreBits(8) || !ReadRemoveRPCs(stream, command))
    {
        ReportNetworkError("Malformed remove RPCs command from %s ignored", sender.ToString().c_str());
        return;
    }
    // A client may only take back its own calls: "any player" from it means its own.
    const int32_t senderIndex = GetIndexFromSystemAddress(sender);
    // From player 3, a command for 3 or -1 removes the calls of 3, and one for 5 is refused. An
    // unknown sender must stop here too: its negative index could act as the "any player" wildcard
    // in RemoveBufferedRPCs.
    if (senderIndex < 0 || (command.player != -1 && command.player != senderIndex))
    {
        ReportNetworkError("Remove RPCs command from %s for player %d refused: a client can only remove its own RPCs",
                           sender.ToString().c_str(), command.player);
        return;
    }
    (void)RemoveBufferedRPCs(senderIndex, command.view, command.groupMask);
}

// Both lists go together; a leftover report mark would silence the next player to reach the limit
// under that index.
void NetworkManager::ClearRPCBuffer()
{
    m_RPCBuffer.clear();
    m_BufferCapReported.clear();
}
