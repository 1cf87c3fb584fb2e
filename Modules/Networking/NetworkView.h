#pragma once
// The component that makes a game object take part in legacy networking: it names the object on
// every peer with a view id, picks the component whose state is sent and how, belongs to one of
// 32 groups, and keeps per player (by scope index) whether the player is in scope and whether it
// has been sent the initial state. The network manager keeps every awake view in its lists.
// Main thread only.
#include <cstdint>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class NetworkManager;
struct NetPlayerRecord;
namespace raklite { class BitStream; }

enum NetworkStateSynchronization : int32_t
{
    kStateSyncOff = 0,
    kStateSyncReliableDeltaCompressed = 1,
    kStateSyncUnreliable = 2,
};

class NetworkView : public Behaviour
{
    DECLARE_OBJECT_CLASS(NetworkView, Behaviour)
public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Takes the id and with it the owner the view-id allocator names; the scope grows to every
    // scope index handed out so far, all in scope.
    void SetViewID(const NetworkViewID& id);
    const raklite::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    int32_t GetGroup() const { return int32_t(m_Group); }
    // 32 and above are refused with an error, keeping the group.
    void SetGroup(int32_t group);
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    // Takes effect on the manager's lists the next time the view joins them.
    void SetStateSynchronization(int32_t mode) { m_StateSynchronization = mode; }
    Component* GetObserved() const;
    void SetObserved(Component* component);

    // False (with an error) for a player not connected.
    bool SetScope(int32_t player, bool inScope);
    void SetScopeIndex(int32_t scopeIndex, bool inScope);
    // An index beyond the set joins it in scope.
    bool GetScopeIndex(int32_t scopeIndex);
    void SetInitialStateSent(int32_t scopeIndex, bool sent);
    bool GetInitialStateSent(int32_t scopeIndex) const;
    // Forgets who was sent the initial state and who owns the view (after a disconnect).
    void ClearInitialStates();
    uint32_t ScopeCount() const { return uint32_t(m_Scope.size()); }
    // The manager going away forgets its views: they leave no stale entry behind.
    void ForgetManager() { m_Manager = nullptr; }

    // ---- State ----
    // Writes one state message (127 or 128) into the stream; whether it carries a change.
    bool PackState(raklite::BitStream& stream, dynamic_array<uint8_t>* output, const uint8_t* reference, int32_t referenceSize, uint8_t id);
    // Updates to the players that have had the initial state, the initial state to the others in
    // scope: with broadcast every player but the target, else only the target.
    void SendState(const raklite::SystemAddress& target, bool broadcast);
    void SendStateToAllButOwner();
    // Applies a state message; the stream stands after the view id.
    void ReceiveState(raklite::BitStream& stream, double timestamp, int32_t sender, uint8_t id);

    // ---- Script calls ----
    // Registers a script method name with the manager's peer, all with one handler.
    static void RegisterRPCName(const char* name);
    // Mode: the low two bits (0 server, 1 others, 2 all), 4 for buffered. Mode all runs the
    // function here first.
    void RPC(const char* name, int32_t mode, ScriptingArrayPtr arguments);
    // A client reaches another client through the server, which relays the call.
    void RPCToPlayer(const char* name, int32_t player, ScriptingArrayPtr arguments);
    static void ReceiveRPC(const raklite::RPCParameters& call);

    bool GetInitialStateReceived() const { return m_InitialStateReceived; }
    void SetInitialStateReceived(bool received) { m_InitialStateReceived = received; }
    dynamic_array<uint8_t>& LastSentState() { return m_LastSentState; }
    dynamic_array<uint8_t>& LastReceivedState() { return m_LastReceivedState; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // A scene view loaded from a file: the current level prefix, and a fresh scene id in place of
    // an invalid or repeated one.
    void SetupSceneViewID(NetworkManager& manager);
    void ChangeScopeBit(int32_t scopeIndex, bool inScope);
    // PackState of the given observed component, stamped with the given kit time.
    bool PackObservedState(Component* observed, uint64_t time, raklite::BitStream& stream, dynamic_array<uint8_t>* output, const uint8_t* reference,
                           int32_t referenceSize, uint8_t id);
    // The view id and the 3-bit mode; false (with an error) when the id cannot be sent.
    bool WriteRPCHeader(raklite::BitStream& stream, int32_t mode) const;
    bool MaySendRPC(NetworkManager& manager, const char* name) const;
    bool SendTo(NetworkManager& manager, const raklite::BitStream& stream, const NetPlayerRecord& player, raklite::PacketReliability reliability,
                bool initial);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    raklite::SystemAddress m_OwnerAddress;
    uint32_t m_Group = 0;
    int32_t m_StateSynchronization = kStateSyncReliableDeltaCompressed;
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    // One entry of 0 or 1 per scope index.
    dynamic_array<uint8_t> m_InitialStateSent;
    dynamic_array<uint8_t> m_Scope;
    bool m_InitialStateReceived = false;
    // The manager whose lists hold this view; it is left through this one even when another
    // manager has taken the slot since.
    NetworkManager* m_Manager = nullptr;
};
