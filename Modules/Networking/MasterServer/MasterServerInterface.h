#pragma once
// The master-server client: a game server registers itself under a game type and keeps its entry
// current; a client asks for the hosts of a game type. Queries travel over a peer of this
// manager's own; registration, updates and unregistration over the network manager's peer, the
// game server's own connection. Results reach scripts as engine messages sent to every game
// object (OnMasterServerEvent, OnFailedToConnectToMasterServer, OnDisconnectedFromMasterServer).
//
// There is no master server of this engine, so no default host: until a game sets an address,
// registration and queries fail with the message saying the address cannot be resolved. Only the
// master address is listened to: a packet from any other sender is dropped, and texts the server
// sends are logged with their control characters escaped. Main thread only.
#include <cstdint>
#include <ctime>
#include "Modules/Networking/RakLite/LightweightDatabaseClient.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"

namespace raklite
{
class RakPeer;
struct Packet;
class Table;
}

struct HostData
{
    int32_t useNat = 0;
    core::string gameType{kMemNetwork};
    core::string gameName{kMemNetwork};
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    dynamic_array<core::string> addresses{dynamic_array<core::string>(kMemNetwork)};
    int32_t port = 0;
    bool passwordProtected = false;
    core::string comment{kMemNetwork};
    core::string guid{kMemNetwork};
};

enum MasterServerEvent : int32_t
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

// The master server's own messages, beside the database replies.
enum MasterServerMessageId : uint8_t
{
    kIdMasterServerRowIdentifier = 200,
    kIdMasterServerRedirect = 201,
    kIdMasterServerTextMessage = 202,
};

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MasterServerInterface, GlobalGameManager)
public:
    static constexpr uint16_t kDefaultMasterServerPort = 23466;
    static constexpr uint32_t kNoRowIdentifier = 0xFFFFFFFFu;
    static constexpr int kHostCellCount = 8;

    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void MainThreadCleanup() override;
    void OnApplicationQuitHook() override { ResetForQuit(); }
    void PerFrameUpdateHook() override { NetworkUpdate(); }

    void RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment);
    void UnregisterHost();
    void QueryHostList(const core::string& gameType);
    const dynamic_array<HostData>& PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void SendHostUpdate();
    void CloseQueryConnection();
    void ResetForQuit();
    void NetworkUpdate();
    // One packet from the master server, from either peer; the caller releases it.
    void ProcessPacket(const raklite::Packet& packet);

    const raklite::SystemAddress& GetMasterAddress() const { return m_MasterAddress; }
    // Dotted IPv4 with an optional ":port", or a host name resolved at once (left as it was when
    // it cannot be).
    void SetMasterAddressText(const char* text);
    void SetMasterAddress(const raklite::SystemAddress& address) { m_MasterAddress = address; }
    uint16_t GetMasterPort() const { return m_MasterAddress.port; }
    void SetMasterPort(int32_t port) { m_MasterAddress.port = uint16_t(port); }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    uint32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_RegistrationPending; }
    bool IsQueryPending() const { return m_QueryPending; }
    raklite::RakPeer& GetQueryPeer() { return *m_QueryPeer; }

    // The host name resolved while the master address is unset; empty by default.
    static void SetDefaultMasterServerHost(const char* hostName);
    // Seconds of the wall clock behind the send throttle and the idle close; tests turn it.
    typedef time_t (*WallClock)();
    static void SetWallClock(WallClock clock);

private:
    void ResolveMasterAddress();
    void ConnectForQueries();
    void ConnectForRegistration();
    bool EnsureRegistrationConnection();
    bool RefreshHostInfo(const core::string& gameName, const core::string& comment);
    void SendRegistrationRow(bool withRowIdentifier);
    void ReadHostList(const raklite::Packet& packet);
    void ReadRedirect(const raklite::Packet& packet);
    void ReadTextMessage(const raklite::Packet& packet);
    void ReadRowIdentifier(const raklite::Packet& packet);
    void ConnectionLost();
    static time_t Now();

    raklite::RakPeer* m_QueryPeer = nullptr;
    raklite::LightweightDatabaseClient m_QueryClient;
    raklite::LightweightDatabaseClient* m_RegistrationClient = nullptr;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    core::string m_GameType{kMemString};
    core::string m_GameName{kMemString};
    core::string m_Comment{kMemString};
    dynamic_array<HostData> m_HostList{dynamic_array<HostData>(kMemNetwork)};
    uint32_t m_RowIdentifier = kNoRowIdentifier;
    bool m_Registered = false;
    time_t m_LastSendTime = 0;
    raklite::SystemAddress m_MasterAddress;
    int32_t m_UpdateRate = 10;
    raklite::DatabaseCellUpdate m_HostCells[kHostCellCount];
    bool m_DedicatedServer = false;
    time_t m_LastQueryTime = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();

// A server-sent text made safe for the log: control characters and bytes of 127 and above
// become \xNN escapes, so a hostile text cannot drive the console.
core::string EscapeForLog(std::string_view text);
