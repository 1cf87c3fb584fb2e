// libFuzzer target: any bytes as a system datagram of the kinds a host takes without a
// connection: LAN announcements and the relay server's answers and disconnects. What must hold:
// nothing is read outside the datagram, a payload is never longer than what arrived, only the
// relay server's own address changes the registration, and once the events are dropped every
// receive buffer and record is back in its pool.
//
// Input: a control byte (bit 0: the datagram comes from the relay server's address), then the
// datagram from its connection id on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/Fuzz/FuzzPacket.h"

namespace
{
struct Fixture
{
    TransportManager manager;
    int32_t hostId = -1;
    TransportHost* host = nullptr;

    Fixture()
    {
        ConnectionConfig config;
        (void)AddChannel(config, kQosReliable);
        hostId = manager.AddHost(HostTopology(config, 2), "127.0.0.1", 0);
        host = manager.ActiveHost(hostId);
        uint8_t error = 0;
        // The relay server stands at port 9 of the loopback address; nothing is ever sent there
        // that matters, the host only needs its address to compare answers with.
        (void)manager.ConnectAsNetworkHost(hostId, "127.0.0.1", 9, 0x0102030405060708ull, 1, 2, &error);
        (void)manager.SetBroadcastCredentials(hostId, 1, 2, 3, &error);
    }
};

Fixture& GetFixture()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void WriteSeeds(const char* folder)
{
    auto seed = [&](const char* name, const char* hex) { WriteHexSeed(folder, name, hex); };
    // Control, connection id 0, type, the rest.
    seed("announcement", "00" "0000" "09" "1234" "00000001" "0000000000000000000000000000000000000000000000000000000000000000"
                         "00000002" "00000003" "68656c6c6f");
    seed("relay-answer", "01" "0000" "05" "00" "0000" "0007" "0007");
    seed("relay-answer-forged", "00" "0000" "05" "00" "0000" "0007" "0007");
    seed("relay-disconnect", "01" "0000" "06" "0807060504030201");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    Fixture& fixture = GetFixture();
    TransportHost& host = *fixture.host;
    const int32_t buffersBefore = host.pools.receive.inUse.load();
    const int32_t recordsBefore = host.receivedEvents.inUse.load();
    TransportPacket* packet = TakeFuzzPacket(fixture.manager, fixture.hostId, data + 1, size - 1);
    FUZZ_CHECK(packet != nullptr);
    const size_t length = packet->dataLength;
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    from.sin_port = htons((data[0] & 1) != 0 ? 9 : 10);
    memcpy(&packet->address, &from, sizeof(from));
    packet->addressLength = sizeof(from);
    const int32_t relayBefore = host.relay.relayState.load();
    if (length >= 3 && packet->Data()[0] == 0 && packet->Data()[1] == 0)
        (void)host.RouteSystemPacket(*packet);
    FUZZ_CHECK((data[0] & 1) != 0 || host.relay.relayState.load() == relayBefore);
    ReleasePacket(host.pools.receive, packet);
    uint16_t connection = 0;
    uint8_t channel = 0, buffer[8], error = 0;
    int32_t received = 0;
    while (fixture.manager.ReceiveFromHost(fixture.hostId, &connection, &channel, buffer, sizeof(buffer), &received, &error) ==
           TransportEventKind::kBroadcast)
    {
        int32_t payload = 0;
        uint8_t big[2048];
        (void)fixture.manager.GetBroadcastConnectionMessage(fixture.hostId, big, sizeof(big), &payload, &error);
        FUZZ_CHECK(payload >= 0 && size_t(payload) + 49 <= length);
    }
    host.DropAllEvents();
    FUZZ_CHECK(host.pools.receive.inUse.load() == buffersBefore);
    FUZZ_CHECK(host.receivedEvents.inUse.load() == recordsBefore);
    // The registration starts over for the next input.
    (void)fixture.manager.ReceiveRelayEventFromHost(fixture.hostId, &error);
    if (host.relay.relayState.load() == kRelayNotRegistered)
        (void)fixture.manager.ConnectAsNetworkHost(fixture.hostId, "127.0.0.1", 9, 0x0102030405060708ull, 1, 2, &error);
    return 0;
}
