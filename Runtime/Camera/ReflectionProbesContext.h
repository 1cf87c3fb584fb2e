#pragma once
// The reflection probes as one cull sees them: a box and a data record per probe, plus the default
// pair used where no probe reaches. The probe code fills it through its hook; without one it is
// empty. Each cull's copy replaces the records' valid flags with their visibility.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

struct ReflectionProbeData
{
    Matrix4x4f localToWorld;
    Vector4f hdrDecodeValues;
    Vector3f boxOffsetCenter;
    float blendDistance;
    int32_t importance;
    int32_t boxProjection;
    int32_t probeInstanceID;
    int32_t textureInstanceID;
    // Set by the probe manager; replaced by the probe's visibility in a cull's copy.
    uint8_t valid;
    uint64_t sceneCullingMask;
};

struct ReflectionProbeBlend
{
    int32_t probeIndex[2] = {-1, -1};
    float weight[2] = {0.0f, 0.0f};
};

struct ReflectionProbesContext
{
    explicit ReflectionProbesContext(MemLabelIdentifier label) : bounds(label), data(label) {}

    void CopyFrom(const ReflectionProbesContext& source)
    {
        bounds = source.bounds;
        data = source.data;
        defaultBlend = source.defaultBlend;
    }

    dynamic_array<AABB> bounds;
    dynamic_array<ReflectionProbeData> data;
    ReflectionProbeBlend defaultBlend;
};
