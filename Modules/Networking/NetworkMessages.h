#pragma once
// The engine's own messages of legacy networking, as writers and readers over the kit's bit
// stream. Writers put the id byte first; readers start after it (the caller has read the id).
// Every reader checks that the bits it needs are there before it takes them: a short message
// fails, and a count read from the wire is bounded by the bits left before anything is sized by
// it.
#include <cstddef>
#include <cstdint>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace raklite { class BitStream; }

enum NetworkMessageId : uint8_t
{
    kNetMsgStateUpdate = 127,
    kNetMsgStateInitial = 128,
    kNetMsgClientSetup = 129,
    kNetMsgRemoveRPCs = 130,
    kNetMsgClientInit = 131,
    kNetMsgProxyClientInit = 132,
    kNetMsgToServerViaProxy = 133,
    kNetMsgToClientViaProxy = 134,
    kNetMsgFromProxy = 135,
    kNetMsgProxyServerInit = 136,
    kNetMsgConnectionTestRequest = 253,
    kNetMsgConnectionTestReply = 254,
};

// The network protocol version a client announces and every set-up carries.
constexpr uint32_t kNetworkProtocolVersion = 1;

// [27][u64 milliseconds]: a message that carries the sender's clock starts with this.
void WriteTimestampPrefix(raklite::BitStream& stream, uint64_t milliseconds);

// The id of a message and where its body starts: a first byte of 27 in a message longer than 9
// bytes is the time prefix, and the id is byte 9. The time in seconds, or -1 without a prefix.
// False for an empty message.
struct MessageHead
{
    uint8_t id = 0;
    size_t bodyOffset = 0;  // the byte after the id
    double timestamp = -1.0;
    uint64_t timestampMilliseconds = 0;
};
[[nodiscard]] bool ReadMessageHead(const uint8_t* data, size_t size, MessageHead& head);

struct ClientSetup
{
    uint32_t version = kNetworkProtocolVersion;
    uint32_t serverPlayer = 0;
    uint32_t clientPlayer = 0;
    uint32_t batchSize = 0;
    dynamic_array<uint32_t> batches{dynamic_array<uint32_t>(kMemNetwork)};
};
// Batches of batchSize that cover minimum view ids.
uint32_t ClientSetupBatchCount(int32_t minimumViewIDs, int32_t batchSize);
void WriteClientSetup(raklite::BitStream& stream, const ClientSetup& setup);
[[nodiscard]] bool ReadClientSetup(raklite::BitStream& stream, ClientSetup& setup);

struct RemoveRPCsCommand
{
    int32_t player = -1;    // -1 for any player
    NetworkViewID view;     // all zero for any view
    uint32_t groupMask = 0;
};
// False (nothing written) when the view id cannot be carried.
[[nodiscard]] bool WriteRemoveRPCs(raklite::BitStream& stream, const RemoveRPCsCommand& command);
[[nodiscard]] bool ReadRemoveRPCs(raklite::BitStream& stream, RemoveRPCsCommand& command);

// [131][u32 version]; relayed by the proxy it carries the proxy's version first.
void WriteClientInit(raklite::BitStream& stream);
[[nodiscard]] bool ReadClientInit(raklite::BitStream& stream, bool relayed, uint32_t& proxyVersion, uint32_t& version);

struct ProxyClientInit
{
    raklite::SystemAddress server;
    const uint8_t* password = nullptr;
    uint32_t passwordLength = 0;
    bool useNatPunchthrough = false;
};
void WriteProxyClientInit(raklite::BitStream& stream, const ProxyClientInit& init);

// [136][u32 1] to the proxy; the proxy answers [136][u32 version][u16 relay port].
void WriteProxyServerInitRequest(raklite::BitStream& stream);
[[nodiscard]] bool ReadProxyServerInitAnswer(raklite::BitStream& stream, uint32_t& proxyVersion, uint16_t& relayPort);

// [134][client address]: the server's prefix of a message for a proxied client.
void WriteToClientViaProxyPrefix(raklite::BitStream& stream, const raklite::SystemAddress& client);
// [133 or 134][final target]: the prefix of a message the relay proxy forwards.
void WriteViaProxyPrefix(raklite::BitStream& stream, uint8_t proxyMessage, const raklite::SystemAddress& target);
// [135][client address][the client's message]: the client and where its message starts.
struct RelayedMessage
{
    raklite::SystemAddress client;
    MessageHead inner;  // offsets from the start of the whole message
};
[[nodiscard]] bool ReadFromProxy(const uint8_t* data, size_t size, RelayedMessage& relayed);

// [253][u32 the main peer's port].
void WriteConnectionTestRequest(raklite::BitStream& stream, uint32_t port);
