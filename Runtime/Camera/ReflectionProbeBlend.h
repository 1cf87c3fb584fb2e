#pragma once
// What a renderer samples of the reflection probes: two probes and the first one's weight, in the
// layout the shader values are built from.
#include <cstdint>
#include <cstring>
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

// One probe as a renderer samples it.
struct ReflectionProbeSample
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    int32_t textureID;
    Vector4f hdr;
    Vector3f position;
    // 1 when shaders project the reflection onto the box, else 0.
    float boxProjection;
};

// The two probes a renderer blends; blend is the first one's weight. All bytes zero: a renderer
// without reflection probes.
struct ReflectionProbeBlend
{
    ReflectionProbeSample probes[2];
    float blend;

    static void Clear(ReflectionProbeBlend& blend) { std::memset(static_cast<void*>(&blend), 0, sizeof(blend)); }
    bool operator==(const ReflectionProbeBlend& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(ReflectionProbeBlend) == 124, "two samples of 15 words and the factor");
