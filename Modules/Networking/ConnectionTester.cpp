/*
 * Runs one reachability test at a time over a peer of its own, separate from the manager's. Start
 * picks the kind of test, begins connecting and sets m_Mode to 1 for NAT or 2 for a public
 * address; it does not wait for an answer. Poll then has to be called repeatedly: it sends the
 * request once the connection stands and turns the tester's answer or a connection failure into a
 * status through Finish. A mode of 0 means that no test is running, and m_Status then keeps the
 * last result.
 */
#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/LocalAddresses.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/NetworkServiceDefaults.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The NAT type the tester reports, as a test result.
int32_t StatusOfNatType(uint8_t type)
{
    static const int32_t kStatus[5] = {2, 7, 8, 5, 6};
    return type < 5 ? kStatus[type] : -2;
}
} // namespace

// The default address is resolved into the manager's own variable and then copied. SetAddress
// later changes only the copy.
ConnectionTester::ConnectionTester(NetworkManager& manager, raklite::SystemAddress& managerTesterAddress) : m_Manager(manager)
{
    ResolveDefaultServerAddress(managerTesterAddress, kDefaultConnectionTesterHost, kDefaultConnectionTesterBetaHost, kCannotResolveTesterText);
    m_Address = managerTesterAddress;
}

void ConnectionTester::SetAddress(const raklite::SystemAddress& address)
{
    m_Address = address;
    // Also clears a kept failure, so the next Start with the new address does not have to wait out
    // the delay.
    m_Status = -1;
    m_Mode = 0;
    m_Peer.Shutdown(200);
}

int32_t ConnectionTester::Start(bool nat)
{
    if (m_Status == -2)
    {
        // A failed test started at second 1000 answers -2 up to second 1060 and may run again from
        // 1061. Refused calls leave m_StartTime alone, so asking often does not lengthen the
        // delay.
        if (time(nullptr) - m_StartTime < 61)
            return -2;
        m_Status = -1;
        m_StartTime = time(nullptr);
    }
    // A test under way is neither restarted nor switched to the other kind; the caller is told
    // that there is no result yet.
    if (m_Mode == 1 || m_Mode == 2)
        return -1;
    if (!m_Peer.IsActive() && !m_Peer.Startup(2, 0))
    {
        ErrorString("Failed to initialize network connection before NAT test.");
        return -2;
    }
    // Poll measures its time limit from here.
    m_StartTime = time(nullptr);
    // An unset tester address is never contacted: the test fails as a refused connect would.
    const bool addressSet = m_Address.binaryAddress != 0 && !m_Address.IsUnassigned();
    // The NAT test runs when the machine has no public address or when the caller asks for it; the
    // public test needs both conditions to be false.
    if (!HavePublicAddress() || nat)
    {
        if (!m_Peer.IsConnected(m_Address))
        {
            m_Manager.LogNetworkInfo("Connecting to connection tester at %s", m_Address.ToString().c_str());
            if (!addressSet || !m_Peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0))
            {
                ErrorString("Failed to connect to connection tester during NAT test.");
                return -2;
            }
        }
        // Set only after the connect was accepted for sending, so a failed start leaves the mode
        // at 0 and Start can be called again.
        m_Mode = 1;
    }
    else
    {
        m_Manager.LogNetworkInfo("Starting public address connection test.");
        // Without a server the tester has nothing to connect back to, so the result is final at
        // once and the peer started above is shut down again.
        if (!m_Manager.IsServer())
        {
            m_Status = 4;
            m_Mode = 0;
            m_Peer.Shutdown(200);
            return 4;
        }
        if (!addressSet || !m_Peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0))
        {
            ErrorString("Failed to connect the connection tester.");
            return -2;
        }
        m_Mode = 2;
    }
    // Drops the result of an earlier test, so Poll answers -1 until this one has its own.
    m_Status = -1;
    return -1;
}

// Called by Poll once the tester is connected, since a request cannot be delivered before that.
// The mode set by Start decides which request goes out.
void ConnectionTester::RequestTest()
{
    if (m_Mode == 1)
    {
        // The NAT-type detection is not part of this kit: the tester answers the request below
        // with message 108 and the type in its second byte.
        m_Manager.LogNetworkInfo("Starting NAT connection test.");
        raklite::BitStream request;
        request.WriteU8(raklite::kIdNatTypeDetectionResult);
        (void)m_Peer.Send(request, raklite::kHighPriority, raklite::kReliable, 0, m_Address, false);
        return;
    }
    if (m_Mode == 2)
    {
        // The port is that of the manager's peer, the server to be reached, and not of m_Peer,
        // which only carries the request. It is 0 while the manager's peer is not running.
        const uint32_t port = m_Manager.GetPeer().IsActive() ? m_Manager.GetPeer().GetInternalID().port : 0;
        raklite::BitStream request;
        WriteConnectionTestRequest(request, port);
        (void)m_Peer.Send(request, raklite::kHighPriority, raklite::kReliable, 0, m_Address, false);
        m_Manager.LogNetworkInfo("Connection Tester requesting test on external IP and port %d", int(port));
    }
}

// Ends the test with the given result. Mode 0 lets Start begin another one, and the inactive peer
// is what makes Poll leave its receive loop.
void ConnectionTester::Finish(int32_t status)
{
    m_Status = status;
    m_Mode = 0;
    m_Peer.Shutdown(200);
}

int32_t ConnectionTester::Poll()
{
    if (m_Mode > 0 && time(nullptr) - m_StartTime > 60)
    {
        LogString("Timeout during connection test");
        m_Mode = 0;
        return -2;
    }
    // Between tests the last result is returned without touching the peer.
    if (!m_Peer.IsActive() || m_Mode == 0)
        return m_Status;
    while (raklite::Packet* packet = m_Peer.Receive())
    {
        const uint8_t id = packet->data()[0];
        switch (id)
        {
            case raklite::kIdAlreadyConnected:
                m_Manager.LogNetworkInfo("Already connected to connection tester, attempting to trigger new test.");
                RequestTest();
                break;
            case raklite::kIdConnectionRequestAccepted:
                RequestTest();
                break;
            case raklite::kIdConnectionAttemptFailed:
                m_Manager.LogNetworkInfo("Failed to connect to connection tester at %s", m_Address.ToString().c_str());
                Finish(-2);
                break;
            case raklite::kIdNoFreeIncomingConnections:
                m_Manager.ReportNetworkError("The connection tester is not accepting new connections, test finished.");
                Finish(-2);
                break;
            // Counts as a failure only while a test is running: after a verdict the mode is 0 and
            // Poll returns before it receives anything.
            case raklite::kIdDisconnectionNotification:
                m_Manager.LogNetworkInfo("Disconnected from connection tester.");
                Finish(-2);
                break;
            case raklite::kIdConnectionLost:
                m_Manager.ReportNetworkError("Lost connection to connection tester.");
                Finish(-2);
                break;
            case raklite::kIdConnectionBanned:
                m_Manager.LogNetworkInfo("The connection tester has banned this connection.");
                Finish(-2);
                break;
            case raklite::kIdNatTypeDetectionResult:
            {
                // A message without a second byte is treated like an unknown type. A second byte
                // of 3, for example, finishes with status 5.
                const int32_t status = packet->length() > 1 ? StatusOfNatType(packet->data()[1]) : -2;
                if (status == -2)
                    m_Manager.ReportNetworkError("Connection Tester returned invalid NAT type.");
                Finish(status);
                break;
            }
            case kNetMsgConnectionTestReply:
                // An answer over this connection means 3, not connectable back; inside Poll a 2
                // comes only from NAT type 0.
                Finish(3);
                break;
            default:
                // An unknown message is logged and leaves the test running.
                m_Manager.LogNetworkInfo("Received invalid message type %d from connection tester at %s", int(id),
                                         packet->systemAddress.ToString().c_str());
                break;
        }
        // Released after the switch because the cases still read the packet's bytes and sender
        // address.
        m_Peer.DeallocatePacket(packet);
        // The break statements above leave only the switch, so this check ends the loop once
        // Finish has shut the peer down, and later packets cannot replace the result.
        if (!m_Peer.IsActive())
            break;
    }
    return m_Status;
}
