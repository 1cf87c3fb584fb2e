// Copying an observed component's state from the peer that owns a view to the others: every
// player first gets the whole initial state (128), then updates (127) at the send rate. A
// reliable delta view sends only what changed since its last sent state, and nothing when nothing
// changed; an unreliable view sends every value every pass.
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/ObservedStateSerializers.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/ScriptStateSerializer.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Transform.h"

using raklite::BitStream;
using raklite::SystemAddress;

namespace
{
// Classify matches these two classes by their type id, the transform and script classes by type
// test.
constexpr int32_t kRigidbodyTypeID = 54;
constexpr int32_t kAnimationTypeID = 111;

enum ObservedKind
{
    // Kept apart from unsupported because sending treats them differently: a view that observes
    // nothing is skipped silently, an unsupported class logs an error.
    kObservedNone,
    kObservedRigidbody,
    kObservedTransform,
    kObservedAnimation,
    kObservedScript,
    kObservedUnsupported,
};

// Gives one answer that sending and receiving both switch on, so the two sides treat a component
// class alike. Null is checked first because every later test dereferences the component.
ObservedKind Classify(Component* observed)
{
    if (observed == nullptr)
        return kObservedNone;
    const int32_t type = observed->GetType()->persistentTypeID;
    if (type == kRigidbodyTypeID)
        return kObservedRigidbody;
    if (observed->Is<Transform>())
        return kObservedTransform;
    if (type == kAnimationTypeID)
        return kObservedAnimation;
    if (observed->Is<MonoBehaviour>())
        return kObservedScript;
    return kObservedUnsupported;
}

NetworkMessageInfoRecord MessageInfo(double timestamp, int32_t sender, const NetworkViewID& id)
{
    // When sending, PackObservedState passes -1 for both timestamp and sender, since neither
    // applies yet. ReceiveState fills in the real ones.
    return NetworkMessageInfoRecord{timestamp, sender, {id.levelPrefix, id.m_ID, id.m_Type}};
}

// Packs or unpacks the observed component; false when it is of no class that can be synchronized.
bool SerializeObserved(ObservedKind kind, Component& observed, StatePacker& packer, NetworkMessageInfoRecord& info)
{
    // The result tells only whether the class is supported. Whether the data itself was good is
    // kept in the packer, so callers check IsOk afterwards.
    switch (kind)
    {
        case kObservedRigidbody:
            (void)SerializeRigidbodyState(observed, packer);
            return true;
        case kObservedTransform:
            // The transform has separate functions for writing and reading, while the other
            // classes use one function for both and leave the direction to the packer.
            if (packer.IsWriting())
                (void)SerializeTransformState(static_cast<Transform&>(observed), packer);
            else
                DeserializeTransformState(static_cast<Transform&>(observed), packer);
            return true;
        case kObservedAnimation:
            (void)SerializeAnimationState(observed, packer);
            return true;
        case kObservedScript:
            (void)SerializeScriptState(static_cast<MonoBehaviour&>(observed), packer, &info);
            return true;
        default:
            return false;
    }
}
} // namespace

bool NetworkView::PackState(BitStream& stream, dynamic_array<uint8_t>* output, const uint8_t* reference, int32_t referenceSize, uint8_t id)
{
    return PackObservedState(GetObserved(), raklite::GetTime(), stream, output, reference, referenceSize, id);
}

// Builds a complete message: an optional proxy byte, the timestamp prefix, the message id, the
// view id, then the state. ReceiveStateUpdate takes it apart in that order. On false the stream
// may already hold a header, so the return value, not the stream's length, tells whether there is
// an update worth sending.
bool NetworkView::PackObservedState(Component* observed, uint64_t time, BitStream& stream, dynamic_array<uint8_t>* output, const uint8_t* reference,
                                    int32_t referenceSize, uint8_t id)
{
    NetworkManager& manager = GetNetworkManager();
    const ObservedKind kind = Classify(observed);
    // The caller reuses one scratch stream, for updates and then for initial states, so what the
    // last packing left must go first.
    stream.Reset();
    // A client's proxy forwards only to its server: the state message names no target.
    if (manager.GetUseProxy() && manager.IsClient())
        stream.WriteU8(kNetMsgToServerViaProxy);
    WriteTimestampPrefix(stream, time);
    stream.WriteU8(id);
    if (!m_ViewID.Write(stream))
    {
        ErrorStringObject("The state of a view whose id cannot be sent is not sent", GetInstanceID());
        return false;
    }
    if (kind == kObservedNone)
        return false;
    if (kind == kObservedUnsupported)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                                observed->GetType()->className);
        return false;
    }
    // The last argument selects writing; ReceiveState passes true there to read. With a reference
    // the packer compares against the last state, and output collects the state that becomes the
    // next reference. Both are null for a view that is not delta compressed.
    StatePacker packer(stream, output, reference, referenceSize, false);
    NetworkMessageInfoRecord info = MessageInfo(-1.0, -1, m_ViewID);
    (void)SerializeObserved(kind, *observed, packer, info);
    // An unchanged delta state counts as false, which is how SendState comes to send nothing for
    // it.
    return packer.IsOk() && packer.HasChanged();
}

bool NetworkView::SendTo(NetworkManager& manager, const BitStream& stream, const NetPlayerRecord& player, raklite::PacketReliability reliability,
                         bool initial)
{
    // A relayed player is not addressed directly. The message is wrapped in a prefix that names
    // the player's address and goes to the proxy instead, with the same priority and reliability
    // as a direct send.
    if (player.relayed)
    {
        BitStream relayed;
        WriteToClientViaProxyPrefix(relayed, player.address);
        relayed.WriteStream(stream);
        const bool sent = manager.GetPeer().Send(relayed, raklite::kHighPriority, reliability, 0, manager.GetProxyAddress(), false);
        manager.LogNetworkFull(initial ? "Sending initial state relay message through proxy, destination is %s"
                                       : "Sending state update relay message through proxy, destination is %s",
                               player.address.ToString().c_str());
        if (!sent)
            manager.ReportNetworkError(initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
        return sent;
    }
    const bool sent = manager.GetPeer().Send(stream, raklite::kHighPriority, reliability, 0, player.address, false);
    if (!sent)
        manager.ReportNetworkError(initial ? "Failed to send initial update" : "Failed to send state update");
    return sent;
}

// Splits the players in scope into those who already have the initial state and those who do not,
// then packs at most once for each group however many players it holds. With broadcast on, target
// is the one address left out; with it off, target is the only one served. On a client neither the
// target nor the group mask is looked at.
void NetworkView::SendState(const SystemAddress& target, bool broadcast)
{
    NetworkManager& manager = GetNetworkManager();
    // A script packs its own state and may change the player table meanwhile (by closing a
    // connection): its players are taken from a copy. The built-in classes run no script.
    Component* observed = GetObserved();
    const ObservedKind kind = Classify(observed);
    const bool packedByScript = kind == kObservedScript;
    dynamic_array<NetPlayerRecord> copy(kMemTempAlloc);
    if (packedByScript)
        copy = manager.GetPlayers();
    // The two lists below hold pointers into this array, so it has to stay unchanged until the
    // last send. That is why the copy is made at function scope.
    const dynamic_array<NetPlayerRecord>& players = packedByScript ? copy : manager.GetPlayers();
    NetworkManager::StateSendScratch& scratch = manager.GetStateSendScratch();
    dynamic_array<const NetPlayerRecord*>& updates = scratch.updates;
    dynamic_array<const NetPlayerRecord*>& initials = scratch.initials;
    updates.clear();
    initials.clear();
    // The modulo keeps the shift below 32, as a larger one would be undefined. Group 3 gives mask
    // 8, and group 35 gives the same mask, since 35 % 32 = 3.
    const uint32_t groupBit = 1u << (m_Group % 32u);
    for (const NetPlayerRecord& player : players)
    {
        if (!manager.IsClient())
        {
            const bool eligible = broadcast ? player.address != target : player.address == target;
            if (!eligible || (player.sendingGroups & groupBit) == 0)
                continue;
        }
        if (!GetScopeIndex(player.scopeIndex))
            continue;
        if (GetInitialStateSent(player.scopeIndex))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            // Marked as the player is queued, so from the next call on this player lands in the
            // updates list.
            SetInitialStateSent(player.scopeIndex, true);
        }
    }
    // Decides three things below: whether a reference is used, whether the packed state is
    // collected, and how reliably updates travel.
    const bool delta = m_StateSynchronization == kStateSyncReliableDeltaCompressed;
    BitStream& stream = scratch.stream;
    dynamic_array<uint8_t>& state = scratch.state;
    // Every view of a pass is stamped with the pass's time.
    const uint64_t time = scratch.passTime != 0 ? scratch.passTime : raklite::GetTime();
    // A transform within its tolerances of the last state sent would pack to no change: nothing
    // is sent and that state stays the reference, so it is not packed at all.
    const bool unchangedTransform = !updates.empty() && delta && kind == kObservedTransform && m_ViewID.IsWritable() &&
                                    TransformStateWithinTolerance(static_cast<Transform&>(*observed), m_LastSentState.data(), m_LastSentState.size());
    // Updates go out before the initial states because they are packed against the old reference,
    // which the initial block replaces at its end.
    if (!updates.empty() && !unchangedTransform)
    {
        state.clear();
        if (PackObservedState(observed, time, stream, delta ? &state : nullptr, delta ? m_LastSentState.data() : nullptr,
                              delta ? int32_t(m_LastSentState.size()) : 0, kNetMsgStateUpdate))
        {
            // One packed message serves every player in the list. A delta only makes sense on top
            // of the one before it, so it must arrive and in order. An unreliable view sends all
            // its values each time, so a lost message is made good by the next and a late one can
            // be dropped.
            for (const NetPlayerRecord* player : updates)
                (void)SendTo(manager, stream, *player, delta ? raklite::kReliableOrdered : raklite::kUnreliableSequenced, false);
            // The id's text is made only for a log that shows it.
            if (manager.GetDebugLevel() > 1)
                manager.LogNetworkFull("Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                                       m_ViewID.ToString().c_str());
            // The state just sent becomes the reference; the old one's room is reused next time.
            m_LastSentState.swap(state);
        }
    }
    if (!initials.empty())
    {
        // Packed without a reference, so the message is complete for a player who holds nothing
        // yet. It is sent reliably even for an unreliable view, because the player's flag is
        // already set and it will not be sent again by this path.
        state.clear();
        (void)PackObservedState(observed, time, stream, delta ? &state : nullptr, nullptr, 0, kNetMsgStateInitial);
        for (const NetPlayerRecord* player : initials)
            (void)SendTo(manager, stream, *player, raklite::kReliableOrdered, true);
        if (manager.GetDebugLevel() > 1)
            manager.LogNetworkFull("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                                   m_ViewID.ToString().c_str());
        // The full state becomes the reference for the next delta, just as the receiver starts its
        // own reference from the initial state.
        m_LastSentState.swap(state);
    }
}

void NetworkView::SendStateToAllButOwner()
{
    SendState(m_OwnerAddress, true);
}

// Mirrors the sending side: it unpacks against the last received state and then keeps the result
// as the next reference. The caller has already checked the group and the sender and has read the
// view id, so the stream stands at the state itself.
void NetworkView::ReceiveState(BitStream& stream, double timestamp, int32_t sender, uint8_t id)
{
    NetworkManager& manager = GetNetworkManager();
    const bool delta = m_StateSynchronization == kStateSyncReliableDeltaCompressed;
    if (id == kNetMsgStateInitial)
    {
        m_InitialStateReceived = true;
        // An initial state is packed without a reference, so it has to be read without one. A
        // leftover from before would be mixed into the new values.
        m_LastReceivedState.clear();
    }
    else if (!m_InitialStateReceived && delta)
    {
        manager.ReportNetworkError("Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                                   m_ViewID.ToString().c_str());
        return;
    }
    Component* observed = GetObserved();
    const ObservedKind kind = Classify(observed);
    if (kind == kObservedNone)
    {
        LogFormatted(kLogLog, __FILE__, __LINE__, GetInstanceID(), "%s",
                     "Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    if (kind == kObservedUnsupported)
    {
        ErrorStringObject("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type",
                          GetInstanceID());
        return;
    }
    dynamic_array<uint8_t> state(kMemNetwork);
    // The reference must be the state the sender packed against, or the values left out of the
    // message would be filled in wrongly.
    StatePacker packer(stream, delta ? &state : nullptr, delta ? m_LastReceivedState.data() : nullptr,
                       delta ? int32_t(m_LastReceivedState.size()) : 0, true);
    NetworkMessageInfoRecord info = MessageInfo(timestamp, sender, m_ViewID);
    (void)SerializeObserved(kind, *observed, packer, info);
    if (!packer.IsOk())
    {
        // The reference stays as it was: the next update must be read against what both sides hold.
        manager.ReportNetworkError("Short state update for view ID %s dropped", m_ViewID.ToString().c_str());
        return;
    }
    manager.LogNetworkFull("Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // Reached only after a complete read. For a view without delta compression the array is empty,
    // and nothing reads it as a reference.
    m_LastReceivedState = std::move(state);
}

// Sends one round of state for the synchronized views whose group is enabled. A server sends each
// view to everyone but its owner, which already has the state; a client sends only the views it
// owns, and only to its server.
void NetworkManager::SendStatePass()
{
    // The pass's messages carry its time and leave together at its end.
    ++m_StatePassCount;
    m_StateSendScratch.passTime = raklite::GetTime();
    m_Peer->HoldSends();
    // Walks a copy of the list, because packing may run a script, and a view linked or unlinked
    // meanwhile would otherwise shift the array under the loop.
    for (NetworkView* view : dynamic_array<NetworkView*>(m_SynchronizedViews))
    {
        if (!GetSendingGroupEnabled(view->GetGroup()))
            continue;
        if (IsServer())
            view->SendStateToAllButOwner();
        else if (IsClient() && view->GetOwnerAddress() == m_Peer->GetInternalID())
            view->SendState(m_ServerAddress, false);
    }
    m_Peer->ReleaseSends();
    // Zero means no pass is running, so a later SendState outside a pass takes the current time
    // instead of this stale one.
    m_StateSendScratch.passTime = 0;
}

// Finds the view a state message is for and checks that the sender may set it before anything is
// applied. The checks come first because ReceiveState writes straight into the observed component.
void NetworkManager::ReceiveStateUpdate(const SystemAddress& sender, const uint8_t* data, size_t size)
{
    MessageHead head;
    if (!ReadMessageHead(data, size, head))
        return;
    // Starts behind the head, which holds the timestamp and message id, so the view id is the
    // first thing read.
    BitStream stream(data + head.bodyOffset, size - head.bodyOffset);
    NetworkViewID id;
    if (!id.Read(stream))
    {
        ReportNetworkError("Malformed state update from %s ignored", sender.ToString().c_str());
        return;
    }
    // A miss needs no report here, since FindView logs it.
    NetworkView* view = FindView(id);
    if (view == nullptr)
        return;
    if (!MayReceiveFromPlayer(sender, view->GetGroup()))
    {
        LogNetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n", id.ToString().c_str(),
                       view->GetGroup());
        return;
    }
    if (IsClient())
    {
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            ReportNetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // With a proxy in use the server's messages arrive from the proxy's address, so that is
        // the sender to expect.
        const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            ReportNetworkError("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                               sender.ToString().c_str());
            return;
        }
    }
    else if (IsServer() && sender != view->GetOwnerAddress())
    {
        // Only the owner's state counts on the server; anyone else's would be applied and relayed.
        ReportNetworkError("State update for view %s from %s, which does not own it, was ignored", id.ToString().c_str(),
                           sender.ToString().c_str());
        return;
    }
    // The head's id tells ReceiveState whether this is an initial state or an update, and the
    // sender is passed on as a player index for the script's message info.
    view->ReceiveState(stream, head.timestamp, GetIndexFromSystemAddress(sender), head.id);
}
