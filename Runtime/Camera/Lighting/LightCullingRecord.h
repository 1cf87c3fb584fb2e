#pragma once
// What a camera cull reads of one listed light, kept by the light manager in one packed array in
// list order, so that a cull walks that array instead of each light's component, game object and
// shared data, with the light volumes the cull projects in a parallel array. The manager rewrites
// both when the light's data may have changed.
#include <cstdint>
#include "Runtime/Math/Vector4f.h"

class GameObject;
class Light;
struct SharedLightData;

// The light's volume as the screen-rectangle code builds it: the local-to-world axes and position
// (x, y, z column by column), the range and, for a spot light, the cotangent of half its angle.
struct alignas(64) LightVolume
{
    float axes[12];
    float range;
    float spotCotangent;
    int32_t type;
};

// Two records share a cache line: a cull's walk reads 32 bytes per light.
struct alignas(32) LightCullingRecord
{
    // Centre and radius of the bounding sphere (a spot light's: range over the cosine of half its angle).
    Vector4f sphere;
    // The light's game object's scene culling mask; 0 without a game object.
    uint64_t sceneMask;
    uint32_t cullingMask;
    int8_t type;
    // Whether the light lights anything at all: not baked only, bright enough and with influence.
    uint8_t lights;
    // 1: shadows on at full strength.
    uint8_t shadowByte;
    // Set when the light's data may have changed since the record was written.
    uint8_t stale;
};
static_assert(sizeof(LightCullingRecord) == 32);

LightVolume MakeLightVolume(const SharedLightData& data);
// Rewrites everything but the stale flag from the light and its current data.
void FillLightCullingRecord(const Light& light, LightCullingRecord& record);
