/*
 * Decides whether shadows are possible and how large, in which format and with which cascades a
 * light's map is made. The sizing path goes from a pixel estimate or a custom resolution through a
 * power of two and a shift to a cap by light type, and the layout step then turns that size into
 * width, height and format. Most functions take device limits and settings as arguments and keep
 * no state; thin overloads at the end fetch the current build, quality and device values.
 */
#include "Runtime/Camera/ShadowMapSetup.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Bounds custom resolutions as well as automatic ones.
const int32_t kShadowMapSizeLimit = 8192;
const float kPlentyOfVideoMemoryMB = 480.0f;
const float kDirectionalScreenScale = 3.8f;

// The smallest power of two at least v, for v up to 2^30.
uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    // Subtracting one first lets an exact power of two map to itself: 1024 becomes 1023, fills to
    // 1023 and returns 1024, while 1025 becomes 1024, fills to 2047 and returns 2048.
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Truncation of a non-negative pixel count that stays in range (NaN counts as 0).
uint32_t PixelCount(float value)
{
    // Written as a negated comparison because NaN fails every ordering test and so ends up here.
    if (!(value > 0.0f))
        return 0;
    // The upper bound keeps the conversion to an integer defined and the result within the range
    // of NextPowerOfTwo.
    return value >= float(1u << 30) ? (1u << 30) : uint32_t(value);
}

// Tries the formats in order of preference and leaves format untouched when none can be rendered
// to.
bool FirstRenderable(const ShadowDeviceLimits& device, int32_t& format)
{
    for (int32_t candidate : {kShadowMapFormatRFloat, kShadowMapFormatRGHalf, kShadowMapFormatRHalf})
    {
        if (device.renderable[candidate])
        {
            format = candidate;
            return true;
        }
    }
    return false;
}
}

ShadowDeviceLimits ShadowDeviceLimits::FromCaps(const GraphicsCaps& caps)
{
    ShadowDeviceLimits limits;
    limits.maxRenderTextureSize = caps.maxRenderTextureSize;
    limits.maxCubeMapSize = caps.maxCubeMapSize;
    limits.videoMemoryMB = caps.videoMemoryMB;
    limits.renderToCubemap = caps.hasRenderToCubemap;
    limits.nativeShadowMaps = caps.renderTextureFormatSupport[kShadowMapFormatShadowMap];
    for (int32_t format = 0; format < 32 && format < kRenderTextureFormatCount; ++format)
        limits.renderable[format] = caps.renderTextureFormatSupport[format];
    return limits;
}

bool ReceiverBoundsGiveNoShadowMap(const Vector3f& min, const Vector3f& max)
{
    const float inf = std::numeric_limits<float>::infinity();
    // An empty box has its min at +infinity or its max at -infinity, the same form in which a
    // record's caster bounds start.
    if ((min.x == inf && min.y == inf && min.z == inf) || (max.x == -inf && max.y == -inf && max.z == -inf))
        return true;
    // A single infinite or NaN component is enough to reject the bounds.
    for (float v : {min.x, min.y, min.z, max.x, max.y, max.z})
        if (!std::isfinite(v))
            return true;
    return false;
}

// The device limit and 8192 apply to each handled light type. The lower limits that depend on
// video memory apply only without a custom resolution, so a custom size may exceed them.
int32_t GetShadowMapMaxSize(const ShadowDeviceLimits& device, int32_t lightType, int32_t customResolution, int32_t resolutionShift)
{
    const bool plenty = device.videoMemoryMB >= kPlentyOfVideoMemoryMB;
    switch (lightType)
    {
        case kShadowLightDirectional:
        {
            int32_t cap = std::min(device.maxRenderTextureSize, kShadowMapSizeLimit);
            // With little video memory, only the highest resolution level, shift 0, keeps 4096;
            // lower levels stop at 2048.
            if (customResolution <= 0)
                cap = std::min(cap, plenty ? 4096 : (resolutionShift != 0 ? 2048 : 4096));
            return cap;
        }
        case kShadowLightPoint:
        {
            int32_t cap = std::min(device.maxCubeMapSize, kShadowMapSizeLimit);
            if (customResolution <= 0)
                cap = std::min(cap, plenty ? 1024 : 512);
            return cap;
        }
        case kShadowLightSpot:
        {
            int32_t cap = std::min(device.maxRenderTextureSize, kShadowMapSizeLimit);
            if (customResolution <= 0)
                cap = std::min(cap, plenty ? 2048 : 1024);
            return cap;
        }
        default:
            return kShadowMapSizeLimit;
    }
}

int32_t CalculateShadowMapSize(const ShadowDeviceLimits& device, float viewportWidth, float viewportHeight, int32_t lightType, float rectWidth,
                               float rectHeight, int32_t resolutionShift, int32_t customResolution)
{
    const int32_t cap = GetShadowMapMaxSize(device, lightType, customResolution, resolutionShift);
    uint32_t size;
    if (customResolution > 0)
    {
        // A resolution from a file or a script may be anything up to 2^31 - 1: clamping it to the
        // cap first keeps the power of two from overflowing.
        size = NextPowerOfTwo(uint32_t(std::min(customResolution, std::max(cap, 1))));
    }
    else
    {
        uint32_t pixels;
        // A 1920 x 1080 view gives about 7296 pixels, rounded up to 8192; a shift of 1 makes it
        // 4096.
        if (lightType == kShadowLightDirectional)
            pixels = PixelCount(float(PixelCount(std::max(viewportWidth, viewportHeight))) * kDirectionalScreenScale);
        else
        {
            // The rectangle is scaled by the viewport to get pixels. A quarter of a 1920 wide view
            // is 480: a spot light doubles it to 960 and rounds to 1024, a point light rounds to
            // 512.
            const float footprint = std::max(rectWidth * viewportWidth, rectHeight * viewportHeight);
            pixels = PixelCount(lightType == kShadowLightSpot ? 2.0f * footprint : footprint);
        }
        // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, so the shift
        // is clamped first.
        const int32_t shift = std::clamp(resolutionShift, 0, 31);
        size = NextPowerOfTwo(pixels) >> shift;
    }
    switch (lightType)
    {
        case kShadowLightDirectional:
            // The cap is applied after rounding, so a cap that is no power of two can itself be
            // the result: a custom 3000 with a cap of 3000 rounds to 4096 and comes back as 3000.
            // Tiny sizes, including 0, are raised to 32.
            return size < 32 ? 32 : std::min(int32_t(size), cap);
        case kShadowLightPoint:
        case kShadowLightSpot:
            return size < 16 ? 16 : std::min(int32_t(size), cap);
        default:
            return 128;
    }
}

void CalculateShadowCascadeSplits(int32_t lightType, bool orthographic, bool tierUsesCascades, int32_t qualityCascades, float split2, const Vector3f& split4,
                                  float nearPlane, float shadowDistance, ShadowCascadeSplits& out)
{
    int32_t count = 1;
    // Any other quality value, such as 3, falls back to one cascade, as do orthographic cameras
    // and lights that are not directional.
    if (lightType == kShadowLightDirectional && !orthographic && tierUsesCascades && (qualityCascades == 2 || qualityCascades == 4))
        count = qualityCascades;
    out.count = count;
    out.fractions[0] = 0.0f;
    out.fractions[count] = 1.0f;
    if (count == 2)
        out.fractions[1] = split2;
    else if (count == 4)
    {
        out.fractions[1] = split4.x;
        out.fractions[2] = split4.y;
        out.fractions[3] = split4.z;
    }
    out.distances[0] = nearPlane;
    out.distances[count] = shadowDistance;
    // Fractions are measured between the near plane and the shadow distance, not from the camera:
    // near 1, distance 151 and a split of 1/3 give 51.
    for (int32_t i = 1; i < count; ++i)
        out.distances[i] = out.fractions[i] * (shadowDistance - nearPlane) + nearPlane;
    // Fills the slots past the last cascade with slightly growing values, so that they hold no
    // stale data. One cascade ending at 100 is followed by 101 and 102.01.
    for (int32_t j = count + 1; j <= kMaxShadowCascades; ++j)
    {
        out.distances[j] = out.distances[j - 1] * 1.01f;
        out.fractions[j] = out.fractions[j - 1] * 1.01f;
    }
}

// Only point lights can fail. The output is partly written even then, so it may be used only when
// the result is true.
bool ChooseShadowMapLayout(const ShadowDeviceLimits& device, int32_t lightType, int32_t size, int32_t cascadeCount, ShadowMapLayout& out)
{
    out.width = size;
    out.height = size;
    out.isCube = false;
    out.format = kShadowMapFormatNone;
    if (lightType == kShadowLightPoint)
    {
        if (!device.renderToCubemap)
            return false;
        if (device.pointShadowsInARGB32)
        {
            if (!device.renderable[kShadowMapFormatARGB32])
                return false;
            out.format = kShadowMapFormatARGB32;
        }
        else if (!FirstRenderable(device, out.format))
            return false;
        out.isCube = true;
        return true;
    }
    // Two cascades need half the area: a size of 2048 gives 2048 x 1024, room for two squares of
    // 1024.
    if (cascadeCount == 2)
        out.height = size / 2;
    out.format = device.nativeShadowMaps ? kShadowMapFormatShadowMap : kShadowMapFormatDepth;
    return true;
}

// The device's own shadow-map answer, not its depth textures: depth textures alone do not make
// shadows supported.
bool DeviceSupportsShadows(const GraphicsCaps& caps)
{
    return caps.hasRenderToCubemap && caps.renderTextureFormatSupport[kShadowMapFormatShadowMap] && caps.npotSupport != 0;
}

bool DeviceSupportsShadows()
{
    return DeviceSupportsShadows(GetGraphicsCaps());
}

// Missing build settings count as no shadows.
bool SystemSupportsShadows()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->hasShadows && DeviceSupportsShadows();
}

bool SystemSupportsRawShadowDepthSampling()
{
    return SystemSupportsShadows() && GetGraphicsCaps().hasRawShadowDepthSampling;
}

bool AreShadowsEnabled(bool buildHasShadows, bool deviceSupportsShadows, int32_t qualityShadows, float shadowDistance, bool checkDistance)
{
    if (!buildHasShadows || !deviceSupportsShadows || qualityShadows == 0)
        return false;
    // Without checkDistance a shadow distance of 0 does not disable shadows.
    return !checkDistance || shadowDistance > 0.0f;
}

bool AreShadowsEnabled(bool checkDistance)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (build == nullptr || quality == nullptr)
        return false;
    return AreShadowsEnabled(build->hasShadows, DeviceSupportsShadows(), quality->GetCurrent().shadows, quality->GetShadowDistance(), checkDistance);
}

bool AreSoftShadowsAllowed(bool buildHasShadows, bool buildHasSoftShadows, int32_t qualityShadows, float shadowDistance)
{
    // A shadow quality of 1 still enables shadows in AreShadowsEnabled but not soft ones. Device
    // support is not tested here.
    return buildHasShadows && buildHasSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}
