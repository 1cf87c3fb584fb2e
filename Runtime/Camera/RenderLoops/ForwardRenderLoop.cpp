/*
 * Splits a camera's visible render nodes into an opaque and a transparent list and draws them in a
 * fixed order around the skybox, motion vectors, halos and opaque image effects. Render first
 * copies the camera's values into m_Setup, because the sort keys computed while the lists are
 * built read them from there. BuildObjectLists then walks the shared node queue, and AddObjects
 * turns a node's material slots into records with packed sort keys. Those lists go to
 * PrepareForwardDrawList, the opaque one passing through a deferred path first when the camera
 * uses one. The loop is reference counted and holds a reference on the shared cull data until it
 * is destroyed.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/Deferred/MotionVectors.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/Camera/RenderLoops/SortingGroups.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const uint32_t kFloatSignBit = 0x80000000u;
// The group index is the upper 20 bits of the sorting group word: 0x00005003 gives group 5.
const uint32_t kSortingGroupIndexShift = 12;
const uint8_t kCastShadowsOnly = 3;
const int32_t kLightPrePassRenderingPath = 2;
const int32_t kDeferredShadingRenderingPath = 3;
// No renderer kind drawn here moves its sort position yet.
const float kNoSortingFudge = 0.0f;
// Worker threads filled the nodes, so the list building is each node's first touch on this
// thread: the lines it reads, and those the opaque sort reads next, are fetched some nodes ahead.
const uint32_t kPrefetchNodesAhead = 8;

// The index may run past the last node, since the caller asks for nodes ahead of its own position.
// The byte range relies on worldBounds lying before variantWord in the node; if the fields were
// reordered, the unsigned size would wrap.
void PrefetchListNode(const RenderNodeQueue& queue, uint32_t k)
{
    if (k >= queue.GetNodeCount())
        return;
    const RenderNode& node = queue.GetNode(k);
    const char* first = reinterpret_cast<const char*>(&node.rendererData.worldBounds);
    const char* end = reinterpret_cast<const char*>(&node.variantWord) + sizeof(node.variantWord);
    PrefetchBytes(first, size_t(end - first));
}

// Copies the bits with memcpy because reading a float through an integer pointer would break the
// aliasing rules. Non-negative floats keep their order when their bits are compared as integers,
// which is what lets a distance serve as an integer key.
int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Flipping the sign bit gives the bits of the negated value: 1.0f is 0x3F800000 and becomes
// 0xBF800000, while 2.0f becomes 0xC0000000, so growing distances still give growing keys.
int32_t FlippedFloatBits(float value)
{
    return int32_t(uint32_t(FloatBits(value)) ^ kFloatSignBit);
}

// Zero counts as positive, so a product with the result is not wiped out by the sign.
float SignOf(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

ParsedShader* ParsedFormOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetParsedForm() : nullptr;
}
}

void RunCameraEventCommandBuffers(Camera* camera, int32_t event, RenderNodeQueue& queue)
{
    RenderEventsContext* events = camera != nullptr ? GetCameraRenderEvents(*camera) : nullptr;
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (events == nullptr || context == nullptr || events->GetCommandBufferCount(event) == 0)
        return;
    events->ExecuteCommandBuffers(event, -1, *context, queue);
}

// Takes a snapshot, so key computation needs no Camera. The transparency mode may still be the
// default one here; SetupCamera resolves it.
ForwardLoopCamera ReadForwardLoopCamera(Camera& camera)
{
    ForwardLoopCamera setup;
    setup.worldToCamera = camera.GetWorldToCameraMatrix();
    setup.position = camera.GetPosition();
    setup.transparencySortMode = camera.GetTransparencySortMode();
    setup.transparencySortAxis = camera.GetTransparencySortAxis();
    setup.opaqueSortMode = camera.GetOpaqueSortMode();
    setup.orthographic = camera.GetOrthographic();
    // Hidden-surface removal makes the coarse depth order of opaque objects pointless.
    setup.frontToBackUnneeded = GetGraphicsCaps().isPowerVRGpu;
    return setup;
}

namespace
{
bool CameraEventHasCommandBuffers(Camera* camera, int32_t event)
{
    RenderEventsContext* events = camera != nullptr ? GetCameraRenderEvents(*camera) : nullptr;
    return events != nullptr && events->GetCommandBufferCount(event) != 0;
}

void RunImageEffects(Camera* camera, bool opaque)
{
    if (camera == nullptr)
        return;
    if (opaque)
        RenderOpaqueImageEffectsOfCamera(*camera);
    else
        RenderEndOfCameraImageEffects(*camera);
    // The effects drew with their own matrices and targets. After the last ones the camera goes on
    // in the target the picture went to, which may hold no HDR, but it drew its scene as it did.
    const bool sceneHDR = camera->IsUsingHDRTarget();
    if (ShaderPassContext* context = GetDefaultPassContextPtr())
        SetupCameraRenderDefault(*camera, *context, kCameraRenderSetupViewport);
    if (!opaque)
        camera->SetUsingHDRTarget(sceneHDR);
}
}

// When buffers wait at the first event, both events share one queue, so nodes added before the
// effects are still in it afterwards.
void RunImageEffectStage(Camera* camera, bool opaque)
{
    const int32_t before = opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects;
    const int32_t after = opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects;
    if (CameraEventHasCommandBuffers(camera, before))
    {
        // The events' command buffers add nodes to the queue they are given; the loop's own
        // queue is being read by the sort jobs meanwhile, so they get a queue of their own.
        RenderNodeQueue queue(kMemTempAlloc);
        RunCameraEventCommandBuffers(camera, before, queue);
        RunImageEffects(camera, opaque);
        RunCameraEventCommandBuffers(camera, after, queue);
        return;
    }
    // Most cameras have no buffers at these events, and a queue costs the clearing of its page
    // table: one is made only for buffers that run. Nothing ran before the effects, so the
    // buffers after them get the empty queue they would have had.
    RunImageEffects(camera, opaque);
    // Asked only after the effects have run, so buffers that an effect adds to this event are
    // still found.
    if (CameraEventHasCommandBuffers(camera, after))
    {
        RenderNodeQueue queue(kMemTempAlloc);
        RunCameraEventCommandBuffers(camera, after, queue);
    }
}

void SetCameraMatricesOnDevice(Camera& camera, bool useJitteredProjection)
{
    if (!IsGfxDevice())
        return;
    const Matrix4x4f projection = useJitteredProjection ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix();
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetProjectionMatrix(projection);
}

// Only the shared data gains a reference here; the camera and the holder are plain pointers that
// the loop does not keep alive.
ForwardRenderLoop::ForwardRenderLoop(Camera* camera, CullResultsSharedData& shared, CameraRenderLoopState* holder)
    : m_Camera(camera)
    , m_Owner(holder)
    , m_Shared(&shared)
    , m_Opaque(kMemTempJobAlloc)
    , m_Transparent(kMemTempJobAlloc)
{
    shared.AddRef();
}

ForwardRenderLoop::~ForwardRenderLoop()
{
    CullResultsSharedData::Release(m_Shared);
}

ForwardRenderLoop* CreateForwardRenderLoop(Camera* camera, CullResultsSharedData& shared, CameraRenderLoopState* holder)
{
    // The memory label has to match the one Release deletes with.
    ForwardRenderLoop* loop = TOVAN_NEW(ForwardRenderLoop, kMemTempJobAlloc)(camera, shared, holder);
    if (holder != nullptr)
        holder->SetLoop(loop);
    return loop;
}

void ForwardRenderLoop::Release(ForwardRenderLoop*& loop)
{
    if (loop == nullptr)
        return;
    // The acquire-release order makes writes done by other holders before their own release
    // visible to the thread that destroys the loop.
    if (loop->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(loop, kMemTempJobAlloc);
    loop = nullptr;
}

// Replaces the default transparency mode with the orthographic or perspective one, because
// CalculateSortDistance accepts only the resolved modes. Call it before BuildObjectLists: with the
// mode left at default, the distance and depth keys stay zero.
void ForwardRenderLoop::SetupCamera(const ForwardLoopCamera& camera)
{
    m_Setup = camera;
    if (m_Setup.transparencySortMode == kTransparencySortDefault)
        m_Setup.transparencySortMode = m_Setup.orthographic ? kTransparencySortOrthographic : kTransparencySortPerspective;
}

void ForwardRenderLoop::CalculateSortDistance(const Vector3f& c, int32_t& distanceKey, int32_t& viewDepth, float fudge) const
{
    const Matrix4x4f& v = m_Setup.worldToCamera;
    const int32_t mode = m_Setup.transparencySortMode;
    if (mode < kTransparencySortPerspective || mode > kTransparencySortCustomAxis)
        return;
    // View space z from the third row of the matrix. The view depth key is set from it in all
    // three modes; only the distance key differs between them.
    const float z = v.Get(2, 0) * c.x + v.Get(2, 1) * c.y + v.Get(2, 2) * c.z + v.Get(2, 3);
    viewDepth = FlippedFloatBits(z);
    if (mode == kTransparencySortOrthographic)
    {
        // Not flipped, unlike the other modes: the bits of z - fudge are those of fudge - z with
        // the sign flipped, so the key has the same form with -z as the distance.
        distanceKey = FloatBits(z - fudge);
        return;
    }
    if (mode == kTransparencySortCustomAxis)
    {
        // The centre is projected onto the axis in world space, so the camera's position plays no
        // part in this key.
        float s = Dot(m_Setup.transparencySortAxis, c);
        if (fudge != 0.0f || std::isnan(fudge))
        {
            s = fudge * SignOf(s) + std::sqrt(std::fabs(s));
            s = SignOf(s) * s * s;
        }
        distanceKey = FlippedFloatBits(s);
        return;
    }
    // Squared distances sort like distances, so the root is taken only when a fudge has to be
    // added in plain distance units.
    float s = SqrMagnitude(c - m_Setup.position);
    if (fudge != 0.0f)
    {
        // With s = 9 and a fudge of 1, d is 4 and the key value 16. With a fudge of -5, d is -2
        // and the sign is kept through the squaring, giving -4.
        const float d = std::sqrt(s) + fudge;
        s = SignOf(d) * d * d;
    }
    distanceKey = FlippedFloatBits(s);
}

void ForwardRenderLoop::BuildObjectLists(const ForwardReplacement& replacement)
{
    m_Opaque.clear();
    m_Transparent.clear();
    const RenderNodeQueue& queue = m_Shared->nodeQueue;
    const SortingGroupLookup& sortingGroups = GetSortingGroupLookup();
    // Most nodes are opaque with one material: the list is sized once rather than grown by copies
    // (a refusal only leaves it to grow as before).
    (void)m_Opaque.reserve(queue.GetNodeCount(), kAllocateOptionReturnNullIfOutOfMemory);
    for (uint32_t k = 0; k < queue.GetNodeCount(); ++k)
    {
        PrefetchListNode(queue, k + kPrefetchNodesAhead);
        const RenderNode& node = queue.GetNode(k);
        // Such nodes only cast shadows and get no draw record in either list.
        if (node.GetCastShadows() == kCastShadowsOnly)
            continue;
        Vector3f centre = node.rendererData.worldBounds.m_Center;
        uint32_t sortingKey = node.rendererData.sortingKey;
        const uint32_t groupIndex = node.rendererData.sortingGroupWord >> kSortingGroupIndexShift;
        if (groupIndex != kNoSortingGroup)
        {
            Vector3f groupCentre;
            uint32_t groupKey = 0;
            // Members of a group take one common centre and key, so their distance keys come out
            // equal. If the lookup fails, the node keeps its own centre and key.
            if (sortingGroups.LookUp(*m_Shared, groupIndex, groupCentre, groupKey))
            {
                centre = groupCentre;
                sortingKey = groupKey;
            }
        }
        AddObjects(k, centre, sortingKey, replacement);
    }
}

// Adds one record per usable material slot. The slots share the node's distance keys, which are
// therefore computed once, but may land in different lists because the render queue is chosen per
// material.
void ForwardRenderLoop::AddObjects(uint32_t nodeIndex, const Vector3f& sortCentre, uint32_t sortingKey, const ForwardReplacement& replacement)
{
    const RenderNode& node = m_Shared->nodeQueue.GetNode(nodeIndex);
    int32_t distanceKey = 0;
    int32_t viewDepthKey = 0;
    CalculateSortDistance(sortCentre, distanceKey, viewDepthKey, kNoSortingFudge);

    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    const bool staticallyBatched = batch.subMeshCount != 0;
    // Nodes of one combined mesh share its unique index; it groups their draws.
    const uint32_t batchIdentifier = staticallyBatched ? (node.meshIndex & 0xFFFFu) : 0;
    const ParsedShader* replacementForm = ParsedFormOf(replacement.shader);
    for (int32_t slot = 0; slot < node.materialCount; ++slot)
    {
        const RenderNodeMaterial& material = node.materials[slot];
        // Skipping an empty slot does not renumber the later ones, so they still map to their own
        // sub-meshes.
        if (material.sharedMaterialData == nullptr)
            continue;
        SharedMaterialData& data = *material.sharedMaterialData;
        Shader* shader = data.m_BuiltForShader;
        int32_t subShaderIndex = -1;
        // A negative queue means not set. The material's own queue wins, then the replacement
        // sub-shader's, then that of the shader's parsed form, and 2000 when there is no parsed
        // form.
        int32_t queue = material.customRenderQueue;
        if (replacement.shader != nullptr)
        {
            // A negative index means the replacement shader has nothing for this material, so the
            // slot is not drawn at all.
            subShaderIndex = GetReplacementSubShaderIndex(shader, replacement.shader, replacement.tag, data);
            if (subShaderIndex < 0)
                continue;
            shader = replacement.shader;
            if (queue < 0 && replacementForm != nullptr)
                queue = replacementForm->GetSubShaderRenderQueue(subShaderIndex);
        }
        const ParsedShader* parsed = ParsedFormOf(shader);
        if (queue < 0)
            queue = parsed != nullptr ? parsed->GetRenderQueue() : 2000;

        // The record is written in place: one assembled on the stack and copied would be read
        // back in wide loads straight after its narrow stores, which stall the copy.
        dynamic_array<ForwardRenderObject>& list = queue <= kLastOpaqueRenderQueue ? m_Opaque : m_Transparent;
        // Capacity doubles, with size + 1 covering an empty list: capacity 0 grows to 1, 8 to 16.
        // If the growth is refused only this slot's object is dropped, and the next slot tries
        // again.
        if (!list.has_owned_room() && !list.reserve(std::max<size_t>(list.capacity() * 2, list.size() + 1)))
            continue;
        ForwardRenderObject& object = list.push_back_within_capacity();
        // Fields not assigned below, and any padding, read as zero.
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.nodeIndex = int32_t(nodeIndex);
        object.sortingKey = sortingKey;
        object.sortingGroup = node.rendererData.sortingGroupWord;
        object.distanceKey = distanceKey;
        object.viewDepthKey = viewDepthKey;
        object.shader = shader;
        // Stays -1 when no replacement shader picked a sub-shader.
        object.subShaderIndex = int16_t(subShaderIndex);
        object.renderQueue = int16_t(queue);
        object.materialSlot = int16_t(slot);
        // Slots beyond a static batch's sub-meshes draw the last one again: with firstSubMesh 4
        // and subMeshCount 2, slots 0, 1 and 2 give 4, 5 and 5. Nodes outside a batch are not
        // clamped.
        uint32_t subMesh = uint32_t(batch.firstSubMesh) + uint32_t(slot);
        if (staticallyBatched && subMesh >= uint32_t(batch.firstSubMesh) + batch.subMeshCount)
            subMesh = uint32_t(batch.firstSubMesh) + batch.subMeshCount - 1;
        object.subMesh = uint16_t(subMesh);
        // Sub-mesh in the low half, batch in the high half: sub-mesh 5 of mesh index 0x12345 packs
        // to 0x23450005. Unbatched nodes have zero in the high half.
        object.subMeshAndBatch = (subMesh & 0xFFFFu) | (batchIdentifier << 16);
        // The shift keeps the low 12 bits of the instance ID, so 0x1234 becomes 0x23400000. The
        // key groups equal materials but does not identify one, as IDs that differ only in higher
        // bits share it.
        object.materialKey = uint32_t(data.m_OwnerInstanceID) << 20;
        // Without instancing, the low 20 bits separate objects by their custom properties. With it
        // they stay zero, so objects that differ only in those properties keep the same key.
        if (!data.HasFlag(kMaterialDataInstancing))
            object.materialKey |= node.customPropertiesHash[0] & 0xFFFFFu;
    }
}

// An explicit front-to-back mode holds on any GPU, the default mode yields to the device's
// preference, and other modes give false.
bool ForwardRenderLoop::IsDepthFirst() const
{
    return m_Setup.opaqueSortMode == kOpaqueSortFrontToBack || (m_Setup.opaqueSortMode == kOpaqueSortDefault && !m_Setup.frontToBackUnneeded);
}

void ForwardRenderLoop::RenderOpaqueImageEffects()
{
    RunImageEffectStage(m_Camera, true);
}

void ForwardRenderLoop::Render(int32_t renderingPath, CullResults& results, void* shadowMapCache, uint32_t setupFlags)
{
    // Copied by value, so GetShadowCullingInput does not depend on the cull results' pointer after
    // this call.
    m_HasShadowCullingInput = results.shadowCullingInput != nullptr;
    if (m_HasShadowCullingInput)
        m_ShadowCullingInput = *results.shadowCullingInput;
    m_ShadowMapCache = shadowMapCache;
    m_SetupFlags = setupFlags;
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    // Read before anything is drawn and put back at the end, since callbacks and effects in
    // between may change it.
    const bool wireframe = device != nullptr && device->GetWireframe();

    // Without a camera, the values from an earlier SetupCamera call stay in force.
    if (m_Camera != nullptr)
        SetupCamera(ReadForwardLoopCamera(*m_Camera));
    // Every camera render writes the ambient vectors anew: a script's ambient change shows on the
    // next camera even without a settings apply.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    const ForwardReplacement replacement = {results.camera.replacementShader, results.camera.replacementTag};
    BuildObjectLists(replacement);
    if (device != nullptr && GetActiveColorSpace() == kLinearColorSpace)
        device->SetSRGBWrite(true);

    // The native render callbacks other areas hang on the camera (a video on its near plane):
    // kind 1 at the start of the opaque pass, 0 at the start of the transparent pass, 2 at its end.
    if (m_Camera != nullptr)
        InvokeRenderCallbacks(*m_Camera, kRenderCallbackBeforeOpaque);
    // A render without a camera takes the forward path whatever rendering path it was given.
    const bool deferredPath = m_Camera != nullptr && (renderingPath == kLightPrePassRenderingPath || renderingPath == kDeferredShadingRenderingPath);
    if (deferredPath)
    {
        dynamic_array<ForwardRenderObject> leftovers(kMemTempJobAlloc);
        PrePassOutputs outputs;
        if (renderingPath == kLightPrePassRenderingPath)
            DoPrePassRenderLoop(*this, results, m_Opaque, leftovers, outputs);
        else
            RenderDeferredShading(*this, results, m_Opaque, leftovers, outputs);
        // The deferred path has drawn what it could, so only the leftovers are prepared here;
        // passing the whole opaque list would draw objects twice.
        const ForwardDrawOptions leftoverOptions = {true, {0, 1}, kForwardDrawDeferredLeftovers};
        PrepareForwardDrawList(*this, leftovers, results, leftoverOptions);
    }
    else
    {
        const ForwardDrawOptions opaqueOptions = {true, {0, 1}, 0u};
        PrepareForwardDrawList(*this, m_Opaque, results, opaqueOptions);
    }

    if (m_Camera != nullptr)
        RenderSkyboxWithEvents(*m_Camera);
    RenderMotionVectors(*this);
    RenderHalosForCamera(results, m_Camera);
    RenderOpaqueImageEffects();

    // Set after the opaque effects, which set the camera up again and would overwrite it.
    // Transparent objects may use the non-jittered projection, unlike the opaque ones before them.
    if (m_Camera != nullptr)
        SetCameraMatricesOnDevice(*m_Camera, m_Camera->GetUseJitteredProjectionMatrixForTransparentRendering());
    if (m_Camera != nullptr)
        InvokeRenderCallbacks(*m_Camera, kRenderCallbackBeforeTransparent);
    const ForwardDrawOptions transparentOptions = {false, {0, 0}, 0u};
    PrepareForwardDrawList(*this, m_Transparent, results, transparentOptions);
    if (m_Camera != nullptr)
    {
        InvokeRenderCallbacks(*m_Camera, kRenderCallbackAfterTransparent);
        // Goes back to the jittered projection, whichever one the transparent objects used, so
        // later drawing does not inherit their choice.
        SetCameraMatricesOnDevice(*m_Camera, true);
    }

    if (device != nullptr)
        device->SetWireframe(wireframe);
}
