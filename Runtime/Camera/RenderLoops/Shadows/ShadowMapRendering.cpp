/*
 * Fills a temporary render texture with a light's casters, pass by pass. RenderShadowMap obtains
 * the texture, waits for the caster collection, writes the light's shader values and builds a set
 * of render jobs for each cube face, cascade or spot view. Per pass it sets matrices on the
 * device, and RunPassJobs then copies the current shader context into that pass's jobs and starts
 * them. Each job selects its casters, sorts them by key and draws them in batches. The jobs share
 * one ShadowMapJob, which they only read, so it must stay alive and unchanged while they run.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include <algorithm>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Texture comparison sampling of a shadow map.
const int32_t kShadowSamplingCompareDepths = 0;
const int32_t kCullModeOff = 0;
const int32_t kCullModeFromShader = -1;
// Texels that no caster covers keep 1 in colour, matching the depth of 1 passed to the same
// clears.
const float kShadowMapClearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const MemLabelIdentifier kShadowJobLabel = kMemTempJobAlloc;

// Legacy particles, trails, lines and particle systems draw camera-facing geometry: a normal
// offset would move it off its own shadow.
bool TakesNoNormalBias(RendererType type)
{
    // Relies on these four renderer types holding the consecutive values 5 to 8, so inserting or
    // reordering enum entries there changes which casters lose their normal bias.
    return type >= 5 && type <= 8;
}

// The share of one pass that one render job draws. It carries its own copies of the shader context
// and the caster parts, so jobs can run side by side without touching the caller's context.
class ShadowCasterRenderJob : public RenderJob
{
public:
    ShadowCasterRenderJob(MemLabelIdentifier label, bool batching, int32_t pass) : RenderJob(label), parts(label), dynamicBatching(batching), passIndex(pass)
    {
    }
    ~ShadowCasterRenderJob() override
    {
        // The property sheet belongs to this job: TakeContext allocates it under the same memory
        // label that frees it here.
        if (passContext.properties != nullptr)
            TOVAN_DELETE(passContext.properties, GetMemoryLabel());
    }
    void TakeContext(const ShaderPassContext& context)
    {
        // A sheet is made only when the source context has one and this job does not yet, so
        // taking a context again reuses the first sheet.
        if (context.properties != nullptr && passContext.properties == nullptr)
            passContext.properties = TOVAN_NEW(ShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel());
        passContext.CopyFrom(context);
        // Casters are drawn once per face or cascade, never per eye.
        passContext.keywords.Disable(kKeywordStereoInstancingOn);
        passContext.keywords.Disable(kKeywordStereoMultiviewOn);
        // Drawing casters starts from 0 here, whatever value the caller's context carries;
        // RunLightEvent raises it only around command buffers.
        passContext.leading = 0;
    }

    ShaderPassContext passContext;
    // A job's own slice of the caster parts. The partIndex in a sort key counts within this array,
    // not within job.casterParts.
    dynamic_array<ShadowCasterPart> parts;
    bool dynamicBatching;
    // The cube face or cascade this job draws, or 0 for a spot light.
    int32_t passIndex;
};

// The tier's wish for a deeper shadow-map depth buffer is kept only by device families this
// player has none of: OpenGL, Vulkan and the null device always get 16 bits.
int32_t ShadowMapDepthFormat(const ShadowMapJob& job, int32_t renderer)
{
    const bool keepsDeeperDepth = renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x &&
                                  renderer != kGfxRendererVulkan && renderer != kGfxRendererNull;
    // A selector of 2 gives 24 bits with stencil on a renderer outside the list above; on Vulkan
    // the same selector still gives 16 bits.
    return keepsDeeperDepth && job.depthBitsSelector == 2 ? kDepthFormat24Stencil : kDepthFormat16;
}

// Runs the light's command buffers for one event, with mask naming the passes concerned, and does
// nothing for a light without any. They work on the caller's context, so what they leave in it
// reaches the jobs that copy it later.
void RunLightEvent(ShadowMapJob& job, int32_t event, int32_t mask, ShaderPassContext& context)
{
    RenderEventsContext* events = static_cast<RenderEventsContext*>(job.light->m_RenderEvents);
    if (events == nullptr)
        return;
    // Command buffers of the light see that they run inside its shadow rendering.
    const int32_t saved = context.leading;
    context.leading = 1;
    events->ExecuteCommandBuffers(event, mask, context, job.nodeQueue);
    context.leading = saved;
}

// Draws the parts chosen for one pass. With a visible array, entry i decides for part i; without
// one, the part's splitMask does. The chosen items are sorted so that equal states become
// neighbours, and the draw loop then changes state only where an item differs from the one before
// it.
void RenderShadowCasterParts(GfxDevice& device, int32_t passIndex, const ShadowMapJob& job, ShaderPassContext& context, const dynamic_array<ShadowCasterPart>& parts,
                             bool dynamicBatching, const uint8_t* visible)
{
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const uint32_t passBit = 1u << passIndex;
    dynamic_array<ShadowCasterKey> keys(kMemTempAlloc);
    const RenderNodeQueue& nodes = job.nodeQueue;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const ShadowCasterPart& part = parts[i];
        const bool selected = visible != nullptr ? (visible[i] & passBit) != 0 : (part.splitMask & passBit) != 0;
        if (!selected)
            continue;
        const RenderNode& node = nodes.GetNode(uint32_t(part.nodeIndex));
        // A part spans the half-open range firstItem to endItem, so one renderer can add several
        // keys, and an empty range adds none.
        for (uint64_t item = part.firstItem; item < part.endItem; ++item)
            keys.push_back(ShadowCasterKey{int64_t(MakeShadowCasterKey(node, job.casterItems[item], job.cullingInput.cullingWorldToClip)), int32_t(i),
                                           int32_t(item)});
    }
    SortShadowCasterKeys(keys.data(), uint32_t(keys.size()));
    // Leaving here needs no clean-up, because no device state has been changed yet.
    if (keys.empty())
        return;

    // Holds for the whole caster list and is set back to 0 after the last flush.
    device.SetDepthBias(1.0f, 1.0f);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ApplyLODFade(builtins, context, 0.0f);
    BatchRenderer batch(device, nodes, dynamicBatching, true, false);
    // The bias vector was set for this pass by RenderShadowMap. It is copied by value because the
    // loop below writes the same builtin; z is the normal offset, the one component that
    // camera-facing casters drop.
    const float* currentBias = builtins.GetVector(kBuiltinVecLightShadowBias);
    const Vector4f fullBias(currentBias[0], currentBias[1], currentBias[2], currentBias[3]);
    const Vector4f noNormalBias(fullBias.x, fullBias.y, 0.0f, fullBias.w);

    bool first = true;
    uint64_t lastPassBits = 0;
    bool lastTwoSided = false;
    bool lastNoNormalBias = false;
    int32_t lastFadeMode = 0;
    LODFadeState fade;
    fade.Init(batch);
    ShaderPass* pass = nullptr;
    int32_t passIndexInShader = 0;
    for (const ShadowCasterKey& key : keys)
    {
        const ShadowCasterPart& part = parts[size_t(key.partIndex)];
        const RenderNode& node = nodes.GetNode(uint32_t(part.nodeIndex));
        const ShadowCasterItem& item = job.casterItems[size_t(key.itemIndex)];
        const bool withoutNormalBias = TakesNoNormalBias(node.GetRendererType());
        fade.Set(node.lodFade);
        const int32_t fadeMode = GetLODFadeMode(node.lodFade);
        const uint64_t passBits = ShadowCasterPassBits(key.key);
        const bool twoSided = IsTwoSidedShadowCasterKey(key.key);
        if (first || passBits != lastPassBits || withoutNormalBias != lastNoNormalBias || fadeMode != lastFadeMode)
        {
            // Items gathered so far belong to the old state, so they must be drawn before the
            // bias, keywords, cull mode or pass change.
            batch.Flush(kBatchFlushMaterialChange);
            if (first || withoutNormalBias != lastNoNormalBias)
                SetBuiltinVector(builtins, kBuiltinVecLightShadowBias, withoutNormalBias ? noNormalBias : fullBias);
            SetLODFadeKeywords(context, fadeMode);
            if (first || twoSided != lastTwoSided)
                device.SetForceCullMode(twoSided ? kCullModeOff : kCullModeFromShader);
            // When only the fade mode changed, the pass found earlier still fits and is just
            // applied again below with the new keywords.
            if (first || passBits != lastPassBits || withoutNormalBias != lastNoNormalBias)
                pass = item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndexInShader);
            if (pass != nullptr && item.material != nullptr)
                (void)batch.ApplyPass(context, *item.material, item.shader, pass, passIndexInShader, uint32_t(kBatchPassInstanced), false, nullptr, nullptr);
            first = false;
            lastPassBits = passBits;
            lastTwoSided = twoSided;
            lastNoNormalBias = withoutNormalBias;
            lastFadeMode = fadeMode;
        }
        // A shader without a shadow caster pass gives null here, and its items are left out of the
        // map.
        if (pass != nullptr)
            batch.Add(BatchEntry{uint32_t(part.nodeIndex), uint32_t(item.subMeshIndex)});
    }
    // The last run of items is still waiting in the batch and must be drawn before the matrices,
    // depth bias and cull mode are put back.
    batch.Flush(kBatchFlushStateChange);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCullModeFromShader);
    context.keywords.Disable(kKeywordInstancingOn);
}

// Entry point of one render job. The context is one of the ShadowCasterRenderJob pointers that
// RunPassJobs handed over, and userData is the ShadowMapJob; both casts depend on that pairing.
void RenderShadowCastersJobFunc(GfxDeviceAsyncContext& asyncContext, void* userData)
{
    ShadowCasterRenderJob& renderJob = static_cast<ShadowCasterRenderJob&>(asyncContext);
    const ShadowMapJob& job = *static_cast<const ShadowMapJob*>(userData);
    GfxDevice& device = *renderJob.device;
    // Shadow casters have to be filled even while the view is drawn in wireframe, so the mode is
    // switched off and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    if (job.lightType == kLightDirectional)
        RenderShadowCasterParts(device, renderJob.passIndex, job, renderJob.passContext, renderJob.parts, renderJob.dynamicBatching, nullptr);
    else if (job.lightType == kLightSpot)
        RenderShadowCasterParts(device, 0, job, renderJob.passContext, renderJob.parts, renderJob.dynamicBatching, nullptr);
    else
    {
        // A cube face draws only the casters inside its four side planes.
        Matrix4x4f viewProjection;
        // Projection times view takes world positions to clip space, so the planes extracted from
        // it are in world space.
        MultiplyMatrices4x4(job.cubeFaceProjections[renderJob.passIndex], job.cubeFaceViews[renderJob.passIndex], viewProjection);
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        dynamic_array<uint8_t> visible(kMemTempAlloc);
        visible.resize_uninitialized(renderJob.parts.size());
        // Mask 15 is binary 1111 and tests planes 0 to 3 only. A caster beyond the near or far
        // plane is therefore still drawn.
        for (size_t i = 0; i < renderJob.parts.size(); ++i)
            visible[i] = IntersectAABBPlaneMask(*renderJob.parts[i].bounds, planes, 15u) ? 1 : 0;
        // The face was already used to pick the matrices, so the pass index is 0 here: visible
        // holds 0 or 1, and only bit 0 can match. Passing face 4 would test bit 16 and draw
        // nothing.
        RenderShadowCasterParts(device, 0, job, renderJob.passContext, renderJob.parts, renderJob.dynamicBatching, visible.data());
    }
    device.SetWireframe(wireframe);
    renderJob.Done();
}

// Up to this many jobs per pass need no heap allocation for their pointer array.
const uint32_t kJobPointersOnStack = 250;

// Starts the jobs of one pass. The context is copied into each job before the start, so later
// changes by light events do not reach them. The pointer array lasts only for this call, while the
// jobs live on until RenderShadowMap releases them.
void RunPassJobs(GfxDevice& device, ShadowMapJob& job, ShaderPassContext& context, ShadowCasterRenderJob** jobs, uint32_t count)
{
    GfxDeviceAsyncContext* onStack[kJobPointersOnStack];
    dynamic_array<GfxDeviceAsyncContext*> onHeap(kMemTempJobAlloc);
    GfxDeviceAsyncContext** contexts = onStack;
    if (count > kJobPointersOnStack)
    {
        onHeap.resize_uninitialized(count);
        contexts = onHeap.data();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        jobs[i]->TakeContext(context);
        contexts[i] = jobs[i];
    }
    JobFence noDependency;
    device.ExecuteAsync(int(count), &RenderShadowCastersJobFunc, contexts, &job, noDependency);
}

}

// Accepts null, and does nothing when the pool no longer exists.
void GiveShadowTextureBack(RenderTexture* texture)
{
    if (texture != nullptr)
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(texture);
}

bool DeviceDoublesShadowBias()
{
    return false;
}

bool DeviceFiltersSoftShadows()
{
    return GetGraphicsCaps().renderTextureFormatSupport[kShadowMapFormatShadowMap];
}

RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context, uint32_t renderTargetFlags)
{
    return RenderShadowMap(GetGfxDevice(), job, context, renderTargetFlags);
}

// The null returns all come before any render job is created, and a texture that cannot be created
// goes back to the pool first. After that the function runs through to the end, even with no
// casters: the map is then cleared and the light events still run.
RenderTexture* RenderShadowMap(GfxDevice& device, ShadowMapJob& job, ShaderPassContext& context, uint32_t renderTargetFlags)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const int32_t depthFormat = ShadowMapDepthFormat(job, device.GetRenderer());
    RenderTexture* texture = pool->GetTempBuffer(job.width, job.height, depthFormat, job.format, job.isCube ? kTempBufferCube : 0u, 1, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    bool tierCascades = false;
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        tierCascades = graphics->GetActiveTierSettings().useCascadedShadowMaps;
    // Comparison sampling needs the shadow map format plus one of three reasons: device support,
    // cascades in the active tier, or a light of shadow type 2. A map in another format is sampled
    // plainly.
    const bool compare = job.format == kShadowMapFormatShadowMap &&
                         (DeviceFiltersSoftShadows() || tierCascades || job.light->m_Shadows.m_Type == 2);
    texture->SetShadowSamplingMode(compare ? kShadowSamplingCompareDepths : kShadowSamplingNone);
    // A texture from the pool may already be created from earlier use, in which case it is drawn
    // into as it is.
    if (!texture->IsCreated() && !texture->Create())
    {
        GiveShadowTextureBack(texture);
        return nullptr;
    }

    // The caster parts counted and copied below come from the collection, so this wait must stay
    // ahead of them.
    if (!job.collectionFence.IsEmpty())
        SyncJobFence(job.collectionFence);
    const int32_t lightType = job.lightType;
    // These masks are for command buffers and differ from the splitMask bits of the parts: cascade
    // k is bit 64 << k here, and 64 + 128 + 256 + 512 gives the 960 of all cascades.
    const int32_t allPasses = lightType == kLightDirectional ? kShadowPassMaskAllCascades : lightType == kLightSpot ? kShadowPassMaskSpot : kShadowPassMaskAllCubeFaces;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const float bias = DeviceDoublesShadowBias() ? job.lightBias * 2.0f : job.lightBias;
    // The fourth component tells shaders which kind of light this is: 0 marks a direction, 1 a
    // position.
    if (lightType == kLightDirectional)
        SetBuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0, Vector4f(job.lightForward.x, job.lightForward.y, job.lightForward.z, 0.0f));
    else
        SetBuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0, Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f));
    if (lightType != kLightDirectional && lightType != kLightSpot)
    {
        // The inverse range falls back to 0 for a light of range 0, which avoids a division by
        // zero.
        SetBuiltinVector(builtins, kBuiltinVecLightPositionRange,
                         Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, job.lightRange != 0.0f ? 1.0f / job.lightRange : 0.0f));
        SetBuiltinVector(builtins, kBuiltinVecLightShadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
    }

    // Render jobs: one per started group of casters, capped by the device, for every pass.
    const uint32_t partCount = uint32_t(job.casterParts.size());
    // Rounds up to whole groups: 128 parts want one job, 129 want two and 300 want (300 + 127) /
    // 128 = 3. No parts still want one job, and the device's cap is likewise raised to at least 1.
    const uint32_t wanted = std::max(1u, (partCount + kShadowCasterPartsPerJob - 1) / kShadowCasterPartsPerJob);
    const uint32_t jobsPerPass = std::min(wanted, uint32_t(std::max(device.GetRenderJobCount(int(partCount)), 1)));
    const uint32_t passCount = lightType == kLightDirectional ? uint32_t(std::max(job.cascadesComputed, 0)) : lightType == kLightSpot ? 1u : 6u;
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching;
    dynamic_array<ShadowCasterRenderJob*> jobs(kShadowJobLabel);
    // Jobs lie pass after pass: job j of pass p is at p * jobsPerPass + j. The slices that start
    // each pass below depend on this layout.
    jobs.resize_uninitialized(size_t(jobsPerPass) * passCount);
    for (uint32_t p = 0; p < passCount; ++p)
        for (uint32_t j = 0; j < jobsPerPass; ++j)
        {
            // Each pass gets its own jobs over the same caster parts; which of them a pass really
            // draws is decided inside the job.
            ShadowCasterRenderJob* renderJob = TOVAN_NEW(ShadowCasterRenderJob, kShadowJobLabel)(kShadowJobLabel, dynamicBatching, int32_t(p));
            const RenderJobRange range = GetRenderJobRange(partCount, jobsPerPass, j);
            renderJob->parts.assign(job.casterParts.begin() + range.first, job.casterParts.begin() + range.first + range.count);
            jobs[size_t(p) * jobsPerPass + j] = renderJob;
        }

    // Cube faces are drawn through a mirrored projection: their culling flips. The device keeps
    // no readable user setting, so drawing goes back to unflipped culling afterwards.
    device.SetInvertCulling(lightType != kLightDirectional && lightType != kLightSpot);
    if (lightType != kLightDirectional && lightType != kLightSpot)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int32_t face = 0; face < 6; ++face)
        {
            // Each face is a render target of its own and needs its own clear, unlike the
            // cascades, which share one.
            RenderTexture::SetActive(texture, 0, face, 0, renderTargetFlags);
            device.Clear(kClearColor | kClearDepth, kShadowMapClearColor, 1.0f, 0);
            // The event for the whole map runs once, when the first face is already bound and
            // cleared.
            if (face == 0)
                RunLightEvent(job, kLightEventBeforeShadowMap, allPasses, context);
            device.SetProjectionMatrix(job.cubeFaceProjections[face]);
            device.SetViewMatrix(job.cubeFaceViews[face]);
            RunLightEvent(job, kLightEventBeforeShadowMapPass, 1 << face, context);
            BeginShadowBillboardView(context);
            ApplyShadowBillboardView(true, identity, job.lightPosition);
            RunPassJobs(device, job, context, jobs.data() + size_t(face) * jobsPerPass, jobsPerPass);
            EndShadowBillboardView();
            RunLightEvent(job, kLightEventAfterShadowMapPass, 1 << face, context);
        }
    }
    else if (lightType == kLightDirectional)
    {
        RenderTexture::SetActive(texture, 0, -1, 0, renderTargetFlags);
        device.Clear(kClearColor | kClearDepth, kShadowMapClearColor, 1.0f, 0);
        RunLightEvent(job, kLightEventBeforeShadowMap, allPasses, context);
        BeginShadowBillboardView(context);
        // Soft filtering has to be allowed by the light, the device, the tier, the build and the
        // quality level together; it then widens the normal bias below.
        const bool soft = job.lightShadowType == 2 && DeviceFiltersSoftShadows() && job.useCascadedShadowMaps && job.buildHasShadows &&
                          job.buildHasSoftShadows && job.qualityShadows > 1 && job.qualityShadowDistance > 0.0f;
        for (int32_t row = 0; row < job.cascadeRows; ++row)
            for (int32_t column = 0; column < job.cascadeColumns; ++column)
            {
                // Cells are numbered row by row: with two columns, row 1 and column 0 is cascade
                // 2.
                const int32_t k = row * job.cascadeColumns + column;
                // The grid can have more cells than cascades: three cascades in a 2 by 2 grid
                // leave cell 3 empty. The first test also keeps k inside the job array. A skipped
                // cell keeps its cleared value and runs no pass events.
                if (k >= int32_t(passCount) || !job.cascades[k].enabled)
                    continue;
                const ShadowCascadeInfo& cascade = job.cascades[k];
                device.SetProjectionMatrix(cascade.projection);
                device.SetViewMatrix(cascade.view);
                // Reads the projection back from the device, so it must follow
                // SetProjectionMatrix. The depth scale turns the bias into clip depth, and its
                // sign follows reversed depth: a bias of 0.05 with a scale of -0.02 gives 0.001.
                const float depthBias = -job.lightBias * device.GetDeviceProjectionMatrix().Get(2, 2);
                // Scales with the larger texel side, so coarser cascades are offset further: a
                // normal bias of 0.4 with texels of 0.05 by 0.04 gives 0.02, or 0.073 when soft.
                float normalBias = job.lightNormalBias * std::max(cascade.texelSize[0], cascade.texelSize[1]);
                if (soft)
                    normalBias *= 3.65f;
                SetBuiltinVector(builtins, kBuiltinVecLightShadowBias, Vector4f(depthBias, 1.0f, normalBias, 0.0f));
                // With cells of 1024 by 1024, cascade 3 of a 2 by 2 grid starts at (1024, 1024).
                const RectInt viewport{column * job.cascadeWidth, row * job.cascadeHeight, job.cascadeWidth, job.cascadeHeight};
                device.SetViewport(viewport);
                // A single cascade keeps a one-pixel border clear, so clamped lookups outside the
                // map read "not shadowed"; several cascades keep a margin of texels instead.
                if (job.splits.count == 1)
                    device.SetScissorRect(RectInt{viewport.x + 1, viewport.y + 1, viewport.width - 2, viewport.height - 2});
                // Cascade 2 is announced as 64 << 2 = 256. The event runs once viewport, scissor
                // and matrices are set, so its commands draw into this cell.
                RunLightEvent(job, kLightEventBeforeShadowMapPass, kShadowPassMaskFirstCascade << k, context);
                ApplyShadowBillboardView(false, cascade.view, Vector3f(0.0f, 0.0f, 0.0f));
                RunPassJobs(device, job, context, jobs.data() + size_t(k) * jobsPerPass, jobsPerPass);
                RunLightEvent(job, kLightEventAfterShadowMapPass, kShadowPassMaskFirstCascade << k, context);
                if (job.splits.count == 1)
                    device.DisableScissor();
            }
        EndShadowBillboardView();
    }
    else
    {
        RenderTexture::SetActive(texture, 0, -1, 0, renderTargetFlags);
        device.Clear(kClearColor | kClearDepth, kShadowMapClearColor, 1.0f, 0);
        RunLightEvent(job, kLightEventBeforeShadowMap, allPasses, context);
        device.SetProjectionMatrix(job.spotProjection);
        device.SetViewMatrix(job.spotView);
        // The sign is flipped by hand under reversed depth, since this bias is not scaled by the
        // projection as a cascade's is. Normal bias stays 0 for spot lights.
        SetBuiltinVector(builtins, kBuiltinVecLightShadowBias, Vector4f(job.reversedDepth != 0 ? -bias : bias, 0.0f, 0.0f, 0.0f));
        RunLightEvent(job, kLightEventBeforeShadowMapPass, kShadowPassMaskSpot, context);
        BeginShadowBillboardView(context);
        ApplyShadowBillboardView(false, job.spotView, Vector3f(0.0f, 0.0f, 0.0f));
        RunPassJobs(device, job, context, jobs.data(), jobsPerPass);
        EndShadowBillboardView();
        RunLightEvent(job, kLightEventAfterShadowMapPass, kShadowPassMaskSpot, context);
    }
    device.SetInvertCulling(false);
    RunLightEvent(job, kLightEventAfterShadowMap, allPasses, context);

    // Covers the jobs of skipped cascades too, which were created but never started.
    for (ShadowCasterRenderJob* renderJob : jobs)
        renderJob->Release();
    return texture;
}
