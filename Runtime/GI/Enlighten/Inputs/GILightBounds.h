#pragma once
// Bounding shapes of lights and the occlusion-mask channels of overlapping mixed lights, for the
// baking bookkeeping: lights whose volumes meet never share a channel.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/ConeOverlap.h"
#include "Runtime/Math/Matrix3x3f.h"

class Light;
struct SharedLightData;

struct GILightBounds
{
    Sphere sphere;
    // Spot lights only.
    Vector3f apex;
    Matrix3x3f orientation;
    float baseRadius[2];
    float unused;
    float length;
    bool isSpot;
};

// A sphere around a light's reach (the area range for area lights); for a spot light the sphere
// through its cone's apex and rim, and the cone itself (the base radius from the light's cached
// spot cotangent).
void ComputeLightBounds(const SharedLightData& light, GILightBounds& out);

// One channel per light (resized to the light count): directional mixed shadowed lights take the
// first channels in order, then spot and point ones fill the remaining channels in order, each
// into the first channel none of whose lights it overlaps; -1 for lights left without one.
void AssignOcclusionMaskChannels(const dynamic_array<Light*>& lights, int32_t channelCount, dynamic_array<int32_t>& channels);
