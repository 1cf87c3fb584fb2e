// Render passes of a render context replayed on the recording device: attachment sizes checked
// against the pass, transient attachments, subpasses collected from the following commands, and
// the passes that never begin.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const int32_t kTargetSurfacePointer = -2;

class RenderContextPassTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        (void)NewShader("Hidden/BlitCopyWithDepth", 1);
    }
    void TearDown() override
    {
        for (RenderPassAttachment* attachment : attachments)
            DestroySingleObject(attachment);
        CameraRenderTest::TearDown();
    }

    // An attachment on the texture's colour surface, or transient without a texture.
    RenderPassAttachment* Attachment(RenderTexture* texture = nullptr, int32_t storeAction = 1)
    {
        RenderPassAttachment* attachment = NewObject<RenderPassAttachment>();
        attachment->m_StoreAction = storeAction;
        if (texture != nullptr)
        {
            attachment->m_LoadStoreTarget.type = kTargetSurfacePointer;
            attachment->m_LoadStoreTarget.surface = texture->GetColorSurface();
        }
        attachments.push_back(attachment);
        return attachment;
    }

    const RenderPassSetup& DevicePass() const { return device->GetRenderPassState().pass; }

    std::vector<RenderPassAttachment*> attachments;
};

TEST_F(RenderContextPassTest, AttachmentOfAnotherSizeKeepsThePassFromBeginning)
{
    RenderPassAttachment* color = Attachment(NewRenderTexture(64, 64, 0));
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    context.EndRenderPass();
    device->ClearCalls();
    LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (64 x 64 1AA) vs (32 x 32 1AA)."));
    EXPECT_EQ(device->Count("BeginRenderPassImpl"), 0u);
    EXPECT_FALSE(log.Contains("EndRenderPass: Not inside a renderpass")) << "the end of a pass that never began is ignored";
}

TEST_F(RenderContextPassTest, AttachmentWithoutTargetGetsATransientSurface)
{
    RenderPassAttachment* color = Attachment();
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 16, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    ASSERT_EQ(DevicePass().attachments.size(), 1u);
    EXPECT_EQ(DevicePass().depthAttachment, -1);
    const RenderSurfaceBase* surface = DevicePass().attachments[0].surface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width, 32);
    EXPECT_EQ(surface->height, 16);
    ASSERT_EQ(DevicePass().subPasses.size(), 1u);
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments.size(), 1u);
}

TEST_F(RenderContextPassTest, UndeclaredSubpassAttachmentIsLoggedAndLeftOut)
{
    RenderTexture* texture = NewRenderTexture(32, 32, 0);
    RenderPassAttachment* declared = Attachment(texture);
    RenderPassAttachment* stranger = Attachment(texture);
    RenderPassAttachment* written[2] = {stranger, declared};
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &declared, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(written, 2, &stranger, 1, false));
    context.EndRenderPass();
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Count("Attempting to start a subpass with color attachment not bound to the RenderPass!"), 1u);
    EXPECT_EQ(log.Count("Attempting to start a subpass with input attachment not bound to the RenderPass!"), 1u);
    EXPECT_EQ(device->Count("BeginRenderPassImpl"), 1u) << "the pass still begins";
    ASSERT_EQ(DevicePass().subPasses.size(), 1u);
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments.size(), 1u) << "the device sees only the declared attachment";
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments[0], 0);
    EXPECT_TRUE(DevicePass().subPasses[0].inputs.empty());
}

TEST_F(RenderContextPassTest, SecondPassBeforeTheEndIsLogged)
{
    RenderPassAttachment* color = Attachment(NewRenderTexture(32, 32, 0));
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    context.EndRenderPass();
    LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("Attempting to start a new RenderPass without disposing the previously active one first!"));
}

TEST_F(RenderContextPassTest, PassWithoutAttachmentsIsRefusedByTheDeviceYetCountsAsBegun)
{
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, nullptr, 0, nullptr));
    ASSERT_TRUE(context.BeginSubPass(nullptr, 0, nullptr, 0, false));
    context.EndRenderPass();
    LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("BeginRenderPass: No attachments specified"));
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
}

TEST_F(RenderContextPassTest, TransientSurfacesOfImpossibleSizesAreRefused)
{
    struct Case
    {
        int32_t width, height, samples;
    };
    for (const Case& c : {Case{0, 32, 1}, Case{32, 32, 3}, Case{-5, 32, 1}, Case{32, 1 << 20, 1}, Case{32, 32, 16}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.samples << "AA");
        RenderPassAttachment* color = Attachment();
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(c.width, c.height, c.samples, &color, 1, nullptr));
        ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
        context.EndRenderPass();
        device->ClearCalls();
        LogCapture log;
        context.Submit();
        EXPECT_EQ(log.Count("RenderPass: Unable to allocate transient surface"), 1u);
        EXPECT_EQ(device->Count("BeginRenderPassImpl"), 0u);
    }
}
}
