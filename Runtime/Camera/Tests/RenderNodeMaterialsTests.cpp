// The material side of node filling, with real materials: a renderer's material gives the node
// its shared data and custom queue (one reference, dropped with the node); an id naming nothing
// gives the default material; the job-safe fill takes only built materials and gives back what it
// took when one is not. Runs in a child: the shader runtime's start is process-wide.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
struct MaterialListRenderer : BaseRenderer
{
    MaterialListRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return int32_t(materialIDs.size()); }
    int32_t GetMaterialID(int32_t index) const override { return materialIDs[size_t(index)]; }
    std::vector<int32_t> materialIDs;
};

void ReleaseNodeMaterials(RenderNode& node)
{
    for (int32_t i = 0; i < node.materialCount; ++i)
        ReleaseNodeMaterialData(node.materials[i].sharedMaterialData);
}

// Exit codes: 0 passed, 20 + n check n.
int FillNodesFromRealMaterials()
{
    shaderruntimetests::EnsureShaderObjectModel();
    (void)shaderruntimetests::InstallErrorShader();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    Shader* shader = shaderruntimetests::MakeLoadedShader("RenderNodeMaterialsTest/Plain", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetCustomRenderQueue(2450);
    if (Material::GetDefaultMaterial() == nullptr)
        Material::CreateDefaultMaterial();
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init(kMemTempJobAlloc, "RenderNodeMaterialsTest");
    PageBlock block;
    block.Init(pages.get());
    MaterialListRenderer renderer;

    // A material gives its shared data (one more reference) and queue; id 0 and an id naming
    // nothing give the default material.
    RenderNode node = RenderNode();
    renderer.materialIDs = {material->GetInstanceID(), 0, 987654};
    CHILD_CHECK_CODE(FillNodeMaterials(renderer, block, node) && node.materialCount == 3, 20);
    SharedMaterialData* data = material->GetSharedMaterialData();
    CHILD_CHECK_CODE(data != nullptr && node.materials[0].sharedMaterialData == data, 21);
    CHILD_CHECK_CODE(node.materials[0].customRenderQueue == 2450 && data->GetRefCount() == 2, 22);
    SharedMaterialData* defaultData = Material::GetDefaultMaterial()->GetSharedMaterialData();
    CHILD_CHECK_CODE(defaultData != nullptr, 23);
    for (int32_t i : {1, 2})
        CHILD_CHECK_CODE(node.materials[i].sharedMaterialData == defaultData && node.materials[i].customRenderQueue == -1, 24);
    ReleaseNodeMaterials(node);
    CHILD_CHECK_CODE(data->GetRefCount() == 1, 25);

    // The job-safe fill refuses a material whose data is not built, and takes it once built.
    renderer.materialIDs = {material->GetInstanceID()};
    material->ClearRuntimeData();
    node = RenderNode();
    CHILD_CHECK_CODE(!TryFillNodeMaterialsThreaded(renderer, block, node) && node.materialCount == 0, 26);
    CHILD_CHECK_CODE(FillNodeMaterials(renderer, block, node), 27);
    ReleaseNodeMaterials(node);
    node = RenderNode();
    CHILD_CHECK_CODE(TryFillNodeMaterialsThreaded(renderer, block, node), 28);
    CHILD_CHECK_CODE(node.materials[0].sharedMaterialData == material->GetSharedMaterialData(), 29);
    ReleaseNodeMaterials(node);

    // A material not built yet after two that are: the two references go back and the node holds
    // nothing a clean-up could release twice.
    Material* unbuilt = Material::CreateMaterial(shader, 0);
    unbuilt->ClearRuntimeData();
    SharedMaterialData* defaultShared = Material::GetDefaultMaterial()->GetSharedMaterialData();
    const int32_t defaultReferences = defaultShared->GetRefCount();
    renderer.materialIDs = {material->GetInstanceID(), 0, unbuilt->GetInstanceID()};
    node = RenderNode();
    CHILD_CHECK_CODE(!TryFillNodeMaterialsThreaded(renderer, block, node) && node.materialCount == 0 && node.materials == nullptr, 30);
    CHILD_CHECK_CODE(material->GetSharedMaterialData()->GetRefCount() == 1 && defaultShared->GetRefCount() == defaultReferences, 31);

    // A queue's clean-up drops every reference its nodes hold.
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageBlock queueBlock;
        queueBlock.Init(&queue.GetPageAllocator());
        renderer.materialIDs = {material->GetInstanceID(), 0, material->GetInstanceID()};
        queue.GetNodeArray().resize_initialized(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            NodeFillRequest request = {&renderer, 0.0f, i, &queueBlock};
            CHILD_CHECK_CODE(FillRenderNodeForRenderer(queue.GetNodes(), request) == int32_t(i), 32);
        }
        CHILD_CHECK_CODE(material->GetSharedMaterialData()->GetRefCount() == 5, 33);
    }
    CHILD_CHECK_CODE(material->GetSharedMaterialData()->GetRefCount() == 1 && defaultShared->GetRefCount() == defaultReferences, 34);

    // Through a job's run, the references on the material looked up last are counted and added
    // in one step when another is looked up; a fill that fails gives back exactly what it took.
    {
        Material* other = Material::CreateMaterial(shader, 0);
        ReleaseNodeMaterialData(other->AcquireSharedMaterialData());
        SharedMaterialData* first = material->GetSharedMaterialData();
        SharedMaterialData* second = other->GetSharedMaterialData();
        CHILD_CHECK_CODE(first != nullptr && second != nullptr && second->GetRefCount() == 1, 35);
        NodeMaterialRun run;
        RenderNode nodes[3] = {};
        renderer.materialIDs = {material->GetInstanceID(), material->GetInstanceID()};
        CHILD_CHECK_CODE(TryFillNodeMaterialsThreaded(renderer, block, nodes[0], run) && TryFillNodeMaterialsThreaded(renderer, block, nodes[1], run), 36);
        CHILD_CHECK_CODE(nodes[1].materials[1].sharedMaterialData == first && nodes[1].materials[1].customRenderQueue == 2450, 37);
        CHILD_CHECK_CODE(first->GetRefCount() == 2 && run.count == 3, 38);
        renderer.materialIDs = {other->GetInstanceID(), unbuilt->GetInstanceID()};
        CHILD_CHECK_CODE(!TryFillNodeMaterialsThreaded(renderer, block, nodes[2], run) && nodes[2].materialCount == 0, 39);
        CHILD_CHECK_CODE(first->GetRefCount() == 5 && second->GetRefCount() == 1, 40);
        run.Flush();
        for (RenderNode& filled : nodes)
            ReleaseNodeMaterials(filled);
        CHILD_CHECK_CODE(first->GetRefCount() == 1 && second->GetRefCount() == 1, 41);
    }
    pages->FreeAllPages();
    return 0;
}
}

TEST(RenderNodeMaterials, RealMaterialsFillNodesOnTheMainThreadAndInJobs)
{
    ChildResult result = RunInChild(&FillNodesFromRealMaterials);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
