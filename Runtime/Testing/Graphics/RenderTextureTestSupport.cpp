/*
 * Gives render texture tests a device, a surface map and generous graphics capabilities, and
 * destroys the textures they track. SetUp points the engine's camera and colour space queries at
 * functions that read the running fixture, so a test changes the answers by setting its own
 * members. TearDown destroys the tracked textures first, while the map and the device still exist,
 * and then undoes the hooks and resets the capabilities.
 */
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include <algorithm>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace rttest
{
namespace
{
// The hooks are plain functions without a context argument, so they reach the fixture through this
// pointer; one fixture can be current at a time.
RenderTextureTest* s_CurrentRenderTextureTest = nullptr;

bool AnswerFakeCamera(CurrentCameraInfo& info)
{
    // On false, info is left as the caller passed it.
    if (s_CurrentRenderTextureTest == nullptr || !s_CurrentRenderTextureTest->camera.present)
        return false;
    info = s_CurrentRenderTextureTest->camera.info;
    return true;
}

int32_t AnswerFakeColorSpace() { return s_CurrentRenderTextureTest != nullptr ? s_CurrentRenderTextureTest->colorSpace : 0; }
}

// Sets the bit whose position is the count: {1, 4} gives 2 + 16 = 18. Duplicates change nothing
// and an empty list gives 0; counts must lie in 0 to 63 for the shift to be defined.
uint64_t SampleMask(std::initializer_list<int> counts)
{
    uint64_t mask = 0;
    for (int count : counts)
        mask |= uint64_t(1) << count;
    return mask;
}

void ResetRenderTextureCaps()
{
    // The texture defaults come first, so the render texture values below win where both set the
    // same field.
    texturetest::ResetTextureCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 8192;
    caps.hasMipMappedRenderTextures = true;
    caps.renderTextureNpotSupport = 2;
    caps.hasMultisampledRenderTargets = true;
    caps.hasRenderToCubemap = true;
    caps.has3DTextures = true;
    caps.has3DRenderTextures = true;
    caps.hasArrayTextures = true;
    caps.shaderCaps |= 0x2000u;
    caps.hasDepthTextures = true;
    std::fill(std::begin(caps.renderTextureFormatSupport), std::end(caps.renderTextureFormatSupport), true);
    std::fill(std::begin(caps.randomWriteFormatSupport), std::end(caps.randomWriteFormatSupport), true);
    for (auto& column : caps.renderTextureFormatMasks)
        std::fill(std::begin(column), std::end(column), ~uint64_t(0));
    GetRenderTextureCaps() = RenderTextureCaps();
}

void RenderTextureTest::SetUp()
{
    texturetest::EnsureTextureEnvironment();
    ResetRenderTextureCaps();
    device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    CreateRenderSurfaceMap();
    s_CurrentRenderTextureTest = this;
    GetRenderTextureCameraHooks().getCurrentCamera = AnswerFakeCamera;
    SetActiveColorSpaceQuery(AnswerFakeColorSpace);
    Texture::SetAnisotropicFilteringMode(kAnisotropicEnable, true);
}

void RenderTextureTest::TearDown()
{
    // Tracking by id instead of by pointer lets a test destroy a texture itself: the look-up then
    // finds nothing and the entry is skipped.
    for (InstanceID id : tracked)
        if (Object* object = FindObjectInIdMap(id))
            DestroySingleObject(object);
    tracked.clear();
    GetRenderTextureCameraHooks() = RenderTextureCameraHooks();
    SetActiveColorSpaceQuery(nullptr);
    s_CurrentRenderTextureTest = nullptr;
    DestroyRenderSurfaceMap();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
    // Capabilities are global, so whatever the test switched off is restored for later tests.
    ResetRenderTextureCaps();
}

RenderTexture* RenderTextureTest::NewRenderTexture()
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Track(texture);
    return texture;
}

// Null is accepted, so the result of a creation that may fail can be passed straight in.
void RenderTextureTest::Track(RenderTexture* texture)
{
    if (texture != nullptr)
        tracked.push_back(texture->GetInstanceID());
}
}
