#pragma once
// The decisions made when a light gets a shadow map for a frame: whether its receivers give it
// one at all, the map's size (from the screen or the light's own resolution, capped by the
// device and its video memory), the cascade split distances of a directional light, and the
// map's layout and render-texture format.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

struct GraphicsCaps;

enum ShadowLightType : int32_t
{
    kShadowLightSpot = 0,
    kShadowLightDirectional = 1,
    kShadowLightPoint = 2,
    kShadowLightArea = 3,
};

// Render-texture formats a shadow map is made in.
enum ShadowMapFormat : int32_t
{
    kShadowMapFormatARGB32 = 0,
    kShadowMapFormatDepth = 1,
    kShadowMapFormatShadowMap = 3,
    kShadowMapFormatRGHalf = 12,
    kShadowMapFormatRFloat = 14,
    kShadowMapFormatRHalf = 15,
    kShadowMapFormatNone = 28,
};

// What the device allows shadow maps.
struct ShadowDeviceLimits
{
    int32_t maxRenderTextureSize = 8192;
    int32_t maxCubeMapSize = 8192;
    float videoMemoryMB = 1024.0f;
    bool renderToCubemap = true;
    bool nativeShadowMaps = true;
    // Point-light distances go to four 8-bit channels.
    bool pointShadowsInARGB32 = false;
    // Indexed by render-texture format.
    bool renderable[32] = {};

    static ShadowDeviceLimits FromCaps(const GraphicsCaps& caps);
};

// Empty bounds (minimum all +infinity or maximum all -infinity), and bounds with any component
// that is not finite, give no shadow map: they would give NaN shadow matrices.
bool ReceiverBoundsGiveNoShadowMap(const Vector3f& min, const Vector3f& max);

int32_t GetShadowMapMaxSize(const ShadowDeviceLimits& device, int32_t lightType, int32_t customResolution, int32_t resolutionShift);
// The square size of the light's map. rectWidth and rectHeight: the light's screen rectangle as
// fractions of the viewport.
int32_t CalculateShadowMapSize(const ShadowDeviceLimits& device, float viewportWidth, float viewportHeight, int32_t lightType, float rectWidth,
                               float rectHeight, int32_t resolutionShift, int32_t customResolution);

const int32_t kMaxShadowCascades = 4;

struct ShadowCascadeSplits
{
    int32_t count;
    // Boundaries along the view in world units and as fractions of the shadowed range; entries
    // past the last cascade keep growing by 1 %.
    float distances[kMaxShadowCascades + 1];
    float fractions[kMaxShadowCascades + 1];
};

// split4: the three inner boundaries of four cascades, as fractions.
void CalculateShadowCascadeSplits(int32_t lightType, bool orthographic, bool tierUsesCascades, int32_t qualityCascades, float split2, const Vector3f& split4,
                                  float nearPlane, float shadowDistance, ShadowCascadeSplits& out);

struct ShadowMapLayout
{
    int32_t width;
    int32_t height;
    int32_t format;
    bool isCube;
};

// False when the device cannot make the light's map (a point light without cube render targets
// or without a renderable distance format).
[[nodiscard]] bool ChooseShadowMapLayout(const ShadowDeviceLimits& device, int32_t lightType, int32_t size, int32_t cascadeCount, ShadowMapLayout& out);

// ---- Whether shadows are drawn -------------------------------------------------------------------
// The device can render into cube maps and depth textures and has non-power-of-two textures.
bool DeviceSupportsShadows(const GraphicsCaps& caps);
bool DeviceSupportsShadows();
// The build has shadows and the device supports them (the script query).
bool SystemSupportsShadows();
// The above, and the device samples shadow-map depth directly.
bool SystemSupportsRawShadowDepthSampling();
// The build has shadows, the device supports them, the quality level has shadows and, when
// checkDistance is set, a shadow distance above 0.
bool AreShadowsEnabled(bool buildHasShadows, bool deviceSupportsShadows, int32_t qualityShadows, float shadowDistance, bool checkDistance);
bool AreShadowsEnabled(bool checkDistance);
// Both build flags, quality shadows above hard only and a shadow distance above 0.
bool AreSoftShadowsAllowed(bool buildHasShadows, bool buildHasSoftShadows, int32_t qualityShadows, float shadowDistance);
