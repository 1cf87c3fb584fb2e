/*
 * Carries legacy particles from their emitter to the screen. A transform job refreshes each moved
 * renderer's bounds and matrices. When a camera's nodes are prepared, the job pass defers these
 * renderers to the main thread, which copies the particles, the frame table and the camera's data
 * into one heap block hung on the render node. The draw callback works from that block and the
 * node alone, so later changes to the emitter do not reach a node already filled, and the cleanup
 * callback frees the block. The preparing step needs a current camera, and the register functions
 * connect all of this to the engine.
 */
#include "Modules/ParticlesLegacy/LegacyParticleRendering.h"

#include <cstring>
#include <new>
#include "Modules/ParticlesLegacy/LegacyParticleBindings.h"
#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One heap block per node: the render data, then the particles, then the frame table.
struct NodeBlock
{
    // The particle and frame pointers inside point further into the same allocation, so they stay
    // valid exactly as long as the node's customData.
    LegacyParticleRenderData data;
};

// Emitter and renderer are paired by sitting on the same game object. Null means there is no game
// object or no emitter on it, and callers treat both cases as nothing to draw.
ParticleEmitter* EmitterOf(const ParticleRenderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
}

void DrawLegacyParticleNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const NodeBlock* block = static_cast<const NodeBlock*>(node.customData);
    // A node without particles ends here, before a chunk is requested for zero vertices.
    if (block == nullptr || block->data.particleCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    // Four corners per particle: the limit of 16250 particles gives 65000 vertices, which 16-bit
    // indices can still address.
    const uint32_t vertexCount = uint32_t(block->data.particleCount) * 4u;
    DynamicVBOChunk chunk;
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kDynamicVBOQuads, chunk))
        return;
    // The quads must be completely written before ReleaseChunk hands the memory back; DrawChunk
    // then draws from the released chunk.
    BuildLegacyParticleQuads(static_cast<LegacyParticleVertex*>(chunk.vertices), block->data, GetGraphicsCaps().usesBGRAVertexColors);
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    // With an identity world matrix the vertices are used as built, so any object transform must
    // already be in them.
    device.SetWorldMatrixAndType(identity, 0);
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
    const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(kLegacyParticleChannels);
    void* declaration = format != nullptr ? const_cast<VertexFormat*>(format)->GetVertexDeclaration(args.channels, nullptr, 0) : nullptr;
    vbo.DrawChunk(chunk, args.channels, sizeof(LegacyParticleVertex), declaration);
}

// The block is freed as raw memory without running a destructor, so NodeBlock must not own
// anything that needs one. Clearing the pointer makes a second call, or a later draw, do nothing.
void CleanupLegacyParticleNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customData != nullptr)
        TOVAN_FREE(kMemParticles, node.customData);
    node.customData = nullptr;
}

// The node's copy of the emitter's particles and the renderer's frames with the current camera.
bool FinishNode(RenderNode& node, const ParticleRenderer& renderer, const ParticleEmitter& emitter, Camera& camera)
{
    const ParticleArray& particles = emitter.GetParticles();
    const size_t particleBytes = particles.size() * sizeof(LegacyParticle);
    const size_t frameBytes = renderer.GetUVFrames().size() * sizeof(Rectf);
    // A single allocation lets cleanup free one pointer. The frame table begins right after the
    // particles, so 100 records of 48 bytes put it 4800 bytes past the start of the copy.
    void* memory = TOVAN_MALLOC_ALIGNED(kMemParticles, sizeof(NodeBlock) + particleBytes + frameBytes, 16);
    if (memory == nullptr)
        return false;
    NodeBlock* block = new (memory) NodeBlock();
    LegacyParticle* copy = reinterpret_cast<LegacyParticle*>(block + 1);
    std::memcpy(copy, particles.data(), particleBytes);
    Rectf* frames = reinterpret_cast<Rectf*>(reinterpret_cast<uint8_t*>(copy) + particleBytes);
    if (frameBytes != 0)
        std::memcpy(frames, renderer.GetUVFrames().data(), frameBytes);
    // Must run before the counts and pointers are set, because it resets all four of them to zero
    // or null.
    FillLegacyParticleRenderData(block->data, renderer, camera, emitter.GetUseWorldSpace());
    block->data.particleCount = int32_t(particles.size());
    block->data.particles = copy;
    block->data.frameCount = int32_t(renderer.GetUVFrames().size());
    block->data.frames = frameBytes != 0 ? frames : nullptr;
    // The node takes ownership of the block here; the cleanup callback set below is what releases
    // it.
    node.customData = block;
    node.drawCallback = &DrawLegacyParticleNode;
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = &CleanupLegacyParticleNode;
    return true;
}

// Returns the index of the filled node, or -1 when nothing is to be drawn. The checks for an
// emitter, live particles and a camera come before the node is filled, so those exits have nothing
// to undo.
int32_t AddLegacyParticleRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    ParticleRenderer* renderer = ParticleRenderer::FromBase(&base);
    ParticleEmitter* emitter = renderer != nullptr ? EmitterOf(*renderer) : nullptr;
    Camera* camera = RenderManagerGetCurrentCamera();
    if (emitter == nullptr || emitter->GetParticles().empty() || camera == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    if (!FinishNode(nodes[index], *renderer, *emitter, *camera))
    {
        // The node was already filled when the allocation failed, so the references it took are
        // given back before the slot is reported as unused.
        ReleaseRenderNodeReferences(nodes[index]);
        return -1;
    }
    return index;
}

// Handles a run of neighbouring scene nodes of this renderer type and stops at the first other
// one, leaving currentIndex on it. The range is tested only at the end of the loop, so
// currentIndex must be below endIndex on entry.
void PrepareLegacyParticleNodesMainThread(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererLegacyParticle)
            break;
        if (!sceneNode.GetFlag(kSceneNodePendingRemovalBit))
        {
            NodeFillRequest request{base, context.GetLODFade(sceneNode), uint32_t(context.outputNodeIndex), &context.pageBlock};
            // The output index moves only on success, so a failed renderer's slot is used by the
            // next one. Three renderers whose second has no particles yield two adjacent nodes.
            if (AddLegacyParticleRendererAsRenderNode(*base, context.nodes, request) >= 0)
                ++context.outputNodeIndex;
        }
        // Advances for skipped and failed renderers too, otherwise the loop would stay on the same
        // scene node.
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

// The copy reads the emitter and the current camera, which belong to the main thread.
void PrepareLegacyParticleNodesJob(RenderNodePrepareContext& context)
{
    do
    {
        BaseRenderer* base = context.GetRenderer(context.currentIndex);
        // Same stopping rule as the main-thread pass: a renderer of another type ends the run and
        // currentIndex stays on it.
        if (base == nullptr || base->GetRendererType() != kRendererLegacyParticle)
            break;
        context.DeferToMainThread();
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

void UpdateTransformsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        ParticleRenderer* renderer = ParticleRenderer::FromBase(FindRendererOfType(transforms[i], kRendererLegacyParticle));
        if (renderer == nullptr)
            continue;
        Matrix4x4f world;
        transforms[i].hierarchy->CalculateLocalToWorldMatrix(int32_t(transforms[i].index), world);
        // Bounds come first because the scene's bounds entry written at the end of this pass is a
        // copy of worldBounds.
        UpdateLegacyParticleRendererBounds(*renderer, world);
        RendererData& rd = renderer->GetRendererDataForWrite();
        rd.transformType = uint32_t(transforms[i].hierarchy->GetWorldTransformType(int32_t(transforms[i].index)));
        // The previous matrix is taken once per frame stamp and before worldMatrix is overwritten.
        // If x was 1 last frame and two updates this frame move it to 2 and then 3, the previous x
        // stays 1. A stamp of -1 marks a renderer not yet updated, whose previous matrix equals
        // the current one so that it shows no movement.
        if (renderer->GetLastUpdateStamp() != data.frameStamp)
        {
            rd.previousWorldMatrix = renderer->GetLastUpdateStamp() == -1 ? world : rd.worldMatrix;
            renderer->SetLastUpdateStamp(data.frameStamp);
        }
        rd.worldMatrix = world;
        // The handle is an index into sceneBounds, so a renderer outside the scene must not write
        // there.
        if (renderer->GetSceneHandle() != kInvalidSceneHandle)
            data.sceneBounds[renderer->GetSceneHandle()] = rd.worldBounds;
    }
}
} // namespace

// Fills everything but the particles and frames, which are left empty for FinishNode to attach.
// Without a transform the object matrix stays identity.
void FillLegacyParticleRenderData(LegacyParticleRenderData& data, const ParticleRenderer& renderer, Camera& camera, bool worldSpace)
{
    GameObject* go = renderer.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    data.objectMatrix.SetIdentity();
    if (transform != nullptr)
        data.objectMatrix = transform->GetLocalToWorldMatrixNoScale();
    data.worldToCamera = camera.GetWorldToCameraMatrix();
    data.cameraVelocity = camera.GetVelocity();
    // Particles simulated in local space need the camera velocity in that same space; world-space
    // particles use it unchanged.
    if (!worldSpace && transform != nullptr)
        data.cameraVelocity = transform->InverseTransformDirection(data.cameraVelocity);
    Transform* cameraTransform = camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().QueryTransform() : nullptr;
    data.cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The size limit is a share of the view's extent at the far plane, kept as slope and offset.
    // An orthographic view has the same extent at each depth, so the limit is constant. In
    // perspective it grows linearly: a width of 500 at far 1000 gives slope -0.5, which is a limit
    // of 5 at a camera-space z of -10.
    const float width = camera.CalculateFarPlaneWorldSpaceLength() * renderer.GetMaxParticleSize();
    if (camera.GetOrthographic())
    {
        data.sizeSlope = 0.0f;
        data.sizeOffset = width;
    }
    else
    {
        data.sizeSlope = -width / camera.GetFar();
        data.sizeOffset = 0.0f;
    }
    data.cameraVelocityScale = renderer.GetCameraVelocityScale();
    data.velocityScale = renderer.GetVelocityScale();
    data.lengthScale = renderer.GetLengthScale();
    data.renderMode = renderer.GetRenderMode();
    // 16 frames over 2 cycles give 32. The upper clamp is the largest float below 2^31, so the
    // conversion to int32_t cannot overflow, and a NaN product becomes 0.
    data.totalFrames = int32_t(TruncateClamped(float(renderer.GetUVFrames().size()) * renderer.GetCycles(), 0.0f, 2147483520.0f));
    data.worldSpace = worldSpace;
    data.particleCount = 0;
    data.particles = nullptr;
    data.frameCount = 0;
    data.frames = nullptr;
}

void UpdateLegacyParticleRendererBounds(ParticleRenderer& renderer, const Matrix4x4f& world)
{
    RendererData& rd = renderer.GetRendererDataForWrite();
    ParticleEmitter* emitter = EmitterOf(renderer);
    // Without particles both boxes collapse to a point at the origin instead of keeping the last
    // extent.
    if (emitter == nullptr || emitter->GetParticles().empty())
    {
        rd.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        rd.worldBounds = rd.localBounds;
        return;
    }
    MinMaxAABB box = emitter->GetInfo().aabb;
    if (renderer.GetRenderMode() == kLegacyParticleTailStretched)
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            // A tail reaches back by lengthScale * size + velocityScale * speed. Velocity (0,0,4),
            // size 0.5, length scale 2 and velocity scale 0.25 give the factor 1 / 4 + 0.25 = 0.5,
            // so the tail ends 2 units behind. Nearly resting particles are skipped because the
            // division by speed would blow up.
            const float speedSquared = SqrMagnitude(p.velocity);
            if (speedSquared > 1e-5f)
                box.Encapsulate(p.position - p.velocity * (renderer.GetLengthScale() * p.size / std::sqrt(speedSquared) + renderer.GetVelocityScale()));
        }
    // Half the diagonal of a unit square: a quad turned to any angle reaches at most this far from
    // its centre per unit of size, so size 2 pads by about 1.414.
    const float pad = 0.70710677f * emitter->GetInfo().maxParticleSize;
    const Vector3f padding(pad, pad, pad);
    const AABB padded((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f + padding);
    // The emitter's box is in the space the particles are simulated in, so the other box is
    // derived from it. A world matrix that cannot be inverted, such as one with zero scale, leaves
    // the local box equal to the world box.
    if (emitter->GetInfo().useWorldSpace)
    {
        rd.worldBounds = padded;
        Matrix4x4f toLocal;
        if (!world.InvertGeneral(toLocal))
            toLocal.SetIdentity();
        rd.localBounds = TransformAABB(padded, toLocal);
    }
    else
    {
        rd.localBounds = padded;
        rd.worldBounds = TransformAABB(padded, world);
    }
}

void RegisterLegacyParticleRendererType()
{
    // UpdateTransformsJob casts its job data to RendererUpdateJobData, so the prepare functions
    // registered beside it must supply that type. Without a manager nothing is registered.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererLegacyParticle, &UpdateTransformsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
}

void RegisterLegacyParticleRenderNodes()
{
    RegisterRenderNodeCallbacks(kRendererLegacyParticle, &PrepareLegacyParticleNodesMainThread, &PrepareLegacyParticleNodesJob, nullptr, nullptr,
                                &AddLegacyParticleRendererAsRenderNode);
}

// Passes null callbacks for the same renderer type, with the last argument left to its default.
void UnregisterLegacyParticleRenderNodes()
{
    RegisterRenderNodeCallbacks(kRendererLegacyParticle, nullptr, nullptr, nullptr, nullptr);
}
