/*
 * Drives a Vulkan device and its swap chain through whole frames and checks the choices made when
 * a swap chain is created. The device tests share m_Device and a fake window surface, m_Surface,
 * whose counters of acquires, presents and created swap chains show what the device asked for. A
 * device has to exist before its surface and swap chain, and rendering is finished before images
 * are read back. The SwapChainChoices tests need no device: they pass tables of inputs to plain
 * functions. The last test wraps a swap chain created directly through the Vulkan API.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanFakeSurface.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Floats at the ends of the range convert exactly to 8 bits, here 255, 0, 0, 255, so captured
// pixels can be compared for equality without a tolerance.
const float kRed[4] = {1, 0, 0, 1};

// Adds nothing to its base; it gives the wrapping test a suite name of its own, while m_Context
// and m_Images come from the base.
class SwapChainOnLavapipe : public VulkanTargetsOnLavapipe
{
};
}

TEST_F(DeviceOnLavapipe, GraphicsJobsMakeTheSubmissionThreadAndProcessorsPlusOneWorkers)
{
    if (IsSkipped())
        return;
    for (bool jobs : {false, true})
    {
        ASSERT_NE(MakeDevice(jobs), nullptr);
        VKTaskExecutor& executor = m_Device->GetTaskExecutor();
        EXPECT_EQ(m_Device->GetRenderer(), 21);
        EXPECT_EQ(executor.GetMode(), jobs ? kVKExecutorThreaded : kVKExecutorDirect) << jobs;
        // One worker per processor plus one for the threaded device: 8 processors give 9. The
        // direct device has none.
        EXPECT_EQ(m_Device->GetWorkerDeviceCount(), jobs ? uint32_t(GetGfxDeviceCreationProcessorCount() + 1) : 0u) << jobs;
        if (jobs)
        {
            ASSERT_NE(executor.GetThread(), nullptr);
            EXPECT_STREQ(executor.GetThread()->GetName(), "Vulkan Submission Thread");
            EXPECT_TRUE(executor.GetThread()->IsRunning());
        }
        else
            EXPECT_EQ(executor.GetThread(), nullptr);
        // Destroyed inside the loop, so the first device's shutdown is recorded before the second
        // device starts. The event order checked below depends on it.
        DestroyDevice();
    }
    // Each device announced its start and its shutdown once, as renderer 21.
    ASSERT_EQ(s_Events.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // Two devices in turn give the events 0, 1, 0, 1: even entries are starts, odd ones
        // shutdowns.
        EXPECT_EQ(s_Events[i].event, int32_t(i % 2)) << i;
        EXPECT_EQ(s_Events[i].renderer, 21) << i;
    }
}

TEST_F(DeviceOnLavapipe, CopyingContextDataIntoTheMainDeviceOnlyLogs)
{
    // A device that can't be made ends this test quietly, unlike the ASSERT_NE in the test above,
    // which fails it. IsSkipped comes first so that no device is attempted once the fixture has
    // skipped.
    if (IsSkipped() || MakeDevice(false) == nullptr)
        return;
    ConsoleCapture console;
    m_Device->CopyContextDataFrom(*m_Device);
    EXPECT_TRUE(console.Contains("vulkan: CopyContextDataFrom call is invalid on core device."));
}

TEST_F(DeviceOnLavapipe, ClearedFramesAreRedAndPresentedInBothExecutorModes)
{
    if (IsSkipped())
        return;
    for (bool jobs : {false, true})
    {
        // Has to be in place before the device is made, because the swap chain's size is logged
        // during that call.
        ConsoleCapture console;
        ASSERT_NE(MakeDeviceWithWindow(jobs, 64, 48), nullptr);
        EXPECT_TRUE(console.Contains("InitializeOrResetSwapChain 64x48 samples=1"));
        std::vector<uint8_t> pixels(64 * 48 * 4);
        for (int frame = 0; frame < 4; ++frame)
        {
            m_Device->BeginFrame();
            ClearTo(kRed);
            // Captured in the third frame, after two presents, and before EndFrame and
            // PresentFrame hand the image over.
            if (frame == 2)
            {
                ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 48, pixels.data()));
            }
            m_Device->EndFrame();
            m_Device->PresentFrame();
        }
        // In threaded mode work may still be queued for the submission thread here, so it is
        // finished before the surface's counters are compared.
        m_Device->FinishRendering();
        // The buffer started as zeros, so a capture that wrote nothing would count no red pixel. A
        // full frame gives 64 x 48 = 3072.
        size_t red = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            red += pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 0 && pixels[i + 3] == 255 ? 1 : 0;
        EXPECT_EQ(red, 64u * 48u) << jobs;
        EXPECT_EQ(m_Surface->presents, 4) << jobs;
        EXPECT_EQ(m_Surface->acquires, 5) << jobs;   // the reset's, then one per frame after a present
        DestroyDevice();
    }
}

TEST_F(DeviceOnLavapipe, APresentWithNothingRenderedAcquiresFirst)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    m_Device->PresentFrame();
    // Read after the first present, so the difference below belongs to the second present alone,
    // which has no clear before it to acquire an image.
    const int acquires = m_Surface->acquires;
    m_Device->PresentFrame();
    EXPECT_EQ(m_Surface->acquires, acquires + 1);
    EXPECT_EQ(m_Surface->presents, 2);
}

// The threaded client asks the device from the main thread while the render thread runs the
// frames: an image acquired whose frame target is not yet started is no invalid state.
TEST_F(DeviceOnLavapipe, TheStateStaysValidForAnotherThreadWhileFramesArePresented)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    std::atomic<bool> done{false};
    std::atomic<int> asked{0}, invalid{0};
    // This thread plays the main thread and only asks, while the test's own thread plays the
    // render thread.
    std::thread asker([&] {
        while (!done.load(std::memory_order_acquire))
        {
            invalid += m_Device->IsValidState() ? 0 : 1;
            ++asked;
        }
    });
    // Many short frames give the asking thread many chances to land between an acquire and the
    // start of its frame target.
    for (int frame = 0; frame < 200; ++frame)
    {
        m_Device->BeginFrame();
        ClearTo(kRed);
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }
    done.store(true, std::memory_order_release);
    // Joined before the counters are read and before the locals the thread captured by reference
    // go out of scope.
    asker.join();
    // Without this the test could pass with no question asked, since invalid would then stay at 0
    // too.
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(invalid.load(), 0);
}

TEST_F(DeviceOnLavapipe, AnOutOfDateAcquireRecreatesOnceAndAcquiresAgain)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    m_Device->PresentFrame();
    const int created = m_Surface->swapChainsCreated;
    const int acquires = m_Surface->acquires;
    m_Surface->outOfDateAcquires = 1;
    // The clear is what needs an image here. The device is in direct mode, and both the recreation
    // and the new acquire are expected by the time the clear returns, before any present.
    ClearTo(kRed);
    EXPECT_EQ(m_Surface->swapChainsCreated, created + 1);
    EXPECT_EQ(m_Surface->acquires, acquires + 1);
    m_Device->PresentFrame();
}

TEST_F(DeviceOnLavapipe, ResizingTheWindowRecreatesTheSwapChainAtTheNewSize)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    ClearTo(kRed);
    m_Device->PresentFrame();
    m_Surface->SetExtent(48, 40);
    // Starts from the current description so that everything but the size carries over. Render and
    // window size change together; a render size below the window's would bring in intermediate
    // images.
    VKSwapChainDescription description = m_Device->GetSwapChain().GetDescription();
    description.width = description.windowWidth = 48;
    description.height = description.windowHeight = 40;
    ASSERT_TRUE(InitializeOrResetSwapChain(description));
    EXPECT_EQ(m_Surface->requestedExtent.width, 48u);
    EXPECT_FALSE(m_Device->GetSwapChain().UsesIntermediateImages());
    EXPECT_EQ(m_Device->GetBackBufferColor().width, 48);
    EXPECT_EQ(m_Device->GetBackBufferColor().height, 40);
    std::vector<uint8_t> pixels(48 * 40 * 4);
    ClearTo(kRed);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 48, 40, pixels.data()));
    // The centre pixel, row 20 and column 24 of a frame 48 wide: (20 * 48 + 24) * 4 = byte 3936,
    // with green in the byte after it.
    EXPECT_EQ(pixels[(20 * 48 + 24) * 4], 255);
    EXPECT_EQ(pixels[(20 * 48 + 24) * 4 + 1], 0);
    m_Device->PresentFrame();
}

TEST_F(DeviceOnLavapipe, ARenderSizeBelowTheWindowsRendersThroughIntermediateImagesScaledOnPresent)
{
    if (IsSkipped() || MakeDevice(false) == nullptr)
        return;
    VKContext& context = GetVKContext();
    // Set up by hand because MakeDeviceWithWindow takes a single size, and here the window's 64x48
    // has to differ from the 40x30 rendered.
    m_Surface = new FakeSurface(context.physicalDevice, context.device, context.presentQueue);
    m_Surface->SetExtent(64, 48);
    VKSwapChainDescription description;
    // Merely a non-null value, not a real display, so nothing on this path may dereference it.
    description.display = reinterpret_cast<Display*>(uintptr_t(1));
    description.width = 40;
    description.height = 30;
    description.windowWidth = 64;
    description.windowHeight = 48;
    ASSERT_TRUE(InitializeOrResetSwapChain(description));
    ASSERT_TRUE(m_Device->GetSwapChain().UsesIntermediateImages());
    EXPECT_EQ(m_Device->GetBackBufferColor().width, 40);
    EXPECT_EQ(m_Device->GetBackBufferColor().height, 30);
    ClearTo(kRed);
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    // The presented swap-chain image holds the scaled frame: its centre is red.
    std::vector<uint8_t> centre = ReadSwapChainImageTexel(m_Surface->images[0], 32, 24);
    // Stops the test on an empty or short read, before the bytes are indexed.
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_EQ(centre[2], 255);   // B8G8R8A8: red is the third byte
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[0], 0);
}

TEST_F(DeviceOnLavapipe, AWindowOfNoSizeGetsNoSwapChainAndTheDeviceKeepsGoing)
{
    if (IsSkipped() || MakeDevice(false) == nullptr)
        return;
    // Width and height are left at their defaults: this is the window of no size.
    VKSwapChainDescription description;
    description.display = reinterpret_cast<Display*>(uintptr_t(1));
    EXPECT_FALSE(InitializeOrResetSwapChain(description));
    EXPECT_FALSE(m_Device->GetSwapChain().IsCreated());
    // Nothing is asserted from here on. The test passes if clearing, presenting and finishing
    // without a swap chain neither crash nor hang.
    ClearTo(kRed);
    m_Device->PresentFrame();
    m_Device->FinishRendering();
}

TEST_F(DeviceOnLavapipe, ASurfaceSetWithADontCareLoadBeginsItsPassWithoutLoading)
{
    if (IsSkipped() || MakeDeviceWithWindow(false, 32, 32) == nullptr)
        return;
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.colorLoadAction[0] = kRenderTargetDontCare;
    m_Device->SetRenderTargets(setup);
    // Half the target: not folded into the pass, so the pass begins with the setup's load.
    m_Device->SetViewport(RectInt{0, 0, 8, 16});
    m_Device->Clear(kVKClearColor, kRed, 1.0f, 0);
    ASSERT_TRUE(m_Device->GetRenderPassState().IsInsidePass());
    // The low two bits hold the load operation. Vulkan numbers them load 0, clear 1, don't care 2,
    // so a pass that loaded would give 0 here and a folded clear 1.
    EXPECT_EQ(m_Device->GetRenderPassState().GetDescription().attachments[0].operations & 3, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    // The back buffer is bound again first, so that the colour surface is no longer a current
    // target when it is destroyed.
    RenderSurfaceSetup back;
    back.color[0] = m_Device->GetBackBufferColorSurface();
    back.colorCount = 1;
    back.depth = m_Device->GetBackBufferDepthSurface();
    m_Device->SetRenderTargets(back);
    m_Device->DestroyRenderSurface(color);
    m_Device->PresentFrame();
}

TEST(SwapChainChoices, PresentModeFollowsVSync)
{
    const VkPresentModeKHR fifo[] = {VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    const VkPresentModeKHR relaxed[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR};
    // With vSync, mailbox is preferred to FIFO where offered; without it, immediate is taken from
    // the full list and relaxed FIFO where that is the only alternative. An empty list still gives
    // FIFO, the mode Vulkan requires of every surface that can present.
    const struct
    {
        const VkPresentModeKHR* modes;
        uint32_t count;
        bool vSync;
        VkPresentModeKHR expected;
    } cases[] = {
        {fifo, 1, true, VK_PRESENT_MODE_FIFO_KHR},
        {all, 3, true, VK_PRESENT_MODE_MAILBOX_KHR},
        {fifo, 1, false, VK_PRESENT_MODE_FIFO_KHR},
        {all, 3, false, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {relaxed, 2, false, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
        {nullptr, 0, true, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ChooseSwapChainPresentMode(item.modes, item.count, item.vSync), item.expected) << item.count << item.vSync;
}

TEST(SwapChainChoices, ImageCountIsThreeWithinTheSurfaceLimits)
{
    // The limits win over three: a minimum of 4 gives 4, and a range of 1 to 2 gives 2.
    const struct
    {
        uint32_t minimum;
        uint32_t maximum;
        uint32_t expected;
    } cases[] = {{2, 8, 3}, {2, 0, 2}, {4, 8, 4}, {1, 2, 2}, {3, 0, 3}};
    for (const auto& item : cases)
    {
        VkSurfaceCapabilitiesKHR capabilities = {};
        capabilities.minImageCount = item.minimum;
        capabilities.maxImageCount = item.maximum;
        EXPECT_EQ(ChooseSwapChainImageCount(capabilities), item.expected) << item.minimum << " " << item.maximum;
    }
}

TEST(SwapChainChoices, SurfaceFormatFollowsTheColorSpace)
{
    // Both entries share one colour space, so only the format can tell them apart. Passing a count
    // of 1 hides the sRGB entry from the function.
    const VkSurfaceFormatKHR formats[] = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(formats, 2, true).format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(formats, 2, false).format, VK_FORMAT_B8G8R8A8_UNORM);
    // Linear with no sRGB format offered: the first format still presents.
    EXPECT_EQ(ChooseSwapChainSurfaceFormat(formats, 1, true).format, VK_FORMAT_B8G8R8A8_UNORM);
}

TEST(SwapChainChoices, SampleCountFallsToWhatTheFormatSupports)
{
    const VkSampleCountFlags oneTwoFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
    const VkSampleCountFlags oneFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    const VkSampleCountFlags oneTwo = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
    // An unsupported request doesn't always go down: 8 with 1, 2 and 4 on offer gives 4, but 2
    // with only 1 and 4 on offer also gives 4. A request of 0 counts as 1, and the quirk forces 1
    // even where 4 is supported.
    const struct
    {
        int32_t requested;
        VkSampleCountFlags supported;
        bool quirk;
        int32_t expected;
    } cases[] = {
        {8, oneTwoFour, false, 4}, {2, oneFour, false, 4}, {4, oneTwo, false, 2}, {4, oneTwoFour, false, 4},
        {1, oneTwoFour, false, 1}, {0, oneTwoFour, false, 1}, {4, oneTwoFour, true, 1}, {8, VK_SAMPLE_COUNT_1_BIT, false, 1},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ChooseSwapChainSampleCount(item.requested, item.supported, item.quirk), item.expected) << item.requested;
}

TEST_F(SwapChainOnLavapipe, ASwapChainMadeElsewhereIsWrappedAsCreatingItWraps)
{
    if (m_Context == nullptr)
        return;
    // Declared before the chain, so it outlives it: locals are destroyed in reverse order. Its
    // images are the ones the wrapped handles are compared with.
    FakeSurface surface(m_Context->physicalDevice, m_Context->device, m_Context->presentQueue);
    surface.SetExtent(32, 24);
    const VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.minImageCount = 3;
    info.imageFormat = format;
    info.imageExtent = {32, 24};
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkSwapchainKHR handle = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSwapchainKHR(m_Context->device, &info, nullptr, &handle), VK_SUCCESS);

    VKSwapChain chain(*m_Context, *m_Images);
    {
        // A null handle and a zero width are each refused with the chain left uncreated, so the
        // same object can still wrap the valid swap chain afterwards.
        LogCapture log;
        EXPECT_FALSE(chain.WrapExistingImages(VK_NULL_HANDLE, format, VkExtent2D{32, 24}));
        EXPECT_FALSE(chain.WrapExistingImages(handle, format, VkExtent2D{0, 24}));
        EXPECT_TRUE(log.Contains("a swap chain to wrap needs a handle, a format and an extent"));
        EXPECT_FALSE(chain.IsCreated());
    }
    ASSERT_TRUE(chain.WrapExistingImages(handle, format, VkExtent2D{32, 24}));
    EXPECT_EQ(chain.GetHandle(), handle);
    EXPECT_EQ(chain.GetFormat(), format);
    ASSERT_EQ(chain.GetImageCount(), 3u);
    // No size described: the images are rendered into directly.
    EXPECT_FALSE(chain.UsesIntermediateImages());
    EXPECT_EQ(chain.GetWidth(), 32u);
    EXPECT_EQ(chain.GetHeight(), 24u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        VKImage* image = chain.GetImage(int32_t(i));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetHandle(), surface.images[i]);
        EXPECT_EQ(image->GetViewFormat(), format);
        EXPECT_EQ(image->GetExtent().width, 32u);
        EXPECT_EQ(image->GetExtent().height, 24u);
        EXPECT_NE(image->GetMainView(), VK_NULL_HANDLE);
        // Without intermediate images the image rendered into is the swap chain's own, so both
        // getters return the same object.
        EXPECT_EQ(chain.GetRenderImage(int32_t(i)), image);
    }
    // Afterwards the chain reports the same state as before wrapping: not created and holding no
    // images.
    chain.Destroy();
    EXPECT_FALSE(chain.IsCreated());
    EXPECT_EQ(chain.GetImageCount(), 0u);
}
