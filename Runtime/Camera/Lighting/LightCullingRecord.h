#pragma once
// What a camera cull reads of one listed light, kept by the light manager in one packed array in
// list order, so that a cull walks that array instead of each light's component, game object and
// shared data. The manager rewrites a record when its light's data may have changed.
#include <cstdint>
#include "Runtime/Math/Vector4f.h"

class GameObject;
class Light;
struct SharedLightData;

// The light's volume as the screen-rectangle code builds it: the local-to-world axes and position
// (x, y, z column by column), the range and, for a spot light, the cotangent of half its angle.
struct LightVolume
{
    float axes[12];
    float range;
    float spotCotangent;
    int32_t type;
};

struct alignas(64) LightCullingRecord
{
    // First line: what gathering tests and copies.
    // Centre and radius of the bounding sphere (a spot light's: range over the cosine of half its angle).
    Vector4f sphere;
    Light* light;
    GameObject* gameObject;
    uint32_t cullingMask;
    int32_t type;
    // Whether the light lights anything at all: not baked only, bright enough and with influence.
    uint8_t lights;
    // 1: shadows on at full strength.
    uint8_t shadowByte;
    // Set when the light's data may have changed since the record was written.
    uint8_t stale;
    // Second line: what the screen rectangle of a visible light needs.
    LightVolume volume;
};

LightVolume MakeLightVolume(const SharedLightData& data);
// Rewrites everything but the stale flag from the light and its current data.
void FillLightCullingRecord(Light& light, LightCullingRecord& record);
