// Render passes of a render context replayed on the recording device: attachment sizes checked
// against the pass, transient attachments, subpasses collected from the following commands, and
// the passes that never begin.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records render passes on a context, submits them and checks what reaches the recording device.
// Attachment and BackBuffer make the attachments, the tests record begin, subpass and end
// commands, and Submit replays them; the outcome is then read from the device's calls and last
// pass, the log and the temporary texture pool. Recording accepts passes that the replay later
// refuses, so the begin calls return true even in the failure tests. The device's renderer and the
// native pass capability decide whether window surfaces get substitutes.
const int32_t kTargetBackBufferColor = 2;
const int32_t kTargetBackBufferDepth = 3;
const int32_t kTargetSurfacePointer = -2;
const int32_t kLoadActionLoad = 0;
const int32_t kLoadActionClear = 1;

// The fixture owns the attachments: each one is made through Attachment, which lists it for
// TearDown to destroy.
class RenderContextPassTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // The blit material outlives the shader of an earlier test: it is made again from this one's.
        if (Material* blit = GetRenderContextBlitMaterial())
            DestroySingleObject(blit);
        (void)NewShader("Hidden/BlitCopyWithDepth", 1);
        InstallTextureSheetQueries();
    }
    void TearDown() override
    {
        // The capabilities are global, so a flag left on by UseDevice would reach the tests that
        // follow.
        GetGraphicsCaps().hasNativeRenderPass = false;
        RemoveTextureSheetQueries();
        for (RenderPassAttachment* attachment : attachments)
            DestroySingleObject(attachment);
        CameraRenderTest::TearDown();
    }

    // An attachment on the texture's colour surface, or transient without a texture.
    RenderPassAttachment* Attachment(RenderTexture* texture = nullptr, int32_t storeAction = 1)
    {
        // Without a texture the target keeps the values of a new attachment, and the pass makes a
        // surface of its own for it.
        RenderPassAttachment* attachment = NewObject<RenderPassAttachment>();
        attachment->m_StoreAction = storeAction;
        if (texture != nullptr)
        {
            // This type goes with the surface pointer set below it; the two must be set together.
            attachment->m_LoadStoreTarget.type = kTargetSurfacePointer;
            // A plain pointer to the texture's surface, so the texture must live until the context
            // has been submitted.
            attachment->m_LoadStoreTarget.surface = texture->GetColorSurface();
        }
        attachments.push_back(attachment);
        return attachment;
    }

    // The pass the device was last given. It can still be read after Submit, also when the pass
    // has ended, and is a reference, so the next pass changes what it shows.
    const RenderPassSetup& DevicePass() const { return device->GetRenderPassState().pass; }

    // An attachment on one of the window's surfaces.
    RenderPassAttachment* BackBuffer(int32_t type, int32_t loadAction = kLoadActionClear)
    {
        // Starts as an attachment without a texture; only the target type then ties it to the
        // window.
        RenderPassAttachment* attachment = Attachment();
        attachment->m_LoadStoreTarget.type = type;
        attachment->m_LoadAction = loadAction;
        return attachment;
    }

    // The device's renderer and whether it has native passes, for one case.
    void UseDevice(int32_t renderer, bool nativePasses)
    {
        // Sets both conditions at once, so that a row in a case table never inherits one from the
        // row before.
        device->SetRenderer(renderer);
        GetGraphicsCaps().hasNativeRenderPass = nativePasses;
    }

    std::vector<RenderPassAttachment*> attachments;
};

TEST_F(RenderContextPassTest, AttachmentOfAnotherSizeKeepsThePassFromBeginning)
{
    RenderPassAttachment* color = Attachment(NewRenderTexture(64, 64, 0));
    ScriptableRenderContext context;
    // Returns true although the sizes differ: they are compared in the replay, not when the pass
    // is recorded.
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    context.EndRenderPass();
    // Drops the calls made by the setup, so that the count below covers the replay alone.
    device->ClearCalls();
    LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (64 x 64 1AA) vs (32 x 32 1AA)."));
    // The mismatch is found before the device is asked to begin, so no begin call is recorded at
    // all.
    EXPECT_EQ(device->Count("BeginRenderPassImpl"), 0u);
    EXPECT_FALSE(log.Contains("EndRenderPass: Not inside a renderpass")) << "the end of a pass that never began is ignored";
}

TEST_F(RenderContextPassTest, AttachmentWithoutTargetGetsATransientSurface)
{
    RenderPassAttachment* color = Attachment();
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 16, 1, &color, 1, nullptr));
    // No end is recorded: the surface is read below through the device's pointer after Submit,
    // while the pass is still open.
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    ASSERT_EQ(DevicePass().attachments.size(), 1u);
    // Without a depth attachment the index is -1, and the colour is the pass's only entry.
    EXPECT_EQ(DevicePass().depthAttachment, -1);
    const RenderSurfaceBase* surface = DevicePass().attachments[0].surface;
    ASSERT_NE(surface, nullptr);
    // The surface takes its size from the pass, 32 by 16, as the attachment names none. The sides
    // differ, so that a swap would show.
    EXPECT_EQ(surface->width, 32);
    EXPECT_EQ(surface->height, 16);
    ASSERT_EQ(DevicePass().subPasses.size(), 1u);
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments.size(), 1u);
}

TEST_F(RenderContextPassTest, UndeclaredSubpassAttachmentIsLoggedAndLeftOut)
{
    RenderTexture* texture = NewRenderTexture(32, 32, 0);
    RenderPassAttachment* declared = Attachment(texture);
    // Shares its surface with the declared attachment, so the test shows that the attachment
    // object must be declared, not just its texture.
    RenderPassAttachment* stranger = Attachment(texture);
    // The undeclared one comes first, so that leaving it out must move the declared one up to the
    // first colour slot.
    RenderPassAttachment* written[2] = {stranger, declared};
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &declared, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(written, 2, &stranger, 1, false));
    context.EndRenderPass();
    LogCapture log;
    context.Submit();
    // The stranger is both written and read by the subpass, and each use is reported once with its
    // own message.
    EXPECT_EQ(log.Count("Attempting to start a subpass with color attachment not bound to the RenderPass!"), 1u);
    EXPECT_EQ(log.Count("Attempting to start a subpass with input attachment not bound to the RenderPass!"), 1u);
    EXPECT_EQ(device->Count("BeginRenderPassImpl"), 1u) << "the pass still begins";
    ASSERT_EQ(DevicePass().subPasses.size(), 1u);
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments.size(), 1u) << "the device sees only the declared attachment";
    // The entry is an index into the pass's attachments, not into the array given to BeginSubPass,
    // where the declared one stood at 1.
    EXPECT_EQ(DevicePass().subPasses[0].colorAttachments[0], 0);
    EXPECT_TRUE(DevicePass().subPasses[0].inputs.empty());
}

TEST_F(RenderContextPassTest, SecondPassBeforeTheEndIsLogged)
{
    RenderPassAttachment* color = Attachment(NewRenderTexture(32, 32, 0));
    ScriptableRenderContext context;
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, nullptr));
    ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
    // Recording does not notice that the first pass is still open; the message comes when Submit
    // replays the commands.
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
    // A null array with the count 0 is accepted while recording.
    ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, nullptr, 0, nullptr));
    ASSERT_TRUE(context.BeginSubPass(nullptr, 0, nullptr, 0, false));
    context.EndRenderPass();
    LogCapture log;
    context.Submit();
    EXPECT_TRUE(log.Contains("BeginRenderPass: No attachments specified"));
    // Unlike a pass of the wrong size, this one counts as begun for the context, so its end still
    // goes to the device, which has no open pass and says so.
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
}

TEST_F(RenderContextPassTest, TransientSurfacesOfImpossibleSizesAreRefused)
{
    struct Case
    {
        int32_t width, height, samples;
    };
    // Each row has one impossible value: a width of 0, 3 samples, a negative width, a height of
    // 1048576, and 16 samples.
    for (const Case& c : {Case{0, 32, 1}, Case{32, 32, 3}, Case{-5, 32, 1}, Case{32, 1 << 20, 1}, Case{32, 32, 16}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.samples << "AA");
        // A new attachment without a target for each row, so that the pass has to allocate a
        // surface of the row's size and sample count.
        RenderPassAttachment* color = Attachment();
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(c.width, c.height, c.samples, &color, 1, nullptr));
        ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
        context.EndRenderPass();
        device->ClearCalls();
        LogCapture log;
        context.Submit();
        // The message comes once, and the recorded end adds no second one.
        EXPECT_EQ(log.Count("RenderPass: Unable to allocate transient surface"), 1u);
        EXPECT_EQ(device->Count("BeginRenderPassImpl"), 0u);
    }
}

// A framebuffer device cannot put the window's depth beside a texture's colour: without native
// passes it renders into a depth substitute, which is given back at the end without a copy (no
// colour substitute holds anything for the screen).
TEST_F(RenderContextPassTest, BackBufferDepthBesideATextureIsSubstitutedOnFramebufferDevices)
{
    struct Case
    {
        const char* name;
        int32_t renderer;
        bool nativePasses;
        bool substituted;
    };
    // The last two rows each change one condition, the native passes or the renderer, to show that
    // a substitute needs both a framebuffer device and the lack of native passes.
    const Case cases[] = {
        {"OpenGL core", kGfxRendererOpenGLCore, false, true},
        {"OpenGL ES 3", kGfxRendererOpenGLES3x, false, true},
        {"OpenGL ES 2", kGfxRendererOpenGLES20, false, true},
        {"native passes", kGfxRendererOpenGLCore, true, false},
        {"not a framebuffer device", kGfxRendererVulkan, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseDevice(c.renderer, c.nativePasses);
        RenderPassAttachment* color = Attachment(NewRenderTexture(32, 32, 0));
        RenderPassAttachment* depth = BackBuffer(kTargetBackBufferDepth);
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, &color, 1, depth));
        ASSERT_TRUE(context.BeginSubPass(&color, 1, nullptr, 0, false));
        context.EndRenderPass();
        device->ClearCalls();
        // Compared with the count after Submit, so the test does not depend on how many textures
        // the pool had given out before.
        const int takenBefore = GetTempRenderTexturePool()->GetTakenCount();
        LogCapture log;
        context.Submit();
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
        ASSERT_EQ(DevicePass().attachments.size(), 2u);
        // The depth attachment is placed before the colours, so it is entry 0 and the texture's
        // colour is entry 1.
        const RenderSurfaceBase* depthSurface = DevicePass().attachments[0].surface;
        // A substitute is an ordinary surface, so the back buffer flag must be the opposite of the
        // expected substitution.
        EXPECT_EQ(depthSurface->backBuffer, !c.substituted);
        if (c.substituted)
        {
            // The substitute must be a depth surface with the size of the pass.
            EXPECT_FALSE(depthSurface->colorSurface);
            EXPECT_EQ(depthSurface->width, 32);
        }
        EXPECT_EQ(DrawCount(), 0u) << "nothing is copied to the screen";
        EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), takenBefore) << "the substitute is given back at the end";
    }
}

// The window's colour read as an input cannot be sampled: it is rendered into a colour substitute
// that is copied to the screen when the pass ends (with the depth substitute through the blit
// material, whose shader reads the depth under "_dname").
TEST_F(RenderContextPassTest, BackBufferColorReadAsInputIsCopiedToTheScreenAtTheEnd)
{
    (void)NewShader("Hidden/BlitCopy", 1);
    // Set once, since all rows run on the same device: a framebuffer renderer without native
    // passes.
    UseDevice(kGfxRendererOpenGLCore, false);
    struct Case
    {
        const char* name;
        bool withDepth;
        int32_t loadAction;
        const char* message;
    };
    // A null message means that the log must stay empty. Only loading the window's old colour is
    // reported, since the substitute does not start with the screen's contents.
    const Case cases[] = {
        {"colour only", false, kLoadActionClear, nullptr},
        {"loaded colour", false, kLoadActionLoad, "Trying to load color backbuffer into a complex renderpasssetup, results undefined."},
        {"with the window's depth", true, kLoadActionClear, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderPassAttachment* texture = Attachment(NewRenderTexture(32, 32, 0));
        RenderPassAttachment* window = BackBuffer(kTargetBackBufferColor, c.loadAction);
        RenderPassAttachment* depth = c.withDepth ? BackBuffer(kTargetBackBufferDepth) : nullptr;
        RenderPassAttachment* colors[2] = {texture, window};
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, colors, 2, depth));
        // The first subpass writes the window's colour and the second reads it as an input while
        // writing the texture; that read is what calls for a colour substitute.
        ASSERT_TRUE(context.BeginSubPass(&window, 1, nullptr, 0, false));
        ASSERT_TRUE(context.BeginSubPass(&texture, 1, &window, 1, false));
        context.EndRenderPass();
        device->ClearCalls();
        const int takenBefore = GetTempRenderTexturePool()->GetTakenCount();
        LogCapture log;
        context.Submit();
        if (c.message != nullptr)
            EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        else
            EXPECT_EQ(log.Entries().size(), 0u) << log.All();
        // Covers the depth as well in the last row, so both window surfaces must have been
        // replaced there.
        for (const RenderPassSetup::Attachment& attachment : DevicePass().attachments)
            EXPECT_FALSE(attachment.surface->backBuffer) << "every window surface has a substitute";
        // One draw even with depth, as the blit material takes both substitutes in a single copy.
        EXPECT_EQ(DrawCount(), 1u) << "one copy to the screen";
        EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), takenBefore);
        if (c.withDepth)
        {
            // The copy leaves its properties in the default pass context, where they can still be
            // read after Submit.
            const ShaderPropertySheet& globals = *GetDefaultPassContext().properties;
            // Find gives a negative index for a property that is not in the sheet.
            EXPECT_GE(globals.Find(FastPropertyName::FromName("_dname"), kShaderPropTexture), 0);
            const int32_t texelSize = globals.Find(FastPropertyName::FromName("_dname_TexelSize"), kShaderPropVector);
            ASSERT_GE(texelSize, 0);
            // z and w of a texel size vector hold the width and height of the texture, here the 32
            // by 32 substitute.
            EXPECT_EQ(globals.GetVectorAt(texelSize).z, 32.0f);
            EXPECT_EQ(globals.GetVectorAt(texelSize).w, 32.0f);
        }
    }
}

// An input read from the window whose contents are not kept (store action "don't care") needs no
// substitute; neither does any surface when the device has native passes.
TEST_F(RenderContextPassTest, NoSubstituteWithoutAReasonForOne)
{
    struct Case
    {
        const char* name;
        bool nativePasses;
        int32_t storeAction;
    };
    // The first row lacks only the need to keep the contents; the second keeps them, so native
    // passes alone must make the substitute needless.
    for (const Case& c : {Case{"not kept", false, 3}, Case{"native passes", true, 0}})
    {
        SCOPED_TRACE(c.name);
        UseDevice(kGfxRendererOpenGLCore, c.nativePasses);
        RenderPassAttachment* texture = Attachment(NewRenderTexture(32, 32, 0));
        RenderPassAttachment* window = BackBuffer(kTargetBackBufferColor);
        // Replaces the store action 1 that BackBuffer took from Attachment's default.
        window->m_StoreAction = c.storeAction;
        RenderPassAttachment* colors[2] = {texture, window};
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, colors, 2, nullptr));
        // The same read of the window as in the copy test above, so the difference in outcome
        // comes from the row's values.
        ASSERT_TRUE(context.BeginSubPass(&texture, 1, &window, 1, false));
        context.EndRenderPass();
        device->ClearCalls();
        context.Submit();
        ASSERT_EQ(DevicePass().attachments.size(), 2u);
        // With no depth the colours keep their order from entry 0, so entry 1 is the window, and
        // it must be the real surface.
        EXPECT_TRUE(DevicePass().attachments[1].surface->backBuffer);
        // Without a substitute there is nothing to copy to the screen at the end.
        EXPECT_EQ(DrawCount(), 0u);
    }
}
}
