#pragma once
// Which reflection probes a renderer reflects, and with what weights: the render-node query over a
// probes context (job-safe: it reads only the context and allocates nothing) and the script query
// over the registered probes. A candidate's weight is the volume its box shares with the
// renderer's bounds.
//
// Candidates are ordered by importance (higher first), then by weight (higher first) unless the
// squared difference of the weights is at most 0.00001, then by the distance of their box centre
// to the renderer's centre (nearer first). With the tolerance that order is not transitive, so no
// sort algorithm may rely on it: the render-node query selects the best two in one pass and the
// script query sorts by insertion; both give the sorted order wherever the order is consistent.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"

class ReflectionProbe;
class Transform;
struct ReflectionProbeBlend;
struct ReflectionProbesContext;

enum ReflectionProbeUsage : uint8_t
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3,
};

// -1 for boxes apart (touching counts as overlapping), else the shared volume, at least 0.00001.
float ProbeIntersectionVolume(const AABB& rendererBounds, const AABB& probeBox);
// The first probe's weight; importance2 is -1 and weight2 0 when there is one candidate.
float ComputeProbeBlendFactor(int32_t importance1, const AABB& box1, int32_t importance2, const AABB& box2, const AABB& rendererBounds, uint8_t usage,
                              float weight1, float weight2);

// usage 1 to 3. An own slot outside the context (the context was rebuilt after the node took its
// slot) is ignored and the candidates decide.
void FindProbesForRenderer(const ReflectionProbesContext& context, const AABB& rendererBounds, int16_t ownSlot, int16_t ownImportance, uint8_t usage,
                           ReflectionProbeBlend& out);

// The anchor's own cube probe with a slot (returned, with its slot and importance) and the bounds
// the selection uses: the given ones, or centred on the anchor when it has no probe.
ReflectionProbe* FindOwnProbeAndBounds(Transform* anchor, const AABB& bounds, AABB& queryBounds, int16_t& ownSlot, int16_t& ownImportance);

struct ReflectionProbeWeight
{
    ReflectionProbe* probe;
    float weight;
};
// Every registered probe overlapping the renderer, best first, with its share of the blend.
// Usage 0 leaves the output untouched.
void GetClosestReflectionProbes(const AABB& rendererBounds, Transform* anchor, uint8_t usage, dynamic_array<ReflectionProbeWeight>& out);
