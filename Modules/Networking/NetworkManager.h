#pragma once
// The global manager of legacy networking: one kit peer, the table of connected players, the
// view-id allocator and the relay proxy, NAT facilitator and connection tester settings. A server
// (peer type 1) hands out player indices and view-id batches; a client (peer type 2) becomes one
// only when the server's set-up message arrives. Scripts hear of sessions through engine messages
// sent to every active game object.
//
// Messages from the network are outside input: a message is acted on only by the peer type it is
// meant for and from the sender that may send it (the set-up only from the server being connected
// to, a client's init only once per connection, relayed messages only from the configured proxy).
// Nothing is encrypted: the security call succeeds but adds nothing, and passwords travel in clear.
// Main thread only.
#include <cstdint>
#include <ctime>
#include <map>
#include <vector>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/NatPunchthroughClient.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Modules/Networking/ViewIDBatchAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class ConnectionTester;
class PingRequest;
class NetworkView;
struct Quaternionf;
struct Vector3f;
class GameObject;
class MessageIdentifier;

enum NetworkPeerType : int32_t
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

struct NetPlayerRecord
{
    int32_t playerIndex = -1;
    int32_t scopeIndex = 0;
    raklite::SystemAddress address;
    uint32_t receivingGroups = 0xFFFFFFFFu;
    uint32_t sendingGroups = 0xFFFFFFFFu;
    bool removing = false;
    bool relayed = false;
    core::string guid{kMemNetwork};
};

// One call of the RPC buffer: every player who arrives later receives it.
struct BufferedRPC
{
    core::string name{kMemNetwork};
    NetworkViewID viewID;      // unassigned for relayed instantiations
    int32_t player = -1;       // who sent it
    int32_t group = 0;
    raklite::BitStream parameters;  // the bytes that held the sent stream's bits
};

// RPC mode flags of a view's call: the low two bits, and the buffering bit.
enum RPCModeFlags : int32_t
{
    kRPCModeServer = 0,
    kRPCModeOthers = 1,
    kRPCModeAll = 2,
    kRPCModeMask = 3,
    kRPCBuffered = 4,
};

class NetworkManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
public:
    // Ports of the relay proxy, the NAT facilitator and the connection tester until a game sets them.
    static constexpr uint16_t kDefaultProxyPort = 10746;
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;

    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void OnApplicationQuitHook() override;
    void PerFrameUpdateHook() override { NetworkUpdate(); }

    // ---- Sessions ----
    // 0 started, -2 the peer could not be started.
    int32_t InitializeServer(int32_t connections, uint16_t listenPort, bool useNat);
    // 0 connecting, -2 the peer could not be started, -3 the request was refused.
    int32_t ConnectToSingleIP(const char* address, uint16_t remotePort, uint16_t localPort, const char* password);
    // One address: as the single connect. None: -4. More: pings each; the first listed address
    // that answers within 5 seconds is connected to.
    int32_t ConnectToIPs(const dynamic_array<core::string>& addresses, uint16_t remotePort, uint16_t localPort, const char* password);
    int32_t Connect(const char* address, uint16_t remotePort, const char* password);
    void Disconnect(uint32_t timeoutMilliseconds, bool resetSecurity);
    void CloseConnection(int32_t player, bool sendNotification);

    // ---- The frame ----
    void NetworkUpdate();

    // ---- Players and queries ----
    NetworkPeerType GetPeerType() const { return NetworkPeerType(m_PeerType); }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int32_t GetPlayerID() const { return m_PlayerIndex; }
    const dynamic_array<NetPlayerRecord>& GetPlayers() const { return m_Players; }
    const NetPlayerRecord* FindPlayer(int32_t playerIndex) const;
    const NetPlayerRecord* FindPlayer(const raklite::SystemAddress& address) const;
    int32_t GetIndexFromSystemAddress(const raklite::SystemAddress& address) const;
    raklite::SystemAddress GetSystemAddressFromIndex(int32_t playerIndex) const;
    dynamic_array<int32_t> GetConnections() const;
    // Player -2 on a server that uses the proxy stands for the proxy.
    core::string GetIPAddress(int32_t player) const;
    int32_t GetPort(int32_t player) const;
    core::string GetGUID(int32_t player) const;
    int32_t GetLastPing(int32_t player) const;
    double GetTime() const { return double(raklite::GetTime()) / 1000.0; }

    void SetSendingGlobal(int32_t group, bool enabled);
    void SetSendingEnabled(int32_t player, int32_t group, bool enabled);
    void SetReceivingEnabled(int32_t player, int32_t group, bool enabled);
    bool GetSendingGroupEnabled(int32_t group) const { return (m_SendingGroups & (1u << (uint32_t(group) % 32u))) != 0; }
    bool MaySendToPlayer(const raklite::SystemAddress& address, int32_t group) const;
    bool MayReceiveFromPlayer(const raklite::SystemAddress& address, int32_t group) const;
    uint32_t GetSendingGroups() const { return m_SendingGroups; }

    bool IsMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    int32_t GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int32_t minimum);
    int32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int32_t prefix) { m_LevelPrefix = prefix; }
    void SetIncomingPassword(const core::string& password);
    core::string GetIncomingPassword() const;
    void SetMaxConnections(int32_t count);
    int32_t GetMaxConnections() const { return m_MaxConnections; }
    // Refused while connected; otherwise succeeds without adding any encryption (the kit has none).
    void InitializeSecurity();
    bool IsSecurityInitialized() const { return m_SecurityInitialized; }
    ViewIDBatchAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    int32_t FindOwner(const NetworkViewID& id) const { return m_ViewIDAllocator.FindOwner(id); }
    int32_t AllocatePlayerScopeIndex();
    raklite::RakPeer& GetPeer() { return *m_Peer; }
    const raklite::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    // An address the kit does not know as text: "UNASSIGNED_SYSTEM_ADDRESS".
    static core::string AddressText(const raklite::SystemAddress& address, bool withPort = true);

    // ---- RPC routes and the RPC buffer ----
    // Every send is reliable ordered on channel 0 at high priority, one target at a time; a
    // timestamp of 0 sends none.
    void SendRPCToAllExcept(const char* name, const raklite::BitStream& stream, const raklite::SystemAddress& excluded,
                            bool withTimestamp, uint64_t timestamp, int32_t group);
    void SendRPCToPlayer(const char* name, const NetPlayerRecord& target, const raklite::BitStream& stream, int32_t group);
    void RelayRPCToPlayer(const char* name, const raklite::BitStream& stream, int32_t player);
    void SendViewRPC(const char* name, int32_t modeFlags, const raklite::BitStream& stream, const NetworkViewID& viewID, int32_t group);
    // The server's relay and buffering of a call a client sent.
    void RelayReceivedRPC(const char* name, int32_t modeFlags, const NetworkViewID& viewID, int32_t group,
                          const raklite::SystemAddress& sender, uint64_t remoteTimestamp, const raklite::BitStream& stream);
    // False when the player's buffer is full (calls of this peer's own player are never capped).
    bool AddRPCToBuffer(const char* name, int32_t player, const NetworkViewID& viewID, int32_t group, const raklite::BitStream& stream);
    void SendBufferedRPCs(const NetPlayerRecord& record);
    // On a client, asks the server; otherwise removes every matching entry. Player -1 and the
    // unassigned view id match any.
    void RemoveRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask);
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    int32_t GetMaxBufferedRPCsPerPlayer() const { return m_MaxBufferedRPCsPerPlayer; }
    void SetMaxBufferedRPCsPerPlayer(int32_t count) { m_MaxBufferedRPCsPerPlayer = count; }

    // ---- Network views ----
    void AddToAllViews(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    // Moves the view to the end of the list with state synchronization or the one without.
    void AddToViewList(NetworkView& view, bool synchronized);
    void RemoveFromViewList(NetworkView& view);
    const dynamic_array<NetworkView*>& GetSynchronizedViews() const { return m_SynchronizedViews; }
    const dynamic_array<NetworkView*>& GetAllViews() const { return m_AllViews; }
    // Null (with an error) when no view of either list has the id.
    NetworkView* FindView(const NetworkViewID& id) const;
    NetworkViewID NextSceneViewID() const;
    // The id when it is a scene id no other view has; otherwise the next free scene id.
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const;
    // Requests batches as needed first; the unassigned id (with an error) when none is left.
    NetworkViewID AllocateViewID();
    // Sends the state of every synchronized view whose group may send: a server to all but the
    // view's owner, a client only its own views to the server.
    void SendStatePass();
    // State passes run so far: what a pass sends is counted against them.
    uint32_t GetStatePassCount() const { return m_StatePassCount; }
    // What one view's state sending reuses from the view before, so that a warm pass allocates
    // nothing: the message, the packed state and the players it goes to.
    struct StateSendScratch
    {
        raklite::BitStream stream;
        dynamic_array<uint8_t> state{dynamic_array<uint8_t>(kMemNetwork)};
        dynamic_array<const NetPlayerRecord*> updates{dynamic_array<const NetPlayerRecord*>(kMemNetwork)};
        dynamic_array<const NetPlayerRecord*> initials{dynamic_array<const NetPlayerRecord*>(kMemNetwork)};
        // The kit time of the pass being sent; 0 outside a pass.
        uint64_t passTime = 0;
    };
    StateSendScratch& GetStateSendScratch() { return m_StateSendScratch; }
    void ReceiveStateUpdate(const raklite::SystemAddress& sender, const uint8_t* data, size_t size);
    uint32_t GetScopeCount() const { return uint32_t(m_PlayerScopes.size()); }
    // Creates the prefab (a game object or a component on one) here and on every peer, with new
    // view ids for its network views; null (with an error) when it cannot.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
    Object* InstantiateFromStream(raklite::BitStream& stream, int32_t sender, double timestamp);
    // The asset a prefab is known by on every peer (filled from the stored table at load).
    void SetPrefabAsset(const GUID& asset, GameObject& prefab);
    // Destroys the view's object here and on every peer.
    void Destroy(const NetworkViewID& id);
    void DestroyPlayerObjects(int32_t player);
    // A client cannot own more than this many view-id batches: later requests are refused.
    int32_t GetMaxBatchesPerPlayer() const { return m_MaxBatchesPerPlayer; }
    void SetMaxBatchesPerPlayer(int32_t count) { m_MaxBatchesPerPlayer = count; }

    // ---- Relay proxy, NAT facilitator, connection tester ----
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    const raklite::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    // A dotted address with an optional ":port"; a text that is no address leaves it unset.
    void SetProxyAddress(const char* text);
    void SetProxyPort(uint16_t port) { m_ProxyAddress.port = port; }
    const core::string& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const core::string& password) { m_ProxyPassword = password; }
    uint16_t GetProxiedPort() const { return m_ProxiedPort; }
    bool GetUseNat() const { return m_UseNat; }
    // Attaches the punch-through client while NAT is in use.
    void SetUseNat(bool use);
    // Reaches a server behind NAT by its kit GUID through the facilitator: 0 started, -2 the peer
    // could not be started or the facilitator not connected to.
    int32_t ConnectToGuid(uint64_t guid, uint16_t systemIndex, uint16_t localPort, const char* password);
    uint64_t GetNatTargetGuid() const { return m_NatTargetGuid; }
    raklite::SystemAddress& GetFacilitatorAddress(bool resolve);
    void SetFacilitatorAddress(const char* text);
    const raklite::SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    void SetConnectionTesterAddress(const raklite::SystemAddress& address);
    void SetConnectionTesterAddress(const char* text);
    // The reachability test: -1 running or not started, -2 failed, 2 to 8 the result.
    int32_t TestConnection(bool nat, bool force);
    void ChangeFacilitator(const raklite::SystemAddress& address);
    // While a server, disconnection notices from the master server left behind are ignored.
    void SetOldMasterServerAddress(const raklite::SystemAddress& address) { m_MasterServerAddress = address; }
    int32_t GetConnectionCount() const { return int32_t(m_Players.size()); }
    bool HasIncomingPassword() const { return !m_Peer->GetIncomingPassword().empty(); }
    // The port of the peer's own socket, 0 while the peer is not running.
    uint16_t GetServerPort() const { return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0; }

    // The kit's statistics of the player at this position of the table (a server, headed
    // "Player <position>"), or of the server (a client); empty otherwise or when there are none.
    core::string GetStatisticsText(int32_t position) const;
    // Presets 1 to 4 of the network simulator (send rate, extra ping, variance); any other turns
    // it off. The kit has no simulator, so the call has no effect on the traffic.
    void SetSimulation(int32_t preset);

    // ---- Ping ----
    // Takes a reference for the worker; one measurement runs at a time, the rest wait in order
    // and start from the frame update.
    void StartPing(PingRequest& request);
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }

    // Network log, gated by the log level: errors unless it is below 0, info above 0, full above 1.
    void ReportNetworkError(const char* format, ...) const;
    void LogNetworkInfo(const char* format, ...) const;
    void LogNetworkFull(const char* format, ...) const;

private:
    void StartPingThread(PingRequest& request);
    void ProcessPacket(uint8_t id);
    void ConnectionAccepted();
    void ConnectionEnded(uint8_t id);
    void NewIncomingConnection();
    void ReceivePong();
    void ReceiveNatNotice(uint8_t id);
    void HandleClientInit(const raklite::SystemAddress& relayedClient, raklite::BitStream& body, bool relayed);
    void ReceiveClientInitialization();
    void ReceiveFromProxy();
    void ReceiveProxyServerInit();
    void RemovePlayer(const raklite::SystemAddress& address);
    void LoseServerConnection(int32_t reason);
    void ClearPlayers();
    bool SendToProxyOrPeer(const raklite::BitStream& stream, const raklite::SystemAddress& target);
    void HandleRPC(const uint8_t* data, uint32_t length, const raklite::SystemAddress& sender, const char* errorFormat);
    bool IsFromProxy(const raklite::SystemAddress& sender) const;
    bool ExpectingServerSetup(const raklite::SystemAddress& sender) const;
    void BroadcastToScripts(const MessageIdentifier& message, int32_t value, bool withValue = true);
    void ReceiveRemoveRPCs();
    void RegisterInternalRPCs();
    static void ReceiveViewIDBatchRequest(const raklite::RPCParameters& call);
    static void ReceiveViewIDBatch(const raklite::RPCParameters& call);
    static void ReceiveNetworkDestroy(const raklite::RPCParameters& call);
    static void ReceiveNetworkInstantiate(const raklite::RPCParameters& call);
    int32_t RemoveBufferedRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask);
    void ClearRPCBuffer();
    // An RPC to the proxy, which forwards it to target: id 133 towards the server, 134 to a client.
    bool SendRPCViaProxy(const char* name, const raklite::BitStream& stream, uint8_t proxyMessage, const raklite::SystemAddress& target,
                         bool withTimestamp, uint64_t timestamp);
    // Through the proxy for a relayed player, else straight to it.
    bool SendRPCToRecord(const char* name, const raklite::BitStream& stream, const NetPlayerRecord& record, bool withTimestamp,
                         uint64_t timestamp);
    bool SendRPCTo(const char* name, const raklite::BitStream& stream, const raklite::SystemAddress& target, bool withTimestamp,
                   uint64_t timestamp);

    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    float m_SyncTimer = -1.0f;
    uint32_t m_StatePassCount = 0;
    int32_t m_PeerType = kDisconnected;
    int32_t m_PlayerIndex = -1;
    int32_t m_HighestPlayerIndex = 0;
    int32_t m_MinimumAllocatableViewIDs = 100;
    raklite::RakPeer* m_Peer = nullptr;
    raklite::Packet* m_Packet = nullptr;
    int32_t m_LevelPrefix = 0;
    raklite::SystemAddress m_ServerAddress;
    core::string m_ServerPassword{kMemNetwork};
    dynamic_array<NetPlayerRecord> m_Players{dynamic_array<NetPlayerRecord>(kMemNetwork)};
    int32_t m_DebugLevel = 0;
    ViewIDBatchAllocator m_ViewIDAllocator;
    uint32_t m_SendingGroups = 0;
    bool m_UseNat = false;
    bool m_SecurityInitialized = false;
    raklite::SystemAddress m_FacilitatorAddress;
    raklite::SystemAddress m_MasterServerAddress;
    raklite::SystemAddress m_PreviousFacilitatorAddress;
    dynamic_array<uint8_t> m_PlayerScopes{dynamic_array<uint8_t>(kMemNetwork)};
    ConnectionTester* m_ConnectionTester = nullptr;
    int32_t m_LastTestResult = -1;
    raklite::SystemAddress m_ConnectionTesterAddress;
    int32_t m_MaxConnections = 0;
    raklite::SystemAddress m_ProxyAddress;
    bool m_UseProxy = false;
    core::string m_ProxyPassword{kMemNetwork};
    uint16_t m_ProxiedPort = 0;
    std::map<GUID, PPtr<GameObject>> m_AssetToPrefab;
    std::map<int32_t, GUID> m_PrefabToAsset;
    bool m_ConnectPending = false;
    time_t m_ConnectPendingTime = 0;
    dynamic_array<NetworkView*> m_SynchronizedViews{dynamic_array<NetworkView*>(kMemNetwork)};
    dynamic_array<NetworkView*> m_UnsynchronizedViews{dynamic_array<NetworkView*>(kMemNetwork)};
    dynamic_array<NetworkView*> m_AllViews{dynamic_array<NetworkView*>(kMemNetwork)};
    StateSendScratch m_StateSendScratch;
    int32_t m_MaxBatchesPerPlayer = 64;
    dynamic_array<int32_t> m_BatchCapReported{dynamic_array<int32_t>(kMemNetwork)};
    std::vector<BufferedRPC> m_RPCBuffer;
    // A client cannot grow the buffer without bound: beyond this many calls per player the server
    // refuses to buffer more, saying so once for the player.
    int32_t m_MaxBufferedRPCsPerPlayer = 4096;
    dynamic_array<int32_t> m_BufferCapReported{dynamic_array<int32_t>(kMemNetwork)};
    // The addresses an address-list connect pinged: only their pongs complete it.
    dynamic_array<raklite::SystemAddress> m_PingedAddresses{dynamic_array<raklite::SystemAddress>(kMemNetwork)};
    raklite::NatPunchthroughClient m_NatClient;
    uint64_t m_NatTargetGuid = 0;
    uint16_t m_NatTargetIndex = 0xFFFF;
    Thread m_PingThread;
    dynamic_array<PingRequest*> m_PingQueue{dynamic_array<PingRequest*>(kMemNetwork)};
};

NetworkManager& GetNetworkManager();
NetworkManager* GetNetworkManagerPtr();

// "a.b.c.d" or "a.b.c.d:port" (the port kept when none is given), or a host name resolved at
// once; false, with the address left alone, when nothing could be parsed.
bool ParseAddressText(const char* text, raklite::SystemAddress& address);
// Resolves the kind's host into an address whose IPv4 address is unset, keeping its port; an
// empty host or a failed lookup logs errorText and leaves it unset.
void ResolveDefaultServerAddress(raklite::SystemAddress& address, const char* hostName, const char* betaHostName, const char* errorText);
// Sends an engine message to every game object, with one integer argument.
void BroadcastNetworkMessage(const MessageIdentifier& message, int32_t value);
// The network log of legacy networking, gated by the network manager's log level (0 without a
// manager): errors unless it is below 0, info above 0, full above 1.
void NetworkError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetworkInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetworkFullLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
