#pragma once
// The two records every stage of the transport passes along: a datagram buffer (TransportPacket,
// the record followed by its bytes) and the record of one queued or received message, connection
// event or worker request (TransportEvent).
#include <atomic>
#include <cstdint>
#include <sys/socket.h>

// The room a packet buffer keeps in front of its datagram bytes for the record's fields: a buffer
// is MaxPacketSize + this many bytes.
const uint32_t kPacketRecordRoom = 176;

struct TransportPacket
{
    TransportPacket* next;
    TransportPacket* prev;
    int32_t hostId;
    uint8_t hostGeneration;
    // 0: a buffer of a packet pool; 1: a reassembled message of the fragment allocator.
    uint8_t origin;
    uint16_t dataLength;
    uint32_t receiveTime;  // transport clock when the reactor read it
    sockaddr_storage address;
    uint32_t addressLength;
    std::atomic<int32_t> referenceCount;
    uint32_t capacity;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kPacketRecordRoom; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + kPacketRecordRoom; }
};
static_assert(sizeof(TransportPacket) <= kPacketRecordRoom, "the record fits the room kept in front of the bytes");

struct TransportEvent
{
    TransportEvent* next;
    TransportEvent* prev;
    TransportPacket* storage;  // the buffer holding the bytes; null without data
    uint8_t* data;             // the first byte of the message inside storage
    uint8_t hostGeneration;
    uint16_t session;
    uint16_t length;
    uint8_t messageId;         // of a fragment: its fragment header's message id
    uint8_t fragmentCount;
    uint8_t fragmentIndex;
    uint8_t combined;          // the payload is a run of sub-messages
    int32_t hostId;
    uint16_t connectionId;
    uint8_t channelId;         // 255 for a connection event
    int32_t origin;            // 0: a host's pool; 1: the worker-event allocator
};

// Hands a message on: to its owner to release it (with whatever it holds) when a window drops
// it, or onwards when a window delivers it.
struct MessageCallback
{
    void (*release)(void* user, TransportEvent* message);
    void* user;
    void operator()(TransportEvent* message) const { release(user, message); }
};
