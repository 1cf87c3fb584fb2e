// libFuzzer target: any bytes as a message from a peer, read by the engine's message readers the
// way the dispatcher picks them by id. What must hold: nothing is read outside the message, a
// reader never passes the written end, and no reader sizes anything beyond the bits it was given.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/NatPunchthroughClient.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void ReadBody(uint8_t id, raklite::BitStream& body, bool relayed)
{
    switch (id)
    {
        case kNetMsgClientSetup:
        {
            ClientSetup setup;
            const uint32_t bits = body.UnreadBits();
            if (ReadClientSetup(body, setup))
                FUZZ_CHECK(setup.batches.size() * 32u + 160u <= bits);
            break;
        }
        case kNetMsgRemoveRPCs: { RemoveRPCsCommand command; (void)ReadRemoveRPCs(body, command); break; }
        case kNetMsgClientInit: { uint32_t proxy = 0, version = 0; (void)ReadClientInit(body, relayed, proxy, version); break; }
        case kNetMsgProxyServerInit: { uint32_t version = 0; uint16_t port = 0; (void)ReadProxyServerInitAnswer(body, version, port); break; }
        default: { raklite::SystemAddress address; (void)address.Read(body); break; }
    }
    FUZZ_CHECK(body.ReadOffset() <= body.BitsUsed());
}

void WriteSeeds(const char* folder)
{
    raklite::BitStream setup;
    ClientSetup message;
    message.batchSize = 50;
    message.batches.push_back(1);
    WriteClientSetup(setup, message);
    fuzzsupport::WriteSeed(folder, "client-setup", setup.Data(), setup.BytesUsed());

    raklite::BitStream relayed;
    relayed.WriteU8(kNetMsgFromProxy);
    raklite::SystemAddress client;
    (void)client.SetFromText("10.1.2.3", 5000);
    client.Write(relayed);
    WriteTimestampPrefix(relayed, 1234);
    relayed.WriteU8(kNetMsgClientInit);
    relayed.WriteU32(2);
    relayed.WriteU32(1);
    fuzzsupport::WriteSeed(folder, "relayed-client-init", relayed.Data(), relayed.BytesUsed());

    raklite::BitStream remove;
    (void)WriteRemoveRPCs(remove, RemoveRPCsCommand());
    fuzzsupport::WriteSeed(folder, "remove-rpcs", remove.Data(), remove.BytesUsed());

    raklite::BitStream introduction;
    raklite::NatPunchthroughClient::WriteConnectAt(introduction, false, client, 77);
    fuzzsupport::WriteSeed(folder, "nat-introduction", introduction.Data(), introduction.BytesUsed());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exactly sized copy: reading one byte past the message is a finding.
    std::vector<uint8_t> message(data, data + size);
    if (size > 0 && message[0] == raklite::kIdNatConnectAt)
    {
        // The facilitator's introduction, taken by a punch-through client on a peer that is not
        // running: at most the one success notice may come of it.
        static raklite::RakPeer peer;
        raklite::NatPunchthroughClient client;
        client.Attach(&peer);
        raklite::Packet packet;
        packet.bytes.assign(message.data(), message.data() + message.size());
        client.SetFacilitator(packet.systemAddress);
        (void)client.HandleConnectAt(packet);
        int notices = 0;
        while (raklite::Packet* notice = peer.Receive())
        {
            FUZZ_CHECK(notice->length() == 2 && notice->data()[0] == 74 && notice->fromKit);
            ++notices;
            peer.DeallocatePacket(notice);
        }
        FUZZ_CHECK(notices <= 1);
        return 0;
    }
    MessageHead head;
    if (!ReadMessageHead(message.data(), message.size(), head))
        return 0;
    FUZZ_CHECK(head.bodyOffset <= message.size());
    bool relayed = false;
    if (head.id == kNetMsgFromProxy)
    {
        RelayedMessage relay;
        if (!ReadFromProxy(message.data(), message.size(), relay))
            return 0;
        FUZZ_CHECK(relay.inner.bodyOffset <= message.size());
        head = relay.inner;
        relayed = true;
    }
    raklite::BitStream body(message.data() + head.bodyOffset, message.size() - head.bodyOffset);
    ReadBody(head.id, body, relayed);
    return 0;
}
