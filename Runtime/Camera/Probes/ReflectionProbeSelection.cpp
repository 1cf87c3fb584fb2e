// Reflection probe selection and blend weights.
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include <algorithm>
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Chooses the reflection probes for a renderer and how strongly each counts. There are two routes:
// FindProbesForRenderer reads the slot arrays of a context and fills the blend used for drawing,
// while GetClosestReflectionProbes walks the manager's live probes and answers scripts. Both
// measure the overlap with ProbeIntersectionVolume, order with ComesBefore and weigh the best two
// with ComputeProbeBlendFactor, so a change to one of these moves both results together.
// FindOwnProbeAndBounds handles anchors, which can name a probe outright or move the query. The
// constant is a floor that keeps volumes above zero.
const float kMinimumVolume = 0.00001f;
// Compared with a squared difference, so weights less than about 0.0032 apart count as equal.
const float kWeightTolerance = 0.00001f;

struct Candidate
{
    int64_t slot;
    // An overlap volume in world units, not a 0 .. 1 share; a renderer's own probe simply gets 1.
    float weight;
    int32_t importance;
    Vector3f center;
};

float Volume(const AABB& box)
{
    // Extents are half sizes, hence the doubling: (1, 2, 3) gives 2 * 4 * 6 = 48. A flat renderer
    // would give 0 and is raised to the floor, since the blend factor divides by this.
    const float v = 2.0f * box.m_Extent.x * 2.0f * box.m_Extent.y * 2.0f * box.m_Extent.z;
    return std::max(v, kMinimumVolume);
}

// The order of the header, against the renderer's centre.
bool ComesBefore(int32_t importanceA, float weightA, const Vector3f& centerA, int32_t importanceB, float weightB, const Vector3f& centerB,
                 const Vector3f& rendererCenter)
{
    // Importance decides alone; a barely touching probe of importance 2 beats an enclosing one of
    // importance 1.
    if (importanceA != importanceB)
        return importanceA > importanceB;
    const float difference = weightA - weightB;
    // Squaring avoids a sign test. A difference of 0.01 squares to 0.0001 and decides; 0.002
    // squares to 0.000004 and leaves the choice to the distance.
    if (difference * difference > kWeightTolerance)
        return weightA > weightB;
    // Strictly less, so for two probes that match in everything neither comes first and the
    // earlier one keeps its place.
    return SqrMagnitude(centerA - rendererCenter) < SqrMagnitude(centerB - rendererCenter);
}

bool ComesBefore(const Candidate& a, const Candidate& b, const Vector3f& rendererCenter)
{
    return ComesBefore(a.importance, a.weight, a.center, b.importance, b.weight, b.center, rendererCenter);
}

void SampleFromSlot(const ReflectionProbesContext& context, int64_t slot, ReflectionProbeSample& out)
{
    // No range check here: the slot must be below the length of both arrays, which
    // FindProbesForRenderer ensures.
    const AABB& box = context.bounds[size_t(slot)];
    const ReflectionProbeData& data = context.data[size_t(slot)];
    out.boxCenter = box.m_Center;
    out.boxExtents = box.m_Extent;
    out.textureID = data.textureID;
    out.hdr = data.hdrDecodeValues;
    // The translation column is the probe's position, which differs from the box centre when the
    // box has an offset.
    out.position = Vector3f(data.localToWorld.Get(0, 3), data.localToWorld.Get(1, 3), data.localToWorld.Get(2, 3));
    out.boxProjection = data.boxProjection != 0 ? 1.0f : 0.0f;
}

// A box-projected sample's box must hold the whole renderer.
void EncloseRenderer(ReflectionProbeSample& sample, const AABB& renderer)
{
    // Grows the sample's copy only; the context's box stays as it was. Along one axis, a box of -5
    // .. 5 and a renderer of -1 .. 7 give -5 .. 7, so centre 1 and extent 6.
    Vector3f lo = sample.boxCenter - sample.boxExtents, hi = sample.boxCenter + sample.boxExtents;
    const Vector3f rendererLo = renderer.m_Center - renderer.m_Extent, rendererHi = renderer.m_Center + renderer.m_Extent;
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = std::min(lo[i], std::min(rendererLo[i], rendererHi[i]));
        hi[i] = std::max(hi[i], std::max(rendererLo[i], rendererHi[i]));
    }
    sample.boxCenter = (lo + hi) * 0.5f;
    sample.boxExtents = (hi - lo) * 0.5f;
}
}

// Returns -1 for boxes that are apart and otherwise a positive volume. An overlap of 1 by 2 by 2
// gives 4.
float ProbeIntersectionVolume(const AABB& rendererBounds, const AABB& probeBox)
{
    const Vector3f aLo = rendererBounds.m_Center - rendererBounds.m_Extent, aHi = rendererBounds.m_Center + rendererBounds.m_Extent;
    const Vector3f bLo = probeBox.m_Center - probeBox.m_Extent, bHi = probeBox.m_Center + probeBox.m_Extent;
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Strict comparisons, so boxes that only share a face still count as touching.
        if (aLo[i] > bHi[i] || bLo[i] > aHi[i])
            return -1.0f;
        volume *= std::min(aHi[i], bHi[i]) - std::max(aLo[i], bLo[i]);
    }
    // Touching boxes multiply out to 0; the floor keeps them positive, apart from the -1 of a
    // miss.
    return std::max(volume, kMinimumVolume);
}

// The result is the first probe's share; the rest belongs to the second probe, or to the default
// sample when there is none. A second weight of 0 means there is no second probe, and its
// importance and box are then not read.
float ComputeProbeBlendFactor(int32_t importance1, const AABB& box1, int32_t importance2, const AABB& box2, const AABB& rendererBounds, uint8_t usage,
                              float weight1, float weight2)
{
    const float volume = Volume(rendererBounds);
    if (weight2 > 0.0f)
    {
        // The more important probe counts by how much of the renderer it covers: an overlap of 4
        // in a renderer of volume 8 gives 0.5, however large the other overlap is.
        if (importance1 > importance2)
            return weight1 / volume;
        if (importance1 < importance2)
            return 1.0f - weight2 / volume;
        // Nested boxes of equal importance are treated like unequal importances: one probe counts
        // by its coverage and the other fills the remainder.
        if (box1.IsInside(box2))
            return weight1 / volume;
        if (box2.IsInside(box1))
            return 1.0f - weight2 / volume;
        // Peers share in proportion to their overlaps: 4 and 2 give about 0.67 for the first.
        return weight1 / (weight1 + weight2);
    }
    // The only lone-probe case that fades: covering a quarter of the renderer gives 0.25. Other
    // usages show a lone probe at full strength.
    if (usage == kReflectionProbeUsageBlendProbesAndSkybox)
        return std::clamp(weight1 / volume, 0.0f, 1.0f);
    return 1.0f;
}

void FindProbesForRenderer(const ReflectionProbesContext& context, const AABB& rendererBounds, int16_t ownSlot, int16_t ownImportance, uint8_t usage,
                           ReflectionProbeBlend& out)
{
    // Both arrays are indexed by slot, so only the slots present in both can be used.
    const size_t slotCount = std::min(context.bounds.size(), context.data.size());
    if (slotCount == 0)
    {
        out = context.defaultBlend;
        return;
    }
    Candidate best[2] = {};
    int32_t found = 0;
    // An own probe wins without any overlap test. A slot outside the arrays is ignored and the
    // search runs as usual.
    if (ownSlot >= 0 && size_t(ownSlot) < slotCount)
    {
        best[0] = Candidate{ownSlot, 1.0f, ownImportance, context.bounds[size_t(ownSlot)].m_Center};
        found = 1;
        // Forces the blend to 1 below, so the own probe is never mixed with anything.
        usage = kReflectionProbeUsageSimple;
    }
    else
    {
        const Vector3f& center = rendererBounds.m_Center;
        for (size_t slot = 0; slot < slotCount; ++slot)
        {
            const float weight = ProbeIntersectionVolume(rendererBounds, context.bounds[slot]);
            if (weight <= 0.0f)
                continue;
            const Candidate candidate{int64_t(slot), weight, context.data[slot].importance, context.bounds[slot].m_Center};
            // Keeps the best two in a single pass, without sorting or allocating.
            if (found == 0 || ComesBefore(candidate, best[0], center))
            {
                // The old best must move down before it is overwritten. On the first hit this
                // moves an empty entry, which is not read while found is 1.
                best[1] = best[0];
                best[0] = candidate;
                found = std::min(found + 1, 2);
            }
            else if (found == 1 || ComesBefore(candidate, best[1], center))
            {
                best[1] = candidate;
                found = 2;
            }
        }
    }
    if (found == 0)
    {
        out = context.defaultBlend;
        return;
    }
    ReflectionProbeBlend::Clear(out);
    SampleFromSlot(context, best[0].slot, out.probes[0]);
    // With a single hit the second sample is the default one, so a blend below 1 fades towards it.
    if (found == 2)
        SampleFromSlot(context, best[1].slot, out.probes[1]);
    else
        out.probes[1] = context.defaultBlend.probes[1];
    if (usage == kReflectionProbeUsageSimple)
        out.blend = 1.0f;
    else if (found == 2)
        out.blend = ComputeProbeBlendFactor(best[0].importance, context.bounds[size_t(best[0].slot)], best[1].importance,
                                            context.bounds[size_t(best[1].slot)], rendererBounds, usage, best[0].weight, best[1].weight);
    else
        out.blend = ComputeProbeBlendFactor(best[0].importance, context.bounds[size_t(best[0].slot)], -1, AABB(), rendererBounds, usage, best[0].weight,
                                            0.0f);
    // Only samples taken from slots are grown; a default second sample keeps its box. The blend
    // above used the context's boxes, so growing doesn't affect it.
    for (int32_t i = 0; i < found; ++i)
    {
        if (out.probes[i].boxProjection != 0.0f)
            EncloseRenderer(out.probes[i], rendererBounds);
    }
}

ReflectionProbe* FindOwnProbeAndBounds(Transform* anchor, const AABB& bounds, AABB& queryBounds, int16_t& ownSlot, int16_t& ownImportance)
{
    ownSlot = -1;
    ownImportance = -1;
    // Stays the renderer's box without an anchor or when the anchor carries a usable probe.
    // Otherwise the box is moved to the anchor's position and keeps the renderer's extents.
    queryBounds = bounds;
    if (anchor == nullptr)
        return nullptr;
    GameObject* go = anchor->GetGameObjectPtr();
    ReflectionProbe* probe = go != nullptr ? go->QueryComponent<ReflectionProbe>() : nullptr;
    // A planar probe, or one that holds no slot, can't serve as the own probe; the anchor then
    // only moves the query.
    if (probe != nullptr && probe->IsCubeProbe() && probe->GetDataSlot() != -1)
    {
        ownSlot = int16_t(probe->GetDataSlot());
        ownImportance = probe->GetImportance();
        return probe;
    }
    // Terrains would give their own bounds here; this player has no terrain module.
    queryBounds = AABB(anchor->GetPosition(), bounds.m_Extent);
    return nullptr;
}

void GetClosestReflectionProbes(const AABB& rendererBounds, Transform* anchor, uint8_t usage, dynamic_array<ReflectionProbeWeight>& out)
{
    // Returns before the clear, so the caller's array keeps what it held; pass an empty one.
    if (usage == kReflectionProbeUsageOff)
        return;
    out.clear();
    AABB query;
    int16_t ownSlot, ownImportance;
    // The own probe is the whole answer at weight 1, for every usage but off.
    if (ReflectionProbe* own = FindOwnProbeAndBounds(anchor, rendererBounds, query, ownSlot, ownImportance))
    {
        out.push_back(ReflectionProbeWeight{own, 1.0f});
        return;
    }
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return;
    struct ScriptCandidate
    {
        ReflectionProbe* probe;
        float weight;
        AABB box;
    };
    dynamic_array<ScriptCandidate> candidates(kMemTempAlloc);
    for (ReflectionProbe* probe : manager->GetProbes())
    {
        // Taken from the live probe, so a box changed since the last rebuild of the slot data
        // already counts here.
        const AABB box = probe->GetWorldBounds();
        const float weight = ProbeIntersectionVolume(query, box);
        if (weight >= 0.0f)
            candidates.push_back(ScriptCandidate{probe, weight, box});
    }
    const Vector3f& center = query.m_Center;
    auto before = [&center](const ScriptCandidate& a, const ScriptCandidate& b) {
        return ComesBefore(a.probe->GetImportance(), a.weight, a.box.m_Center, b.probe->GetImportance(), b.weight, b.box.m_Center, center);
    };
    // Insertion sort: with the strict comparison, equal candidates stay in the manager's order.
    for (size_t i = 1; i < candidates.size(); ++i)
    {
        // A copy, because the shifting below overwrites this entry.
        const ScriptCandidate moving = candidates[i];
        size_t j = i;
        for (; j > 0 && before(moving, candidates[j - 1]); --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = moving;
    }
    // Every touching probe is listed in order, but only the first two can get a weight; the others
    // stay at 0.
    for (const ScriptCandidate& candidate : candidates)
        out.push_back(ReflectionProbeWeight{candidate.probe, 0.0f});
    if (out.empty())
        return;
    if (usage == kReflectionProbeUsageSimple)
    {
        out[0].weight = 1.0f;
        return;
    }
    const bool two = candidates.size() >= 2;
    // For a lone candidate the second weight is 0, so the placeholder importance and box are not
    // looked at.
    const float factor = ComputeProbeBlendFactor(candidates[0].probe->GetImportance(), candidates[0].box, two ? candidates[1].probe->GetImportance() : -1,
                                                 two ? candidates[1].box : AABB(), query, usage, candidates[0].weight, two ? candidates[1].weight : 0.0f);
    out[0].weight = factor;
    // With one probe the remainder goes to no entry: under the skybox usage a list can hold a
    // single weight of 0.25.
    if (two)
        out[1].weight = 1.0f - factor;
}
