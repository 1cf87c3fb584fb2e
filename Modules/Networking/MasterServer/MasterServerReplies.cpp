// What arrives from the master server: connection notices of either peer, the host list, the row
// identifier, a redirect to another master server and text messages.
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/MasterServer/MasterServerMessages.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"

using namespace raklite;

// Dispatches one packet by its first byte, after dropping empty packets and those from senders
// other than m_MasterAddress. Connection notices update the pending and registered flags, and an
// accepted connection starts the registration or query that was waiting for it. Payload messages
// go to the member readers, which parse through the free functions of MasterServerMessages and
// then update the host list, row identifier or master address. Scripts learn of the outcome
// through broadcast messages. A redirect changes m_MasterAddress, so later packets from the old
// server are ignored.
void MasterServerInterface::ProcessPacket(const Packet& packet)
{
    if (packet.length() == 0)
        return;
    // The peers are shared with other traffic: only the master server is listened to here.
    if (packet.systemAddress != m_MasterAddress)
    {
        NetworkFullLog("Ignored a message from %s that is not the master server", packet.systemAddress.ToString().c_str());
        return;
    }
    const core::string sender = packet.systemAddress.ToString();
    const uint8_t id = packet.data()[0];
    switch (id)
    {
        case kIdConnectionRequestAccepted:
            NetworkInfo("Connected to master server at %s", sender.c_str());
            if (m_RegistrationPending)
            {
                // The flag is cleared before the call, so if the call sets it again that value
                // survives. The strings are passed as copies so that the arguments do not alias
                // the members while the call runs.
                m_RegistrationPending = false;
                RegisterHost(core::string(m_GameType), core::string(m_GameName), core::string(m_Comment));
            }
            // Registration and query are tested separately because both may have been waiting for
            // the same connection.
            if (m_QueryPending)
            {
                m_QueryPending = false;
                QueryHostList(core::string(m_GameType));
            }
            return;
        case kIdConnectionAttemptFailed:
            ErrorStringFormat("Failed to connect to master server at %s", sender.c_str());
            BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, kIdConnectionAttemptFailed);
            m_RegistrationPending = false;
            m_Registered = false;
            return;
        case kIdAlreadyConnected:
            NetworkError("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
            BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, kIdAlreadyConnected);
            m_QueryPending = false;
            return;
        case kIdDisconnectionNotification:
            NetworkInfo("Disconnected from master server");
            BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, kIdDisconnectionNotification);
            m_QueryPending = false;
            return;
        case kIdConnectionLost:
            ConnectionLost();
            return;
        case kIdConnectionBanned:
            ErrorString("Temporarily banned from the master server");
            BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, kIdConnectionBanned);
            return;
        case kIdDatabaseQueryReply:
            ReadHostList(packet);
            return;
        case kIdDatabaseUnknownTable:
            ErrorString("Unkown game type");
            return;
        case kIdDatabaseIncorrectPassword:
            ErrorString("Incorrect master server password");
            return;
        case kIdMasterServerRowIdentifier:
            ReadRowIdentifier(packet);
            return;
        case kIdMasterServerRedirect:
            ReadRedirect(packet);
            return;
        case kIdMasterServerTextMessage:
            ReadTextMessage(packet);
            return;
        // An unknown identifier is only logged; the payload is not looked at and no state changes.
        default:
            NetworkError("Unknown message from master server (%s) %d", sender.c_str(), int32_t(id));
            return;
    }
}

// A server recovers by itself, since its host entry has to be sent again, and scripts get no
// disconnect message. Otherwise, or when there is no manager, scripts are told and the waiting
// query is dropped.
void MasterServerInterface::ConnectionLost()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && manager->IsServer())
    {
        NetworkInfo("Lost connection to master server, reconnecting and resending host info");
        // Both flags are reset before SendHostUpdate so that the update does not start from the
        // state of the lost connection.
        m_RegistrationPending = false;
        m_Registered = false;
        SendHostUpdate();
        return;
    }
    ErrorString("Connection with master server lost");
    BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, kIdConnectionLost);
    m_QueryPending = false;
}

// A message too short for the identifier changes nothing: m_RowIdentifier keeps its value and no
// registration event is sent.
void MasterServerInterface::ReadRowIdentifier(const Packet& packet)
{
    uint32_t identifier = 0;
    if (!ReadRowIdentifierMessage(packet.data(), packet.length(), identifier))
    {
        NetworkError("Received a malformed row identifier from the master server");
        return;
    }
    NetworkInfo("Received identifier %u from master server", identifier);
    BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationSucceeded);
    m_RowIdentifier = identifier;
}

void MasterServerInterface::ReadTextMessage(const Packet& packet)
{
    // The leading :: is needed because this member hides the free function of the same name;
    // without it the call would look for a member taking these arguments.
    const core::string text = ::ReadTextMessage(packet.data(), packet.length());
    // An empty result covers a malformed message as well as an empty text, and both are passed
    // over silently.
    if (!text.empty())
        LogStringFormat("Message from master server: %s", EscapeForLog(std::string_view(text.data(), text.size())).c_str());
}

void MasterServerInterface::ReadHostList(const Packet& packet)
{
    NetworkInfo("Incoming host list query response from master server.");
    // The reader clears m_HostList first, so the new reply replaces the old list and an unreadable
    // one leaves it empty.
    if (!ReadHostListReply(packet.data(), packet.length(), m_GameType, m_HostList))
        NetworkError("Received an unreadable host list from the master server");
    // The event is sent even after a failed read, so scripts waiting for the query are told it has
    // ended and find an empty list.
    BroadcastNetworkMessage(kOnMasterServerEvent, kHostListReceived);
}

// Moves the interface to another master server and the manager to another facilitator. Both
// addresses must parse before anything is changed, so a malformed redirect leaves the current
// connection in use.
void MasterServerInterface::ReadRedirect(const Packet& packet)
{
    SystemAddress master;
    SystemAddress facilitator;
    if (!ReadRedirectMessage(packet.data(), packet.length(), master, facilitator))
    {
        NetworkError("Received a malformed redirect from the master server");
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        manager->ChangeFacilitator(facilitator);
        // This has to run before m_MasterAddress is overwritten below, or the manager would be
        // given the new address as the old one.
        manager->SetOldMasterServerAddress(m_MasterAddress);
    }
    // The old address is kept because the server path still needs it to close that connection.
    const SystemAddress previous = m_MasterAddress;
    m_MasterAddress = master;
    // Registration state belongs to the server being left, so it is reset before the host is
    // announced to the new one.
    m_RegistrationPending = false;
    m_Registered = false;
    if (manager != nullptr && manager->IsServer())
    {
        // A server's peer also carries its game traffic, so just the one connection to the old
        // master server is closed rather than the whole peer.
        manager->GetPeer().CloseConnection(previous, true);
        NetworkInfo("Redirecting master server host updates to %s", master.ToString().c_str());
        NetworkInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
        SendHostUpdate();
        return;
    }
    NetworkInfo("Redirecting master server host list queries to %s", master.ToString().c_str());
    NetworkInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
    // The query peer is separate from the manager's, so it can be shut down whole. The query is
    // then repeated with the same game type and, as m_MasterAddress is already replaced, for the
    // new server.
    m_QueryPeer->Shutdown(200);
    m_QueryClient.Detach();
    QueryHostList(core::string(m_GameType));
}
