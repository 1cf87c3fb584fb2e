#pragma once
// The reflection probes as one cull sees them: a box and a data record per probe slot, plus the
// default pair used where no probe reaches. The reflection probes manager keeps one and each cull
// copies it (an empty one without the manager); the copy replaces the records' valid flags with
// their visibility.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Camera/ReflectionProbeBlend.h"

struct ReflectionProbeData
{
    // The device id of the probe's texture; the black cube's when it has none.
    int32_t textureID;
    // The texture's decode values, multiplied by the probe's intensity.
    Vector4f hdrDecodeValues;
    Vector3f boxOffsetCenter;
    float blendDistance;
    // Its translation column is the probe's position.
    Matrix4x4f localToWorld;
    int32_t importance;
    // 0 for none.
    int32_t textureInstanceID;
    int32_t boxProjection;
    int32_t probeInstanceID;
    // Set by the probe manager; replaced by the probe's visibility in a cull's copy.
    uint8_t valid;
    uint64_t sceneCullingMask;
};

struct ReflectionProbesContext
{
    explicit ReflectionProbesContext(MemLabelIdentifier label) : bounds(label), data(label) { ReflectionProbeBlend::Clear(defaultBlend); }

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
