/*
 * Resets and fills a culling record's planes, masks and modes from values the caller supplies.
 */
#include "Runtime/Camera/CullingParameters.h"
#include <cstring>

void CullingParameters::Init(const LodCameraParameters& lod, uint32_t mask, const Plane* planes, int32_t planeCount)
{
    lodParameters = lod;
    SetPlanes(planes, planeCount);
    cullingMask = mask;
    sceneMask = kDefaultSceneCullingMask;
    layerCull = kLayerCullNone;
}

void CullingParameters::SetPlanes(const Plane* planes, int32_t planeCount)
{
    const int32_t copied = planeCount < 0 ? 0 : (planeCount > kMaxCullingPlanes ? kMaxCullingPlanes : planeCount);
    std::memcpy(cullingPlanes, planes, size_t(copied) * sizeof(Plane));
    // Stored unclamped: a count of 12 copies ten planes yet stays 12 for the cull call's range
    // check.
    cullingPlaneCount = planeCount;
}
