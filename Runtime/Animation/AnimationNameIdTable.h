#pragma once
// The value names the animation run time knows of its own, with their ids (the CRC-32 of the
// name), so that code asks for an id by number without hashing. The order is part of the
// interface: callers address entries by index (kGravityWeightNameIndex for "GravityWeight").
#include <cstdint>

struct AnimationNameId
{
    uint32_t id;
    const char* name;
};

const uint32_t kAnimationNameIdCount = 103;
const uint32_t kGravityWeightNameIndex = 43;

struct AnimationNameIdTable
{
    AnimationNameId entries[kAnimationNameIdCount];
};

// Built once per process on the first call of either getter (thread-safe); read-only afterwards.
const AnimationNameIdTable& GetAnimationNameIdTable();
// The id of entry `index` (< kAnimationNameIdCount).
uint32_t GetAnimationNameId(uint32_t index);
// Clears every entry, then fills id and name in index order.
void BuildAnimationNameIdTable(AnimationNameIdTable& table);
