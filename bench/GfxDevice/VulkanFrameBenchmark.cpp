// The Vulkan device's empty frame (acquire, a full-target clear folded into the pass, submit,
// present) in a 320 x 240 window under the X server, against a raw Vulkan loop in a window of its
// own doing the same acquire, clear render pass, submit and present, on the same lavapipe device;
// and a render-state cache hit against std::unordered_map under std::shared_mutex.
// The windows need an X display (run it through tools/run-with-display.sh); without one only the
// cache is measured.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "bench/BenchInterleavedRepetitions.h"
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Used for both windows, the device's swap chain description and the raw loop's render area, so
// the two loops clear the same number of pixels.
const uint32_t kWidth = 320;
const uint32_t kHeight = 240;

// Plain windows from the X library, opened at run time: the benchmark needs nothing else of it.
struct XLibrary
{
    void* handle = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    Window (*createSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*mapWindow)(Display*, Window) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    Display* display = nullptr;

    // Returns false if the library, one of its five functions or the display is missing; main then
    // leaves the frame loops out. The library is loaded by name at run time, so the benchmark
    // still starts on a machine that lacks it.
    bool Open()
    {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        // The cast takes its type from the member, so each function's signature is written only
        // once, in the declarations above.
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(handle, "XOpenDisplay"));
        defaultRootWindow = reinterpret_cast<decltype(defaultRootWindow)>(dlsym(handle, "XDefaultRootWindow"));
        createSimpleWindow = reinterpret_cast<decltype(createSimpleWindow)>(dlsym(handle, "XCreateSimpleWindow"));
        mapWindow = reinterpret_cast<decltype(mapWindow)>(dlsym(handle, "XMapWindow"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(handle, "XSync"));
        // All five are checked before the first is called, so MakeWindow can use them unchecked
        // once Open has returned true.
        if (openDisplay == nullptr || defaultRootWindow == nullptr || createSimpleWindow == nullptr || mapWindow == nullptr || sync == nullptr)
            return false;
        // A null name makes the X library take the display from the DISPLAY environment variable.
        display = openDisplay(nullptr);
        return display != nullptr;
    }
    // Needs a successful Open, since it uses the display and the loaded functions without checks.
    Window MakeWindow()
    {
        Window window = createSimpleWindow(display, defaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
        mapWindow(display, window);
        // X requests are buffered in the client. The sync sends them and waits until the server
        // has handled them, so the window exists before a Vulkan surface is made on it; the 0
        // keeps queued events.
        sync(display, 0);
        return window;
    }
};
XLibrary s_X;
// Both windows stay 0 without a display, and the benchmarks that use them are then filtered out.
// Each loop has a window of its own because a window can carry only one live swap chain.
Window s_DeviceWindow = 0;
Window s_RawWindow = 0;

// The benchmark library may call this function several times while it settles on an iteration
// count and for repetitions. Each call builds and destroys a whole device, which stays out of the
// timing because the clock runs only inside the state loop.
void BM_VulkanDeviceEmptyFrame(benchmark::State& state)
{
    CreateGraphicsCapsInstance();
    TextureIdMap::Initialize();
    VKGfxDevice* device = static_cast<VKGfxDevice*>(CreateVKGfxDevice());
    if (device == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    VKSwapChainDescription description;
    description.display = s_X.display;
    description.window = s_DeviceWindow;
    description.width = description.windowWidth = int32_t(kWidth);
    description.height = description.windowHeight = int32_t(kHeight);
    // A swap chain of another width would clear a different number of pixels than the raw loop,
    // and the ratio would mean nothing, so the run is skipped instead.
    if (!InitializeOrResetSwapChain(description) || device->GetBackBufferColor().width != int32_t(kWidth))
    {
        TOVAN_DELETE(device, kMemGfxDevice);
        state.SkipWithError("no swap chain of the window's size");
        return;
    }
    const float red[4] = {1, 0, 0, 1};
    // Spans the whole target, so that the clear in each frame is a full-target one.
    device->SetViewport(RectInt{0, 0, int32_t(kWidth), int32_t(kHeight)});
    for (auto _ : state)
    {
        device->BeginFrame();
        // The colour is the same opaque red the raw loop clears to. Depth and stencil are asked
        // for as well, while the raw pass has a colour attachment only.
        device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, red, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
    }
    // Comes before the delete, because the last PresentFrame returns to the loop with no wait here
    // for that frame's work.
    device->FinishRendering();
    TOVAN_DELETE(device, kMemGfxDevice);
    TextureIdMap::Cleanup();
}
BENCHMARK(BM_VulkanDeviceEmptyFrame)->Unit(benchmark::kMicrosecond);

// The same frame written directly: three frames in flight, one clear pass per swap-chain image.
struct RawLoop
{
    // Stays null until the context exists; Destroy uses it to tell whether there is anything to
    // undo.
    VKContext* context = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    VkRenderPass pass = VK_NULL_HANDLE;
    // Views and framebuffers are indexed by swap-chain image, whereas the arrays of three below
    // are indexed by frame slot. The two indices are independent of each other.
    std::vector<VkImageView> views;
    std::vector<VkFramebuffer> framebuffers;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands[3] = {};
    VkFence fences[3] = {};
    // Signalled by the acquire and waited on by the submit of the same slot; rendered is signalled
    // by that submit and waited on by the present.
    VkSemaphore acquired[3] = {};
    VkSemaphore rendered[3] = {};

    // On false, part of the objects may exist; the caller has to call Destroy either way.
    bool Create()
    {
        context = InitializeVulkanContext();
        if (context == nullptr)
            return false;
        VkDevice device = context->device;
        VkXlibSurfaceCreateInfoKHR surfaceInfo = {VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, nullptr, 0, s_X.display, s_RawWindow};
        if (vkCreateXlibSurfaceKHR(context->instance, &surfaceInfo, nullptr, &surface) != VK_SUCCESS)
            return false;
        VkSurfaceCapabilitiesKHR capabilities;
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context->physicalDevice, surface, &capabilities);
        // Shared by three queries in turn: formats, present modes and swap-chain images. Each list
        // is asked for twice, first for its length and then for its contents, so the vector must
        // be sized between the two calls.
        uint32_t count = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(context->physicalDevice, surface, &count, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(context->physicalDevice, surface, &count, formats.data());
        vkGetPhysicalDeviceSurfacePresentModesKHR(context->physicalDevice, surface, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(context->physicalDevice, surface, &count, modes.data());
        // The device's choices: the first non-sRGB format, vsync off.
        const VkSurfaceFormatKHR format = ChooseSwapChainSurfaceFormat(formats.data(), uint32_t(formats.size()), false);
        VkSwapchainCreateInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = surface;
        // Image count, format and present mode come from chooser functions rather than fixed
        // values, because a different number of images or another present mode would change the
        // pacing being compared.
        info.minImageCount = ChooseSwapChainImageCount(capabilities);
        info.imageFormat = format.format;
        info.imageColorSpace = format.colorSpace;
        // The surface's current size, which should be the window's 320 x 240. Frame uses kWidth
        // and kHeight as its render area, and that area has to fit inside framebuffers made with
        // this extent.
        info.imageExtent = capabilities.currentExtent;
        info.imageArrayLayers = 1;
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = ChooseSwapChainPresentMode(modes.data(), uint32_t(modes.size()), false);
        info.clipped = VK_TRUE;
        if (vkCreateSwapchainKHR(device, &info, nullptr, &swapChain) != VK_SUCCESS)
            return false;

        VkAttachmentDescription attachment = {};
        attachment.format = format.format;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        // The load operation is the whole clear: Frame records no command inside the pass.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Undefined lets the driver drop the old contents, which is fine as every pixel is
        // cleared. The final layout is the one presenting requires, so no separate barrier has to
        // be recorded.
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        // The source stage matches the stage at which Frame's submit waits for the acquire
        // semaphore. That chains the change from the undefined layout behind the semaphore;
        // without this dependency the change could start before the image was really acquired.
        VkSubpassDependency dependency = {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0};
        VkRenderPassCreateInfo passInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO, nullptr, 0, 1, &attachment, 1, &subpass, 1, &dependency};
        vkCreateRenderPass(device, &passInfo, nullptr, &pass);

        // The driver may create more images than minImageCount, so the real number is queried and
        // one view and one framebuffer are made for each.
        vkGetSwapchainImagesKHR(device, swapChain, &count, nullptr);
        std::vector<VkImage> images(count);
        vkGetSwapchainImagesKHR(device, swapChain, &count, images.data());
        for (VkImage image : images)
        {
            VkImageViewCreateInfo viewInfo = {};
            viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            viewInfo.image = image;
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewInfo.format = format.format;
            viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView view = VK_NULL_HANDLE;
            vkCreateImageView(device, &viewInfo, nullptr, &view);
            views.push_back(view);
            VkFramebufferCreateInfo framebufferInfo = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO, nullptr, 0, pass, 1, &view,
                capabilities.currentExtent.width, capabilities.currentExtent.height, 1};
            VkFramebuffer framebuffer = VK_NULL_HANDLE;
            vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);
            framebuffers.push_back(framebuffer);
        }
        // The reset flag lets Frame reset one slot's command buffer while the other two may still
        // be executing.
        VkCommandPoolCreateInfo poolInfo = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
            uint32_t(context->queueFamilyIndex)};
        vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
        VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, pool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 3};
        vkAllocateCommandBuffers(device, &allocate, commands);
        VkSemaphoreCreateInfo semaphoreInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
        // Created signalled because the first three frames wait on fences that no submit has
        // touched yet; unsignalled, the endless wait in Frame would never return.
        VkFenceCreateInfo fenceInfo = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, VK_FENCE_CREATE_SIGNALED_BIT};
        for (int i = 0; i < 3; ++i)
        {
            vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired[i]);
            vkCreateSemaphore(device, &semaphoreInfo, nullptr, &rendered[i]);
            vkCreateFence(device, &fenceInfo, nullptr, &fences[i]);
        }
        return true;
    }

    // Frame n uses slot n % 3, so frame 4 takes slot 1 and first waits for frame 1 to finish. This
    // keeps at most three frames in flight and returns without waiting for its own GPU work.
    void Frame(uint32_t frame)
    {
        VkDevice device = context->device;
        const uint32_t slot = frame % 3;
        vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX);
        // Reset only after the wait, since a fence must be unsignalled when it is submitted again.
        // Once the wait has passed, the slot's command buffer is no longer executing and can be
        // recorded anew.
        vkResetFences(device, 1, &fences[slot]);
        uint32_t index = 0;
        // The image index is the presentation engine's choice and need not equal the slot: it
        // selects the framebuffer, while the slot selects the command buffer, fence and
        // semaphores.
        vkAcquireNextImageKHR(device, swapChain, UINT64_MAX, acquired[slot], VK_NULL_HANDLE, &index);
        VkCommandBuffer cmd = commands[slot];
        vkResetCommandBuffer(cmd, 0);
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr, VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
        vkBeginCommandBuffer(cmd, &begin);
        VkClearValue clear = {};
        clear.color.float32[0] = 1.0f;
        clear.color.float32[3] = 1.0f;
        VkRenderPassBeginInfo passBegin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO, nullptr, pass, framebuffers[index], {{0, 0}, {kWidth, kHeight}}, 1, &clear};
        vkCmdBeginRenderPass(cmd, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdEndRenderPass(cmd);
        vkEndCommandBuffer(cmd);
        const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO, nullptr, 1, &acquired[slot], &stage, 1, &cmd, 1, &rendered[slot]};
        // The fence signals when these commands complete, which is what frame n + 3 waits for.
        vkQueueSubmit(context->graphicsQueue, 1, &submit, fences[slot]);
        VkPresentInfoKHR present = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR, nullptr, 1, &rendered[slot], 1, &swapChain, &index, nullptr};
        vkQueuePresentKHR(context->presentQueue, &present);
    }

    // Takes things down in reverse order of use: framebuffers before their views, both before the
    // swap chain that owns the images, then the surface and the context. It also works after a
    // Create that stopped early, because null handles are ignored and the vectors are then empty.
    void Destroy()
    {
        if (context == nullptr)
            return;
        VkDevice device = context->device;
        vkDeviceWaitIdle(device);
        for (int i = 0; i < 3; ++i)
        {
            vkDestroySemaphore(device, acquired[i], nullptr);
            vkDestroySemaphore(device, rendered[i], nullptr);
            vkDestroyFence(device, fences[i], nullptr);
        }
        // Frees the three command buffers along with the pool.
        vkDestroyCommandPool(device, pool, nullptr);
        for (VkFramebuffer framebuffer : framebuffers)
            vkDestroyFramebuffer(device, framebuffer, nullptr);
        for (VkImageView view : views)
            vkDestroyImageView(device, view, nullptr);
        vkDestroyRenderPass(device, pass, nullptr);
        vkDestroySwapchainKHR(device, swapChain, nullptr);
        vkDestroySurfaceKHR(context->instance, surface, nullptr);
        DestroyVulkanContext();
        context = nullptr;
    }
};

// Creating and destroying the loop happens outside the state loop, so only Frame is timed. From
// the fourth frame on, that includes any wait for an older frame's fence.
void BM_RawVulkanEmptyFrame(benchmark::State& state)
{
    RawLoop loop;
    if (!loop.Create())
    {
        loop.Destroy();
        state.SkipWithError("no raw swap chain");
        return;
    }
    uint32_t frame = 0;
    for (auto _ : state)
        loop.Frame(frame++);
    loop.Destroy();
}
BENCHMARK(BM_RawVulkanEmptyFrame)->Unit(benchmark::kMicrosecond);

GfxRasterStateDesc RasterState(int32_t bias)
{
    GfxRasterStateDesc desc;
    // Clears the padding bytes too. RasterEqual compares whole structures with memcmp, so leftover
    // padding would make equal states look different.
    std::memset(&desc, 0, sizeof(desc));
    desc.cullMode = 2;
    desc.depthBias = bias;
    return desc;
}

// A hit among 64 states of a kind, as the device's state creation meets them every draw.
void BM_RenderStateCacheHit(benchmark::State& state)
{
    RenderStateCache<GfxRasterStateDesc, VKRasterState> cache;
    for (int32_t i = 0; i < 64; ++i)
        cache.FindOrCreate(RasterState(i));
    // Bias 37 is one of the 64 values 0 to 63 inserted above, so every timed lookup finds an
    // existing state and none is created.
    const GfxRasterStateDesc wanted = RasterState(37);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.FindOrCreate(wanted));
}
BENCHMARK(BM_RenderStateCacheHit);

struct RasterHash
{
    size_t operator()(const GfxRasterStateDesc& desc) const { return HashStateKey(desc); }
};
struct RasterEqual
{
    // Compares bytes, padding included, which is right only for descriptions that were zeroed
    // first, as RasterState does.
    bool operator()(const GfxRasterStateDesc& a, const GfxRasterStateDesc& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

void BM_UnorderedMapUnderSharedMutexHit(benchmark::State& state)
{
    std::unordered_map<GfxRasterStateDesc, GfxRasterStateDesc*, RasterHash, RasterEqual> map;
    std::shared_mutex mutex;
    // Sized to 64 up front and never grown, because the map keeps pointers to its elements.
    std::vector<GfxRasterStateDesc> objects(64);
    for (int32_t i = 0; i < 64; ++i)
    {
        objects[i] = RasterState(i);
        map.emplace(objects[i], &objects[i]);
    }
    const GfxRasterStateDesc wanted = RasterState(37);
    for (auto _ : state)
    {
        // Taken and released in every iteration, so the lock's cost is part of what is measured.
        std::shared_lock<std::shared_mutex> lock(mutex);
        benchmark::DoNotOptimize(map.find(wanted)->second);
    }
}
BENCHMARK(BM_UnorderedMapUnderSharedMutexHit);
}

int main(int argc, char** argv)
{
    // The two frame loops are separate runs: their repetitions are interleaved.
    BenchInterleavedRepetitions arguments(argc, argv, 6);
    benchmark::Initialize(arguments.Count(), arguments.Arguments());
    if (!UseLavapipeForBenchmarks())
        return 0;
    const bool windows = s_X.Open();
    if (windows)
    {
        s_DeviceWindow = s_X.MakeWindow();
        s_RawWindow = s_X.MakeWindow();
    }
    else
    {
        printf("no X display: the frame loops are not measured\n");
        // Set after Initialize, so it replaces a filter given on the command line. The pattern
        // matches the two lookup benchmarks and neither of the frame loops, which would need the
        // windows.
        benchmark::SetBenchmarkFilter("RenderStateCache|UnorderedMap");
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (windows)
        reporter.TimeRatio("BM_VulkanDeviceEmptyFrame", "BM_RawVulkanEmptyFrame", TimeGoal::AtMost(1.0 / 0.9));
    reporter.TimeRatio("BM_RenderStateCacheHit", "BM_UnorderedMapUnderSharedMutexHit", TimeGoal::None("a hit costs two compare-exchanges and no system call; the map's lock is of the same kind"));
    benchmark::Shutdown();
    return 0;
}
