// Render textures on the recording device: the description and its setters, creation with the
// device's abilities, memory estimates, small operations and the texture queries.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using rttest::RenderTextureTest;
using rttest::SampleMask;

// Checks render textures against a device that records calls instead of drawing. A new texture is
// only a description; the setters change it, Create checks and adjusts it and asks the device for
// surfaces, and Release gives those back. Tests therefore configure first, create second, and then
// compare the description, the log and the recorded calls. They steer the outcome by replacing the
// device's answers or by editing the global capability tables before the step that reads them.
TEST_F(RenderTextureTest, NewTextureIsADescriptionWithTheDefaults)
{
    RenderTexture* rt = NewRenderTexture();
    EXPECT_EQ(rt->GetWidth(), 256);
    EXPECT_EQ(rt->GetHeight(), 256);
    EXPECT_EQ(rt->GetAntiAliasing(), 1);
    EXPECT_EQ(rt->GetVolumeDepth(), 1);
    EXPECT_EQ(rt->GetColorFormat(), 0);
    EXPECT_EQ(rt->GetDepthFormat(), 2);
    EXPECT_EQ(rt->GetDimension(), 2);
    EXPECT_EQ(rt->GetShadowSamplingMode(), 2);
    EXPECT_EQ(rt->GetFlags(), 130u);
    EXPECT_EQ(rt->GetWrapModeU(), kTexWrapClamp);
    EXPECT_EQ(rt->GetWrapModeV(), kTexWrapClamp);
    EXPECT_EQ(rt->GetWrapModeW(), kTexWrapClamp);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(device->Count("CreateRenderColorSurface"), 0u);
    EXPECT_NE(rt->GetDepthTextureID(), 0);
    EXPECT_NE(rt->GetDepthTextureID(), rt->GetTextureID());
}

TEST_F(RenderTextureTest, SettersRefuseOnceCreated)
{
    RenderTexture* rt = NewRenderTexture();
    ASSERT_TRUE(rt->Create());
    LogCapture log;
    // The value is checked before the creation state: the texture already exists, yet the message
    // is about the invalid value.
    rt->SetAntiAliasing(0);
    EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be at least 1)"));
    EXPECT_EQ(rt->GetAntiAliasing(), 1);
    log.Clear();
    rt->SetWidth(256);   // unchanged, still refused
    EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    log.Clear();
    rt->SetVolumeDepth(1);   // unchanged: returns before the creation test
    EXPECT_TRUE(log.Entries().empty());
    // A changed depth gets past the equality test and then meets the creation test, so the refusal
    // appears only now.
    rt->SetVolumeDepth(4);
    EXPECT_TRUE(log.Contains("Setting volume depth of already created render texture is not supported!"));
    EXPECT_EQ(rt->GetVolumeDepth(), 1);
    log.Clear();
    RenderTextureDesc desc;
    rt->SetRenderTextureDesc(desc);
    EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
}

// The two default formats are resolved at different times. Format 7 is replaced by the device's
// answer inside the setter, so the getter returns 5. Format 9 stays in the description, even after
// creation, and is resolved only for the device call.
TEST_F(RenderTextureTest, FormatSevenTakesTheDeviceDefaultAndNineWaitsForCreation)
{
    device->answers.GetDefaultRTFormat = [] { return 5; };
    device->answers.GetDefaultHDRRTFormat = [] { return 2; };
    RenderTexture* rt = NewRenderTexture();
    rt->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(rt->GetColorFormat(), 5);
    rt->SetColorFormat(kRTFormatDefaultHDR);
    EXPECT_EQ(rt->GetColorFormat(), 9);
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(rt->GetColorFormat(), 9);
    ASSERT_EQ(device->CallsNamed("CreateRenderColorSurface").size(), 1u);
    // The recorded arguments are compared as text. The leading and trailing commas make whole
    // numbers match, so 256 cannot match inside a longer one.
    EXPECT_NE(device->CallsNamed("CreateRenderColorSurface")[0].arguments.find(", 256, 256, 1, 1, 2, 2, "), std::string::npos);
}

TEST_F(RenderTextureTest, InvalidValuesAreRefusedWithoutChange)
{
    RenderTexture* rt = NewRenderTexture();
    LogCapture log;
    // 28 and -1 miss the valid range at either end, and each logs its own error, hence the count
    // of two below.
    rt->SetColorFormat(28);
    rt->SetColorFormat(-1);
    rt->SetDepthFormat(3);
    rt->SetDimension(7);
    EXPECT_EQ(log.Count("Invalid RenderTextureFormat!"), 2u);
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_TRUE(log.Contains("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"));
    EXPECT_EQ(rt->GetColorFormat(), 0);
    EXPECT_EQ(rt->GetDepthFormat(), 2);
    EXPECT_EQ(rt->GetDimension(), 2);
}

TEST_F(RenderTextureTest, DescriptionVolumeDepthBelowOneBecomesOne)
{
    RenderTexture* rt = NewRenderTexture();
    RenderTextureDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.volumeDepth = 0;
    desc.dimension = kTexDim2DArray;
    // The script entry point also marks the texture with a flag. The plain setter further down
    // shares the clamping, which covers negative depths as well as 0.
    rt->SetRenderTextureDescFromScript(desc);
    EXPECT_EQ(rt->GetVolumeDepth(), 1);
    EXPECT_EQ(rt->GetWidth(), 64);
    EXPECT_EQ(rt->GetDimension(), kTexDim2DArray);
    EXPECT_NE(rt->GetFlags() & kRTFlagCreatedFromScript, 0u);
    desc.volumeDepth = -5;
    RenderTexture* other = NewRenderTexture();
    other->SetRenderTextureDesc(desc);
    EXPECT_EQ(other->GetVolumeDepth(), 1);
}

// One size that creation must refuse, with the error it logs. The message also labels the case
// when an expectation fails.
struct CreationFailureCase
{
    int width;
    int height;
    int dimension;
    const char* message;
};

// Each cube case breaks one rule: 256 x 128 has powers of two but is not square, while 100 x 100
// is square but not a power of two. The 2D cases put the bad value once in the width and once in
// the height.
TEST_F(RenderTextureTest, CreationRefusesBadSizes)
{
    const CreationFailureCase cases[] = {
        {256, 128, kTexDimCUBE, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {100, 100, kTexDimCUBE, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {0, 10, kTexDim2D, "RenderTexture.Create failed: width & height must be larger than 0"},
        {10, -1, kTexDim2D, "RenderTexture.Create failed: width & height must be larger than 0"},
    };
    for (const CreationFailureCase& c : cases)
    {
        RenderTexture* rt = NewRenderTexture();
        rt->SetWidth(c.width);
        rt->SetHeight(c.height);
        rt->SetDimension(c.dimension);
        // Capture starts after the setters, so what it holds comes from Create.
        LogCapture log;
        EXPECT_FALSE(rt->Create()) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_FALSE(rt->IsCreated());
    }
    // The sizes are refused before the device is asked for a surface, so there is nothing to undo
    // on failure.
    EXPECT_EQ(device->Count("CreateRenderColorSurface"), 0u);
}

TEST_F(RenderTextureTest, RefusedSizesAreHalvedUntilTheDeviceAccepts)
{
    // 4096 is refused and 2048 accepted, so one halving is enough. The reduced size is written
    // back to the description, and callers must read the width again after Create.
    device->answers.IsRenderTextureSizeSupported = [](int w, int h) { return w < 4096 && h < 4096; };
    RenderTexture* rt = NewRenderTexture();
    rt->SetWidth(4096);
    rt->SetHeight(4096);
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(rt->GetWidth(), 2048);
    EXPECT_EQ(rt->GetHeight(), 2048);
    EXPECT_EQ(rt->GetColorSurface()->width, 2048);
}

// Halving has to stop at a lower bound, or a device that accepts nothing would keep Create running
// for ever. On failure the description keeps the requested 4096 x 1024, unlike a successful
// reduction, which overwrites it.
TEST_F(RenderTextureTest, DeviceRefusingEverySizeFailsInsteadOfLoopingAtFourTexels)
{
    device->answers.IsRenderTextureSizeSupported = [](int, int) { return false; };
    RenderTexture* rt = NewRenderTexture();
    rt->SetWidth(4096);
    rt->SetHeight(1024);
    LogCapture log;
    EXPECT_FALSE(rt->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: requested size is too large."));
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(rt->GetWidth(), 4096);
    EXPECT_EQ(rt->GetHeight(), 1024);

    GetGraphicsCaps().maxRenderTextureSize = 3;
    log.Clear();
    EXPECT_FALSE(rt->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: maxRenderTextureSize(3) is too small"));
    // The limit is still 3; only the width differs from the attempt before. The refusal is the
    // same but the message changes, so the text depends on the requested size as well as on the
    // limit.
    rt->SetWidth(300);
    log.Clear();
    EXPECT_FALSE(rt->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: requested size is too large."));
}

// A requested sample count, the counts the format allows as a bit mask, and the count creation
// should settle on.
struct SampleCase
{
    int requested;
    uint64_t formatMask;
    int expectedSamples;
};

// The result is the highest allowed count that does not exceed the request. Asking for 3 with 2
// and 4 allowed gives 2, not 4, and asking for 8 gives 4. An empty mask falls back to 1 instead of
// failing.
TEST_F(RenderTextureTest, SampleCountIsLoweredToOneTheFormatAllows)
{
    const SampleCase cases[] = {
        {8, SampleMask({2, 4}), 4},
        {4, SampleMask({2, 4}), 4},
        {3, SampleMask({2, 4}), 2},
        {8, SampleMask({}), 1},
        {8, SampleMask({8}), 8},
    };
    for (const SampleCase& c : cases)
    {
        // This is the entry read for a new texture, whose colour format is 0. It must be set
        // before Create, which is when the count is lowered.
        GetGraphicsCaps().renderTextureFormatMasks[0][0] = c.formatMask;
        RenderTexture* rt = NewRenderTexture();
        rt->SetMipMap(true);
        rt->SetAutoGenerateMips(false);
        rt->SetAntiAliasing(c.requested);
        ASSERT_TRUE(rt->Create());
        EXPECT_EQ(rt->GetColorSurface()->samples, c.expectedSamples) << c.requested;
        // Multisampled textures lose their mipmaps; single-sampled ones keep them.
        EXPECT_EQ(rt->HasMipMap(), c.expectedSamples == 1) << c.requested;
    }
}

TEST_F(RenderTextureTest, DepthFormatMaskNarrowsTheSampleCount)
{
    // Only the depth mask is narrowed, yet the colour surface drops from 8 samples to 2: colour
    // and depth are drawn together and need the same count.
    GetRenderTextureCaps().depthSampleMasks[kDepthFormat24Stencil] = SampleMask({2});
    RenderTexture* rt = NewRenderTexture();
    rt->SetAntiAliasing(8);
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(rt->GetColorSurface()->samples, 2);
}

TEST_F(RenderTextureTest, MultisampledTextureGetsAResolvedSurfaceUnlessFlagged)
{
    RenderTexture* rt = NewRenderTexture();
    rt->SetAntiAliasing(4);
    ASSERT_TRUE(rt->Create());
    ASSERT_NE(rt->GetResolvedColorSurface(), nullptr);
    // Shaders sample the resolved surface, so it carries the texture's ID. The multisampled
    // surface is only a render target and has ID 0.
    EXPECT_EQ(rt->GetResolvedColorSurface()->textureID, rt->GetTextureID());
    EXPECT_EQ(rt->GetResolvedColorSurface()->samples, 1);
    EXPECT_EQ(rt->GetColorSurface()->textureID, 0);
    EXPECT_EQ(rt->GetColorSurface()->samples, 4);

    RenderTexture* noResolve = NewRenderTexture();
    // Starts from the texture's own description so that just the sample count and the one flag
    // differ from the defaults.
    RenderTextureDesc desc = noResolve->GetRenderTextureDesc();
    desc.antiAliasing = 4;
    desc.flags |= kRTFlagNoResolvedColorSurface;
    noResolve->SetRenderTextureDesc(desc);
    ASSERT_TRUE(noResolve->Create());
    EXPECT_EQ(noResolve->GetResolvedColorSurface(), nullptr);
    // With no resolved surface the call must return quietly, without reaching the device.
    noResolve->ResolveAntiAliasedSurface();
    EXPECT_EQ(device->Count("ResolveColorSurface"), 0u);

    // When the device resolves on its own, a second surface is unnecessary. The multisampled
    // surface then carries the texture's ID itself.
    GetRenderTextureCaps().implicitResolve2D = true;
    RenderTexture* implicit = NewRenderTexture();
    implicit->SetAntiAliasing(4);
    ASSERT_TRUE(implicit->Create());
    EXPECT_EQ(implicit->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(implicit->GetColorSurface()->textureID, implicit->GetTextureID());
}

TEST_F(RenderTextureTest, DepthOnlyTextureWithoutDepthBufferGets16Bits)
{
    RenderTexture* rt = NewRenderTexture();
    rt->SetColorFormat(kRTFormatDepth);
    rt->SetDepthFormat(kDepthFormatNone);
    LogCapture log;
    ASSERT_TRUE(rt->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer."));
    // The correction is stored in the description, so later reads see 16 bits. With no colour to
    // sample, the depth surface takes the texture's main ID instead of the separate depth ID.
    EXPECT_EQ(rt->GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(rt->GetDepthSurface()->textureID, rt->GetTextureID());
    EXPECT_TRUE(rt->IsDepthTexture());
}

TEST_F(RenderTextureTest, CreationRegistersSurfacesMemoryAndSamplingAndReleaseUndoesIt)
{
    RenderTexture* rt = NewRenderTexture();
    // The memory total is shared by all render textures, so the test compares differences and not
    // absolute values.
    const int64_t before = RenderTexture::GetRenderTextureMemory();
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(FindRenderTextureOfSurface(rt->GetColorSurface()), rt);
    EXPECT_EQ(FindRenderTextureOfSurface(rt->GetDepthSurface()), rt);
    EXPECT_EQ(Texture::FindTextureByID(rt->GetTextureID()), rt);
    // The depth buffer can be sampled too. It is registered under its own ID, and both IDs lead
    // back to the same object.
    EXPECT_TRUE(rt->IsDepthTextureBound());
    EXPECT_EQ(Texture::FindTextureByID(rt->GetDepthTextureID()), rt);
    EXPECT_EQ(RenderTexture::GetRenderTextureMemory() - before, rt->GetRegisteredMemory());
    // 256 x 256 texels at 4 bytes give 262144 for colour and the same again for depth, 524288 in
    // total.
    EXPECT_EQ(rt->GetRegisteredMemory(), 256 * 256 * 4 + 256 * 256 * 4);
    EXPECT_GE(device->Count("SetTextureParams"), 2u);
    // Kept before Release, because the lookup afterwards needs the old handle to show that its
    // entry is gone.
    RenderSurfaceHandle color = rt->GetColorSurface();
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(FindRenderTextureOfSurface(color), nullptr);
    EXPECT_EQ(RenderTexture::GetRenderTextureMemory(), before);
    EXPECT_EQ(device->Count("DestroyRenderSurface"), 2u);
    EXPECT_TRUE(rt->Create());   // recreated on demand
}

TEST_F(RenderTextureTest, MemoryEstimate)
{
    RenderTexture* rt = NewRenderTexture();
    rt->SetMipMap(true);
    // The estimate works from the description, as the texture has not been created. The mip chain
    // adds about a third of level 0: 262144 / 3 is 87381 after rounding down.
    EXPECT_EQ(rt->GetRuntimeMemorySize(), 611669u);   // 262144 colour + 87381 mips + 262144 depth
    // A depth-only format is counted once, with no colour share on top. A cube counts six faces,
    // and a 3D texture counts its slices.
    EXPECT_EQ(EstimateRenderTextureSize(256, 256, 1, kRTFormatDepth, 2, kTexDim2D, false), 262144);
    EXPECT_EQ(EstimateRenderTextureSize(16, 16, 1, 0, 0, kTexDimCUBE, false), 16 * 16 * 4 * 6);
    EXPECT_EQ(EstimateRenderTextureSize(16, 16, 8, 0, 0, kTexDim3D, false), 16 * 16 * 4 * 8);
    rt->SetMipMap(false);
    rt->SetAntiAliasing(4);
    // Both colour and depth are multiplied by the four samples, giving 2097152. The single-sampled
    // resolve surface is not part of this figure.
    EXPECT_EQ(rt->GetRuntimeMemorySize(), 4u * (262144 + 262144));
    GetGraphicsCaps().hasDepthTextures = false;
    EXPECT_EQ(EstimateRenderTextureSize(256, 256, 1, kRTFormatDepth, 0, kTexDim2D, false), 262144);
}

// Walks through the refusals: not created yet, mips generated automatically, and no mips at all.
// The texture with mips on and automatic generation off is the one that reaches the device, so the
// call count is 1.
TEST_F(RenderTextureTest, GenerateMipsRefusals)
{
    RenderTexture* rt = NewRenderTexture();
    LogCapture log;
    rt->GenerateMips();
    EXPECT_TRUE(log.Contains("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface."));
    rt->SetMipMap(true);
    ASSERT_TRUE(rt->Create());
    log.Clear();
    rt->GenerateMips();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable that behavior).");
    // The error names the texture it concerns, so a log entry can be traced to its object.
    EXPECT_EQ(log.Entries()[0].instanceId, rt->GetInstanceID());

    RenderTexture* manual = NewRenderTexture();
    manual->SetMipMap(true);
    manual->SetAutoGenerateMips(false);
    ASSERT_TRUE(manual->Create());
    manual->GenerateMips();
    EXPECT_EQ(device->Count("GenerateMips"), 1u);
    RenderTexture* noMips = NewRenderTexture();
    ASSERT_TRUE(noMips->Create());
    log.Clear();
    noMips->GenerateMips();
    EXPECT_TRUE(log.Contains("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."));
}

// A dimension and volume depth, with the number of images one mip level should report.
struct QueryCase
{
    int dimension;
    int volumeDepth;
    int imagesPerLevel;
};

// What volume depth means depends on the dimension. A 2D texture ignores it, so depth 4 still
// gives one image, and a cube gives its six faces at depth 1. For 3D and array textures it is the
// count itself; a cube array's 12 already counts faces and is not multiplied by six.
TEST_F(RenderTextureTest, AnswersTheTextureQueries)
{
    const QueryCase cases[] = {{kTexDimCUBE, 1, 6}, {kTexDim3D, 32, 32}, {kTexDim2D, 4, 1}, {kTexDim2DArray, 3, 3}, {kTexDimCubeArray, 12, 12}};
    for (const QueryCase& c : cases)
    {
        RenderTexture* rt = NewRenderTexture();
        rt->SetWidth(128);
        rt->SetHeight(128);
        rt->SetDimension(c.dimension);
        rt->SetVolumeDepth(c.volumeDepth);
        // Asking through the base class checks that the overrides are reached, which is how code
        // holding a plain Texture sees them.
        Texture& texture = *rt;
        EXPECT_EQ(texture.GetDimension(), c.dimension);
        EXPECT_EQ(texture.GetImageCountPerLevel(), c.imagesPerLevel) << c.dimension;
        EXPECT_EQ(texture.GetDataWidth(), 128);
        EXPECT_EQ(texture.GetDataHeight(), 128);
        ImageReference image;
        // Extraction must report failure instead of handing back an empty image as if it were
        // valid.
        EXPECT_FALSE(texture.ExtractImage(image, kImageBlitCopy, false, 0));
        EXPECT_FALSE(texture.IsDepthTexture());
    }
    RenderTexture* depth = NewRenderTexture();
    depth->SetColorFormat(kRTFormatDepth);
    EXPECT_TRUE(static_cast<Texture&>(*depth).IsDepthTexture());
    depth->SetMemorylessMode(kMemorylessColor);
    depth->SetVRUsage(2);
    EXPECT_TRUE(static_cast<Texture&>(*depth).IsMemoryless());
    EXPECT_EQ(static_cast<Texture&>(*depth).GetVRUsage(), 2);
}

TEST_F(RenderTextureTest, CountedInTheGlobalListFromAwakeningUntilCleanup)
{
    const int before = RenderTexture::GetRenderTextureCount();
    RenderTexture* rt = NewRenderTexture();
    EXPECT_EQ(RenderTexture::GetRenderTextureCount(), before + 1);
    // Awakening a second time must not add the texture again, or the count would stay too high
    // after its cleanup.
    rt->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(RenderTexture::GetRenderTextureCount(), before + 1);
    ASSERT_TRUE(rt->Create());
    // The texture is destroyed while its surfaces still exist; cleanup has to take it off the list
    // without a prior Release.
    DestroySingleObject(rt);
    EXPECT_EQ(RenderTexture::GetRenderTextureCount(), before);
}

TEST_F(RenderTextureTest, ReleaseAllDropsEverySurface)
{
    RenderTexture* a = NewRenderTexture();
    RenderTexture* b = NewRenderTexture();
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    // The texture objects outlive this call. They lose their surfaces but keep their descriptions.
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
}

TEST_F(RenderTextureTest, ShadowSamplingModeOnlyForShadowMaps)
{
    RenderTexture* rt = NewRenderTexture();
    // The format is not a shadow map yet, so the request is ignored and the mode stays 2. The
    // format must therefore be set before the mode.
    rt->SetShadowSamplingMode(1);
    EXPECT_EQ(rt->GetShadowSamplingMode(), 2);
    rt->SetColorFormat(kRTFormatShadowMap);
    rt->SetShadowSamplingMode(1);
    EXPECT_EQ(rt->GetShadowSamplingMode(), 1);
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(rt->GetShadowSamplingMode(), 0);   // creation resets it for shadow maps
}

TEST_F(RenderTextureTest, VerticalFlipAndTexelSign)
{
    RenderTexture* rt = NewRenderTexture();
    EXPECT_TRUE(rt->NeedsVerticalFlip());
    // The flip shows in the sign of y alone; its size remains one over the height, here 1 / 256.
    rt->SetTexelSizeFlip(true);
    EXPECT_LT(rt->GetTexelSize().y, 0.0f);
    rt->SetTexelSizeFlip(false);
    EXPECT_FLOAT_EQ(rt->GetTexelSize().y, 1.0f / 256.0f);
    // The capability is read at the time of the query, so the same texture changes its answer at
    // once.
    GetRenderTextureCaps().uvStartsAtTop = true;
    EXPECT_FALSE(rt->NeedsVerticalFlip());
}
}

namespace
{
TEST_F(RenderTextureTest, DiscardTouchesOnlyExistingSurfaces)
{
    RenderTexture* rt = NewRenderTexture();
    rt->SetAntiAliasing(4);
    rt->DiscardContents();
    EXPECT_EQ(device->Count("DiscardContents"), 0u);
    ASSERT_TRUE(rt->Create());
    rt->DiscardContents();
    EXPECT_EQ(device->Count("DiscardContents"), 3u);   // colour, resolved, depth
    // Discards depth only, which adds one call to the three before. The colour and resolved
    // surfaces are left alone.
    rt->DiscardContents(false, true);
    EXPECT_EQ(device->Count("DiscardContents"), 4u);
    // A null texture is accepted and still produces two device calls, one for each requested part,
    // taking the total from 4 to 6.
    DiscardRenderTextureContents(nullptr, true, true);
    EXPECT_EQ(device->Count("DiscardContents"), 6u);
}
}
