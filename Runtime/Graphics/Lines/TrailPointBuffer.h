#pragma once
// The recorded points of a trail renderer: a ring of (world position, game time) slots, shared by
// reference count with the geometry jobs that read it and copied on write, like LinePositions.
// The slot array's size is the ring's capacity; it grows by one slot whenever the ring is full and
// shrinks only when the trail is cleared.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

struct TrailPoint
{
    Vector3f position;
    // The game time, in seconds, at which the point was recorded.
    float time;
};

struct TrailPointBuffer
{
    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    dynamic_array<TrailPoint> slots;

    // No slots, count 1.
    static TrailPointBuffer* Create(MemLabelIdentifier label);
    TrailPointBuffer* Retain();
    // Drops one reference; the last one frees the block.
    void Release();

private:
    explicit TrailPointBuffer(MemLabelIdentifier label);
};

// The holder's block made writable: a shared block is replaced by a copy with the same slots and
// count 1 (and the holder's reference on the old one dropped).
TrailPointBuffer& MakeUniqueTrailPoints(TrailPointBuffer*& block);
