#pragma once
// Tells how reachable this machine is, with a second kit peer talking to a connection-tester
// server: a public-address test (the tester connects back to this server and answers) or a NAT
// test (the tester reports the NAT type). Results: -2 failed (kept for 61 seconds after the last
// start), -1 none yet, 2 connectable, 3 not connectable back, 4 public but no server, 5 to 8 the
// NAT types. Owned by the network manager; main thread only.
#include <cstdint>
#include <ctime>
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/SystemAddress.h"

class NetworkManager;

class ConnectionTester
{
public:
    ConnectionTester(NetworkManager& manager, raklite::SystemAddress& managerTesterAddress);

    void SetAddress(const raklite::SystemAddress& address);
    int32_t Start(bool nat);
    int32_t Poll();
    void Finish(int32_t status);
    int32_t Status() const { return m_Status; }
    int32_t Mode() const { return m_Mode; }
    const raklite::SystemAddress& Address() const { return m_Address; }

private:
    void RequestTest();

    NetworkManager& m_Manager;
    raklite::RakPeer m_Peer;
    raklite::SystemAddress m_Address;
    int32_t m_Status = -1;
    int32_t m_Mode = 0;
    time_t m_StartTime = 0;
};
