/*
 * Writes and parses networking messages field by field, with no tags in the stream, so each writer
 * and its reader must keep the same order and widths. ReadMessageHead works on raw bytes and finds
 * the id and body offset that a caller needs before it picks a body reader. ReadFromProxy peels
 * off the relay envelope and passes the rest to ReadMessageHead. The prefix writers emit only the
 * front of a message, and the caller appends the remainder to the same stream.
 */
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"

void WriteTimestampPrefix(raklite::BitStream& stream, uint64_t milliseconds)
{
    stream.WriteU8(raklite::kIdTimestamp);
    stream.WriteU64(milliseconds);
}

bool ReadMessageHead(const uint8_t* data, size_t size, MessageHead& head)
{
    head = MessageHead();
    if (data == nullptr || size == 0)
        return false;
    // The prefix takes bytes 0 to 8, so the id at byte 9 needs at least 10 bytes. A shorter
    // message that starts with 27 falls through and is reported with id 27 and its body at 1.
    if (data[0] == raklite::kIdTimestamp && size > 9)
    {
        uint64_t milliseconds = 0;
        // Most significant byte first: six zero bytes, then 5 and 220, give 5 * 256 + 220 = 1500
        // ms, a timestamp of 1.5.
        for (int i = 1; i <= 8; ++i)
            milliseconds = (milliseconds << 8) | data[i];
        head.timestampMilliseconds = milliseconds;
        head.timestamp = double(milliseconds) / 1000.0;
        head.id = data[9];
        head.bodyOffset = 10;
        return true;
    }
    head.id = data[0];
    head.bodyOffset = 1;
    return true;
}

uint32_t ClientSetupBatchCount(int32_t minimumViewIDs, int32_t batchSize)
{
    // Handled apart so that the division never sees a zero batch size; a positive minimum then
    // still gets one batch.
    if (batchSize <= 0 || minimumViewIDs <= 0)
        return minimumViewIDs > 0 ? 1u : 0u;
    // Rounds up without a sum that could overflow: with batches of 50, 100 ids give 99 / 50 + 1 =
    // 2 and 101 give 3.
    return uint32_t((minimumViewIDs - 1) / batchSize + 1);
}

void WriteClientSetup(raklite::BitStream& stream, const ClientSetup& setup)
{
    stream.WriteU8(kNetMsgClientSetup);
    stream.WriteU32(setup.version);
    stream.WriteU32(setup.serverPlayer);
    stream.WriteU32(setup.clientPlayer);
    stream.WriteU32(setup.batchSize);
    stream.WriteU32(uint32_t(setup.batches.size()));
    for (uint32_t batch : setup.batches)
        stream.WriteU32(batch);
}

bool ReadClientSetup(raklite::BitStream& stream, ClientSetup& setup)
{
    uint32_t count = 0;
    // One check covers the five fixed words, which is why the results of the reads below can be
    // dropped.
    if (stream.UnreadBits() < 5u * 32u)
        return false;
    (void)stream.ReadU32(setup.version);
    (void)stream.ReadU32(setup.serverPlayer);
    (void)stream.ReadU32(setup.clientPlayer);
    (void)stream.ReadU32(setup.batchSize);
    (void)stream.ReadU32(count);
    // The count comes from the peer: it must be covered by the bits that follow.
    if (count > stream.UnreadBits() / 32u)
        return false;
    // The elements start with no defined value; the loop fills all of them, and the count check
    // has already made sure of their bits.
    setup.batches.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        (void)stream.ReadU32(setup.batches[i]);
    return true;
}

bool WriteRemoveRPCs(raklite::BitStream& stream, const RemoveRPCsCommand& command)
{
    // Tested ahead of the id byte, because a refusal after it would leave half a message in the
    // stream.
    if (!command.view.IsWritable())
        return false;
    stream.WriteU8(kNetMsgRemoveRPCs);
    stream.WriteU32(uint32_t(command.player));
    (void)command.view.Write(stream);
    stream.WriteU32(command.groupMask);
    return true;
}

bool ReadRemoveRPCs(raklite::BitStream& stream, RemoveRPCsCommand& command)
{
    uint32_t player = 0;
    if (!stream.ReadU32(player) || !command.view.Read(stream) || !stream.ReadU32(command.groupMask))
        return false;
    // Assigned once all reads have succeeded; -1 travelled as 0xFFFFFFFF and the cast restores it.
    command.player = int32_t(player);
    return true;
}

void WriteClientInit(raklite::BitStream& stream)
{
    stream.WriteU8(kNetMsgClientInit);
    stream.WriteU32(kNetworkProtocolVersion);
}

bool ReadClientInit(raklite::BitStream& stream, bool relayed, uint32_t& proxyVersion, uint32_t& version)
{
    if (relayed && !stream.ReadU32(proxyVersion))
        return false;
    return stream.ReadU32(version);
}

void WriteProxyClientInit(raklite::BitStream& stream, const ProxyClientInit& init)
{
    stream.WriteU8(kNetMsgProxyClientInit);
    stream.WriteU32(1);
    init.server.Write(stream);
    if (init.password != nullptr && init.passwordLength > 0)
    {
        stream.Write1();
        // The length goes out as 64 bits although the field has 32, so a reader must take 64.
        stream.WriteU64(init.passwordLength);
        stream.WriteBytes(init.password, init.passwordLength);
    }
    else
        stream.Write0();
    stream.WriteBit(init.useNatPunchthrough);
    stream.WriteU32(1);
}

void WriteProxyServerInitRequest(raklite::BitStream& stream)
{
    stream.WriteU8(kNetMsgProxyServerInit);
    stream.WriteU32(1);
}

bool ReadProxyServerInitAnswer(raklite::BitStream& stream, uint32_t& proxyVersion, uint16_t& relayPort)
{
    // 48 bits are the 32 of the version and the 16 of the port.
    if (stream.UnreadBits() < 48)
        return false;
    (void)stream.ReadU32(proxyVersion);
    (void)stream.ReadU16(relayPort);
    return true;
}

void WriteToClientViaProxyPrefix(raklite::BitStream& stream, const raklite::SystemAddress& client)
{
    WriteViaProxyPrefix(stream, kNetMsgToClientViaProxy, client);
}

void WriteViaProxyPrefix(raklite::BitStream& stream, uint8_t proxyMessage, const raklite::SystemAddress& target)
{
    stream.WriteU8(proxyMessage);
    target.Write(stream);
}

bool ReadFromProxy(const uint8_t* data, size_t size, RelayedMessage& relayed)
{
    // [135][6 bytes of address][the client's message, at least its id]
    if (data == nullptr || size < 8 || data[0] != kNetMsgFromProxy)
        return false;
    // The stream spans just the six address bytes, so reading the address cannot run into the
    // client's message.
    raklite::BitStream address(data + 1, 6);
    if (!relayed.client.Read(address) || !ReadMessageHead(data + 7, size - 7, relayed.inner))
        return false;
    // The inner offset counted from byte 7. A plain inner message moves from 1 to 8, one with a
    // time prefix from 10 to 17.
    relayed.inner.bodyOffset += 7;
    return true;
}

void WriteConnectionTestRequest(raklite::BitStream& stream, uint32_t port)
{
    stream.WriteU8(kNetMsgConnectionTestRequest);
    stream.WriteU32(port);
}
