#pragma once
// The key of the contact table and of the ignored pairs: two colliders' instance ids, the lower
// first. Ids rather than pointers, so that a key never names a freed collider's address reused
// by another one.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Collider2D;

struct ColliderPair2D
{
    InstanceID first = 0;
    InstanceID second = 0;

    bool operator==(const ColliderPair2D& o) const { return first == o.first && second == o.second; }
    bool Names(InstanceID id) const { return first == id || second == id; }
    static ColliderPair2D Empty() { return ColliderPair2D{0, 0}; }
    static ColliderPair2D Deleted() { return ColliderPair2D{-1, -1}; }
};

// The lower id first; for equal ids the argument order decides.
ColliderPair2D MakeColliderPair2D(const Collider2D& a, const Collider2D& b);
// True when a is the pair's first collider.
bool IsFirstOfPair2D(const Collider2D& a, const Collider2D& b);

// The first four steps of the 32-bit integer mix over the first id, with the second mixed in at
// the second step: both ids spread over the buckets at the cost of one mix.
inline uint32_t Hash(const ColliderPair2D& pair)
{
    uint32_t a = uint32_t(pair.first);
    const uint32_t b = uint32_t(pair.second);
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu ^ b) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    return a;
}

// Game object instance ids of the transform-interest counts.
struct GameObjectKey2D
{
    InstanceID id = 0;
    bool operator==(const GameObjectKey2D& o) const { return id == o.id; }
};
uint32_t Hash(const GameObjectKey2D& key);
