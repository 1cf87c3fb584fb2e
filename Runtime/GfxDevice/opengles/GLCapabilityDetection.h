#pragma once
// What the running GL context can do, read once when the GL device starts: version, GPU family,
// memory, limits, and the feature flags every other GL file decides by. Runs on the device
// thread through the published wrapper (CurrentGLFunctionsGLES), after the entry points are
// loaded.
#include <cstdint>

struct GraphicsCaps;
class GLFunctionsGLES;

enum GLDetectionResult : int32_t
{
    kGLDetectionSucceeded = 0,
    // A desktop context below 3.2: it lacks entry points the device calls, so it is refused
    // (level 0) and the device's initialisation fails.
    kGLDetectionContextTooOld,
};

// level is lowered to what the context offers and written back (0 when refused).
[[nodiscard]] GLDetectionResult DetectGLCapabilities(GraphicsCaps& caps, int32_t& level);

// The level a request gives on a context of that version; 0 for a desktop version below 3.2.
int32_t ClampGLLevelToContext(int32_t requested, int32_t major, int32_t minor);

bool HasTextureStorage(int32_t esVersion, int32_t level, bool clamped);
// From the renderer string: GPUs too old for the full ES 2.0 feature set.
bool IsOldMobileGpu(const GraphicsCaps& caps);

// The PCI ids under /sys/class/drm/card0/device; 0 for what cannot be read.
void QueryDrmDeviceIds(uint32_t& vendor, uint32_t& device);

struct FramebufferBitsGLES
{
    int32_t red, green, blue, alpha, depth, stencil;
    int32_t samples, sampleBuffers, coverageSamples, coverageBuffers;
};
// The bits of the currently bound framebuffer.
void QueryFramebufferBits(FramebufferBitsGLES& result, GLFunctionsGLES& wrapper);
