#pragma once
// Where a connection keeps the reliable messages it sent until the peer acknowledges them: a
// SentMessageWindow for the legacy protocol, a SentMessageRing for the current one. Both are sized
// from the acknowledgement bits (32 to 128) and made once, with the connection, when its AcksType
// is not 0; the send path fills them and the acknowledgement processing frees their slots.
#include <cstdint>
#include "Modules/VIVERE/TransportRecords.h"

struct SentMessageWindow
{
    uint8_t inFlight;
    uint8_t newest;        // index of the newest slot; starts at size − 1
    uint8_t size;          // = bits
    TransportEvent** slots;
    uint32_t freeMask[4];  // a set bit marks a free slot
};

struct SentMessageRing
{
    uint16_t slotCount;    // = bits
    uint16_t idOrigin;     // starts at bits
    uint16_t inFlight;
    uint16_t headByte;
    TransportEvent** slots;
    uint8_t* flags;        // one byte per eight slots
};

void CreateSentMessageWindow(SentMessageWindow& window, uint32_t bits);
void DestroySentMessageWindow(SentMessageWindow& window);
// Releases every message still held, newest first, and frees its slot.
void ReleaseSentMessageWindow(SentMessageWindow& window, const MessageCallback& release);

void CreateSentMessageRing(SentMessageRing& ring, uint32_t bits);
// Whether the peer acknowledged the reliable id: the ring has moved past it, or its bit is set.
// An id the ring has not issued yet counts as unacknowledged.
bool IsSentIdAcknowledged(const SentMessageRing& ring, uint16_t id);
void DestroySentMessageRing(SentMessageRing& ring);
// Releases the messages of every flag byte that is not full, clears the flags and starts the ids
// over.
void ReleaseSentMessageRing(SentMessageRing& ring, const MessageCallback& release);
