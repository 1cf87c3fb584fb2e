/*
 * Computes bounding volumes for lights and uses them to share a few occlusion-mask channels among
 * mixed shadowed lights. Directional lights are numbered first, then spot and point lights are
 * packed greedily, testing each against the lights already in the channel. The order of the light
 * list therefore affects the result.
 */
#include "Runtime/GI/Enlighten/Inputs/GILightBounds.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/GI/Enlighten/Inputs/GILightGathering.h"
#include "Runtime/Geometry/BoundingSpheres.h"

namespace
{
// Marks a light waiting for a channel during the assignment and, in the result, one that got none.
const int32_t kUnplaced = -1;
const int32_t kUntouched = -2;
const int32_t kMixedLightmapping = 1;

// The axis is the orientation's third column, normalised because the world matrix may carry scale.
Cone ConeOf(const GILightBounds& bounds)
{
    const Vector3f axis(bounds.orientation.Get(0, 2), bounds.orientation.Get(1, 2), bounds.orientation.Get(2, 2));
    return Cone{bounds.apex, Normalize(axis), bounds.length, bounds.baseRadius[0]};
}

// The sphere test rejects distant pairs cheaply before any cone test; for two lights that are not
// spots it is the whole answer.
bool LightsOverlap(const GILightBounds& a, const GILightBounds& b)
{
    if (!SpheresOverlap(a.sphere, b.sphere))
        return false;
    if (a.isSpot && b.isSpot)
        return ConesOverlap(ConeOf(a), a.sphere, ConeOf(b), b.sphere);
    if (a.isSpot)
        return ConeOverlapsSphere(ConeOf(a), b.sphere);
    if (b.isSpot)
        return ConeOverlapsSphere(ConeOf(b), a.sphere);
    return true;
}
}

void ComputeLightBounds(const SharedLightData& light, GILightBounds& out)
{
    out = GILightBounds();
    const Matrix4x4f& world = light.m_LocalToWorld;
    const Vector3f position(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
    const float range = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
    out.isSpot = light.m_Type == kLightSpot;
    if (!out.isSpot)
    {
        out.sphere = Sphere(position, range);
        return;
    }
    ComputeConeBoundingSphere(world, out.sphere, range, light.m_SpotCotangent);
    out.apex = position;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.orientation.Get(row, column) = world.Get(row, column);
    // Dividing by the cotangent multiplies by the tangent: range 10 with cotangent 2 gives a base
    // radius of 5.
    out.baseRadius[0] = out.baseRadius[1] = range / light.m_SpotCotangent;
    out.unused = 0.0f;
    out.length = range;
}

void AssignOcclusionMaskChannels(const dynamic_array<Light*>& lights, int32_t channelCount, dynamic_array<int32_t>& channels)
{
    const size_t oldSize = channels.size();
    channels.resize_uninitialized(lights.size());
    for (size_t i = oldSize; i < lights.size(); ++i)
        channels[i] = kUntouched;
    dynamic_array<GILightBounds> bounds(kMemTempAlloc);
    bounds.resize_uninitialized(lights.size());

    int32_t used = 0;
    // Once directional lights have used every channel the scan can stop, as the packing loop below
    // then has none to fill.
    for (size_t i = 0; i < lights.size() && used < channelCount; ++i)
    {
        RefreshLightDataForGI(*lights[i]);
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.m_Lightmapping != kMixedLightmapping || data.m_Shadows.m_Type == 0)
            continue;
        ComputeLightBounds(data, bounds[i]);
        if (data.m_Type == kLightDirectional)
            channels[i] = used++;
        else if (data.m_Type == kLightSpot || data.m_Type == kLightPoint)
            channels[i] = kUnplaced;
    }

    dynamic_array<size_t> inChannel(kMemTempAlloc);
    // Channels are filled one at a time. If A overlaps B but C overlaps neither, A and C share the
    // first free channel and B takes the next.
    for (int32_t channel = used; channel < channelCount; ++channel)
    {
        inChannel.clear();
        for (size_t i = 0; i < lights.size(); ++i)
        {
            if (channels[i] != kUnplaced)
                continue;
            bool overlaps = false;
            // After the first hit the short circuit skips further overlap tests.
            for (size_t j : inChannel)
                overlaps = overlaps || LightsOverlap(bounds[i], bounds[j]);
            if (overlaps)
                continue;
            channels[i] = channel;
            inChannel.push_back(i);
        }
    }
    for (int32_t& channel : channels)
        if (channel == kUntouched)
            channel = kUnplaced;
}
