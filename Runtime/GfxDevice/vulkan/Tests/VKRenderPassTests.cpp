/*
 * Checks how a RenderPassSetup becomes a render pass description, how the caches turn descriptions
 * into Vulkan passes and framebuffers, and how VKRenderPassState defers, folds, begins and ends
 * passes. The fixture makes surfaces and a setup; a test then inspects the description built from
 * it, or drives a state object that records into a separate command buffer. Replay runs that
 * recording on the primary m_Cmd and waits for the queue. Hooks put in place of Vulkan entry
 * points report through file-level variables, which have to be reset before a test reads them.
 * Fixture tests return at once when there is no Vulkan context, so they then pass without checking
 * anything.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
int s_PassesBegun = 0;
// Holds the real entry point the hook forwards to. A test must fill it from Saved() after
// installing the hook and before the first pass is begun, or the hook calls through null.
PFN_vkCmdBeginRenderPass s_RealBeginRenderPass = nullptr;
void VKAPI_CALL CountingBeginRenderPass(VkCommandBuffer cmd, const VkRenderPassBeginInfo* info, VkSubpassContents contents)
{
    ++s_PassesBegun;
    s_RealBeginRenderPass(cmd, info, contents);
}

int s_FramebuffersCreated = 0;
// Same contract as s_RealBeginRenderPass: set from Saved() before any framebuffer is made while
// the hook is installed.
PFN_vkCreateFramebuffer s_RealCreateFramebuffer = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL CountingCreateFramebuffer(VkDevice device, const VkFramebufferCreateInfo* info, const VkAllocationCallbacks* callbacks,
    VkFramebuffer* framebuffer)
{
    ++s_FramebuffersCreated;
    return s_RealCreateFramebuffer(device, info, callbacks, framebuffer);
}

// Copies of what one vkCmdClearAttachments call was given, since the pointers passed to it need
// not outlive the call. Only the first attachment and first rectangle are kept; count tells
// whether there were more attachments.
struct RecordedClear
{
    uint32_t count;
    VkClearAttachment first;
    VkClearRect rect;
};
std::vector<RecordedClear> s_Clears;
// Unlike the counting hooks this one does not forward, so the clear never reaches the driver and
// only its arguments can be checked. Reading element 0 relies on Vulkan's rule that both counts
// are above zero.
void VKAPI_CALL RecordClearAttachments(VkCommandBuffer, uint32_t count, const VkClearAttachment* attachments, uint32_t, const VkClearRect* rects)
{
    s_Clears.push_back(RecordedClear{count, attachments[0], rects[0]});
}

const int32_t kRenderTextureARGB32 = 0;
const int32_t kDepthWithStencil = 2;

// Owns the caches, command buffers and surfaces a test uses. They exist only when m_Context is not
// null, which is why each test checks that before touching them.
class RenderPassesOnLavapipe : public VulkanTargetsOnLavapipe
{
protected:
    void SetUp() override
    {
        // The base class decides whether there is a context, so it runs first. Returning early
        // leaves the pointers null, and TearDown repeats the same check to skip their release.
        VulkanTargetsOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        TextureIdMap::Initialize();
        CreateLogMessageOnceSet();
        // Tests that expect a message exactly once need an empty set here, otherwise a message
        // logged by an earlier test could be suppressed in this one.
        ClearLogMessageOnceSet();
        m_Passes = new VKRenderPassCache(m_Device);
        m_Framebuffers = new FramebufferCache(m_Device);
        m_Cmd = MakeCommandBuffer();
        // These variables outlive the fixture, so counts from an earlier test would carry over.
        // s_PassesBegun is not reset here; the test that uses it does so itself.
        s_FramebuffersCreated = 0;
        s_Clears.clear();
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // Surface creation and replays record into m_Cmd, so what it still holds is submitted
            // before the framebuffers, passes and images it may refer to are released.
            SubmitFrame(*m_Cmd);
            delete m_Cmd;
            // Null in tests that never called Recording, and deleting null does nothing.
            delete m_Recording;
            delete m_Framebuffers;
            delete m_Passes;
            for (VKRenderSurface* surface : m_Surfaces)
            {
                ReleaseVKSurface(*surface);
                delete surface;
            }
            // The tests give surfaces texture ID 7 or IDs from 100 to 107, and these calls run
            // whether or not a test used them. A test that picks another ID has to extend this
            // list.
            m_Images->DeleteTexture(7);
            for (int32_t id = 100; id < 108; ++id)
                m_Images->DeleteTexture(id);
            DestroyLogMessageOnceSet();
        }
        VulkanTargetsOnLavapipe::TearDown();
    }
    // Makes a surface and its image, recording any setup work into m_Cmd. The fixture keeps the
    // pointer and deletes it in TearDown, so callers must not. The flags have to be passed in here
    // to shape the image, because they are set before it is created.
    VKRenderSurface* Surface(int32_t width, int32_t height, int32_t samples, bool color, int32_t textureId = 0, uint32_t flags = 0)
    {
        VKRenderSurface* surface = new VKRenderSurface();
        // Fields not assigned below start as zero, including those the create calls fill in.
        std::memset(static_cast<void*>(surface), 0, sizeof(VKRenderSurface));
        surface->flags = flags;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->dim = 2;
        surface->colorSurface = color;
        surface->textureID = textureId;
        const bool made = color ? CreateVKColorSurface(*surface, *m_Cmd, *m_Images, kRenderTextureARGB32)
                                : CreateVKDepthSurface(*surface, *m_Cmd, *m_Images, kDepthWithStencil);
        // This check does not stop the test: a surface that failed to be created is still stored
        // and returned.
        EXPECT_TRUE(made);
        m_Surfaces.push_back(surface);
        return surface;
    }
    // Builds a setup with one subpass. Colours take indices 0 to n-1 in order and depth comes last
    // at index n, so one colour plus depth gives colour 0 and depth 1. The load action applies to
    // all of them, but the store action only to colours.
    static RenderPassSetup Setup(std::vector<VKRenderSurface*> colors, VKRenderSurface* depth, int32_t load, int32_t store)
    {
        RenderPassSetup setup;
        SubPassDesc& subPass = setup.subPasses.emplace_back();
        for (size_t i = 0; i < colors.size(); ++i)
        {
            RenderPassSetup::Attachment& attachment = setup.attachments.emplace_back();
            attachment.surface = colors[i];
            attachment.loadAction = load;
            attachment.storeAction = store;
            subPass.colorAttachments.push_back(int32_t(i));
        }
        if (depth != nullptr)
        {
            // Read the size before adding the entry: with eight colours it is 8, which is then the
            // index of the depth attachment.
            setup.depthAttachment = int32_t(setup.attachments.size());
            RenderPassSetup::Attachment& attachment = setup.attachments.emplace_back();
            attachment.surface = depth;
            attachment.loadAction = load;
            // Depth keeps store action 0 whatever the caller asked for, so a resolving setup
            // resolves its colours only.
            attachment.storeAction = 0;
        }
        return setup;
    }

    // Replays what the render-pass state recorded into the frame's primary, submits and waits.
    void Replay(VKCommandBuffer& recording)
    {
        // Commands held in the recording's stream reach Vulkan only when this executor walks it,
        // so hooks meant to see those commands must be installed before Replay is called.
        VKTaskExecutor executor(nullptr, *m_Context, kVKExecutorDirect, nullptr);
        executor.SetCommandBuffer(m_Cmd);
        VKCommandBuffer* streams[] = {&recording};
        executor.ExecuteCommandBuffers(1, streams);
        executor.Submit(VK_NULL_HANDLE);
        // A command buffer may not be reset while the GPU is still executing it, so the queue has
        // to be idle before the next line.
        vkQueueWaitIdle(m_Context->graphicsQueue);
        m_Cmd->Reset(m_FenceValue);
        // m_Cmd is left open again, because later surface creation, further replays and the submit
        // in TearDown all expect to record into it.
        m_Cmd->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }
    // Gives the buffer that render pass state records into. It is reset but not begun, and tests
    // use its stream size to see whether anything was recorded. Calling this twice overwrites the
    // pointer, so a test that needs a second recording must delete the first and null the member.
    VKCommandBuffer* Recording()
    {
        m_Recording = new VKCommandBuffer(m_Device, uint32_t(m_Context->queueFamilyIndex));
        m_Recording->Reset(m_FenceValue);
        return m_Recording;
    }

    VKRenderPassCache* m_Passes = nullptr;
    FramebufferCache* m_Framebuffers = nullptr;
    VKCommandBuffer* m_Cmd = nullptr;
    VKCommandBuffer* m_Recording = nullptr;
    std::vector<VKRenderSurface*> m_Surfaces;
};
}

// Counts between powers of two go up, as 3 to 4 and 33 to 64; zero gives 1 and anything above 64
// gives 64. The result can be compared as a plain number because Vulkan's sample count bits have
// the value of the count they name.
TEST(RenderPassDescription, SampleCountsRoundUpToAPowerOfTwoUpTo64)
{
    const struct
    {
        int32_t samples;
        uint32_t expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {6, 8}, {8, 8}, {33, 64}, {64, 64}, {65, 64}, {1000, 64}};
    for (const auto& item : cases)
        EXPECT_EQ(uint32_t(ToVkSampleCount(item.samples)), item.expected) << item.samples;
}

TEST(RenderPassDescription, ASetupWithoutAttachmentsHasNoRenderPass)
{
    RenderPassSetup setup;
    setup.subPasses.emplace_back();
    RenderPassDescription description;
    BuildRenderPassDescription(description, setup);
    EXPECT_EQ(description.attachmentCount, 0);
    // The cache is given no device, so the null result must be reached before any Vulkan call is
    // made. That also lets this test run without the fixture.
    VKRenderPassCache cache(VK_NULL_HANDLE);
    EXPECT_EQ(cache.GetRenderPass(description), VK_NULL_HANDLE);
}

// A surface with 4 samples and store action 1 needs two attachments: index 0 is the multisampled
// image and index 1 the single-sampled image it resolves into. Only the second is stored, since
// the samples are of no use after the resolve.
TEST_F(RenderPassesOnLavapipe, AResolvingMultisampledSurfaceGetsAResolveTargetInTheLastWritingSubpass)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(64, 64, 4, true, 7);
    RenderPassSetup setup = Setup({color}, nullptr, kRenderTargetLoad, 1);
    RenderPassDescription description;
    BuildRenderPassDescription(description, setup);
    ASSERT_EQ(description.attachmentCount, 2);
    // The low three bits of samples hold the power of two: 2 means 4 samples and 0 means 1. Higher
    // bits carry flags, hence the mask.
    EXPECT_EQ(description.attachments[0].samples & 7, 2);                      // 4 samples
    EXPECT_NE(description.attachments[0].samples & kVKAttachmentResolves, 0);
    EXPECT_NE(description.attachments[0].operations & kVKAttachmentStoreDontCare, 0);
    EXPECT_EQ(description.attachments[1].samples & 7, 0);
    EXPECT_EQ(description.attachments[1].operations & kVKAttachmentStoreDontCare, 0);
    EXPECT_NE(description.attachments[1].operations & kVKAttachmentIsResolveTarget, 0);
    // Entry 0 of resolves belongs to colour slot 0 and names attachment 1 as its target.
    EXPECT_EQ(description.subpasses[0].resolves[0], 1);
    EXPECT_NE(m_Passes->GetRenderPass(description), VK_NULL_HANDLE);
}

// The largest case here: 8 colours and 1 depth take indices 0 to 8, and the resolve targets follow
// at 9 to 16, which makes 17. Depth adds no resolve target because Setup gives it store action 0.
TEST_F(RenderPassesOnLavapipe, EightResolvingMultisampledTargetsAndDepthMakeAValidPass)
{
    if (m_Context == nullptr)
        return;
    std::vector<VKRenderSurface*> colors;
    for (int i = 0; i < 8; ++i)
        colors.push_back(Surface(32, 32, 4, true, 100 + i));
    RenderPassSetup setup = Setup(colors, Surface(32, 32, 4, false), kRenderTargetClear, 2);
    RenderPassDescription description;
    BuildRenderPassDescription(description, setup);
    ASSERT_EQ(description.attachmentCount, 17);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(description.subpasses[0].resolves[i], 9 + i) << i;
    // The validation layer checks the pass itself.
    EXPECT_NE(m_Passes->GetRenderPass(description), VK_NULL_HANDLE);
}

// Framebuffers need only a compatible pass, and Vulkan's compatibility rules ignore load and store
// operations. The compatible description must therefore stay the same for each load action, while
// the full one must differ so that each gets its own pass.
TEST_F(RenderPassesOnLavapipe, LoadActionsChangeTheFullDescriptionOnly)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(16, 16, 1, true);
    VKRenderSurface* depth = Surface(16, 16, 1, false);
    const int32_t actions[] = {kRenderTargetLoad, kRenderTargetClear, kRenderTargetDontCare};
    const uint8_t loadOps[] = {VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_LOAD_OP_DONT_CARE};
    RenderPassDescription firstFull;
    RenderPassDescription firstCompatible;
    BuildRenderPassDescription(firstFull, Setup({color}, depth, kRenderTargetLoad, 0));
    BuildCompatibleRenderPassDescription(firstCompatible, Setup({color}, depth, kRenderTargetLoad, 0));
    for (int i = 0; i < 3; ++i)
    {
        RenderPassDescription full;
        RenderPassDescription compatible;
        BuildRenderPassDescription(full, Setup({color}, depth, actions[i], 0));
        BuildCompatibleRenderPassDescription(compatible, Setup({color}, depth, actions[i], 0));
        // Load operations are packed two bits each. Bits 0 and 1 hold the first one, and for the
        // depth surface bits 2 and 3 hold another. A clear, which is 1 in Vulkan, thus shows up as
        // 1 in the colour's low bits and as 4 within the depth's value.
        EXPECT_EQ(full.attachments[0].operations & 3, loadOps[i]) << i;
        EXPECT_EQ((full.attachments[1].operations >> 2) & 3, loadOps[i]) << i;
        // The comparison covers each byte of the struct, padding included, so building the same
        // description twice has to leave identical bytes throughout.
        EXPECT_EQ(std::memcmp(&compatible, &firstCompatible, sizeof(compatible)), 0) << i;
        // Index 0 repeats the load action firstFull was built with, so it is the one round where
        // the full descriptions must match.
        EXPECT_EQ(std::memcmp(&full, &firstFull, sizeof(full)) == 0, i == 0) << i;
    }
    RenderPassDescription full;
    BuildRenderPassDescription(full, Setup({color}, depth, kRenderTargetLoad, 0));
    // The two descriptions are separate objects with equal contents, so the cache has to look
    // passes up by content. The count is 1 because the loop above built descriptions without
    // asking for their passes.
    EXPECT_EQ(m_Passes->GetRenderPass(full), m_Passes->GetRenderPass(firstFull));
    EXPECT_EQ(m_Passes->GetCount(), 1u);
}

// Asking twice shows both halves of the rule: each request fails with a null handle, yet the
// message appears once and no entry is left behind.
TEST_F(RenderPassesOnLavapipe, ARefusedRenderPassIsLoggedOnceAndNotCached)
{
    if (m_Context == nullptr)
        return;
    RenderPassDescription description;
    BuildRenderPassDescription(description, Setup({Surface(16, 16, 1, true)}, nullptr, kRenderTargetLoad, 0));
    // The lambda captures nothing, which is what lets it convert to a plain Vulkan function
    // pointer.
    ScopedVulkanFunction<PFN_vkCreateRenderPass> refuse(vkCreateRenderPass,
        [](VkDevice, const VkRenderPassCreateInfo*, const VkAllocationCallbacks*, VkRenderPass* pass) -> VkResult {
            *pass = VK_NULL_HANDLE;
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        });
    LogCapture log;
    ConsoleCapture console;
    EXPECT_EQ(m_Passes->GetRenderPass(description), VK_NULL_HANDLE);
    EXPECT_EQ(m_Passes->GetRenderPass(description), VK_NULL_HANDLE);
    EXPECT_EQ(log.Count("could not create a render pass"), 1u);
    EXPECT_EQ(m_Passes->GetCount(), 0u);
}

TEST_F(RenderPassesOnLavapipe, TheSamePassViewsAndSizeShareOneFramebuffer)
{
    if (m_Context == nullptr)
        return;
    ScopedVulkanFunction<PFN_vkCreateFramebuffer> counting(vkCreateFramebuffer, &CountingCreateFramebuffer);
    // Nothing may create a framebuffer between installing the hook and this assignment.
    s_RealCreateFramebuffer = counting.Saved();
    VKRenderSurface* color = Surface(32, 16, 1, true);
    RenderPassDescription description;
    BuildCompatibleRenderPassDescription(description, Setup({color}, nullptr, kRenderTargetLoad, 0));
    const VkRenderPass pass = m_Passes->GetRenderPass(description);
    // The second field is the mip level, here the full-size level 0.
    FramebufferAttachmentRequest request = {color, 0, 0, -1, 0};
    FramebufferBinding first;
    FramebufferBinding second;
    m_Framebuffers->GetFramebuffer(first, *m_Cmd, &request, 1, pass, 0);
    m_Framebuffers->GetFramebuffer(second, *m_Cmd, &request, 1, pass, 0);
    EXPECT_NE(first.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(first.framebuffer, second.framebuffer);
    EXPECT_EQ(s_FramebuffersCreated, 1);
    EXPECT_EQ(first.width, 32u);
    EXPECT_EQ(first.height, 16u);
    // Each GetFramebuffer call is matched by its own release, even though both bindings hold the
    // same framebuffer. Only then is the entry removed through the view it was made with.
    m_Framebuffers->ReleaseBinding(*m_Cmd, first);
    m_Framebuffers->ReleaseBinding(*m_Cmd, second);
    m_Framebuffers->RemoveFramebuffersUsingView(color->ownImage->GetMainView());
    EXPECT_EQ(m_Framebuffers->GetCount(), 0u);
}

TEST_F(RenderPassesOnLavapipe, AFramebufferAtMip2IsAQuarterOfTheSurface)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(1024, 512, 1, true, 7);
    // The mipmap flag matters when the image is created, and Surface has already created one
    // without it. The image is therefore released and made again with the same surface and texture
    // ID.
    color->flags |= kVKSurfaceMipmapped;
    ReleaseVKSurface(*color);
    ASSERT_TRUE(CreateVKColorSurface(*color, *m_Cmd, *m_Images, kRenderTextureARGB32));
    RenderPassSetup setup = Setup({color}, nullptr, kRenderTargetLoad, 0);
    // The setup and the framebuffer request below both name mip 2, so the pass and the framebuffer
    // describe the same level.
    setup.attachments[0].target = MakeAttachmentTarget(0, 2, -1);
    RenderPassDescription description;
    BuildCompatibleRenderPassDescription(description, setup);
    FramebufferAttachmentRequest request = {color, 2, 0, -1, 0};
    FramebufferBinding binding;
    m_Framebuffers->GetFramebuffer(binding, *m_Cmd, &request, 1, m_Passes->GetRenderPass(description), 0);
    EXPECT_NE(binding.framebuffer, VK_NULL_HANDLE);
    // Each level halves both sides: 1024 x 512 becomes 512 x 256 at mip 1 and 256 x 128 at mip 2.
    EXPECT_EQ(binding.width, 256u);
    EXPECT_EQ(binding.height, 128u);
    EXPECT_EQ(binding.attachments[0].mip, 2);
    m_Framebuffers->ReleaseBinding(*m_Cmd, binding);
}

TEST_F(RenderPassesOnLavapipe, AnAttachmentWithoutAnImageIsLeftOutAndLoggedOnce)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(16, 16, 1, true);
    // Lives on the stack and stays out of m_Surfaces because it never gets an image to release.
    VKRenderSurface empty;
    std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
    empty.width = empty.height = 16;
    RenderPassDescription description;
    // The pass is built from the colour surface alone. A framebuffer must have as many attachments
    // as its pass, so the second request has to be dropped for creation to succeed.
    BuildCompatibleRenderPassDescription(description, Setup({color}, nullptr, kRenderTargetLoad, 0));
    const FramebufferAttachmentRequest requests[] = {{color, 0, 0, -1, 0}, {&empty, 0, 0, -1, 0}};
    LogCapture log;
    // The second round goes through the same missing image again, to show that the message is not
    // repeated.
    for (int i = 0; i < 2; ++i)
    {
        FramebufferBinding binding;
        m_Framebuffers->GetFramebuffer(binding, *m_Cmd, requests, 2, m_Passes->GetRenderPass(description), 0);
        EXPECT_EQ(binding.attachmentCount, 1u);
        EXPECT_NE(binding.framebuffer, VK_NULL_HANDLE);
        m_Framebuffers->ReleaseBinding(*m_Cmd, binding);
    }
    EXPECT_EQ(log.Count("Missing Vulkan framebuffer attachment image?"), 1u);
}

// A clear of the whole target is cheaper as a load operation, so it is folded into the pending
// pass. This works only between SetBeginPending and BeginNow, while the load operations can still
// change.
TEST_F(RenderPassesOnLavapipe, AFullTargetDepthClearBecomesAClearLoadWithReversedDepth)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(64, 32, 1, true);
    VKRenderSurface* depth = Surface(64, 32, 1, false);
    VKRenderPassState state(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    state.SetRenderPassSetup(recording, Setup({color}, depth, kRenderTargetLoad, 0));
    state.SetBeginPending(-1);
    const float red[4] = {1, 0, 0, 1};
    // The rectangle matches the 64 x 32 target exactly, and the depth given is the engine's 1.0.
    EXPECT_TRUE(state.TryFoldClear(kVKClearColor | kVKClearDepth, red, 0, 1.0f, RectInt{0, 0, 64, 32}));
    state.BeginNow(recording);
    ASSERT_TRUE(state.IsInsidePass());
    const RenderPassDescription& description = state.GetDescription();
    EXPECT_EQ(description.attachments[0].operations & 3, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(description.attachments[1].operations & 3, VK_ATTACHMENT_LOAD_OP_CLEAR);
    // Clear values are indexed by attachment, so colour is entry 0 and depth entry 1.
    ASSERT_EQ(state.GetClearValueCount(), 2u);
    EXPECT_EQ(state.GetClearValues()[0].color.float32[0], 1.0f);
    // Depth is stored reversed, so the engine's far value 1.0 is cleared as 1 - 1.0 = 0.0.
    EXPECT_EQ(state.GetClearValues()[1].depthStencil.depth, 0.0f);
    state.FlushAndEnd(recording, false, true, 0, 0);
    Replay(recording);
}

TEST_F(RenderPassesOnLavapipe, AHalfViewportClearIsRecordedInsideThePassClippedToTheRenderArea)
{
    if (m_Context == nullptr)
        return;
    ScopedVulkanFunction<PFN_vkCmdClearAttachments> clears(vkCmdClearAttachments, &RecordClearAttachments);
    VKRenderSurface* color = Surface(64, 32, 1, true);
    VKRenderPassState state(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetLoad, 0));
    state.SetBeginPending(-1);
    const float green[4] = {0, 1, 0, 1};
    // The left half, reaching past the top: not folded, clipped to the target. A render texture
    // keeps the engine's rows, so engine rows 16-31 are image rows 16-31.
    const RectInt half = {0, 16, 32, 40};
    EXPECT_FALSE(state.TryFoldClear(kVKClearColor, green, 0, 1.0f, half));
    state.BeginNow(recording);
    // Vulkan allows this kind of clear only inside a render pass, so BeginNow has to come first.
    EXPECT_TRUE(state.RecordClear(recording, kVKClearColor, green, 0, 1.0f, half));
    // The hook has already run at this point, before Replay: the clear goes straight to Vulkan
    // while the pass is being recorded.
    ASSERT_EQ(s_Clears.size(), 1u);
    EXPECT_EQ(s_Clears[0].count, 1u);
    EXPECT_EQ(s_Clears[0].first.aspectMask, uint32_t(VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_EQ(s_Clears[0].rect.rect.offset.x, 0);
    EXPECT_EQ(s_Clears[0].rect.rect.offset.y, 16);
    EXPECT_EQ(s_Clears[0].rect.rect.extent.width, 32u);
    // The rectangle runs from row 16 to row 56, but the target ends at row 32, which leaves 16
    // rows.
    EXPECT_EQ(s_Clears[0].rect.rect.extent.height, 16u);
    state.FlushAndEnd(recording, false, true, 0, 0);
    Replay(recording);
}

// Setting the same targets again must neither end the pending pass nor lose its clear, even though
// the second setup asks for a load. Nothing is recorded until the flush, which begins the pass
// once because the clear is still owed.
TEST_F(RenderPassesOnLavapipe, TheSameSetupSetTwiceBeginsOnePass)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(16, 16, 1, true);
    VKRenderPassState state(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetClear, 0));
    state.SetAllLoadActions(-1, kRenderTargetClear);
    state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetLoad, 0));
    EXPECT_TRUE(state.IsBeginPending());
    EXPECT_EQ(recording.GetStreamSize(), 0u);
    state.FlushAndEnd(recording, false, true, 0, 0);
    EXPECT_FALSE(state.IsInsidePass());
    // Installed this late because the begin sits in the stream and is issued during Replay.
    ScopedVulkanFunction<PFN_vkCmdBeginRenderPass> counting(vkCmdBeginRenderPass, &CountingBeginRenderPass);
    s_RealBeginRenderPass = counting.Saved();
    s_PassesBegun = 0;
    Replay(recording);
    EXPECT_EQ(s_PassesBegun, 1);
}

// A pass that would only load and store its target has no effect, so it is dropped both when
// another setup replaces it and when it is flushed. The stream stays empty, so there is nothing to
// replay.
TEST_F(RenderPassesOnLavapipe, APendingSetupWithoutClearWorkIsNeverBegun)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* first = Surface(16, 16, 1, true);
    VKRenderSurface* second = Surface(16, 16, 1, true);
    VKRenderPassState state(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    state.SetRenderPassSetup(recording, Setup({first}, nullptr, kRenderTargetLoad, 0));
    state.SetBeginPending(-1);
    state.SetRenderPassSetup(recording, Setup({second}, nullptr, kRenderTargetLoad, 0));
    state.FlushAndEnd(recording, false, true, 0, 0);
    EXPECT_EQ(recording.GetStreamSize(), 0u);
}

TEST_F(RenderPassesOnLavapipe, AMipmappedRenderTextureAskingForMipsGetsThemOnceWhenThePassEnds)
{
    if (m_Context == nullptr)
        return;
    const float quarters[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const struct
    {
        uint32_t flags;
        int blits;   // 16 x 8 has 5 mips: 4 blits when they are made
    } cases[] = {{kVKSurfaceMipmapped | kVKSurfaceAutoGenerateMips, 4}, {kVKSurfaceMipmapped, 0}};
    // Each case takes a new ID, 100 and then 101, so the second surface does not share the first
    // one's image. Both lie in the range TearDown deletes.
    int32_t texture = 100;
    for (const auto& item : cases)
    {
        VKRenderSurface* color = Surface(16, 8, 1, true, texture++, item.flags);
        VKImage* image = GetSurfaceImage(*color, 0);
        ASSERT_NE(image, nullptr);
        // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, and each one after the first takes
        // a blit.
        ASSERT_EQ(image->GetMipCount(), 5u);
        VKRenderPassState state(*m_Framebuffers, *m_Passes);
        VKCommandBuffer& recording = *Recording();
        state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetLoad, 0));
        state.SetBeginPending(-1);
        ASSERT_TRUE(state.TryFoldClear(kVKClearColor, quarters, 0, 1.0f, RectInt{0, 0, 16, 8}));
        state.BeginNow(recording);
        // Listing the same image again while inside changes nothing: the mips are made once.
        if (item.blits > 0)
            state.AddImageNeedingMips(recording, image);
        state.FlushAndEnd(recording, false, true, 0, 0);
        // Created before Replay because the mip blits are counted while the stream runs.
        ScopedBlitCounter blits;
        Replay(recording);
        delete m_Recording;
        // Recording is called again for the next case, and TearDown deletes whatever this member
        // holds, so it must not keep the old pointer.
        m_Recording = nullptr;
        EXPECT_EQ(blits.Count(), item.blits) << "flags " << item.flags;
        // Without generated mips nothing has written level 2, so there is no colour to compare.
        if (item.blits == 0)
            continue;
        // Mip 2 (4 x 2) holds the cleared colour.
        VKCommandBuffer* cmd = MakeCommandBuffer();
        VKBufferResource* buffer = cmd->ReadbackImage(*image, *m_Buffers, VkOffset3D{0, 0, 0}, Extent3D{4, 2, 1}, 2);
        // The copy has to be submitted before the mapped bytes below can hold the image's
        // contents.
        SubmitFrame(*cmd);
        delete cmd;
        ASSERT_NE(buffer, nullptr);
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
        const bool bgra = image->GetViewFormat() == VK_FORMAT_B8G8R8A8_UNORM || image->GetViewFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        // The clear colour scaled to 8 bits: 0.25 x 255 = 63.75 gives 64, 0.5 gives 128 and 0.75
        // gives 191. The comparison allows a difference of 1 for rounding.
        const int rgba[4] = {64, 128, 191, 255};
        // Red and blue trade places when the image is stored as BGRA, which makes the expected
        // bytes 191, 128, 64, 255.
        const int expected[4] = {bgra ? rgba[2] : rgba[0], rgba[1], bgra ? rgba[0] : rgba[2], rgba[3]};
        // The 4 x 2 level has 8 pixels, packed without gaps at 4 bytes each.
        for (int pixel = 0; pixel < 8; ++pixel)
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int(bytes[pixel * 4 + c]) - expected[c]), 1) << "pixel " << pixel << " channel " << c;
        ReleaseWhenUnused(buffer);
    }
}

TEST_F(RenderPassesOnLavapipe, EndingDiscardingNeitherBeginsForClearsNorFetchesStoringPasses)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(16, 16, 1, true);
    VKRenderPassState state(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    // A folded full clear is pending: FlushAndEnd would begin the pass for it, discarding does not.
    state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetLoad, 0));
    state.SetBeginPending(-1);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(state.TryFoldClear(kVKClearColor, red, 0, 1.0f, RectInt{0, 0, 16, 16}));
    state.EndDiscarding(recording);
    EXPECT_EQ(recording.GetStreamSize(), 0u);
    // Discarding also unbinds the targets, so the second half has to set its setup again.
    EXPECT_FALSE(state.AreTargetsBound());

    // An open pass whose loads do not matter ends without asking for the passes that store.
    state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetDontCare, 0));
    state.SetBeginPending(-1);
    state.BeginNow(recording);
    ASSERT_TRUE(state.IsInsidePass());
    // Taken after BeginNow, so the pass being open is already counted and any increase would come
    // from the ending.
    const size_t passes = m_Passes->GetCount();
    state.EndDiscarding(recording);
    EXPECT_FALSE(state.IsInsidePass());
    EXPECT_EQ(m_Passes->GetCount(), passes);
    Replay(recording);
}

// With 4 samples and store action 1 the subpass resolves as it ends, so the result is already in
// the resolve target. The kind passed to EndForResolve decides whether the pass is then discarded,
// as for 1 and 3, or stored so that it can continue, as for 0.
TEST_F(RenderPassesOnLavapipe, EndingForAResolveDiscardsOnlyWhatAResolvingSubpassAlreadyStored)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(32, 32, 4, true, 7);
    VKCommandBuffer& recording = *Recording();
    // A storing end continues with the loading variant of the don't-care pass, made at its first
    // use; a discarding end asks for no pass at all. The storing kind comes last, so the variant
    // is new to the cache there.
    const struct
    {
        int32_t kind;
        size_t passesMade;
    } cases[] = {{1, 0}, {3, 0}, {0, 1}};
    for (const auto& c : cases)
    {
        // Each round uses a new state but the same recording, so the three passes pile up in one
        // stream and are replayed together after the loop.
        VKRenderPassState state(*m_Framebuffers, *m_Passes);
        state.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetDontCare, 1));
        state.SetBeginPending(-1);
        state.BeginNow(recording);
        ASSERT_TRUE(state.IsInsidePass());
        // Counted once the pass is open, so that making the don't-care pass in the first round
        // does not count as a variant.
        const size_t before = m_Passes->GetCount();
        state.EndForResolve(recording, true, 0, c.kind);
        EXPECT_FALSE(state.IsInsidePass()) << c.kind;
        EXPECT_EQ(m_Passes->GetCount(), before + c.passesMade) << c.kind;
    }
    Replay(recording);
}

// A pass split across command buffers must not clear again when it continues, or it would wipe
// what was drawn before the split. Restoring the snapshot therefore turns the clear into a load
// and drops the clear flags.
TEST_F(RenderPassesOnLavapipe, ARestoreWithLoadsContinuesThePassLoadingAndTheNextSecondaryKeepsIt)
{
    if (m_Context == nullptr)
        return;
    VKRenderSurface* color = Surface(16, 16, 1, true);
    VKRenderPassState main(*m_Framebuffers, *m_Passes);
    VKCommandBuffer& recording = *Recording();
    main.SetRenderPassSetup(recording, Setup({color}, nullptr, kRenderTargetClear, 0));
    main.SetAllLoadActions(-1, kRenderTargetClear);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(main.TryFoldClear(kVKClearColor, red, 0, 1.0f, RectInt{0, 0, 16, 16}));
    main.BeginNow(recording);
    ASSERT_TRUE(main.IsInsidePass());
    // Shows that the snapshot is taken from a pass that does clear, so the zero flags after the
    // restore mean something.
    ASSERT_NE(main.GetCurrentClearFlags(), 0u);
    VKRenderPassSnapshot snapshot;
    main.Snapshot(snapshot);

    VKRenderPassState restored(*m_Framebuffers, *m_Passes);
    VKCommandBuffer job(m_Device, uint32_t(m_Context->queueFamilyIndex));
    job.Reset(m_FenceValue);
    restored.RestoreWithLoads(snapshot, job, 0);
    EXPECT_TRUE(restored.IsInsidePass());
    EXPECT_EQ(restored.GetCurrentClearFlags(), 0u);
    EXPECT_EQ(restored.GetSetup().attachments[0].loadAction, kRenderTargetLoad);
    // Kept only to show that the next call opens a different buffer.
    const VkCommandBuffer first = job.GetOpenCommandBuffer();
    EXPECT_NE(first, VK_NULL_HANDLE);

    // The next secondary replaces the open one inside the same pass; outside a pass nothing opens.
    restored.NextSecondaryCommandBuffer(job, 0);
    EXPECT_NE(job.GetOpenCommandBuffer(), VK_NULL_HANDLE);
    EXPECT_NE(job.GetOpenCommandBuffer(), first);
    EXPECT_TRUE(restored.IsInsidePass());
    // Closes the open secondary, so the null handle below proves that the idle state opened
    // nothing.
    job.End();
    VKRenderPassState idle(*m_Framebuffers, *m_Passes);
    idle.NextSecondaryCommandBuffer(job, 0);
    EXPECT_EQ(job.GetOpenCommandBuffer(), VK_NULL_HANDLE);

    main.FlushAndEnd(recording, false, true, 0, 0);
    // Only the main recording is submitted; the job buffer is checked through its handles and
    // never executed.
    Replay(recording);
}
