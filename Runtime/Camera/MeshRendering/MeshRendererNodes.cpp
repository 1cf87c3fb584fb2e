#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/GameObject.h"

const uint32_t kMeshRenderingDataBytes = (sizeof(MeshRenderingData) + 7u) & ~7u;

namespace
{
const uint32_t kMeshNodeNotFlagged = 1u << 0;

bool IsMeshDirty(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0;
}
}

void RefreshMesh(Mesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->PreRenderHook();
    if (IsMeshDirty(mesh))
        mesh->UpdateGpuBuffers();
}

void InitMeshRenderingData(MeshRenderingData& data, Mesh& mesh, Mesh* additional, int32_t rendererInstanceID)
{
    data = MeshRenderingData();
    data.sharedMeshData = mesh.AcquireSharedMeshData();
    data.gpuBuffers = mesh.AcquireGpuBuffers();
    if (additional != nullptr)
    {
        data.additionalSharedMeshData = additional->AcquireSharedMeshData();
        data.additionalGpuBuffers = additional->AcquireGpuBuffers();
    }
    data.value = rendererInstanceID;
}

namespace
{
// The mesh references a job fill's nodes take, in runs: the renderers of a scene mostly share a
// few meshes, and one atomic add per run spares the shared counters a contended add per node.
struct MeshReferenceRuns
{
    CountedReferenceRun sharedData;
    CountedReferenceRun additionalSharedData;
    CountedReferenceRun gpuBuffers;
    CountedReferenceRun additionalGpuBuffers;

    void Flush()
    {
        sharedData.Flush();
        additionalSharedData.Flush();
        gpuBuffers.Flush();
        additionalGpuBuffers.Flush();
    }
};

// A reference changes nothing of the shared data but its count.
CountedRenderResource* SharedDataOf(const Mesh& mesh)
{
    return const_cast<SharedMeshData*>(&mesh.GetSharedMeshData());
}

// As InitMeshRenderingData, the references counted in the runs.
void InitMeshRenderingData(MeshRenderingData& data, Mesh& mesh, Mesh* additional, int32_t rendererInstanceID, MeshReferenceRuns& runs)
{
    data = MeshRenderingData();
    data.sharedMeshData = runs.sharedData.Take(SharedDataOf(mesh));
    data.gpuBuffers = runs.gpuBuffers.Take(mesh.GetGpuBuffers());
    if (additional != nullptr)
    {
        data.additionalSharedMeshData = runs.additionalSharedData.Take(SharedDataOf(*additional));
        data.additionalGpuBuffers = runs.additionalGpuBuffers.Take(additional->GetGpuBuffers());
    }
    data.value = rendererInstanceID;
}

// Node fields after the base data and materials; false when the page block has no room. The mesh
// references go through the runs when given, else they are taken at once.
bool FinishMeshNode(RenderNode& node, MeshRenderer& renderer, PageBlock& pageBlock, MeshReferenceRuns* runs)
{
    void* memory = AllocateFromPageBlock(pageBlock, kMeshRenderingDataBytes);
    if (memory == nullptr)
        return false;
    Mesh& mesh = *renderer.GetCachedMesh();
    node.meshIndex = mesh.GetMeshId();
    MeshRenderingData* data = static_cast<MeshRenderingData*>(memory);
    if (runs != nullptr)
        InitMeshRenderingData(*data, mesh, renderer.GetCachedAdditionalMesh(), renderer.GetInstanceID(), *runs);
    else
        InitMeshRenderingData(*data, mesh, renderer.GetCachedAdditionalMesh(), renderer.GetInstanceID());
    node.customData = data;
    node.drawCallback = &DrawMeshNode;
    node.batchedDrawCallback = &RenderMeshNodesBatchCallback;
    node.cleanupCallback = &ReleaseMeshNode;
    node.rendererData.staticBatchInfo = renderer.GetClampedStaticBatchInfo();
    return true;
}

// The visible renderers lie scattered in memory and each is read once a frame, so the fill waits
// on every one of them: their objects are fetched a few renderers ahead, and what they point to
// (the material list, the game object's layer) once their own lines have had time to arrive.
const int32_t kPrefetchRendererAhead = 12;
const int32_t kPrefetchReferencesAhead = 4;
// The bytes of a mesh renderer the fill reads, from its component part on: everything up to the
// end of the Renderer part, then MeshRenderer's first fields (the cached meshes and the node flag
// byte). Its mesh links and mesh reference after them are left unread, so that their line is not
// fetched for nothing while the fill is waiting on memory.
const size_t kMeshRendererFillBytes = sizeof(Renderer) + 2 * sizeof(Mesh*) + sizeof(uint8_t);
static_assert(kMeshRendererFillBytes <= sizeof(MeshRenderer), "the fill reads within the renderer");

void PrefetchRenderersAhead(const RenderNodePrepareContext& context)
{
    const int32_t far = context.currentIndex + kPrefetchRendererAhead;
    if (uint32_t(far) < context.endIndex)
    {
        // A mesh renderer's component part (its game object, its instance id) lies before its
        // renderer part; the lines are fetched from there, unread (a prefetch never faults).
        if (const BaseRenderer* base = context.GetRenderer(far))
            PrefetchBytes(reinterpret_cast<const char*>(base) - sizeof(Component), kMeshRendererFillBytes);
    }
    const int32_t near = context.currentIndex + kPrefetchReferencesAhead;
    if (uint32_t(near) >= context.endIndex)
        return;
    const BaseRenderer* base = context.GetRenderer(near);
    if (base == nullptr || base->GetRendererType() != kRendererMesh)
        return;
    const MeshRenderer& renderer = static_cast<const MeshRenderer&>(*base);
    if (!renderer.GetMaterials().empty())
        PrefetchLine(renderer.GetMaterials().data());
    if (const GameObject* gameObject = renderer.GetGameObjectPtr())
        PrefetchBytes(gameObject, sizeof(GameObject));
}

// The job form counts the references it takes in runs, added before it returns. The main-thread
// form takes them at once: its mesh uploads decide copy-on-write from the counts.
template<bool kJob>
void PrepareMeshRendererNodes(RenderNodePrepareContext& context)
{
    MeshReferenceRuns meshRuns;
    NodeMaterialRun materialRun;
    const bool lighting = (context.GetFlags() & kRenderNodePrepareLighting) != 0;
    const LightProbeContext& lightProbeContext = context.GetLightProbeContext();
    do
    {
        PrefetchRenderersAhead(context);
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*base);
        Mesh* mesh = renderer.GetCachedMesh();
        Mesh* additional = renderer.GetCachedAdditionalMesh();
        if (!sceneNode.GetFlag(kSceneNodePendingRemovalBit) && mesh != nullptr)
        {
            bool fill = true;
            if (kJob)
            {
                mesh->PreRenderHook();
                if (additional != nullptr)
                    additional->PreRenderHook();
                if (IsMeshDirty(mesh) || IsMeshDirty(additional))
                {
                    context.DeferToMainThread();
                    fill = false;
                }
            }
            else
            {
                RefreshMesh(mesh);
                RefreshMesh(additional);
            }
            if (fill)
            {
                RenderNode& node = context.nodes[context.outputNodeIndex];
                CopyRendererData(renderer, node, context.GetLODFade(sceneNode));
                if (lighting)
                    FillNodeLightingThreaded(renderer, lightProbeContext, node);
                else
                    node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
                node.customData = nullptr;
                node.cleanupCallback = nullptr;
                const bool materials = kJob ? TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node, materialRun)
                                            : FillNodeMaterials(renderer, context.pageBlock, node);
                if (materials && FinishMeshNode(node, renderer, context.pageBlock, kJob ? &meshRuns : nullptr))
                {
                    const StaticBatchInfo& batch = renderer.GetStaticBatchInfo();
                    node.drawFlags = (renderer.GetNodeFlagByte() ? 0u : kMeshNodeNotFlagged) | (batch.subMeshCount == 0 ? kRenderNodeNotStaticBatched : 0u);
                    ++context.outputNodeIndex;
                }
                else
                {
                    // The node's material references may still be counted in the run.
                    materialRun.Flush();
                    ReleaseRenderNodeReferences(node);
                    if (kJob)
                        context.DeferToMainThread();
                }
            }
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
    meshRuns.Flush();
    materialRun.Flush();
}
}

void PrepareMeshRendererNodesJob(RenderNodePrepareContext& context)
{
    PrepareMeshRendererNodes<true>(context);
}

void PrepareMeshRendererNodesMainThread(RenderNodePrepareContext& context)
{
    PrepareMeshRendererNodes<false>(context);
}

int32_t AddMeshRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    if (base.GetRendererType() != kRendererMesh)
        return -1;
    MeshRenderer& renderer = static_cast<MeshRenderer&>(base);
    if (renderer.GetCachedMesh() == nullptr || request.pageBlock == nullptr)
        return -1;
    RefreshMesh(renderer.GetCachedMesh());
    // A dirty additional-streams mesh would otherwise draw its old streams.
    RefreshMesh(renderer.GetCachedAdditionalMesh());
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    RenderNode& node = nodes[index];
    if (!FinishMeshNode(node, renderer, *request.pageBlock, nullptr))
    {
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    return index;
}

namespace
{
bool HoldSameMeshReferences(const RenderNode& first, const RenderNode& other)
{
    const MeshRenderingData* a = static_cast<const MeshRenderingData*>(first.customData);
    const MeshRenderingData* b = static_cast<const MeshRenderingData*>(other.customData);
    return a == b || (a != nullptr && b != nullptr && a->HoldsSameReferences(*b));
}

void ReleaseMeshNodeRun(RenderNodeQueue& queue, uint32_t first, uint32_t count)
{
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(queue.GetNode(first).customData))
        data->Release(int32_t(count));
}

// For every node released through ReleaseMeshNode, whatever renderer filled it.
const RenderNodeRunCleanup kMeshNodeRunCleanup = {&HoldSameMeshReferences, &ReleaseMeshNodeRun};
}

void RegisterMeshRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererMesh, &PrepareMeshRendererNodesMainThread, &PrepareMeshRendererNodesJob, nullptr, nullptr);
    RegisterRenderNodeRunCleanup(&ReleaseMeshNode, &kMeshNodeRunCleanup);
}

void UnregisterMeshRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererMesh, nullptr, nullptr, nullptr, nullptr);
    RegisterRenderNodeRunCleanup(&ReleaseMeshNode, nullptr);
}
