#pragma once
// The storage of a playable's connections, pooled by size class so that connecting and
// disconnecting during a frame never allocates: a record of class c reserves 4 << c ports on each
// side. A class whose free list ran dry during a frame is refilled at the next frame boundary
// (TopUpPlayablePorts) instead of record by record. Records are taken and given back through
// lock-free lists, from job threads too.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/AtomicNode.h"

class Playable;

// A port that something other than a playable occupies: it counts as connected, may be
// overwritten by an output connection and refuses an input connection. Never dereferenced.
inline Playable* const kReservedPlayablePort = reinterpret_cast<Playable*>(uintptr_t(2));

inline bool HoldsPlayable(const Playable* playable)
{
    return playable != nullptr && playable != kReservedPlayablePort;
}

struct PlayablePort
{
    float weight;
    Playable* playable;
};

struct PlayablePorts
{
    explicit PlayablePorts(int32_t sizeClass);

    AtomicNode link;
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    int32_t sizeClass;
};

const int32_t kPlayablePortClassCount = 5;

// Module start and shutdown; shutdown frees the records in the free lists.
void CreatePlayablePortPool();
void DestroyPlayablePortPool();

// A record of the class with both sides empty.
PlayablePorts* TakePlayablePorts(int32_t sizeClass);
void ReturnPlayablePorts(PlayablePorts* ports);
// Room for one more input: the largest class doubles in place, any other moves to the next class
// (the old record goes back). Answers the record the caller keeps.
PlayablePorts* GrowPlayablePorts(PlayablePorts* ports);
// Between frames: refills each class whose free list is empty with as many records as it ever
// created (times the growth factor), once something was created since the last top-up.
void TopUpPlayablePorts();
int32_t PlayablePortsInUse();
int32_t PlayablePortsCreated(int32_t sizeClass);
