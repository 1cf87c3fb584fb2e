/*
 * Ties a game object to its network identity and tracks, by scope index, which players it is in
 * scope for and which have had its initial state. Loading enters the view in the manager's list of
 * all views and settles its scene id, while AddToManager and RemoveFromManager handle a second
 * list. Assigning an id also works out the owner's address. Both per-player arrays grow on demand:
 * an index past the end reads as in scope in one and as not sent in the other.
 */
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(NetworkView, {.persistentTypeID = 148})

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LastSentState(kMemNetwork), m_LastReceivedState(kMemNetwork), m_InitialStateSent(kMemNetwork),
      m_Scope(kMemNetwork)
{
    // No owner known until an id is assigned.
    m_OwnerAddress.binaryAddress = 0;
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_StateSynchronization);
    TRANSFER(m_Observed);
    TRANSFER(m_ViewID);
}
IMPLEMENT_TRANSFERS(NetworkView)

void NetworkView::Reset()
{
    Super::Reset();
    // A component already chosen is kept; otherwise the object's transform becomes the default, or
    // null without a game object.
    if (m_Observed.Get() != nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    m_Observed = go != nullptr ? static_cast<Component*>(go->QueryTransform()) : nullptr;
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A manager the view has already joined wins over the current one, so that it is not listed
    // with two.
    NetworkManager* manager = m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    m_Manager = manager;
    manager->AddToAllViews(*this);
    // Only scene ids (type 1) are settled here; allocated ids keep the value they have.
    if ((mode & 1) != 0 && m_ViewID.m_Type == 1)
        SetupSceneViewID(*manager);
}

void NetworkView::SetupSceneViewID(NetworkManager& manager)
{
    // A scene's views belong to the level being loaded. A stored id of 0, or one another view
    // already carries, is replaced by the next free scene id: every peer loads the same scene in
    // the same order and so makes the same replacement, and lookups by id find one view.
    const uint32_t prefix = uint32_t(manager.GetLevelPrefix());
    // The prefix is not stored with the view, and equality compares it, so it has to be set before
    // the id is validated and compared.
    m_ViewID.SetLevelPrefix(prefix);
    const NetworkViewID valid = manager.ValidateSceneViewID(*this, m_ViewID);
    if (valid == m_ViewID)
        return;
    m_ViewID = valid;
    m_ViewID.SetLevelPrefix(prefix);
}

void NetworkView::MainThreadCleanup()
{
    // The pointer is null when the manager has gone away first (ForgetManager), and is cleared
    // here so that a second call does nothing.
    if (m_Manager != nullptr)
    {
        m_Manager->RemoveFromViewList(*this);
        m_Manager->RemoveFromAllViews(*this);
        m_Manager = nullptr;
    }
    Super::MainThreadCleanup();
}

void NetworkView::AddToManager()
{
    if (m_Manager == nullptr)
        m_Manager = GetNetworkManagerPtr();
    if (m_Manager != nullptr)
        m_Manager->AddToViewList(*this, m_StateSynchronization != kStateSyncOff);
}

void NetworkView::RemoveFromManager()
{
    if (m_Manager != nullptr)
        m_Manager->RemoveFromViewList(*this);
}

Component* NetworkView::GetObserved() const
{
    return m_Observed.Get();
}

void NetworkView::SetObserved(Component* component)
{
    m_Observed = component;
}

void NetworkView::SetGroup(int32_t group)
{
    if (group < 0 || group >= 32)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = uint32_t(group);
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        manager->LogNetworkFull("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(), id.ToString().c_str());
        // The owner's address has three cases: this peer's own internal id, a client's address
        // looked up by the server, or 0 on a client that does not own the view, since it has no
        // address for other clients.
        const int32_t owner = manager->FindOwner(id);
        if (owner == manager->GetPlayerID())
            m_OwnerAddress = manager->GetPeer().GetInternalID();
        else if (manager->IsServer())
            m_OwnerAddress = manager->GetSystemAddressFromIndex(owner);
        else
            m_OwnerAddress.binaryAddress = 0;
        m_Scope.resize_initialized(manager->GetScopeCount(), 1);
    }
    m_ViewID = id;
}

// The index must not be negative, which the callers check: -1 becomes the largest size_t, and
// adding 1 to it would wrap to 0.
void NetworkView::ChangeScopeBit(int32_t scopeIndex, bool inScope)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const char* where = inScope ? "in" : "out of";
    if (size_t(scopeIndex) < m_Scope.size())
    {
        m_Scope[size_t(scopeIndex)] = inScope ? 1 : 0;
        if (manager != nullptr)
            manager->LogNetworkInfo("Scope index %d is now %s scope for %s", scopeIndex, where, m_ViewID.ToString().c_str());
        return;
    }
    // Entries skipped by the growth become 0, out of scope: with one entry present, setting index
    // 3 also creates 1 and 2 as 0.
    m_Scope.resize_initialized(size_t(scopeIndex) + 1, 0);
    m_Scope[size_t(scopeIndex)] = inScope ? 1 : 0;
    if (manager != nullptr)
        manager->LogNetworkInfo("New scope index %d is now %s scope for %s", scopeIndex, where, m_ViewID.ToString().c_str());
}

bool NetworkView::SetScope(int32_t player, bool inScope)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const NetPlayerRecord* record = manager != nullptr ? manager->FindPlayer(player) : nullptr;
    if (record == nullptr || record->scopeIndex < 0)
    {
        ErrorStringFormat("Player index %d not found when setting scope in network view %s", player, m_ViewID.ToString().c_str());
        return false;
    }
    ChangeScopeBit(record->scopeIndex, inScope);
    return true;
}

void NetworkView::SetScopeIndex(int32_t scopeIndex, bool inScope)
{
    if (scopeIndex >= 0)
        ChangeScopeBit(scopeIndex, inScope);
}

bool NetworkView::GetScopeIndex(int32_t scopeIndex)
{
    if (scopeIndex < 0)
        return false;
    // A query can therefore change the view; the growth also keeps the read below inside the
    // array.
    if (size_t(scopeIndex) >= m_Scope.size())
        ChangeScopeBit(scopeIndex, true);
    return m_Scope[size_t(scopeIndex)] != 0;
}

void NetworkView::SetInitialStateSent(int32_t scopeIndex, bool sent)
{
    if (scopeIndex < 0)
        return;
    if (size_t(scopeIndex) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(scopeIndex)] = sent ? 1 : 0;
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->LogNetworkInfo("Initial state being sent to index %d", scopeIndex);
        return;
    }
    // A missing entry already reads as not sent, so nothing needs to be stored.
    if (!sent)
        return;
    // Skipped players count as not sent: index 2 on an empty array gives 0, 0, 1.
    m_InitialStateSent.resize_initialized(size_t(scopeIndex) + 1, 0);
    m_InitialStateSent[size_t(scopeIndex)] = 1;
}

bool NetworkView::GetInitialStateSent(int32_t scopeIndex) const
{
    return scopeIndex >= 0 && size_t(scopeIndex) < m_InitialStateSent.size() && m_InitialStateSent[size_t(scopeIndex)] != 0;
}

void NetworkView::ClearInitialStates()
{
    // With the array empty, GetInitialStateSent answers false for each player, so the next session
    // starts with the initial state again.
    m_InitialStateSent.clear();
    m_OwnerAddress.binaryAddress = 0;
}
