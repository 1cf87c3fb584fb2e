#pragma once
// What the render-texture tests share: a recording device installed as the process's device, a
// capable render-texture device (every format, multisampling, every dimension), the surface map,
// a fake current camera and a fake active colour space.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"

namespace rttest
{
// The fake camera the hooks answer; no camera while `present` is false.
struct FakeCamera
{
    bool present = false;
    CurrentCameraInfo info;
};

class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new render texture, awakened; destroyed in TearDown when still alive.
    RenderTexture* NewRenderTexture();
    // Keeps track of a texture made elsewhere so that TearDown destroys it.
    void Track(RenderTexture* texture);

    RecordingGfxDevice* device = nullptr;
    std::vector<InstanceID> tracked;

public:
    // What the hooks answer while the test runs.
    FakeCamera camera;
    int32_t colorSpace = 0;
};

void ResetRenderTextureCaps();
// A sample-count mask of the given counts.
uint64_t SampleMask(std::initializer_list<int> counts);
}
