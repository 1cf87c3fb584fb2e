/*
 * Turns one renderer's sorted light list into a packed block of bytes that the forward passes
 * read. Space for the header is reserved first, the sort then appends pixel light references while
 * vertex lights wait in a local array, and the occlusion values follow. The header is kept in a
 * local copy and written last, because its counts, fades and SH change until then and an append
 * may move the buffer. Lights without a reference of their own end up as the main light, in the
 * SH, or dropped when lightmapped. The same SH and occlusion maths can also be called on its own.
 */
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/ColorRGBAf.h"

namespace
{
// Importance differences of this size or more around a boundary mean the lights are of different
// kinds (important, automatic, not important): no fade across them.
const float kNoFadeImportanceGap = 1000.0f;
// Below this squared distance the light sits on the bounds' centre and has no usable direction;
// dividing by its length would give infinities or NaN.
const float kZeroDirectionSquared = 1e-30f;
// The step-8 insertion can make one vertex light more than the base pass takes.
const int32_t kVertexSlots = kMaxForwardVertexLights + 1;

// Grows the buffer by `bytes` (geometrically, so that many small blocks stay linear) and answers
// where the new bytes start.
size_t AppendBytes(dynamic_array<uint8_t>& buffer, size_t bytes)
{
    const size_t offset = buffer.size();
    const size_t needed = offset + bytes;
    // Doubling keeps the number of moves low: with a capacity of 1000 and 1040 bytes needed, 2000
    // are reserved. Such a move invalidates pointers into the buffer, which is why offsets are
    // handed out.
    if (needed > buffer.capacity())
        buffer.reserve(std::max(needed, buffer.capacity() * 2));
    buffer.resize_uninitialized(needed);
    return offset;
}

void AppendReference(dynamic_array<uint8_t>& buffer, const ActiveLight* light)
{
    const size_t offset = AppendBytes(buffer, sizeof(light));
    std::memcpy(buffer.data() + offset, &light, sizeof(light));
}

// The fade of the light of entry k against its neighbours' importances: 1 unless 0 < k < n - 1
// and the neighbours are less than the gap apart. `computed` tells whether a fade was made.
float BoundaryFade(const ForwardLightEntry* entries, int32_t n, int32_t k, bool& computed)
{
    computed = false;
    // An entry needs a neighbour on both sides to be faded. The -1 that stands for "no light
    // filled the budget" also ends here, so callers may pass it unchecked.
    if (k <= 0 || k >= n - 1)
        return 1.0f;
    const float d = entries[k - 1].importance - entries[k + 1].importance;
    // Written as a negation so that a NaN difference, as from two infinite importances, also means
    // no fade.
    if (!(d < kNoFadeImportanceGap))
        return 1.0f;
    computed = true;
    // Places the light between its neighbours: importances 5, 3 and 1 give 2 / 4.001, about 0.5. A
    // light as weak as the next one gets 0, so it is already invisible here when the two swap
    // places. The 0.001 avoids a division by zero when all three are equal.
    return std::clamp((entries[k].importance - entries[k + 1].importance) / (d + 0.001f), 0.0f, 1.0f);
}

bool IsInLayerMask(uint32_t mask, int32_t layer)
{
    // The layer is cut to 0..31, since shifting a 32-bit value by more is undefined.
    return ((mask >> (uint32_t(layer) & 31u)) & 1u) != 0;
}

float LightOcclusion(const ActiveLight& light, const RenderNode& node, const LightProbeContext* probes, float fadeTerm)
{
    // A light without an occlusion index, or a scene without probe data, counts as fully visible.
    if (light.probeOcclusionLightIndex == -1 || probes == nullptr)
        return 1.0f;
    if (RenderNodeUsesExplicitProbe(node))
        return probes->GetProbeOcclusion(node.rendererData.lightProbeIndex, light.probeOcclusionLightIndex);
    // The fade is added before clamping, so a fade of 1 lifts a probe value of 0.3 to 1 and hides
    // the probe's occlusion. The explicit-probe path above returns its value without the fade.
    const float value = probes->InterpolateOcclusion(node.lightProbeCoordinates, light.probeOcclusionLightIndex) + fadeTerm;
    return std::clamp(value, 0.0f, 1.0f);
}

void AddRendererProbe(const RenderNode& node, const LightProbeContext& probes, SphericalHarmonicsL2& sh)
{
    SphericalHarmonicsL2 probe;
    if (RenderNodeUsesExplicitProbe(node))
        probes.GetProbeCoefficients(node.rendererData.lightProbeIndex, probe);
    else
        probes.InterpolateSH(node.lightProbeCoordinates, probe);
    sh += probe;
}

// The lists while they are sorted out; written to the buffer at the end.
struct BlockInProgress
{
    ForwardLightsBlock header;
    // Holds one slot more than is ever counted, so FadeLastPixelLight can shift a full list up by
    // one without writing past the end.
    const ActiveLight* vertexLights[kVertexSlots];
};

void AddToSH(const RenderNode& node, const ActiveLight& light, float weight, BlockInProgress& block)
{
    AddLightToSphericalHarmonics(node.rendererData.worldBounds.m_Center, node.rendererData.worldBounds.m_Extent, *light.light, block.header.sh, weight);
}

// Steps through the sorted list: main light, pixel lights (appended to the buffer as they come),
// vertex lights and SH. Answers the entry that filled the pixel light budget, or -1.
int32_t SortLightsByTreatment(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* entries, int32_t n, const ActiveLights& lights,
                              const RenderNode& node, const ForwardLightsSettings& settings, BlockInProgress& block)
{
    ForwardLightsBlock& h = block.header;
    const ActiveLight* first = lights.lights.empty() ? nullptr : &lights.lights[0];
    const bool noPixelLights = (settings.flags & kForwardLightsNoPixelLights) != 0;
    const bool lightmapped = (settings.flags & kForwardLightsLightmapped) != 0;
    int32_t filledBudget = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        const ActiveLight& light = lights.lights[entries[i].lightIndex];
        // When the caller has already taken light 0 as main light, its own list entry must not add
        // it a second time.
        if (&light == first && h.mainLight != nullptr)
            continue;
        const int32_t mode = light.renderMode;
        // The first directional light without a cookie becomes the main light if none was preset.
        // It leaves the loop here and so uses up none of the pixel budget.
        if (h.mainLight == nullptr && mode != kLightRenderModeNotImportant && light.lightType == kLightDirectional && !ActiveLightHasCookie(light))
        {
            h.mainLight = &light;
            continue;
        }
        // Important lights are taken whatever the budget, but they count towards it. With a budget
        // of 2, the modes important, auto, auto make two pixel lights and send the third on; three
        // important lights all stay and leave no room for an auto one.
        const bool pixelCandidate = mode == kLightRenderModeImportant || (mode == kLightRenderModeAuto && h.pixelLightCount < settings.pixelLightBudget);
        if (pixelCandidate && !noPixelLights)
        {
            AppendReference(buffer, &light);
            ++h.pixelLightCount;
            // Only an automatic light is reported as having filled the budget; when important
            // lights use it up, the result stays -1 and no pixel light fades.
            if (mode != kLightRenderModeImportant && h.pixelLightCount == settings.pixelLightBudget)
                filledBudget = i;
            continue;
        }
        if (lightmapped)
            continue;
        // Vertex slots are for local lights only; directional lights, and local ones that come
        // after the slots are full, go into the SH at full weight.
        if (light.lightType == kLightDirectional || h.vertexLightCount >= kMaxForwardVertexLights)
            AddToSH(node, light, 1.0f, block);
        else
            block.vertexLights[h.vertexLightCount++] = &light;
    }
    return filledBudget;
}

// The light that filled the budget fades out of the pixel lights; the rest of its weight goes to
// the SH (directional) or to the first vertex light. Answers whether a vertex light was dropped.
bool FadeLastPixelLight(const ForwardLightEntry* entries, int32_t n, int32_t filledBudget, const ActiveLights& lights, const RenderNode& node,
                        const ForwardLightsSettings& settings, BlockInProgress& block)
{
    ForwardLightsBlock& h = block.header;
    bool computed;
    h.lastPixelLightFade = BoundaryFade(entries, n, filledBudget, computed);
    // A lightmapped object keeps the fade, but the rest of the light goes nowhere, just as its
    // other non-pixel lights are dropped.
    if (!computed || (settings.flags & kForwardLightsLightmapped) != 0)
        return false;
    const ActiveLight& light = lights.lights[entries[filledBudget].lightIndex];
    if (light.lightType == kLightDirectional)
    {
        // With a fade of 0.25 the add pass draws a quarter of the light and the SH carry the other
        // 0.75.
        AddToSH(node, light, 1.0f - h.lastPixelLightFade, block);
        return false;
    }
    // The light stays in the pixel list and also goes in front of the vertex lights, as it is more
    // important than they are. The ranges overlap, hence memmove.
    std::memmove(block.vertexLights + 1, block.vertexLights, sizeof(block.vertexLights[0]) * size_t(h.vertexLightCount));
    block.vertexLights[0] = &light;
    if (++h.vertexLightCount <= kMaxForwardVertexLights)
        return false;
    // The least important vertex light has slid into the spare slot and is no longer counted, so
    // no reference is written for it.
    h.vertexLightCount = kMaxForwardVertexLights;
    return true;
}
}

bool IsExcludedFromForwardLists(const ActiveLight& light)
{
    // Lights kept only because they light something just off screen.
    return light.listSelector == kActiveLightNearMiss;
}

bool ActiveLightHasCookie(const ActiveLight& light)
{
    return light.lightDataFlag != 0;
}

size_t ForwardLightsBlock::GetSize(int32_t lightCount)
{
    const size_t bytes = sizeof(ForwardLightsBlock) + size_t(lightCount) * (sizeof(const ActiveLight*) + sizeof(float));
    const size_t align = alignof(ForwardLightsBlock);
    // Rounds up to the header's alignment. With 8-byte pointers and an alignment of 8, three
    // lights need 36 bytes after the header, padded to 40.
    return (bytes + align - 1) / align * align;
}

size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* entries, int32_t entryCount, const ActiveLights& lights,
                               const RenderNode& node, bool filterExcluded, float fadeTerm, const ForwardLightsSettings& settings)
{
    const bool vertexLit = (settings.flags & kForwardLightsVertexLitLayout) != 0;
    const bool probeLit = (settings.flags & kForwardLightsLightProbes) != 0;
    // Declared outside the branch because `entries` may point into it for the rest of the
    // function.
    dynamic_array<ForwardLightEntry> kept(kMemTempAlloc);
    if (!vertexLit && filterExcluded)
    {
        kept.reserve(size_t(std::max(entryCount, 0)));
        for (int32_t i = 0; i < entryCount; ++i)
            if (!IsExcludedFromForwardLists(lights.lights[entries[i].lightIndex]))
                kept.push_back(entries[i]);
        entries = kept.data();
        entryCount = int32_t(kept.size());
    }

    // Only the header's place is taken here. References must follow it directly, so nothing else
    // may be appended to this buffer until the block is finished.
    const size_t offset = AppendBytes(buffer, sizeof(ForwardLightsBlock));
    BlockInProgress block;
    ForwardLightsBlock& h = block.header;
    h.mainLight = nullptr;
    h.mainLightOcclusion = 1.0f;
    h.pixelLightCount = 0;
    h.vertexLightCount = 0;
    h.lastPixelLightFade = 1.0f;
    h.lastVertexLightFade = 1.0f;
    h.sh.Clear();

    // This layout has references only: no main light, no ambient or probe SH, and all lights
    // counted as vertex lights.
    if (vertexLit)
    {
        const int32_t n = std::clamp(entryCount, 0, kMaxVertexLitLights);
        for (int32_t i = 0; i < n; ++i)
            AppendReference(buffer, &lights.lights[entries[i].lightIndex]);
        h.vertexLightCount = n;
    }
    else
    {
        const ActiveLight* first = lights.lights.empty() ? nullptr : &lights.lights[0];
        // Light 0 is preferred as main light, but only if it reaches the node's layer and has no
        // cookie. Otherwise the sort may still choose another directional light.
        if (lights.hasMainLight && first != nullptr && IsInLayerMask(first->cullingMask, node.layer) && !ActiveLightHasCookie(*first))
            h.mainLight = first;
        // A probe-lit renderer starts from zero instead, since its own probe is added further
        // down.
        if (!probeLit && settings.probes != nullptr)
            h.sh = settings.probes->ambientProbe;
        if ((settings.flags & kForwardLightsOnlyDirectional) == 0)
        {
            const int32_t filled = SortLightsByTreatment(buffer, entries, entryCount, lights, node, settings, block);
            const int32_t vertexBefore = h.vertexLightCount;
            const bool dropped = FadeLastPixelLight(entries, entryCount, filled, lights, node, settings, block);
            if (h.vertexLightCount > 0)
            {
                // Index of the last kept vertex light's entry. With pixel lights from entries 0
                // and 1 and vertex lights from 2 to 5, j is 5; if the insertion pushed entry 5
                // out, the last one kept is entry 4, hence the 2.
                const int32_t j = h.pixelLightCount + vertexBefore - (dropped ? 2 : 1);
                bool computed;
                h.lastVertexLightFade = BoundaryFade(entries, entryCount, j, computed);
            }
            // Vertex references can only be appended now, because the layout wants all pixel
            // references before them.
            for (int32_t i = 0; i < h.vertexLightCount; ++i)
                AppendReference(buffer, block.vertexLights[i]);
        }
    }

    const int32_t count = h.GetLightCount();
    const size_t occlusionOffset = AppendBytes(buffer, ForwardLightsBlock::GetSize(count) - sizeof(ForwardLightsBlock) - sizeof(void*) * size_t(count));
    // Both pointers are taken after the last append, when the buffer can no longer move under
    // them.
    float* occlusion = reinterpret_cast<float*>(buffer.data() + occlusionOffset);
    const ActiveLight* const* references = reinterpret_cast<const ActiveLight* const*>(buffer.data() + offset + sizeof(ForwardLightsBlock));
    if (probeLit && settings.probes != nullptr)
    {
        const uint8_t usage = node.GetLightProbeUsage();
        if (!vertexLit && (usage == 1 || usage == 2))
            AddRendererProbe(node, *settings.probes, h.sh);
        ComputeLightOcclusionValues(h, references, count, occlusion, node, settings, fadeTerm);
    }
    else
        std::fill(occlusion, occlusion + count, 1.0f);
    std::memcpy(buffer.data() + offset, &h, sizeof(h));
    return offset;
}

void AddLightToSphericalHarmonics(const Vector3f& centre, const Vector3f& extents, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    const ColorRGBAf& c = light.m_FinalColor;
    float v[3];
    if (light.m_Type == kLightDirectional)
    {
        GetLightWorldDirection(light, v);
        // The stored direction is that in which the light shines; the SH take the direction
        // towards the light, as in the local case below.
        sh.AddDirectionalLight(Vector3f(-v[0], -v[1], -v[2]), ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a * weight));
        return;
    }
    GetLightWorldPosition(light, v);
    const Vector3f toLight = Vector3f(v[0], v[1], v[2]) - centre;
    const float distanceSquared = SqrMagnitude(toLight);
    const Vector3f direction = distanceSquared > kZeroDirectionSquared ? toLight * (1.0f / std::sqrt(distanceSquared)) : Vector3f(0.0f, 0.0f, 0.0f);
    const float range = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
    const float rangeSquared = range * range;
    // A light without range lights nothing (and would divide by zero).
    if (!(rangeSquared > 0.0f))
        return;
    const float extentSquared = SqrMagnitude(extents);
    // Falls off with the squared distance relative to the range: range 10 and distance 5 give 1 /
    // (0.25 * 25 + 1), about 0.14. Using at least the extents' length keeps a light inside large
    // bounds from counting at full strength.
    float attenuation = 1.0f / (25.0f / rangeSquared * std::max(distanceSquared, extentSquared) + 1.0f);
    // A light smaller than the bounds reaches only part of them: range 2 against a squared extent
    // of 16 leaves 4 / 16, a quarter.
    if (rangeSquared < extentSquared)
        attenuation *= rangeSquared / extentSquared;
    const float s = attenuation * weight;
    sh.AddDirectionalLight(direction, ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s));
}

void ComputeLightOcclusionValues(ForwardLightsBlock& block, const ActiveLight* const* lights, int32_t lightCount, float* occlusion,
                                 const RenderNode& node, const ForwardLightsSettings& settings, float fadeTerm)
{
    if (block.mainLight != nullptr)
        block.mainLightOcclusion = LightOcclusion(*block.mainLight, node, settings.probes, fadeTerm);
    for (int32_t i = 0; i < lightCount; ++i)
        occlusion[i] = LightOcclusion(*lights[i], node, settings.probes, fadeTerm);
}
