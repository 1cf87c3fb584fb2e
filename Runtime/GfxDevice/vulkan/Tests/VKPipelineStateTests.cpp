/*
 * These tests cover the way from engine state to a Vulkan pipeline: the state object that builds
 * the pipeline key, the map that turns a key into one pipeline, and the function that expands a
 * key into a create-info structure. Most run without a device: null or made-up handles are passed,
 * and the Vulkan functions that would be reached are replaced by fakes that count calls or refuse.
 * The counters are file-level, so a test zeroes those it reads before it starts. Expected values
 * are worked out by hand from the inputs beside them.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Atomic because a faulty map could run SlowCreate on both threads at once, and the count must
// still be right then.
std::atomic<int> s_Creations{0};

VkPipeline SlowCreate(const VKPipelineKey&, void*)
{
    s_Creations.fetch_add(1);
    // Keeps the creation open long enough for the second thread to ask for the key while the first
    // is still making it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return reinterpret_cast<VkPipeline>(uintptr_t(0x1234));
}

VkPipeline HandleFromKey(const VKPipelineKey& key, void*)
{
    // The added 1 keeps mask 0 from giving a null handle, which would look like a failed creation.
    return reinterpret_cast<VkPipeline>(uintptr_t(key.specializationMask + 1));
}

VKPipelineKey MakeKey(uint64_t mask)
{
    VKPipelineKey key;
    // Clears the padding along with the fields. It also leaves forcedCullMode at 0, which is not
    // the "none" value, so a test that depends on culling must set it.
    memset(&key, 0, sizeof(key));
    key.specializationMask = mask;
    return key;
}

int s_PipelineCalls = 0;
VKAPI_ATTR VkResult VKAPI_CALL RefusePipelines(VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*, const VkAllocationCallbacks*,
    VkPipeline* pipelines)
{
    ++s_PipelineCalls;
    pipelines[0] = VK_NULL_HANDLE;
    // This result has the value -1, the number the error message is expected to show in brackets.
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

// Plain integers are enough for these three, as the test that reads them records from a single
// thread.
int s_Viewports = 0;
int s_Scissors = 0;
int s_StencilReferences = 0;
VKAPI_ATTR void VKAPI_CALL CountViewport(VkCommandBuffer, uint32_t, uint32_t, const VkViewport*) { ++s_Viewports; }
VKAPI_ATTR void VKAPI_CALL CountScissor(VkCommandBuffer, uint32_t, uint32_t, const VkRect2D*) { ++s_Scissors; }
VKAPI_ATTR void VKAPI_CALL CountStencilReference(VkCommandBuffer, VkStencilFaceFlags, uint32_t) { ++s_StencilReferences; }

// A pass whose one colour target is the back buffer of the given height.
struct FlippedTarget
{
    explicit FlippedTarget(int32_t height)
    {
        memset(static_cast<void*>(&surface), 0, sizeof(surface));
        surface.width = 800;
        surface.height = height;
        surface.samples = 1;
        // Marks the surface as the back buffer, the case in which rectangles are turned upside
        // down.
        surface.backBuffer = true;
        surface.colorSurface = true;
        // Points into this same object, so a copied or moved FlippedTarget would still refer to
        // the old surface.
        setup.attachments.emplace_back().surface = &surface;
        setup.subPasses.emplace_back().colorAttachments.push_back(0);
    }
    VKRenderSurface surface;
    RenderPassSetup setup;
};

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

TEST(VKPipelineMap, TwoThreadsAskingForOneKeyMakeOnePipeline)
{
    s_Creations = 0;
    VKPipelineMap map;
    const VKPipelineKey key = MakeKey(7);
    // Each thread writes its own element, and the results are read after both joins, so no lock is
    // needed.
    VkPipeline seen[2] = {};
    std::thread first([&] { seen[0] = map.FindOrCreate(key, &SlowCreate, nullptr, nullptr); });
    std::thread second([&] { seen[1] = map.FindOrCreate(key, &SlowCreate, nullptr, nullptr); });
    first.join();
    second.join();
    // The thread that came second must have waited for the first one's pipeline instead of making
    // its own.
    EXPECT_EQ(s_Creations.load(), 1);
    EXPECT_EQ(seen[0], reinterpret_cast<VkPipeline>(uintptr_t(0x1234)));
    EXPECT_EQ(seen[1], seen[0]);
    // A plain lookup afterwards finds the same handle, so the pipeline was stored and not just
    // returned.
    EXPECT_EQ(map.Find(key), seen[0]);
}

TEST(VKPipelineMap, EntriesSurviveTheTableGrowing)
{
    VKPipelineMap map;
    // Each key gets its own handle, mask + 1, so an entry mixed up or lost while the table grows
    // shows in the second loop.
    for (uint64_t mask = 0; mask < 100; ++mask)
        EXPECT_EQ(map.FindOrCreate(MakeKey(mask), &HandleFromKey, nullptr, nullptr), reinterpret_cast<VkPipeline>(uintptr_t(mask + 1)));
    EXPECT_EQ(map.GetCount(), 100u);
    for (uint64_t mask = 0; mask < 100; ++mask)
        EXPECT_EQ(map.Find(MakeKey(mask)), reinterpret_cast<VkPipeline>(uintptr_t(mask + 1))) << mask;
    // 100 was not inserted; a missing key gives a null handle.
    EXPECT_EQ(map.Find(MakeKey(100)), VK_NULL_HANDLE);
}

TEST(VKPipelineMap, FailedCreationIsReportedOnceAndNeverRetried)
{
    s_PipelineCalls = 0;
    ScopedVulkanFunction<PFN_vkCreateGraphicsPipelines> refuse(vkCreateGraphicsPipelines, &RefusePipelines);
    GpuProgramVK program(false);
    VKRenderPassCache passes(VK_NULL_HANDLE);
    VKPipelineKey key = MakeKey(0);
    // GetPipeline gets the program through the key as well, and MakeKey left that pointer null.
    key.program = &program;
    ConsoleCapture console;
    EXPECT_EQ(program.GetPipeline(key, passes), VK_NULL_HANDLE);
    EXPECT_EQ(program.GetPipeline(key, passes), VK_NULL_HANDLE);
    // The second request returns null without reaching the driver, so the failure itself is
    // remembered under the key.
    EXPECT_EQ(s_PipelineCalls, 1);
    EXPECT_EQ(console.Count("Vulkan: could not create a pipeline object [-1]"), 1u);
}

TEST(VKGraphicsState, RectanglesOnAFlippedTargetAreMirroredInsideIt)
{
    struct Case
    {
        RectInt given;
        RectInt applied;
    };
    // The mirrored start is 600 - y - height. The first case gives 600 - 0 - 100 = 500. The second
    // gives -50, so 50 rows are cut off and the rectangle starts at 0. The third gives 550 and
    // keeps its height of 100. Vulkan does not accept a negative scissor offset, which is why the
    // start cannot stay below 0.
    const Case cases[] = {
        {{0, 0, 800, 100}, {0, 500, 800, 100}},
        {{0, 550, 800, 100}, {0, 0, 800, 50}},
        {{0, -50, 800, 100}, {0, 550, 800, 100}},
    };
    FlippedTarget target(600);
    for (const Case& c : cases)
    {
        VKGraphicsState state;
        state.SetRenderTargets(target.setup);
        state.SetViewport(c.given);
        // The state keeps the rectangle as given for its callers; the mirrored one exists in the
        // render state alone.
        EXPECT_TRUE(SameRect(state.GetViewport(), c.given));
        EXPECT_TRUE(SameRect(state.GetRenderState().viewport, c.applied)) << c.given.y;
        // No scissor has been set yet, so it follows the viewport.
        EXPECT_TRUE(SameRect(state.GetRenderState().scissor, c.applied));
        state.SetScissorRect(c.given);
        EXPECT_TRUE(SameRect(state.GetRenderState().scissor, c.applied));
    }
    // A set scissor stays through later viewports; disabling it takes the current viewport.
    VKGraphicsState state;
    state.SetRenderTargets(target.setup);
    state.SetScissorRect({10, 0, 20, 100});
    state.SetViewport({0, 0, 800, 100});
    // The scissor is mirrored by itself, 600 - 0 - 100 = 500, and keeps its own x of 10 and width
    // of 20.
    EXPECT_TRUE(SameRect(state.GetRenderState().scissor, {10, 500, 20, 100}));
    state.DisableScissor();
    EXPECT_TRUE(SameRect(state.GetRenderState().scissor, {0, 500, 800, 100}));
}

TEST(VKGraphicsState, SettersWriteOnlyTheirFieldsOfTheKey)
{
    FlippedTarget target(600);
    VKGraphicsState state;
    // 255 stands for "no forced cull mode"; -1 passed to the setter ends up as the same value.
    EXPECT_EQ(state.GetKey().forcedCullMode, 255);
    state.SetForcedCullMode(2);
    EXPECT_EQ(state.GetKey().forcedCullMode, 2);
    state.SetForcedCullMode(-1);
    EXPECT_EQ(state.GetKey().forcedCullMode, 255);

    VKBlendState blend;
    VKRasterState raster;
    VKDepthState depth;
    VKStencilState stencil;
    VKVertexDeclaration declaration = {};
    // 0x10024 does not fit the key's 16-bit stride: the upper part is dropped and 0x24 = 36
    // remains.
    const uint32_t strides[3] = {0x10024, 12, 8};
    state.SetRenderTargets(target.setup);
    state.SetBlendState(&blend);
    state.SetRasterState(&raster);
    state.SetDepthState(&depth);
    state.SetStencilState(&stencil, 3);
    state.SetInvertCulling(true);
    state.SetWindingFlip(true);
    state.SetDrawWindingFlip(true);
    state.SetTopology(kVKTopologyQuads);
    state.SetDepthBiasOffset(1.5f, -2.0f);
    state.SetVertexStreams(strides, 3, &declaration);
    state.SetSRGBWrite(true);
    state.SetViewport({1, 2, 3, 4});
    EXPECT_EQ(state.GetKey().strides[0], 0x24);
    EXPECT_EQ(state.GetKey().strides[2], 8);
    // Compared for equality, so a mode bit set by one of the other setters would fail here too.
    EXPECT_EQ(state.GetKey().modeBits, kVKModeInvertCulling | kVKModeWindingFlip | kVKModeDrawWindingFlip);

    // From here the fields the setters may write are cleared in a copy. A byte still non-zero is
    // then either padding that was not zeroed or a field missing from this list, so a new key
    // field has to be added here as well.
    VKPipelineKey rest = state.GetKey();
    rest.program = nullptr;
    memset(rest.strides, 0, sizeof(rest.strides));
    rest.vertexDeclaration = nullptr;
    rest.blend = nullptr;
    rest.raster = nullptr;
    rest.depth = nullptr;
    rest.stencil = nullptr;
    memset(&rest.renderPass, 0, sizeof(rest.renderPass));
    rest.depthBiasOffset = rest.slopeDepthBiasOffset = 0.0f;
    rest.specializationMask = 0;
    rest.forcedCullMode = rest.topology = rest.modeBits = rest.renderPassBits = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rest);
    // Looks at raw bytes because padding is invisible to a comparison by fields. ASSERT stops at
    // the first bad byte.
    for (size_t i = 0; i < sizeof(rest); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    // Draws without vertex buffers clear every stride and the declaration.
    state.SetVertexStreams(nullptr, 0, nullptr);
    for (uint16_t stride : state.GetKey().strides)
        EXPECT_EQ(stride, 0);
    // The earlier declaration must not linger, or a draw without buffers would get a key that
    // differs from others like it.
    EXPECT_EQ(state.GetKey().vertexDeclaration, nullptr);
}

TEST(VKGraphicsState, DynamicStateIsRecordedOnlyWhenItChanges)
{
    s_Viewports = s_Scissors = s_StencilReferences = 0;
    ScopedVulkanFunction<PFN_vkCmdSetViewport> viewport(vkCmdSetViewport, &CountViewport);
    ScopedVulkanFunction<PFN_vkCmdSetScissor> scissor(vkCmdSetScissor, &CountScissor);
    ScopedVulkanFunction<PFN_vkCmdSetStencilReference> reference(vkCmdSetStencilReference, &CountStencilReference);
    VKRenderPassCache passes(VK_NULL_HANDLE);
    // One object holds the wanted state and the other what was last recorded; applying compares
    // the two and issues commands for the differences.
    VKGraphicsState wanted;
    VKRenderState recorded;
    wanted.SetViewport({0, 0, 64, 64});
    wanted.SetStencilState(nullptr, 1);
    // No program: nothing is bound and the draw is dropped, but the dynamic state went out.
    EXPECT_FALSE(recorded.ApplyDynamicStateAndPipeline(VK_NULL_HANDLE, wanted.GetRenderState(), passes));
    // Sets equal values again: the comparison is by content, so a repeated setter call must not
    // cause a command.
    wanted.SetViewport({0, 0, 64, 64});
    EXPECT_FALSE(recorded.ApplyDynamicStateAndPipeline(VK_NULL_HANDLE, wanted.GetRenderState(), passes));
    EXPECT_EQ(s_Viewports, 1);
    EXPECT_EQ(s_Scissors, 1);
    EXPECT_EQ(s_StencilReferences, 1);
    // One changed number, the width, is enough to record the viewport a second time.
    wanted.SetViewport({0, 0, 32, 64});
    EXPECT_FALSE(recorded.ApplyDynamicStateAndPipeline(VK_NULL_HANDLE, wanted.GetRenderState(), passes));
    EXPECT_EQ(s_Viewports, 2);
}

TEST(VKPipelineDescription, EngineStatesMapToVulkanWithReversedDepth)
{
    // With reversed depth, nearer means a larger value, so "less" and "greater" trade places while
    // "equal" and "always" stay.
    EXPECT_EQ(DepthCompareToVk(2), VK_COMPARE_OP_GREATER);            // less
    EXPECT_EQ(DepthCompareToVk(4), VK_COMPARE_OP_GREATER_OR_EQUAL);   // less-equal
    EXPECT_EQ(DepthCompareToVk(5), VK_COMPARE_OP_LESS);               // greater
    EXPECT_EQ(DepthCompareToVk(3), VK_COMPARE_OP_EQUAL);
    EXPECT_EQ(DepthCompareToVk(0), VK_COMPARE_OP_ALWAYS);             // disabled
    // The same engine code 2 as in the first check, but stencil values are not reversed and "less"
    // stays "less".
    EXPECT_EQ(StencilCompareToVk(2), VK_COMPARE_OP_LESS);
    // Vulkan has no quad topology, so quads are drawn as triangles.
    EXPECT_EQ(TopologyToVk(kVKTopologyQuads, false), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(TopologyToVk(kVKTopologyTriangles, true), VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
    EXPECT_EQ(ColorWriteMaskToVk(8 | 1), VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT);

    GpuProgramVK program(false);
    VKRenderPassCache passes(VK_NULL_HANDLE);
    VKDepthState depth;
    depth.desc = {1, 2};
    VKStencilState stencil;
    memset(&stencil.desc, 0, sizeof(stencil.desc));
    stencil.desc.enabled = 1;
    stencil.desc.front.compareFunction = 2;
    stencil.desc.readMask = 0x0F;
    VKRasterState raster;
    raster.desc = {2, 3, 1.0f, 1, {0, 0, 0}};
    VKPipelineKey key = MakeKey(0);
    key.program = &program;
    key.depth = &depth;
    key.stencil = &stencil;
    key.raster = &raster;
    key.topology = kVKTopologyQuads;
    // Needed because MakeKey leaves 0 here; with no forced mode the raster state's own cull mode
    // decides, which the back-face check below relies on.
    key.forcedCullMode = kVKNoForcedCull;
    key.depthBiasOffset = 0.5f;
    key.modeBits = kVKModeWindingFlip;
    VKPipelineBuildRecord record;
    // Zeroed first, so no field checked below can pass on leftover stack contents.
    memset(&record, 0, sizeof(record));
    const VkGraphicsPipelineCreateInfo& info = FillGraphicsPipelineCreateInfo(record, key, passes);
    EXPECT_EQ(info.pDepthStencilState->depthCompareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(info.pDepthStencilState->front.compareOp, VK_COMPARE_OP_LESS);
    EXPECT_EQ(info.pDepthStencilState->front.compareMask, 0x0Fu);
    EXPECT_EQ(info.pInputAssemblyState->topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(info.pRasterizationState->cullMode, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(info.pRasterizationState->frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    // The raster state's 3 and the key's 0.5 add up to 3.5, and the sign turns because depth is
    // reversed.
    EXPECT_FLOAT_EQ(info.pRasterizationState->depthBiasConstantFactor, -3.5f);
    // Three, matching the viewport, scissor and stencil reference that are recorded as commands
    // instead of being baked into the pipeline.
    EXPECT_EQ(info.pDynamicState->dynamicStateCount, 3u);
    // The key has no vertex declaration and zero strides, so no binding is described.
    EXPECT_EQ(info.pVertexInputState->vertexBindingDescriptionCount, 0u);
    // The key's blend pointer is null, so this is the value used without a blend state.
    EXPECT_EQ(info.pColorBlendState->blendConstants[0], 1.0f);
}

TEST(VKPipelineDescription, StrideAboveTheDeviceLimitIsReportedAndKept)
{
    // The caps are global. Remembering whether they existed lets the test destroy them at the end
    // just when it was the one to create them.
    const bool capsExisted = GetGraphicsCapsPtr() != nullptr;
    CreateGraphicsCapsInstance();
    VkPhysicalDeviceLimits limits = {};
    limits.maxVertexInputBindingStride = 2048;
    // The replacement is a local variable, so the old pointer has to be back in place before this
    // function returns.
    const void* savedLimits = GetGraphicsCaps().vk.vkLimits;
    GetGraphicsCaps().vk.vkLimits = &limits;

    GpuProgramVK program(false);
    VKRenderPassCache passes(VK_NULL_HANDLE);
    VKVertexDeclaration declaration = {};
    declaration.channelMask = 1;
    VKPipelineKey key = MakeKey(0);
    key.program = &program;
    key.vertexDeclaration = &declaration;
    // 2052 is 4 above the limit of 2048, while the second stride of 16 is well within it.
    key.strides[0] = 2052;
    key.strides[1] = 16;
    VKPipelineBuildRecord record;
    memset(&record, 0, sizeof(record));
    ConsoleCapture console;
    const VkGraphicsPipelineCreateInfo& info = FillGraphicsPipelineCreateInfo(record, key, passes);
    EXPECT_TRUE(console.Contains("Error: Vertex input binding stride (2052) is above the device limit (2048)"));
    // Both bindings remain, and the too-large stride is passed on unchanged, neither dropped nor
    // clamped.
    ASSERT_EQ(info.pVertexInputState->vertexBindingDescriptionCount, 2u);
    EXPECT_EQ(record.bindings[0].stride, 2052u);
    EXPECT_EQ(record.bindings[1].stride, 16u);

    GetGraphicsCaps().vk.vkLimits = savedLimits;
    if (!capsExisted)
        DestroyGraphicsCapsInstance();
}

TEST(VKGraphicsState, BuiltinMatricesAreFoundInTheirConstantBuffers)
{
    // The names below are looked up through this registry, so it has to exist before the first
    // parameter is added.
    FastPropertyName::InitializeRegistry();
    GpuProgramParameters parameters;
    const int32_t perDraw = parameters.AddConstantBuffer("PerDraw", 128, 0, kConstantBufferOrdinary);
    const int32_t perCamera = parameters.AddConstantBuffer("PerCamera", 64, 1, kConstantBufferOrdinary);
    parameters.AddMatrixParameter("tovan_ObjectToWorld", 0, 0, 0, 4, 4, perDraw, nullptr);
    // Puts the same matrix into a second buffer, so the lookups below have two candidates.
    parameters.AddMatrixParameter("tovan_ObjectToWorld", 0, 0, 0, 4, 4, perCamera, nullptr);
    VKGraphicsState state;
    // Without a program the matrix table is still rebuilt from the layout.
    state.SetShaders(1, nullptr, &parameters, nullptr, nullptr, nullptr);
    const VKBuiltinMatrixEntry& objectToWorld = state.GetBuiltinMatrix(kBuiltinInstancedObjectToWorld);
    EXPECT_TRUE(objectToWorld.present);
    // With two candidates this entry names the buffer added last, while GetMatrixLocation at index
    // 0 names the first one.
    EXPECT_EQ(objectToWorld.constantBuffer, perCamera);
    EXPECT_EQ(state.GetMatrixLocation(kBuiltinInstancedObjectToWorld, 0).offset, 0);
    EXPECT_EQ(state.GetMatrixLocation(kBuiltinInstancedObjectToWorld, 0).constantBuffer, perDraw);
    // -1 means there is no such location; 0 cannot mean that, being a valid offset as the check
    // above shows.
    EXPECT_EQ(state.GetMatrixLocation(kBuiltinInstancedObjectToWorld, 1).offset, -1);
    EXPECT_FALSE(state.GetBuiltinMatrix(kBuiltinInstancedWorldToObject).present);
    state.SetShaders(1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Setting shaders without parameters empties the table, so matrices of the previous layout are
    // not found again.
    EXPECT_FALSE(state.GetBuiltinMatrix(kBuiltinInstancedObjectToWorld).present);
}

TEST(VKGraphicsState, RandomWriteTargetsAndSnapshotsCarryTheRenderState)
{
    VKGraphicsState state;
    state.SetRandomWriteTargetTexture(2, nullptr);
    // Setting a slot to null counts as having no target there.
    EXPECT_FALSE(state.HasRandomWriteTargets());
    // A made-up address: the state has to store the pointer without looking behind it.
    VKTexture* texture = reinterpret_cast<VKTexture*>(uintptr_t(0x40));
    state.SetRandomWriteTargetTexture(2, texture);
    state.SetRandomWriteTargetTexture(8, texture);
    EXPECT_TRUE(state.HasRandomWriteTargets());
    EXPECT_EQ(state.GetRenderState().randomWrites[2].kind, kVKRandomWriteTexture);
    state.SetForcedCullMode(1);
    state.SetViewport({1, 2, 3, 4});

    VKGraphicsState worker;
    // The first two rectangles become the worker's own viewport and scissor as callers see them,
    // while the render state is taken over as it is. GetViewport therefore gives {5, 6, 7, 8} and
    // the render state still {1, 2, 3, 4}.
    worker.InitFromSnapshot({5, 6, 7, 8}, {0, 0, 1, 1}, state.GetRenderState());
    EXPECT_TRUE(SameRect(worker.GetViewport(), {5, 6, 7, 8}));
    EXPECT_TRUE(SameRect(worker.GetRenderState().viewport, {1, 2, 3, 4}));
    EXPECT_EQ(worker.GetKey().forcedCullMode, 1);
    EXPECT_TRUE(worker.HasRandomWriteTargets());
    EXPECT_EQ(worker.GetProgram(), nullptr);
    worker.ClearRandomWriteTargets();
    EXPECT_FALSE(worker.HasRandomWriteTargets());
    // The worker cleared its own copy, so the state the snapshot was taken from still has its
    // targets.
    EXPECT_TRUE(state.HasRandomWriteTargets());
}
