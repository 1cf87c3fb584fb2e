/*
 * Paints render targets with solid clears on a Vulkan device, puts them through grabs, resolves,
 * copies and mip generation, and reads pixels back to judge the result. A read-back, or a grab
 * that names no source, takes the target bound at that moment, so the tests bind a surface before
 * asking. Where a request must be refused, the evidence is a logged warning or contents that
 * stayed as they were. The fixture gives each test a device with a 32 x 32 window and records
 * surfaces for release while the device still exists.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Four different values, so a swapped channel shows, and each is exact as a half float, so the
// half-float read-back can be compared bit for bit.
const float kQuarters[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

// Render-texture format codes.
const int kTargetRGBA8 = 0;
const int kTargetRGBAHalf = 2;
const int kTargetR8 = 16;

// m_Device is null when no device could be made; each test checks that first and returns. Surfaces
// recorded in m_Targets are destroyed by TearDown, not by the test.
class ReadbackOnLavapipe : public DeviceOnLavapipe
{
protected:
    void SetUp() override
    {
        DeviceOnLavapipe::SetUp();
        if (!IsSkipped())
            MakeDeviceWithWindow(false, 32, 32);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The back buffer is bound first so that none of the surfaces destroyed below is still
            // the current render target.
            UseBackBuffer();
            for (RenderSurfaceHandle& surface : m_Targets)
            {
                // Read before the surface goes: the handle is not followed again after
                // DestroyRenderSurface, but the texture still has to be deleted by its id.
                const TextureID texture = surface->textureID;
                m_Device->DestroyRenderSurface(surface);
                m_Device->DeleteTexture(texture);
            }
            m_Device->FinishRendering();
        }
        DeviceOnLavapipe::TearDown();
    }
    // The first 1 after the height is the sample count, where MakeMultisampledTarget passes 4. The
    // surface is recorded for TearDown.
    RenderSurfaceHandle MakeTarget(int width, int height, int format)
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, 1, 1, 2, format, 0);
        m_Targets.push_back(surface);
        return surface;
    }
    void UseTarget(RenderSurfaceHandle color)
    {
        RenderSurfaceSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    void UseBackBuffer()
    {
        RenderSurfaceSetup back;
        back.color[0] = m_Device->GetBackBufferColorSurface();
        back.colorCount = 1;
        back.depth = m_Device->GetBackBufferDepthSurface();
        m_Device->SetRenderTargets(back);
    }
    // The viewport bounds the clear, which is how the tests paint part of a target: a full clear
    // first, then a smaller one over it.
    void ClearRect(const RectInt& rect, const float color[4])
    {
        m_Device->SetViewport(rect);
        m_Device->Clear(kVKClearColor, color, 1.0f, 0);
    }

    RenderSurfaceHandle MakeMultisampledTarget()
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(0, 4, 4, 4, 1, 2, kTargetRGBA8, 0);
        m_Targets.push_back(surface);
        return surface;
    }

    std::vector<RenderSurfaceHandle> m_Targets;
};

// (0.25, 0.5, 0.75, 1) in bytes, within 1, at every pixel of a 4 x 4 read-back.
void ExpectQuarters(const ImageReference& rgba)
{
    // 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 = 191.25. The tie at 127.5 may round to
    // 127 or 128, which the tolerance of 1 absorbs.
    const int expected[4] = {64, 128, 191, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int(rgba.GetRowPtr(y)[x * 4 + c]) - expected[c]), 1) << x << "," << y << " channel " << c;
}

// A pixel takes 8 bytes, 2 for each channel: channel 1 of pixel (3, 2) starts 3 * 8 + 2 = 26 bytes
// into row 2.
uint16_t HalfAt(const ImageReference& image, int x, int y, int channel)
{
    uint16_t value;
    std::memcpy(&value, image.GetRowPtr(y) + x * 8 + channel * 2, 2);
    return value;
}
} // namespace

TEST_F(ReadbackOnLavapipe, ClearedTargetsReadBackInTheirFormatOrAnswerFalse)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceHandle bytes = MakeTarget(4, 4, kTargetRGBA8);
    UseTarget(bytes);
    ClearRect({0, 0, 4, 4}, kQuarters);
    Image rgba(4, 4, TextureFormat::RGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, 4, 4, 0, 0));
    ExpectQuarters(rgba);

    RenderSurfaceHandle half = MakeTarget(4, 4, kTargetRGBAHalf);
    UseTarget(half);
    ClearRect({0, 0, 4, 4}, kQuarters);
    Image halves(4, 4, TextureFormat::RGBAHalf);
    ASSERT_TRUE(m_Device->ReadbackImage(halves, 0, 0, 4, 4, 0, 0));
    // The half-float patterns of 0.25, 0.5, 0.75 and 1. 0x3A00 has exponent 14 and a mantissa of
    // one half: 2^(14 - 15) * 1.5 = 0.75.
    const uint16_t bits[4] = {0x3400, 0x3800, 0x3A00, 0x3C00};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(HalfAt(halves, 3, 2, c), bits[c]) << "channel " << c;

    // No conversion from one channel: false, once the GPU has finished.
    RenderSurfaceHandle single = MakeTarget(4, 4, kTargetR8);
    UseTarget(single);
    ClearRect({0, 0, 4, 4}, kQuarters);
    EXPECT_FALSE(m_Device->ReadbackImage(rgba, 0, 0, 4, 4, 0, 0));
}

TEST_F(ReadbackOnLavapipe, RectanglesAreClippedToTargetAndImageAndRefusedWhenNothingIsLeft)
{
    if (m_Device == nullptr)
        return;
    // Engine rows 0-3 (the bottom) green, rows 4-7 blue.
    RenderSurfaceHandle target = MakeTarget(8, 8, kTargetRGBA8);
    UseTarget(target);
    ClearRect({0, 0, 8, 8}, kBlue);
    ClearRect({0, 0, 8, 4}, kGreen);
    struct Case
    {
        const char* name;
        int x, y, width, height, destinationX, destinationY;
        bool read;
        int written;   // pixels of the 8 x 8 image that changed from 7
        int greenAt00; // the image's (0, 0) is green (1), blue (0) or untouched (-1)
    };
    // The counts follow from cutting the rectangle on each side. From (6, 6) a 4 x 4 read keeps 2
    // x 2 = 4 pixels. From x = -2 two columns are lost, leaving 2 x 4 = 8, and the rest keep their
    // place in the rectangle: they land from x = 2 on, so the image's (0, 0) stays untouched. From
    // y = -4 four rows of 8 remain, 32 pixels.
    const Case cases[] = {
        {"inside", 0, 0, 8, 8, 0, 0, true, 64, 1},
        {"reaching past the right and the top", 6, 6, 4, 4, 0, 0, true, 4, 0},
        {"left of the target", -2, 0, 4, 4, 0, 0, true, 8, -1},
        {"past the image's corner", 0, 0, 8, 8, 6, 6, true, 4, -1},
        {"below the target", 0, -4, 8, 8, 0, 0, true, 32, -1},
        {"wholly outside the target", 9, 0, 4, 4, 0, 0, false, 0, -1},
        {"wholly outside the image", 0, 0, 4, 4, 8, 0, false, 0, -1},
    };
    for (const Case& test : cases)
    {
        Image image(8, 8, TextureFormat::RGBA32);
        // 7 marks untouched bytes. Both clear colours give bytes of 0 or 255, with 255 in alpha,
        // so a written pixel cannot be mistaken for the filler.
        std::memset(image.GetImageData(), 7, size_t(image.GetRowBytes()) * 8);
        LogCapture log;
        EXPECT_EQ(m_Device->ReadbackImage(image, test.x, test.y, test.width, test.height, test.destinationX, test.destinationY), test.read) << test.name;
        if (!test.read)
        {
            EXPECT_TRUE(log.Contains("ReadPixels: the rectangle to read lies outside the destination image")) << test.name;
        }
        int written = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                written += image.GetRowPtr(y)[x * 4 + 3] != 7 ? 1 : 0;
        EXPECT_EQ(written, test.written) << test.name;
        const uint8_t* origin = image.GetRowPtr(0);
        const int greenAt00 = origin[3] == 7 ? -1 : origin[1] == 255 ? 1 : 0;
        EXPECT_EQ(greenAt00, test.greenAt00) << test.name;
    }
    // The source's (0, -4) lands on the image's row 4: the target's bottom rows are green there.
    Image below(8, 8, TextureFormat::RGBA32);
    std::memset(below.GetImageData(), 7, size_t(below.GetRowBytes()) * 8);
    ASSERT_TRUE(m_Device->ReadbackImage(below, 0, -4, 8, 8, 0, 0));
    // A source row y lands on image row y + 4, so rows 4 and 7 hold the target's rows 0 and 3, the
    // first and last green ones.
    EXPECT_EQ(below.GetRowPtr(4)[1], 255);
    EXPECT_EQ(below.GetRowPtr(7)[1], 255);
}

TEST_F(ReadbackOnLavapipe, GrabWithYZeroCopiesTheBottomRows)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceHandle source = MakeTarget(8, 8, kTargetRGBA8);
    RenderSurfaceHandle grabbed = MakeTarget(8, 2, kTargetRGBA8);
    // The grabs below pass no source surface and so take the bound target; grabbed is bound later,
    // for the read-back.
    UseTarget(source);
    ClearRect({0, 0, 8, 8}, kBlue);
    ClearRect({0, 0, 8, 2}, kGreen);
    m_Device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 8, 2);
    // Reaching past the source's top: cut to the rows it has.
    m_Device->GrabIntoRenderTexture(grabbed, nullptr, 4, 7, 4, 2);
    UseTarget(grabbed);
    Image image(8, 2, TextureFormat::RGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 2, 0, 0));
    // The second grab asked for rows 7 and 8 and got row 7 alone, 4 blue pixels written from (0,
    // 0). Row 1 keeps the first grab's green, and so does row 0 from x = 4 on.
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(image.GetRowPtr(1)[x * 4 + 1], 255) << x;
        // The clipped grab's one blue row landed on the bottom row's left half.
        EXPECT_EQ(image.GetRowPtr(0)[x * 4 + 2], x < 4 ? 255 : 0) << x;
    }
}

TEST_F(ReadbackOnLavapipe, ComputeBufferDataGoesInAndComesBackByItsId)
{
    if (m_Device == nullptr)
        return;
    GfxBufferDesc desc;
    desc.size = 64 * sizeof(uint32_t);
    desc.kind = 1 << 2;
    desc.stride = 4;
    desc.bufferId = m_Device->CreateComputeBufferID();
    GfxBuffer* buffer = m_Device->CreateGpuBuffer(desc, nullptr, 0);
    uint32_t values[64];
    // Each element differs and none is 0, so a shifted copy, or one that never happened, shows in
    // the comparison.
    for (uint32_t i = 0; i < 64; ++i)
        values[i] = 3 * i + 1;
    m_Device->SetComputeBufferData(desc.bufferId, values, sizeof(values), 0);
    uint32_t back[64] = {};
    m_Device->GetComputeBufferData(desc.bufferId, back, sizeof(back), 0);
    EXPECT_EQ(std::memcmp(back, values, sizeof(values)), 0);
    // A part at an offset, and an id the device does not hold, which changes nothing.
    uint32_t part[4] = {};
    // Starts at element 8, whose value is 3 * 8 + 1 = 25.
    m_Device->GetComputeBufferData(desc.bufferId, part, sizeof(part), 8 * sizeof(uint32_t));
    EXPECT_EQ(part[0], 25u);
    // Asks at offset 0, where the live buffer holds 1: a part[0] of 25 shows that nothing was
    // written. The same holds for the read after the buffer is deleted.
    m_Device->GetComputeBufferData(desc.bufferId + 1000, part, sizeof(part), 0);
    EXPECT_EQ(part[0], 25u);
    m_Device->DeleteGpuBuffer(buffer);
    m_Device->GetComputeBufferData(desc.bufferId, part, sizeof(part), 0);
    EXPECT_EQ(part[0], 25u);

    // Constant buffers are numbered from 1 each time, whatever was made before.
    const uint32_t sizes[3] = {16, 32, 64};
    // Ids that carried on from the first round would be 4, 5 and 6 in the second.
    for (int round = 0; round < 2; ++round)
    {
        ComputeConstantBufferSet constants;
        m_Device->CreateComputeConstantBuffers(3, sizes, constants);
        ASSERT_EQ(constants.count, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(constants.ids[i], i + 1) << round;
    }
}

TEST_F(ReadbackOnLavapipe, RandomWriteSlotsOutsideZeroToSevenAreRefusedWithAWarning)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceHandle target = MakeTarget(4, 4, kTargetRGBA8);
    // The neighbours of the valid range on both sides. Each slot gets one texture call and one
    // buffer call, hence two warnings, and neither may leave a target registered.
    for (int slot : {-1, 8})
    {
        LogCapture log;
        m_Device->SetRandomWriteTargetTexture(slot, target->textureID);
        m_Device->SetRandomWriteTargetBuffer(slot, 1);
        EXPECT_EQ(log.Count("Random write target index out of bounds"), 2u) << slot;
        EXPECT_FALSE(m_Device->HasRandomWriteTargets()) << slot;
    }
    m_Device->SetRandomWriteTargetTexture(7, target->textureID);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
}

TEST_F(ReadbackOnLavapipe, MipsAreMadeWhenAPassIntoATargetAskingForThemEndsAndWhenAsked)
{
    if (m_Device == nullptr)
        return;
    ScopedBlitCounter blits;
    const uint32_t mipmappedAutomatically = 2 | 128;   // the engine's creation flags
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 8, 1, 1, 2, kTargetRGBA8, mipmappedAutomatically);
    m_Targets.push_back(target);
    RenderSurfaceHandle plain = MakeTarget(4, 4, kTargetRGBA8);
    // 16 x 8 has 5 mips: 4 blits each time they are made.
    const struct
    {
        const char* what;
        int blits;
    } steps[] = {{"a pass clearing the target, ended by another target", 4}, {"GenerateMips of the target", 4}, {"GenerateMips of an unknown texture", 0}};
    // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, and the count expects one blit for
    // each level below the first.
    for (int step = 0; step < 3; ++step)
    {
        blits.Reset();
        if (step == 0)
        {
            UseTarget(target);
            ClearRect({0, 0, 16, 8}, kQuarters);
            // Moving on to another target and clearing it ends the pass into the first. plain was
            // made without the flags, so it adds no blits of its own.
            UseTarget(plain);
            ClearRect({0, 0, 4, 4}, kGreen);
        }
        else
            m_Device->GenerateMips(step == 1 ? target->textureID : TextureID(4242));
        // Finished before counting, so that blits still pending are charged to the step that
        // caused them.
        m_Device->FinishRendering();
        EXPECT_EQ(blits.Count(), steps[step].blits) << steps[step].what;
    }
}

TEST_F(ReadbackOnLavapipe, AMultisampledTargetResolvesIntoAnotherOfItsSizeAndOtherPairsAreRefused)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceHandle multisampled = MakeMultisampledTarget();
    RenderSurfaceHandle otherMultisampled = MakeMultisampledTarget();
    RenderSurfaceHandle resolved = MakeTarget(4, 4, kTargetRGBA8);
    RenderSurfaceHandle larger = MakeTarget(8, 8, kTargetRGBA8);
    UseTarget(resolved);
    // Green beforehand, so a resolve that did nothing would fail ExpectQuarters at the end.
    ClearRect({0, 0, 4, 4}, kGreen);
    UseTarget(multisampled);
    ClearRect({0, 0, 4, 4}, kQuarters);
    // These run before the real resolve and must leave multisampled alone: had the green of
    // resolved been copied into it, the final read would show green.
    const struct
    {
        const char* what;
        RenderSurfaceHandle source, destination;
        const char* warning;
    } refused[] = {
        {"no destination", multisampled, nullptr, "RenderTexture: Resolving non-color surfaces."},
        {"a larger destination", multisampled, larger, "RenderTexture: Resolving surfaces of different sizes or formats."},
        // Vulkan copies only between equal sample counts and resolves only into single samples.
        {"single samples into many", resolved, multisampled, "RenderTexture: Resolving into a multi-sampled surface of another sample count."},
    };
    for (const auto& item : refused)
    {
        LogCapture log;
        m_Device->ResolveColorSurface(item.source, item.destination);
        EXPECT_TRUE(log.Contains(item.warning)) << item.what;
    }
    {
        // Equal sample counts are copied sample by sample.
        LogCapture log;
        m_Device->ResolveColorSurface(multisampled, otherMultisampled);
        EXPECT_FALSE(log.Contains("RenderTexture: Resolving")) << "four samples into four";
    }
    m_Device->ResolveColorSurface(multisampled, resolved);
    UseTarget(resolved);
    Image rgba(4, 4, TextureFormat::RGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, 4, 4, 0, 0));
    ExpectQuarters(rgba);
}

TEST_F(ReadbackOnLavapipe, TexturesAreCopiedWholeOrByRegionAndRegionsOutsideEitherAreRefused)
{
    if (m_Device == nullptr)
        return;
    RenderSurfaceHandle source = MakeTarget(4, 4, kTargetRGBA8);
    UseTarget(source);
    ClearRect({0, 0, 4, 4}, kBlue);
    // The fourth case reads 3 x 3 from (1, 1), which fits the source (1 + 3 = 4) but ends at 2 + 3
    // = 5 in the 4-wide destination. The fifth asks for mip 1 of a source that has mip 0 alone.
    const struct
    {
        const char* what;
        int copy;   // 0 whole, 1 element, 2 region
        // In order: source id, element, mip, x, y, width, height, then destination id, element,
        // mip, x, y. The ids are filled in inside the loop, as each case makes its own
        // destination.
        TextureCopyRegion region;
        // One half-open range serves both axes: 2 to 4 is the square of pixels 2 and 3, while 0 to
        // 0 is empty and the destination must stay green.
        int blueFrom, blueTo;   // the destination's rows and columns that turn blue
        const char* warning;
    } cases[] = {
        {"whole", 0, {}, 0, 4, nullptr},
        {"mip 0 of element 0", 1, {}, 0, 4, nullptr},
        {"2 x 2 into the far corner", 2, {0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 2, 2}, 2, 4, nullptr},
        {"reaching past the destination", 2, {0, 0, 0, 1, 1, 3, 3, 0, 0, 0, 2, 2}, 0, 0, "CopyTexture: the region does not lie inside the source and the destination"},
        {"a mip the source lacks", 2, {0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}, 0, 0, "CopyTexture: the region does not lie inside the source and the destination"},
    };
    for (const auto& item : cases)
    {
        RenderSurfaceHandle destination = MakeTarget(4, 4, kTargetRGBA8);
        UseTarget(destination);
        ClearRect({0, 0, 4, 4}, kGreen);
        LogCapture log;
        if (item.copy == 0)
            m_Device->CopyTexture(source->textureID, destination->textureID);
        else if (item.copy == 1)
            m_Device->CopyTextureElement(source->textureID, 0, 0, destination->textureID, 0, 0);
        else
        {
            TextureCopyRegion region = item.region;
            region.source = source->textureID;
            region.destination = destination->textureID;
            m_Device->CopyTextureRegion(region);
        }
        if (item.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains(item.warning)) << item.what;
        }
        Image rgba(4, 4, TextureFormat::RGBA32);
        ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, 4, 4, 0, 0)) << item.what;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool blue = x >= item.blueFrom && x < item.blueTo && y >= item.blueFrom && y < item.blueTo;
                const uint8_t* pixel = rgba.GetRowPtr(y) + x * 4;
                EXPECT_EQ(pixel[1], blue ? 0 : 255) << item.what << " at " << x << "," << y;
                EXPECT_EQ(pixel[2], blue ? 255 : 0) << item.what << " at " << x << "," << y;
            }
    }
}

TEST_F(ReadbackOnLavapipe, RegionsOfCompressedTexturesAreCopiedOnlyByWholeBlocksOrToTheMipsEdge)
{
    if (m_Device == nullptr)
        return;
    // 8 x 8 in 4 x 4 blocks of 8 bytes, with its mips of 4, 2 and 1 texels: 4 + 1 + 1 + 1 blocks.
    const int kBC1 = 94;
    std::vector<uint8_t> blocks(7 * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 37 + 11);
    TextureUploadDesc upload = {};
    upload.dimension = 2;
    upload.data = blocks.data();
    upload.dataSize = blocks.size();
    upload.width = upload.height = 8;
    upload.graphicsFormat = kBC1;
    upload.mipCount = 4;
    upload.depth = 1;
    const TextureID source = m_Device->CreateTextureID();
    const TextureID destination = m_Device->CreateTextureID();
    // Source and destination hold the same data, so a copy cannot be seen in the pixels; the cases
    // are judged by the log.
    m_Device->UploadTexture2D(source, upload);
    m_Device->UploadTexture2D(destination, upload);
    const char* const kOffBlocks = "CopyTexture: the region of a compressed texture must start on a block and cover whole blocks or reach the mip's edge";
    // A coordinate is on a block when it is a multiple of 4. The 2 x 2 copy passes because mip 2
    // is itself 2 x 2, so the region reaches its edge. A width of 2 from x = 0 stops at 2 of 8 and
    // a height of 3 from y = 4 at 7 of 8, both inside a block.
    const struct
    {
        const char* what;
        int sourceMip, sourceX, sourceY, width, height, destinationMip, destinationX, destinationY;
        bool copied;
    } cases[] = {
        {"one block into another", 0, 4, 0, 4, 4, 0, 0, 4, true},
        {"a 2 x 2 mip whole", 2, 0, 0, 2, 2, 2, 0, 0, true},
        {"the source off the block corner", 0, 2, 0, 4, 4, 0, 0, 0, false},
        {"the destination off the block corner", 0, 0, 0, 4, 4, 0, 0, 2, false},
        {"part of a block, short of the edge", 0, 0, 0, 2, 4, 0, 0, 0, false},
        {"part of a block's height, short of the edge", 0, 4, 4, 4, 3, 0, 4, 4, false},
    };
    for (const auto& item : cases)
    {
        LogCapture log;
        const TextureCopyRegion region{source, 0, item.sourceMip, item.sourceX, item.sourceY, item.width, item.height,
                                       destination, 0, item.destinationMip, item.destinationX, item.destinationY};
        m_Device->CopyTextureRegion(region);
        m_Device->FinishRendering();
        EXPECT_EQ(log.Contains(kOffBlocks), !item.copied) << item.what;
    }
    // The whole texture, its mips below a block's size as well: the validation layer watches the
    // upload and the copy of each level.
    m_Device->CopyTexture(source, destination);
    // The copy is finished before its textures are deleted. They are not in m_Targets, so the test
    // deletes them itself.
    m_Device->FinishRendering();
    m_Device->DeleteTexture(source);
    m_Device->DeleteTexture(destination);
}
