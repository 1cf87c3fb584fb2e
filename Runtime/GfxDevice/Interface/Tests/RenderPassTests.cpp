/*
 * Runs render passes and direct target changes on a recording device and checks what reaches the
 * backend, what is logged and which subpass is current. The fixture routes SetRenderTargetsImpl
 * through a lambda that copies each setup into bindings, and the global texture hook into
 * s_BoundInputs, so a test can read both after a step. A pass goes through BeginRenderPass,
 * NextSubPass and EndRenderPass in that order, and the current subpass is -1 outside one. Surfaces
 * are locals of the tests and the pass holds pointers to them.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
struct GlobalTextureBinding
{
    int32_t name;
    TextureID texture;
};
// File scope, since the hook is a free function that cannot reach the fixture; SetUp empties it so
// inputs do not carry over between tests.
std::vector<GlobalTextureBinding> s_BoundInputs;

void RecordGlobalTexture(int32_t name, TextureID texture, int)
{
    s_BoundInputs.push_back(GlobalTextureBinding{name, texture});
}

RenderSurfaceBase MakeSurface(bool color, int width, int height, TextureID texture = 0)
{
    RenderSurfaceBase surface = {};
    surface.colorSurface = color;
    surface.width = width;
    surface.height = height;
    surface.samples = 1;
    surface.textureID = texture;
    return surface;
}

RenderPassSetup::Attachment Attach(RenderSurfaceBase& surface, int load, int store)
{
    RenderPassSetup::Attachment attachment;
    attachment.surface = &surface;
    attachment.loadAction = load;
    attachment.storeAction = store;
    return attachment;
}

// The numbers are indices into the attachments of the pass, in the order they were pushed.
SubPassDesc SubPass(std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs)
{
    SubPassDesc sub;
    for (int32_t c : colors)
        sub.colorAttachments.push_back(c);
    for (int32_t i : inputs)
        sub.inputs.push_back(i);
    return sub;
}

class RenderPassTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        s_BoundInputs.clear();
        GetGfxDeviceHooks().setGlobalTexture = RecordGlobalTexture;
        device->answers.SetRenderTargetsImpl = [this](const RenderSurfaceSetup& setup) {
            bindings.push_back(setup);
            // The qualified name bypasses virtual dispatch, so the null device's own version runs
            // instead of the recording override that called this lambda.
            device->NullGfxDevice::SetRenderTargetsImpl(setup);
        };
    }
    void TearDown() override
    {
        GetGfxDeviceHooks().setGlobalTexture = nullptr;
        RecordingDeviceTest::TearDown();
    }

    std::vector<RenderSurfaceSetup> bindings;
};

TEST_F(RenderPassTest, ClearedAttachmentIsLoadedInLaterSubPassesAndBoundAsInput)
{
    RenderSurfaceBase gbuffer = MakeSurface(true, 64, 64, 21);
    RenderSurfaceBase lit = MakeSurface(true, 64, 64, 22);
    RenderPassSetup pass;
    pass.attachments.push_back(Attach(gbuffer, kRenderTargetClear, 1));
    pass.attachments.push_back(Attach(lit, kRenderTargetClear, 1));
    pass.subPasses.push_back(SubPass({0}, {}));
    pass.subPasses.push_back(SubPass({0, 1}, {0}));

    device->BeginRenderPass(pass);
    ASSERT_EQ(1u, bindings.size());
    EXPECT_EQ(kRenderTargetClear, bindings[0].colorLoadAction[0]);
    // Read as input later: stored as 0 whatever the attachment asked for.
    EXPECT_EQ(0, bindings[0].colorStoreAction[0]);
    EXPECT_EQ(1u, device->Count("Clear"));

    device->NextSubPass();
    ASSERT_EQ(2u, bindings.size());
    EXPECT_EQ(2, bindings[1].colorCount);
    // Attachment 0 was cleared in subpass 0, and a second clear would wipe what was drawn there,
    // so it is loaded. Attachment 1 is first used here and keeps its clear; nothing reads it
    // later, so its store action of 1 stays too.
    EXPECT_EQ(kRenderTargetLoad, bindings[1].colorLoadAction[0]);
    EXPECT_EQ(kRenderTargetClear, bindings[1].colorLoadAction[1]);
    EXPECT_EQ(1, bindings[1].colorStoreAction[1]);
    ASSERT_EQ(1u, s_BoundInputs.size());
    EXPECT_EQ(device->GetFrameBufferInputName(0), s_BoundInputs[0].name);
    EXPECT_EQ(21, s_BoundInputs[0].texture);
    EXPECT_STREQ("_TovanFBInput0", FastPropertyName(device->GetFrameBufferInputName(0)).GetName());

    LogCapture log;
    // A step past the end is logged and leaves the pass open at subpass 1, which is why the first
    // EndRenderPass still succeeds.
    device->NextSubPass();
    EXPECT_TRUE(log.Contains("NextSubPass: Already at the last subpass"));
    EXPECT_EQ(1, device->GetCurrentSubPass());
    device->EndRenderPass();
    EXPECT_EQ(-1, device->GetCurrentSubPass());
    device->EndRenderPass();
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
}

// One row for a pass with two attachments. The first is a 256x256 colour surface in each row, so
// the fields only describe the second and the indices that refer to them.
struct RejectedPassCase
{
    const char* message;
    int secondWidth;
    bool secondIsColor;
    int32_t depthIndex;
    int32_t colorIndex;
};

TEST_F(RenderPassTest, InvalidPassesLogAndStartNothing)
{
    // Each row breaks a single rule, so the message names its cause. Indices 5 and 7 lie past the
    // two attachments, while -1 as depth index means no depth and is accepted.
    const RejectedPassCase cases[] = {
        {"BeginRenderPass: Attachment resolutions must match: (256x256) vs (128x128) in attachment 1", 128, true, -1, 1},
        {"BeginRenderPass: Cannot use color surface as depth attachment", 256, true, 1, 0},
        {"BeginRenderPass: Cannot use depth surface as color attachment", 256, false, -1, 1},
        {"BeginRenderPass: Attachment index 5 is out of range", 256, true, -1, 5},
        {"BeginRenderPass: Depth attachment index 7 is out of range", 256, false, 7, 0},
    };
    for (const RejectedPassCase& c : cases)
    {
        RenderSurfaceBase first = MakeSurface(true, 256, 256);
        RenderSurfaceBase second = MakeSurface(c.secondIsColor, c.secondWidth, c.secondWidth);
        RenderPassSetup pass;
        pass.attachments.push_back(Attach(first, kRenderTargetLoad, 0));
        pass.attachments.push_back(Attach(second, kRenderTargetLoad, 0));
        pass.subPasses.push_back(SubPass({0, c.colorIndex}, {}));
        pass.depthAttachment = c.depthIndex;
        LogCapture log;
        device->ClearCalls();
        device->BeginRenderPass(pass);
        EXPECT_TRUE(log.Contains(c.message)) << c.message << "\n" << log.All();
        EXPECT_EQ(-1, device->GetCurrentSubPass()) << c.message;
        EXPECT_EQ(0u, device->Count("BeginRenderPassImpl")) << c.message;
    }
}

TEST_F(RenderPassTest, EmptyOrSizelessAttachmentsAreHandled)
{
    LogCapture log;
    RenderPassSetup empty;
    device->BeginRenderPass(empty);
    EXPECT_TRUE(log.Contains("BeginRenderPass: No attachments specified"));

    // Zero-sized attachments do not take part in the size check.
    RenderSurfaceBase sizeless = MakeSurface(true, 0, 0);
    // The sized surface stands between two sizeless ones, so neither a first nor a later 0x0 may
    // serve as the size to compare with.
    RenderSurfaceBase real = MakeSurface(true, 32, 32);
    RenderSurfaceBase alsoSizeless = MakeSurface(true, 0, 0);
    RenderPassSetup pass;
    pass.attachments.push_back(Attach(sizeless, kRenderTargetLoad, 0));
    pass.attachments.push_back(Attach(real, kRenderTargetLoad, 0));
    pass.attachments.push_back(Attach(alsoSizeless, kRenderTargetLoad, 0));
    device->BeginRenderPass(pass);
    EXPECT_TRUE(log.Contains("BeginRenderPass: No subpasses specified"));
    pass.subPasses.push_back(SubPass({0, 1, 2}, {}));
    // Drops the errors of the two rejected calls, so that the count below covers the valid pass
    // alone.
    log.Clear();
    device->BeginRenderPass(pass);
    EXPECT_EQ(0u, log.CountOfType(kLogTypeError)) << log.All();
    EXPECT_EQ(0, device->GetCurrentSubPass());
    device->EndRenderPass();
}

TEST_F(RenderPassTest, SetRenderTargetsRejectsSwappedSurfaceKinds)
{
    RenderSurfaceBase color = MakeSurface(true, 8, 8);
    RenderSurfaceBase depth = MakeSurface(false, 8, 8);
    LogCapture log;
    RenderSurfaceSetup setup;
    setup.color[0] = &depth;
    setup.colorCount = 1;
    device->SetRenderTargets(setup);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a depth surface as a color render target"));
    setup.color[0] = &color;
    setup.depth = &color;
    device->SetRenderTargets(setup);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a color surface as a depth render target"));
    // bindings is filled inside SetRenderTargetsImpl, so both bad setups were turned away before
    // the backend call.
    EXPECT_TRUE(bindings.empty());

    setup.depth = &depth;
    setup.mipLevel = 2;
    setup.cubemapFace = 3;
    device->SetRenderTargets(setup);
    ASSERT_EQ(1u, bindings.size());
    EXPECT_EQ(2, device->GetActiveMipLevel());
    EXPECT_EQ(3, device->GetActiveCubeFace());
    EXPECT_EQ(&color, device->GetActiveRenderColorSurface(0));
}

TEST(RenderPassAttachmentTarget, PacksSignedFields)
{
    // -1 comes back only if slice and cube face are sign-extended on unpacking, and mip 3 must
    // survive between them.
    const uint32_t target = MakeAttachmentTarget(-1, 3, -1);
    EXPECT_EQ(-1, AttachmentDepthSlice(target));
    EXPECT_EQ(3, AttachmentMipLevel(target));
    EXPECT_EQ(-1, AttachmentCubeFace(target));
    // 70000 exceeds 65535, so a 16-bit slice field would lose its top bit.
    EXPECT_EQ(70000, AttachmentDepthSlice(MakeAttachmentTarget(70000, 0, 5)));
}
}
