// The manager's side of network views: its lists, lookups by id, view ids and their batches, and
// destroying a view's object on every peer. A client's requests are checked against what it owns:
// it gets a bounded number of batches and may destroy only its own views.
#include <algorithm>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"

using raklite::BitStream;
using raklite::SystemAddress;

namespace
{
// These names start with __RPC, the prefix that RegisterRPCName refuses, so a script method cannot
// replace one of these handlers.
const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";
const char kNetworkDestroy[] = "__RPCNetworkDestroy";
const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";

// Removes the first match only, which is enough because the functions that add a view keep it from
// being listed twice. A view that is not in the list is no error.
void Unlink(dynamic_array<NetworkView*>& list, NetworkView& view)
{
    auto it = std::find(list.begin(), list.end(), &view);
    if (it != list.end())
        list.erase(it);
}

NetworkManager& ManagerOf(const raklite::RPCParameters& call)
{
    // Valid because each registration below passes the manager itself as user data. The handlers
    // are static and have no other way to reach it.
    return *static_cast<NetworkManager*>(call.userData);
}
} // namespace

void NetworkManager::RegisterInternalRPCs()
{
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkInstantiate, &NetworkManager::ReceiveNetworkInstantiate, this);
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &NetworkManager::ReceiveViewIDBatch, this);
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &NetworkManager::ReceiveViewIDBatchRequest, this);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkDestroy, &NetworkManager::ReceiveNetworkDestroy, this);
}

void NetworkManager::AddToAllViews(NetworkView& view)
{
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    Unlink(m_AllViews, view);
}

// Taking the view out of both lists first means it is in exactly one afterwards. Calling this
// again with the other flag moves the view, and calling it with the same flag only puts it at the
// end.
void NetworkManager::AddToViewList(NetworkView& view, bool synchronized)
{
    RemoveFromViewList(view);
    (synchronized ? m_SynchronizedViews : m_UnsynchronizedViews).push_back(&view);
}

void NetworkManager::RemoveFromViewList(NetworkView& view)
{
    Unlink(m_SynchronizedViews, view);
    Unlink(m_UnsynchronizedViews, view);
}

// A linear search through both lists that returns the first match. It logs an error on a miss, so
// a caller needs to report only what it can add, but must handle null. Views that are only in the
// list of all views are not found.
NetworkView* NetworkManager::FindView(const NetworkViewID& id) const
{
    for (const dynamic_array<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    ErrorStringFormat("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

// Takes one more than the highest scene id in use: with scene ids 1 and 4 the next is 5, and gaps
// are not filled. Without any scene view the result is 1, so 0, which ValidateSceneViewID rejects,
// is not handed out.
NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().m_Type == 1)
            highest = std::max(highest, view->GetViewID().m_ID);
    return NetworkViewID::MakeSceneViewID(highest + 1);
}

// Keeps the id when it is a scene id, is not 0 and no other listed view has it. The view itself is
// skipped in the comparison, or an already listed view would clash with its own id. Otherwise a
// new id is returned, and the caller has to store it.
NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const
{
    bool valid = id.m_Type == 1 && id.m_ID != 0;
    for (const dynamic_array<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (const NetworkView* other : *list)
            valid = valid && (other == &view || other->GetViewID() != id);
    if (valid)
        return id;
    LogStringFormat("Fixing invalid scene view ID %s", id.ToString().c_str());
    return NextSceneViewID();
}

// Tops up the supply of batches before taking an id. A server feeds itself at once, whereas a
// client's request is answered later by ReceiveViewIDBatch, so the id taken below comes from
// batches it already holds. When none are left the result is unassigned, and callers must expect
// that.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int32_t batches = m_ViewIDAllocator.BatchesToRequest();
    if (IsServer())
    {
        for (int32_t i = 0; i < batches; ++i)
            m_ViewIDAllocator.FeedBatchOnServer(uint32_t(m_ViewIDAllocator.AddBatchOwner(m_PlayerIndex)));
    }
    else if (IsClient())
    {
        // Counts the batches on their way, and ReceiveViewIDBatch takes one off for each that
        // arrives.
        m_ViewIDAllocator.AddRequestedBatches(batches);
        const BitStream empty;
        for (int32_t i = 0; i < batches; ++i)
            if (!SendRPCTo(kRequestViewIDBatch, empty, m_ServerAddress, false, 0))
                ErrorString("Failed to request view id batch");
    }
    const NetworkViewID id = m_ViewIDAllocator.AllocateViewID();
    if (id.IsUnassigned())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the "
                    "minimum client NetworkViewID count.");
    LogNetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::ReceiveViewIDBatchRequest(const raklite::RPCParameters& call)
{
    NetworkManager& manager = ManagerOf(call);
    if (!manager.IsServer())
    {
        manager.ReportNetworkError("View id batch request from %s ignored: only a server hands out batches", call.sender.ToString().c_str());
        return;
    }
    const int32_t player = manager.GetIndexFromSystemAddress(call.sender);
    if (player < 0)
    {
        manager.ReportNetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Counts this player's entries in the owner table, where the index is the batch and the value
    // the player. With owners 0, 2, 2, 1, 2 player 2 holds three batches, and a limit of 3 refuses
    // the next request.
    int32_t owned = 0;
    for (uint32_t batch = 0; batch < manager.m_ViewIDAllocator.BatchOwnerCount(); ++batch)
        owned += manager.m_ViewIDAllocator.BatchOwner(batch) == player ? 1 : 0;
    if (owned >= manager.m_MaxBatchesPerPlayer)
    {
        // Each player is reported once, so a client that keeps asking does not fill the log. Later
        // requests are still refused, only silently.
        dynamic_array<int32_t>& reported = manager.m_BatchCapReported;
        if (std::find(reported.begin(), reported.end(), player) == reported.end())
        {
            reported.push_back(player);
            manager.ReportNetworkError("View id batch request of player %d refused: the player already holds %d batches", player, owned);
        }
        return;
    }
    // The new batch is recorded under the player before the number is sent. The recorded owner
    // also counts towards the limit above.
    const int32_t batch = manager.m_ViewIDAllocator.AddBatchOwner(player);
    BitStream answer;
    answer.WriteU32(uint32_t(batch));
    if (manager.SendRPCTo(kReceiveViewIDBatch, answer, call.sender, false, 0))
        manager.LogNetworkFull("Sent batch %d of size %d to %d\n", batch, manager.m_ViewIDAllocator.BatchSize(), player);
    else
        manager.ReportNetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const raklite::RPCParameters& call)
{
    NetworkManager& manager = ManagerOf(call);
    BitStream data(call.input, (call.numberOfBitsOfData + 7u) / 8u);
    uint32_t batch = 0;
    // The bit count is checked as well as the read, because the stream is rounded up to whole
    // bytes: 25 bits become 4 bytes, and reading 32 bits from those would succeed with padding in
    // the number.
    if (!manager.IsClient() || call.sender != manager.m_ServerAddress || call.numberOfBitsOfData < 32 || !data.ReadU32(batch))
    {
        manager.ReportNetworkError("Failed receiving RPC batch index");
        return;
    }
    manager.m_ViewIDAllocator.FeedBatchOnClient(batch);
    manager.m_ViewIDAllocator.AddRequestedBatches(-1);
}

// Destroys the object here and tells the other peers. A client tells only its server, which checks
// the ownership and passes the call on; any other peer sends to everyone itself.
void NetworkManager::Destroy(const NetworkViewID& id)
{
    if (m_DebugLevel > 0)
        LogStringFormat("Destroying object with view ID '%s'", id.ToString().c_str());
    NetworkView* view = FindView(id);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read while the view is at hand, since the message is sent in the view's group after the
    // object's destruction has been requested.
    const int32_t group = view->GetGroup();
    DestroyObjectDelayed(view->GetGameObjectPtr(), -1.0f);
    BitStream stream;
    if (!id.Write(stream))
        return;
    if (IsClient())
    {
        if (const NetPlayerRecord* server = FindPlayer(0))
            SendRPCToPlayer(kNetworkDestroy, *server, stream, group);
    }
    else
        SendRPCToAllExcept(kNetworkDestroy, stream, SystemAddress(), false, 0, group);
}

// Handles both directions: a server gets requests from clients, a client gets orders from its
// server or through the proxy. Both checks run before the view is looked up, so a refused call
// changes nothing.
void NetworkManager::ReceiveNetworkDestroy(const raklite::RPCParameters& call)
{
    NetworkManager& manager = ManagerOf(call);
    BitStream data(call.input, (call.numberOfBitsOfData + 7u) / 8u);
    NetworkViewID id;
    if (!id.Read(data))
    {
        manager.ReportNetworkError("Malformed Network.Destroy from %s ignored", call.sender.ToString().c_str());
        return;
    }
    manager.LogNetworkFull("Network destroying view ID '%s'", id.ToString().c_str());
    // A server acts only for the view's owner; a client only on its server's word.
    if (manager.IsServer() && manager.FindOwner(id) != manager.GetIndexFromSystemAddress(call.sender))
    {
        manager.ReportNetworkError("Network.Destroy of view %s from %s refused: a client can only destroy its own views", id.ToString().c_str(),
                                   call.sender.ToString().c_str());
        return;
    }
    if (manager.IsClient() && call.sender != manager.m_ServerAddress && !manager.IsFromProxy(call.sender))
    {
        manager.ReportNetworkError("Network.Destroy from %s ignored: it is only taken from the server", call.sender.ToString().c_str());
        return;
    }
    NetworkView* view = manager.FindView(id);
    // Stays 0 when the view is not found here. A server still passes the call on in that case,
    // because other peers may have the object.
    int32_t group = 0;
    if (view == nullptr)
        manager.ReportNetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.", id.ToString().c_str());
    else
    {
        group = view->GetGroup();
        DestroyObjectDelayed(view->GetGameObjectPtr(), -1.0f);
    }
    if (manager.IsServer())
    {
        // The id is written into a fresh stream, so only the id that was read goes on and not any
        // extra bits of the received message. The sender is left out, having destroyed its own
        // object before it asked.
        BitStream relay;
        (void)id.Write(relay);
        manager.SendRPCToAllExcept(kNetworkDestroy, relay, call.sender, false, 0, group);
    }
}

// Destroys each listed view whose id belongs to the player by calling Destroy, so every object is
// also announced to the other peers with a message of its own. A client may do this only for
// itself.
void NetworkManager::DestroyPlayerObjects(int32_t player)
{
    if (IsClient() && player != m_PlayerIndex)
    {
        ReportNetworkError("A client can only destroy his own player objects, %d is a remote player", player);
        return;
    }
    LogNetworkInfo("Destroying objects belonging to player %d", player);
    // Destroying unlinks nothing at once (the destroy is delayed), but copy the lists anyway so
    // that a view leaving them cannot disturb the walk.
    dynamic_array<NetworkView*> views(kMemNetwork);
    for (NetworkView* view : m_SynchronizedViews)
        views.push_back(view);
    for (NetworkView* view : m_UnsynchronizedViews)
        views.push_back(view);
    int32_t destroyed = 0;
    // Ownership follows from the view id through FindOwner, the same test a server applies to a
    // client's destroy request.
    for (NetworkView* view : views)
        if (FindOwner(view->GetViewID()) == player)
        {
            Destroy(view->GetViewID());
            ++destroyed;
        }
    if (destroyed == 0)
        LogStringFormat("No objects for the given player ID were deleted %d", player);
}
