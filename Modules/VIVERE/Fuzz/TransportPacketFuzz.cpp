// libFuzzer target: any bytes as a whole user packet reaching an established connection's receive
// path, with every kind of channel and both framings. What must hold: nothing is read outside the
// packet; a packet either delivers, is dropped, or ends the connection; and once the events it
// made are dropped, every receive buffer and message record it took is back in its pool.
//
// Input: a control byte (bit 0 legacy framing, bit 1 keep the packet's own session bytes instead
// of the connection's), then the packet from its connection id on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportReceivePath.h"
#include "Modules/VIVERE/Fuzz/FuzzPacket.h"

namespace
{
const uint8_t kPeerSession[2] = {0x35, 0x9b};

struct Fixture
{
    TransportManager manager;
    int32_t hostId = -1;
    TransportHost* host = nullptr;
    TimerWheel* wheel = nullptr;
    uint16_t connectionId = 0;

    Fixture()
    {
        ConnectionConfig config;
        for (uint8_t kind = 0; kind < kQosTypeCount; ++kind)
            AddChannel(config, kind);
        config.AcksType = 2;
        hostId = manager.AddHost(HostTopology(config, 2), "127.0.0.1", 0);
        host = manager.ActiveHost(hostId);
        wheel = new TimerWheel(manager.Config());
    }

    // A connection no worker owns, as its worker would have it once established.
    TransportConnection& Established(uint8_t protocolKind)
    {
        TransportConnection& connection = host->connections[connectionId == 0 ? 1 : connectionId];
        const int32_t state = connection.slot->state.load();
        if (connectionId == 0 || state != kConnectionConnected || connection.protocolKind != protocolKind)
        {
            if (connectionId != 0)
                host->FullReset(connection);
            connection.slot->state.store(kConnectionClaimed);
            connectionId = connection.id;
            connection.hostId = hostId;
            connection.timers.hostId = hostId;
            connection.protocolKind = protocolKind;
            memcpy(&connection.peerSession, kPeerSession, 2);
            connection.peerId = 7;
            ResetPacketReceiveWindow(connection.receiveWindow, 0);
            connection.slot->lastError.store(kTransportOk);
            connection.slot->state.store(kConnectionConnected);
        }
        return connection;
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
    // Control, connection id, packet id, session, 10 bytes of acknowledgements, messages.
    seed("plain", "00" "0001" "0001" "359b" "00400000000000000000" "000568656c6c6f");
    seed("group-cut", "00" "0001" "0002" "359b" "00400000000000000000" "fe00");
    seed("block", "00" "0001" "0003" "359b" "00400000000000000000" "ff0600010301aa01bb");
    seed("fragments", "00" "0001" "0004" "359b" "00400000000000000000" "0105010002aaaa" "0105010102bbbb");
    seed("missing-channel", "00" "0001" "0005" "359b" "00400000000000000000" "0b0141");
    seed("legacy", "01" "0001" "0006" "359b" "00000000000000000000" "000005414243" "000000");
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
    TransportConnection& connection = fixture.Established((data[0] & 1) != 0 ? kProtocolLegacy : kProtocolCurrent);
    const int32_t buffersBefore = host.pools.receive.inUse.load();
    const int32_t recordsBefore = host.receivedEvents.inUse.load();
    TransportPacket* packet = TakeFuzzPacket(fixture.manager, fixture.hostId, data + 1, size - 1);
    FUZZ_CHECK(packet != nullptr);
    const size_t length = packet->dataLength;
    if ((data[0] & 2) == 0 && length >= 6)
        memcpy(packet->Data() + 4, kPeerSession, 2);
    ProcessUserPacket(host, *fixture.wheel, connection, *packet);
    ReleasePacket(host.pools.receive, packet);
    host.DropAllEvents();
    // What the channels still hold (early sequenced messages, fragments, the newest state) is
    // theirs until the connection is reset: reset it to count everything back.
    host.FullReset(connection);
    fixture.connectionId = 0;
    connection.slot->state.store(kConnectionClaimed);
    FUZZ_CHECK(host.pools.receive.inUse.load() == buffersBefore);
    FUZZ_CHECK(host.receivedEvents.inUse.load() == recordsBefore);
    return 0;
}
