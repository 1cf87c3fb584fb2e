#pragma once
// The bytes the transport puts into a datagram, as pure writers and parsers over byte spans: the
// packet headers, the system packets that open, keep alive and close a connection, the
// acknowledgement sections of user packets, and the two framings of messages inside them.
//
// Multi-byte integers are big-endian on the wire, except: the session, an opaque 16-bit value
// copied as its two bytes (the receiver compares it without conversion, at offset 5 and in a
// ping's echo alike); and the version and checksum of a connect request, which a current-protocol
// sender writes little-endian and a legacy one big-endian (ConnectRequest keeps them as the words
// the wire holds, read little-endian).
//
// Every parser checks each length against the bytes it was given and answers false (or
// kMalformed) rather than read past them; a writer answers the bytes written, or 0 when the
// output is too small.
#include <cstddef>
#include <cstdint>

class AckWindow;
struct ReceivedIdRing;

const size_t kMinPacketSize = 6;          // shorter datagrams are dropped before dispatch

// Big-endian fields of the relay and discovery packets, read and written in place.
inline void StoreBigEndian16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}
inline uint16_t LoadBigEndian16(const uint8_t* at) { return uint16_t((at[0] << 8) | at[1]); }
inline void StoreBigEndian32(uint8_t* at, uint32_t value)
{
    StoreBigEndian16(at, uint16_t(value >> 16));
    StoreBigEndian16(at + 2, uint16_t(value));
}
inline uint32_t LoadBigEndian32(const uint8_t* at) { return (uint32_t(LoadBigEndian16(at)) << 16) | LoadBigEndian16(at + 2); }
const size_t kSystemHeaderSize = 11;
const size_t kUserPacketHeaderSize = 6;
const size_t kRelayPrefixSize = 4;
const size_t kConnectPacketSize = 19;
const size_t kConnectViaRelayPacketSize = 31;
const size_t kDisconnectPacketSize = 16;
const size_t kPingPacketSize = 27;
const size_t kRelayConnectRequestSize = 27;
const uint16_t kMaxLengthField = 32767;
const uint8_t kCombinedGroupCode = 254;
const uint8_t kReliableBlockCode = 255;

enum SystemPacketType : uint8_t
{
    kPacketConnect = 1,
    kPacketConnectViaRelay = 2,
    kPacketDisconnect = 3,
    kPacketPing = 4,
    kPacketRelayConnect = 5,
    kPacketRelayDisconnect = 6,
    kPacketRelayKeepAlive = 7,
    kPacketBroadcast = 9,
};

enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoResources = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectChannelMismatch = 10,
};

// The 4-byte prefix of every packet of a connection through a relay server: the sender's own
// relay id, then the peer's. The server reads it to forward the packet and takes it off.
inline void WriteRelayPrefix(uint8_t* out, uint16_t ownRelayId, uint16_t peerRelayId)
{
    StoreBigEndian16(out, ownRelayId);
    StoreBigEndian16(out + 2, peerRelayId);
}

// A relay connect request (type 5): the relay tag 00 01 01 00, the network and source ids as
// stored, the node id, and the asking connection's id (0 for a host registering itself).
size_t WriteRelayConnectRequest(uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint16_t connectionId, uint8_t* out, size_t capacity);

// Bytes 0-1 of every packet: the id the receiver gave the connection; 0 for a system packet.
bool ParsePacketConnectionId(const uint8_t* data, size_t length, uint16_t* connectionId);

struct SystemPacketHeader
{
    uint8_t type;
    uint16_t packetId;             // 0 in disconnect packets
    uint16_t session;              // the sender's own session, as its bytes
    uint16_t senderConnectionId;
    uint16_t receiverConnectionId; // 0 while unknown
};

struct ConnectRequest
{
    SystemPacketHeader header;     // type kPacketConnect or kPacketConnectViaRelay
    uint32_t versionWord;          // offsets 11-14 read little-endian
    uint32_t checksumWord;         // offsets 15-18 read little-endian
    uint16_t ownRelayId;           // type 2 only
    uint16_t peerRelayId;
    uint64_t networkId;            // copied as stored
};

// The wire words of a sender's version and kept checksum: a current sender writes both
// little-endian, a legacy one big-endian.
void ConnectWordsForSender(uint8_t protocolKind, uint32_t version, uint32_t keptChecksum, uint32_t* versionWord, uint32_t* checksumWord);

struct DisconnectPacket
{
    SystemPacketHeader header;
    uint32_t version;              // the named kind's version, big-endian on the wire; 0 without a row
    uint8_t reason;
};

struct PingPacket
{
    SystemPacketHeader header;
    uint32_t sentTime;             // the sender's clock
    uint32_t echoTime;             // the clock of the last ping received from this peer
    uint32_t holdTime;             // since that ping arrived
    uint8_t overflowPercent;
    uint8_t lossPercent;
    uint16_t sessionEcho;          // the session the sender keeps for its peer, as its bytes
};

size_t WriteConnectRequest(const ConnectRequest& request, uint8_t* out, size_t capacity);
size_t WriteDisconnectPacket(const DisconnectPacket& packet, uint8_t* out, size_t capacity);
size_t WritePingPacket(const PingPacket& packet, uint8_t* out, size_t capacity);
// The header of any system packet of 11 bytes or more.
bool ParseSystemHeader(const uint8_t* data, size_t length, SystemPacketHeader& header);
// Each takes exactly its packet's length (a connect request 19, through a relay 31).
bool ParseConnectRequest(const uint8_t* data, size_t length, ConnectRequest& request);
bool ParseDisconnectPacket(const uint8_t* data, size_t length, DisconnectPacket& packet);
bool ParsePingPacket(const uint8_t* data, size_t length, PingPacket& packet);

// The kind a receiver accepts a connect request's version as (read, then byte-swapped), or
// kProtocolNone: the request is refused with reason 9.
uint8_t AcceptConnectVersion(uint32_t versionWord);
// A legacy peer's checksum matches as read or byte-swapped, a current peer's only as read.
bool ConnectChecksumMatches(uint8_t protocolKind, uint32_t checksumWord, uint32_t ownKeptChecksum);

struct UserPacketHeader
{
    uint16_t connectionId;  // nonzero
    uint16_t packetId;
    uint16_t session;       // as its bytes
};

size_t WriteUserPacketHeader(const UserPacketHeader& header, uint8_t* out, size_t capacity);
bool ParseUserPacketHeader(const uint8_t* data, size_t length, UserPacketHeader& header);

// The acknowledgement section after the header, 2 + 4 × AcksType bytes in both framings: the
// newest reliable id (legacy) or the ring's base (current), then the bits.
struct AckSectionView
{
    uint16_t id;
    const uint8_t* bits;
    uint32_t bitBytes;
};
size_t AckSectionSize(uint32_t acksType);
size_t WriteLegacyAckSection(uint16_t lastReliableId, const AckWindow& window, uint8_t* out, size_t capacity);
// The ring from its oldest byte to its newest.
size_t WriteCurrentAckSection(const ReceivedIdRing& ring, uint8_t* out, size_t capacity);
bool ParseAckSection(const uint8_t* data, size_t length, uint32_t acksType, AckSectionView& view);

// A length of the current framing: 1 byte below 128, else 2 (0x80 | value >> 8, value & 0xFF).
// The writer answers 0 for a value above 32767; the reader answers the bytes it took, 0 when the
// field is cut short.
size_t WriteLengthField(uint32_t value, uint8_t* out, size_t capacity);
size_t ReadLengthField(const uint8_t* data, size_t length, uint16_t* value);

// The per-message prefix fields after a message's channel and length.
struct MessagePrefix
{
    bool hasReliableId;
    uint16_t reliableId;
    bool hasFragment;      // message id, fragment index, fragment count
    bool groupMessageId;   // current framing, combined group of a fragmented channel: the id alone
    uint8_t messageId;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    bool hasSequence;
    uint8_t sequence;
};

enum class FrameParse
{
    kOk,
    kMalformed,  // the packet is not well formed: the connection is closed with error 5
};

// The channels of a connection as the framing needs them: each channel's QosInfo flags.
struct ChannelFlagsView
{
    const uint8_t* flags;
    uint32_t count;
};

// Legacy framing: channel, 2-byte combined flag and total length (the 3 header bytes included),
// prefix (reliable id first, then the fragment header or the sequence), payload.
struct LegacyMessageView
{
    uint8_t channel;
    bool combined;          // only on plain reliable channels
    uint16_t totalLength;
    MessagePrefix prefix;
    const uint8_t* payload;
    uint16_t payloadLength;
};
FrameParse ParseLegacyMessage(const uint8_t* data, size_t length, const ChannelFlagsView& channels, LegacyMessageView& view);
// Channel, length word and prefix of a legacy message on a channel of these flags.
size_t LegacyMessageHeaderSize(uint8_t flags);
// The prefix the view names is taken from the channel's flags.
size_t WriteLegacyMessage(uint8_t channel, uint8_t flags, bool combined, const MessagePrefix& prefix, const uint8_t* payload,
                          uint16_t payloadLength, uint8_t* out, size_t capacity);

// Current framing: plain messages, combined groups (254), reliable blocks (255) with their id,
// inner elements of reliable channels; all-cost messages carry their own reliable id.
enum class CurrentElementKind
{
    kPlain,
    kCombinedGroup,   // payload: sub-messages, each a length field and its bytes
    kReliableBlock,   // payload: the inner elements
};

struct CurrentElementView
{
    CurrentElementKind kind;
    uint8_t channel;          // plain and group
    MessagePrefix prefix;     // plain and group; a block's id is prefix.reliableId
    const uint8_t* payload;
    uint16_t payloadLength;
    size_t elementSize;       // bytes of the whole element
};
// A reliable block's inner elements are parsed with the same call over its payload.
FrameParse ParseCurrentElement(const uint8_t* data, size_t length, const ChannelFlagsView& channels, CurrentElementView& view);
size_t WriteCurrentMessage(uint8_t channel, uint8_t flags, bool group, const MessagePrefix& prefix, const uint8_t* payload,
                           uint16_t payloadLength, uint8_t* out, size_t capacity);
// The block's lead byte, length (the id and the inner bytes) and id; the inner elements follow.
size_t WriteReliableBlockHeader(uint16_t reliableId, uint16_t innerLength, uint8_t* out, size_t capacity);
// The next sub-message of a combined group's payload: false at the end or when it is cut short
// (malformed is then set).
bool NextCombinedPart(const uint8_t*& cursor, size_t& left, const uint8_t** part, uint16_t* partLength, bool* malformed);
