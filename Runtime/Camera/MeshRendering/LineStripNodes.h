#pragma once
// Lines and trails reach the screen the same way: a render node whose LineDrawData names the
// range their geometry job wrote for the pass, filled from the preparation's page block. Only the
// renderer differs, so both fills are this one template over a traits record:
//   struct Traits
//   {
//       using Renderer = ...;                       // has FromBase and GetGeometrySlot
//       static const RendererType kType;
//       static bool HasRange(const Renderer&);       // no node without geometry this pass
//       static float LODFade(const RenderNodePrepareContext&, const SceneNode&);
//       static void PrepareGeometryJobs(GfxDevice&, Renderer**, uint32_t, const Matrix4x4f&);
//   };
// Include it only from the renderers' node files.
#include <new>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

template<class Traits>
struct LineStripNodes
{
    using Renderer = typename Traits::Renderer;
    static const uint32_t kDrawDataBytes = (sizeof(LineDrawData) + 7u) & ~7u;
    static const uint32_t kNodeFlags = 1u;
    // Up to this many visible renderers the pointer list lives on the stack.
    static const uint32_t kOnStack = 249;

    // The recorded range: chunk, byte offset, vertex kind and the scheduled vertex count (the
    // count the pass's job writes, whatever the renderer says by now).
    static void FillDrawData(const Renderer& renderer, LineDrawData& data)
    {
        const LineGeometrySlot& slot = renderer.GetGeometrySlot();
        data.chunk = slot.chunk;
        data.vertexByteOffset = slot.vertexByteOffset;
        data.hasLightingData = slot.hasLightingData;
        data.vertexCount = slot.vertexCount;
    }

    // Node fields after the base data and materials; false when the page block has no room.
    static bool Finish(RenderNode& node, const Renderer& renderer, PageBlock& pageBlock)
    {
        void* memory = AllocateFromPageBlock(pageBlock, kDrawDataBytes);
        if (memory == nullptr)
            return false;
        LineDrawData* data = new (memory) LineDrawData();
        FillDrawData(renderer, *data);
        node.customData = data;
        node.cleanupCallback = nullptr;
        node.drawFlags = kNodeFlags;
        node.drawCallback = &DrawLineNode;
        node.batchedDrawCallback = &DrawLineNodesBatched;
        return true;
    }

    template<bool kJob>
    static void Prepare(RenderNodePrepareContext& context)
    {
        do
        {
            const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
            BaseRenderer* base = sceneNode.renderer;
            if (base == nullptr || base->GetRendererType() != Traits::kType)
                break;
            Renderer* renderer = Renderer::FromBase(base);
            if (renderer != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit) && Traits::HasRange(*renderer))
            {
                RenderNode& node = context.nodes[context.outputNodeIndex];
                CopyRendererData(*renderer, node, Traits::LODFade(context, sceneNode));
                if (context.GetFlags() & kRenderNodePrepareLighting)
                    FillNodeLightingThreaded(*renderer, context.GetLightProbeContext(), node);
                else
                    node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
                node.customData = nullptr;
                node.cleanupCallback = nullptr;
                const bool materials = kJob ? TryFillNodeMaterialsThreaded(*renderer, context.pageBlock, node) : FillNodeMaterials(*renderer, context.pageBlock, node);
                if (materials && Finish(node, *renderer, context.pageBlock))
                    ++context.outputNodeIndex;
                else
                {
                    ReleaseRenderNodeReferences(node);
                    if (kJob)
                        context.DeferToMainThread();
                }
            }
            ++context.currentIndex;
        } while (uint32_t(context.currentIndex) < context.endIndex);
    }

    static void PrepareJob(RenderNodePrepareContext& context) { Prepare<true>(context); }
    static void PrepareMainThread(RenderNodePrepareContext& context) { Prepare<false>(context); }

    static int32_t AddAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
    {
        const Renderer* renderer = Renderer::FromBase(&base);
        if (renderer == nullptr || request.pageBlock == nullptr || !Traits::HasRange(*renderer))
            return -1;
        const int32_t index = FillRenderNodeForRenderer(nodes, request);
        if (index < 0)
            return -1;
        RenderNode& node = nodes[index];
        if (!Finish(node, *renderer, *request.pageBlock))
        {
            ReleaseRenderNodeReferences(node);
            return -1;
        }
        return index;
    }

    // The visible renderers of a pass, after culling: their geometry jobs for the current camera.
    static void ScheduleVisible(VisibleRendererList* visible, uint32_t count, const CullingContext&, const CullingParameters&)
    {
        // Without a device (tools, tests of culling alone) there is nothing to build geometry for.
        if (!IsGfxDevice())
            return;
        Matrix4x4f worldToView;
        worldToView.SetIdentity();
        if (Camera* camera = RenderManagerGetCurrentCamera())
            worldToView = camera->GetWorldToCameraMatrix();
        Renderer* onStack[kOnStack];
        Renderer** renderers = count <= kOnStack ? onStack : static_cast<Renderer**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(Renderer*) * count));
        uint32_t found = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (Renderer* renderer = Renderer::FromBase(visible[i].renderer))
                renderers[found++] = renderer;
        Traits::PrepareGeometryJobs(GetGfxDevice(), renderers, found, worldToView);
        if (renderers != onStack)
            TOVAN_FREE(kMemTempAlloc, renderers);
    }

    static void Register()
    {
        RegisterRenderNodeCallbacks(Traits::kType, &PrepareMainThread, &PrepareJob, nullptr, nullptr);
        // Once however often the fills are registered; a full array refuses the callback and
        // reports it.
        (void)GetGlobalCallbacks().visibleRenderersOfType[Traits::kType].RegisterOnce(&ScheduleVisible);
    }

    static void Unregister()
    {
        RegisterRenderNodeCallbacks(Traits::kType, nullptr, nullptr, nullptr, nullptr);
        GetGlobalCallbacks().visibleRenderersOfType[Traits::kType].Unregister(&ScheduleVisible);
    }
};
