/*
 * Fills a camera's motion vectors texture in two steps: a full-screen quad gives every pixel the
 * motion of the camera, then opaque objects with motion of their own are drawn over it. Each such
 * object becomes a record holding its material, pass and matrices; the records are sorted, cut
 * into ranges and drawn directly or as device jobs. The previous view-projection matrix comes from
 * the camera, which is given the current one at the end. The render target and viewport found on
 * entry are put back before the texture is published to later passes.
 */
#include "Runtime/Camera/Deferred/MotionVectors.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/JobPassContext.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/Deferred/ObjectPassDrawer.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/Deferred/RecordJobSplit.h"
#include "Runtime/Camera/MotionVectorSupport.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const uint32_t kMotionVectorsMaterialHideFlags = 61;
// The quad uses pass 1 or 2 of the material, so a shader needs at least three passes for both
// indices to exist.
const int32_t kMotionVectorsMinimumPasses = 3;
const int32_t kRTFormatRGHalf = 13;
const int32_t kMotionVectorsReadWriteLinear = 1;
const int32_t kCameraPassBorrowedDepth = 1;
const int32_t kCameraPassOwnDepth = 2;
const int32_t kMinimumRecordsPerJob = 128;
const int32_t kMaxMotionVectorJobs = 16;
const float kMatrixTolerance = 1e-5f;
// Handed to the shaders as "_MotionVectorDepthBias" while dynamic batching is enabled; otherwise
// they get 0.
const float kDynamicBatchingDepthBias = -0.001f;
// Objects of mode 0 get no record and keep what the quad wrote. Objects of mode 2 are drawn even
// when they stand still, with "_ForceNoMotion" set to 1.
const uint8_t kMotionModeCameraOnly = 0;
const uint8_t kMotionModeForcedNone = 2;

PPtr<Material> s_Material;

// Returns the cached material, or null when the graphics settings are absent, the built-in
// shader's mode is 0, its shader does not resolve or the material has too few passes. The caller
// then draws no motion vectors at all.
Material* GetMotionVectorsMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* builtin = settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors) : nullptr;
    Shader* shader = builtin != nullptr && builtin->m_Mode != 0 ? builtin->m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = s_Material.Get();
    // A change of shader in the graphics settings takes effect here on the next call, because the
    // cached material is kept only while its shader is the one configured.
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, kMotionVectorsMaterialHideFlags);
        s_Material = material;
    }
    return material != nullptr && material->GetPassCount() >= kMotionVectorsMinimumPasses ? material : nullptr;
}

// The first "MOTIONVECTORS" pass of the shader's active sub-shader, with its index.
ShaderPass* FindMotionVectorsPass(const Shader* shader, int32_t& index)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    // The active index is checked against the parsed sub-shaders before use. On each failure
    // `index` stays untouched, which is why callers preset it to -1.
    const int32_t active = shader->GetActiveSubShaderIndex();
    if (active < 0 || active >= parsed->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = parsed->GetSubShader(active);
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        if (ShaderPass* pass = subShader.GetPass(p); pass != nullptr && pass->GetLightMode() == kPassTypeMotionVectors)
        {
            index = p;
            return pass;
        }
    return nullptr;
}

uint8_t MotionModeOf(const RenderNode& node)
{
    // Two bits of the renderer flags, so the result lies in 0..3.
    return (node.rendererData.flags >> kMotionVectorsShift) & 3;
}

bool HasLastPositionData(const RenderNode& node)
{
    return (node.rendererData.flags & kOwnMotionBit) != 0;
}


// Orders the records for drawing. Each key is looked at only when all earlier ones are equal, and
// the comparison has to stay a strict ordering, as std::sort requires.
struct RecordOrder
{
    const ForwardRenderObject* objects;
    const RenderNodeQueue* nodes;

    bool operator()(const MotionVectorRecord& a, const MotionVectorRecord& b) const
    {
        const ForwardRenderObject& x = objects[a.entry];
        const ForwardRenderObject& y = objects[b.entry];
        if (x.sortingKey != y.sortingKey)
            return x.sortingKey < y.sortingKey;
        if (x.renderQueue != y.renderQueue)
            return x.renderQueue < y.renderQueue;
        // The top eight bits of the distance key form a coarse bucket: 0xC1200000 and 0xC2480000
        // fall into 193 and 194, and the lower bucket is drawn first. Only inside a bucket does
        // the sub-mesh and batch value come before the exact distance, so equal values stay
        // together there without disturbing the coarse depth order.
        const uint32_t bucketX = uint32_t(x.distanceKey) >> 24;
        const uint32_t bucketY = uint32_t(y.distanceKey) >> 24;
        if (bucketX != bucketY)
            return bucketX < bucketY;
        if (x.subMeshAndBatch != y.subMeshAndBatch)
            return x.subMeshAndBatch > y.subMeshAndBatch;
        // A larger key is nearer; NaN keys sort after every number.
        const int distance = CompareFloatKeys(x.distanceKey, y.distanceKey);
        if (distance != 0)
            return distance > 0;
        // Only the low 16 bits of the variant word take part, and the larger value goes first.
        const uint16_t subOrderX = uint16_t(nodes->GetNode(uint32_t(x.nodeIndex)).variantWord);
        const uint16_t subOrderY = uint16_t(nodes->GetNode(uint32_t(y.nodeIndex)).variantWord);
        if (subOrderX != subOrderY)
            return subOrderX > subOrderY;
        // std::sort is not stable; the index in the opaque list makes the order the same on every
        // run, since no two records share an entry.
        return a.entry < b.entry;
    }
};

// The per-object values' names, looked up once rather than for every object of every frame.
struct MotionValueNames
{
    FastPropertyName hasLastPositionData = FastPropertyName::FromName("_HasLastPositionData");
    FastPropertyName forceNoMotion = FastPropertyName::FromName("_ForceNoMotion");
    FastPropertyName depthBias = FastPropertyName::FromName("_MotionVectorDepthBias");
    FastPropertyName nonJitteredVP = FastPropertyName::FromName("_NonJitteredVP");
    FastPropertyName previousVP = FastPropertyName::FromName("_PreviousVP");
    FastPropertyName previousM = FastPropertyName::FromName("_PreviousM");
};

// One job's records, each object flushed as its own batch.
void DrawRecordRange(GfxDevice& device, ShaderPassContext& pass, const RenderNodeQueue& nodes, const ForwardRenderObject* objects,
                     const MotionVectorRecord* records, uint32_t begin, uint32_t end, float depthBias)
{
    BatchRenderer batch(device, nodes, false, false, true);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ShaderPropertySheet* sheet = pass.properties;
    // Built before the loop, so a range pays for the name lookups once and not for each record.
    const MotionValueNames names;
    for (uint32_t i = begin; i < end; ++i)
    {
        const MotionVectorRecord& record = records[i];
        const ForwardRenderObject& object = objects[record.entry];
        const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
        // The built-in values and the property sheet are shared by the whole range. Every record
        // therefore writes all of its values before the pass is applied, so nothing of the
        // preceding object is left in them.
        ApplyLODFade(builtins, pass, node.lodFade);
        SetOddNegativeScale(builtins, (node.rendererData.transformType & 4) != 0 ? 1 : 0);
        if (sheet != nullptr)
        {
            sheet->SetFloat(names.hasLastPositionData, HasLastPositionData(node) ? 1.0f : 0.0f, 0);
            sheet->SetFloat(names.forceNoMotion, MotionModeOf(node) == kMotionModeForcedNone ? 1.0f : 0.0f, 0);
            sheet->SetFloat(names.depthBias, depthBias, 0);
            sheet->SetMatrix(names.nonJitteredVP, &record.nonJitteredVP, 0);
            sheet->SetMatrix(names.previousVP, &record.previousVP, 0);
            sheet->SetMatrix(names.previousM, &record.previousM, 0);
        }
        // A negative result means the pass could not be applied; the record is left out and the
        // range goes on with the next one.
        if (batch.ApplyPass(pass, *record.material, record.shader, record.pass, record.passIndex, 0, false, nullptr, nullptr) < 0)
            continue;
        batch.Add(BatchEntry{uint32_t(object.nodeIndex), object.subMesh});
        // The previous matrix sits in the sheet, not in the batch entry. Objects gathered into one
        // batch would share a single "_PreviousM", so each is flushed before the next record
        // overwrites it.
        batch.Flush(kBatchFlushStateChange);
    }
    batch.Flush(kBatchFlushStateChange);
}

// One range of the records as a device job, on the job's device with a pass context of its own.
struct MotionVectorRangeJob : GfxDeviceAsyncContext
{
    RecordRange range = {};
    JobPassContext passContext;
};
// Input common to all jobs of one call. It holds plain pointers and owns nothing, so the nodes,
// objects and records must outlive the jobs and stay unchanged while they run.
struct MotionVectorJobsData
{
    const RenderNodeQueue* nodes;
    const ForwardRenderObject* objects;
    const MotionVectorRecord* records;
    float depthBias;
};

void DrawRecordRangeJob(GfxDeviceAsyncContext& asyncContext, void* userData)
{
    // The downcast holds because DrawRecordRangesAsJobs fills the context array with addresses of
    // MotionVectorRangeJob only.
    MotionVectorRangeJob& job = static_cast<MotionVectorRangeJob&>(asyncContext);
    const MotionVectorJobsData& data = *static_cast<const MotionVectorJobsData*>(userData);
    DrawRecordRange(*job.device, job.passContext.Get(), *data.nodes, data.objects, data.records, job.range.begin, job.range.end, data.depthBias);
}

void DrawRecordRangesAsJobs(GfxDevice& device, const ShaderPassContext& pass, const RenderNodeQueue& nodes, const ForwardRenderObject* objects,
                            const MotionVectorRecord* records, const RecordRange* ranges, uint32_t count, float depthBias)
{
    // Fixed arrays on the stack: `count` must not exceed kMaxMotionVectorJobs, which the caller
    // ensures by capping the job count before splitting. Jobs, contexts and data are locals, so
    // ExecuteAsync must have finished with them by the time it returns.
    MotionVectorRangeJob jobs[kMaxMotionVectorJobs];
    GfxDeviceAsyncContext* contexts[kMaxMotionVectorJobs];
    for (uint32_t j = 0; j < count; ++j)
    {
        jobs[j].range = ranges[j];
        // Each job gets a copy of the pass context, because DrawRecordRange writes per-object
        // values into the context's property sheet and parallel jobs would overwrite each other's.
        jobs[j].passContext.CopyFrom(pass);
        contexts[j] = &jobs[j];
    }
    MotionVectorJobsData data = {&nodes, objects, records, depthBias};
    device.ExecuteAsync(int(count), &DrawRecordRangeJob, contexts, &data, JobFence());
}

bool DynamicBatchingEnabled()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->enableDynamicBatching;
}
}

void ResetMotionVectorsMaterial()
{
    // Only the reference is dropped; the next GetMotionVectorsMaterial call finds no material and
    // creates one.
    s_Material = PPtr<Material>();
}

void CalculateNonJitteredViewProjection(Matrix4x4f& out, Camera& camera)
{
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    // The projection is converted to the device's conventions before the multiplication.
    // RenderMotionVectors stores this same result on the camera, so the current matrix and the one
    // kept for later are built alike. Without a device the camera's projection is used as it is.
    if (IsGfxDevice())
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLClipDepth, GetGfxDevice().GetInvertProjectionMatrix());
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), out);
}

void RenderMotionVectors(ForwardRenderLoop& loop)
{
    Camera* camera = loop.GetCamera();
    ShaderPassContext* passContext = GetDefaultPassContextPtr();
    if (camera == nullptr || passContext == nullptr || !IsGfxDevice())
        return;
    // Both mode bits are required: a camera asking for motion vectors without depth gets none.
    const uint32_t wanted = kDepthTextureModeMotionVectors | kDepthTextureModeDepth;
    if ((camera->GetDepthTextureMode() & wanted) != wanted || !SupportsMotionVectors())
        return;
    Material* material = GetMotionVectorsMaterial();
    if (material == nullptr)
        return;
    // Looked up before any device state changes, so a shader lacking the pass ends the call with
    // nothing to restore. It also serves every object that has no usable pass of its own.
    int32_t builtinPassIndex = -1;
    ShaderPass* builtinPass = FindMotionVectorsPass(material->GetShader(), builtinPassIndex);
    if (builtinPass == nullptr)
        return;

    const bool stereo = camera->GetStereoEnabled();
    const int32_t eye = stereo ? camera->GetStereoActiveEye() : 0;
    // Copied by value up front, since the camera's matrix is updated at the end of this function
    // while the quad and all records need the earlier one.
    const Matrix4x4f previousVP = stereo ? camera->GetPreviousStereoViewProjectionMatrix(eye) : camera->GetPreviousViewProjectionMatrix();
    Matrix4x4f currentVP;
    CalculateNonJitteredViewProjection(currentVP, *camera);

    GfxDevice& device = GetGfxDevice();
    // Taken before the motion vectors texture is bound; the same surfaces and viewport are
    // restored after the last draw.
    RenderTexture* target = camera->GetCurrentTargetTexture();
    RenderSurfaceHandle targetColor = device.GetActiveRenderColorSurface(0);
    RenderSurfaceHandle targetDepth = device.GetActiveRenderDepthSurface();
    const RectInt viewport = device.GetViewport();
    // A multisampled or screen target's depth cannot be bound with the single-sampled texture.
    const bool borrowDepth = target != nullptr && target->GetAntiAliasing() < 2;
    // A target texture with anti-aliasing 1 lends its depth, so the temporary has none and pass 1
    // is used. With anti-aliasing 4, or no target texture, the temporary brings its own depth and
    // pass 2 is used.
    const int32_t cameraPass = borrowDepth ? kCameraPassBorrowedDepth : kCameraPassOwnDepth;
    RenderTexture* texture = TakeBuiltinTemporary(kBuiltinRTMotionVectors, -1, -1, borrowDepth ? kDepthFormatNone : kDepthFormat24Stencil,
                                                  kRTFormatRGHalf, 0, "Motion Vectors", kMotionVectorsReadWriteLinear);
    if (texture == nullptr)
    {
        WarningStringObject("The camera has no motion vectors texture this frame; motion vectors are not drawn.", camera->GetInstanceID());
        return;
    }
    RenderSurfaceHandle depth = borrowDepth ? targetDepth : texture->GetDepthSurface();
    // Explicitly set target buffers take precedence over both choices above; the restore at the
    // end makes the same distinction.
    if (camera->GetTargetBuffersSetExplicitly())
        depth = camera->GetTargetDepthBuffer();
    BindColorWithDepth(texture, depth, 0);

    {
        // The inner scope limits the life of the saved matrices to the quad, whose full-screen
        // projection must not reach the object draws.
        DeviceMatricesState saved(device);
        device.LoadFullScreenOrtho(0.0f, camera->GetFar());
        material->SetMatrix(FastPropertyName::FromName("_PreviousVP"), previousVP);
        material->SetMatrix(FastPropertyName::FromName("_NonJitteredVP"), currentVP);
        const Shader* shader = material->GetShader();
        // SetPass returns the vertex channels the pass reads; when that is zero or negative, the
        // quad falls back to position and texture coordinate 0.
        const int32_t channels = material->SetPass(cameraPass, *passContext, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, false);
        DrawLightQuad(*camera, channels > 0 ? uint32_t(channels) : kLightQuadChannels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera->GetNear());
    }

    // Objects with motion of their own.
    const dynamic_array<ForwardRenderObject>& objects = loop.GetOpaqueObjects();
    const RenderNodeQueue& nodes = loop.GetSharedData().nodeQueue;
    // Acquired here and released after the drawing, because the records keep a bare pointer to it.
    // If it is null, objects relying on the built-in material are left out when the records are
    // collected.
    SharedMaterialData* builtinData = material->AcquireSharedMaterialData();
    dynamic_array<MotionVectorRecord> records(kMemTempJobAlloc);
    for (uint32_t i = 0; i < objects.size(); ++i)
    {
        const ForwardRenderObject& object = objects[i];
        const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
        const uint8_t mode = MotionModeOf(node);
        if (mode == kMotionModeCameraOnly)
            continue;
        int32_t ownPassIndex = -1;
        ShaderPass* ownPass = FindMotionVectorsPass(object.shader, ownPassIndex);
        SharedMaterialData* ownMaterial = MaterialOfObject(object, node);
        const bool moved = !CompareApproximatelyMatrix(node.rendererData.worldMatrix, node.rendererData.previousWorldMatrix, kMatrixTolerance);
        // Skips an object only if nothing calls for a draw: no last position data, no motion pass
        // in its shader, a world matrix equal to the previous one within 1e-5, and a mode other
        // than forced none. A skinned object that stands still is thus kept if it carries last
        // position data.
        if (!HasLastPositionData(node) && ownPass == nullptr && !moved && mode != kMotionModeForcedNone)
            continue;
        MotionVectorRecord record;
        // Material, shader, pass and index switch together, since the index is only meaningful in
        // the shader it was found in. An object whose shader has the pass but which yields no
        // material data is drawn with the built-in set.
        const bool useOwn = ownPass != nullptr && ownMaterial != nullptr;
        record.material = useOwn ? ownMaterial : builtinData;
        record.shader = useOwn ? object.shader : material->GetShader();
        record.pass = useOwn ? ownPass : builtinPass;
        record.passIndex = useOwn ? ownPassIndex : builtinPassIndex;
        record.entry = i;
        record.previousVP = previousVP;
        record.previousM = node.rendererData.previousWorldMatrix;
        record.nonJitteredVP = currentVP;
        if (record.material != nullptr)
            records.push_back(record);
    }
    // Sorted before splitting, so that each job receives a contiguous piece of the final draw
    // order.
    std::sort(records.begin(), records.end(), RecordOrder{objects.data(), &nodes});

    RecordRange ranges[kMaxMotionVectorJobs];
    // The cap matches the size of `ranges` and of the job arrays, whatever number the device
    // reports.
    const int32_t jobs = std::min(device.GetRenderJobCount(int32_t(records.size())), kMaxMotionVectorJobs);
    const uint32_t used = SplitRecordsIntoJobs(uint32_t(records.size()), jobs, kMinimumRecordsPerJob, ranges);
    const float depthBias = DynamicBatchingEnabled() ? kDynamicBatchingDepthBias : 0.0f;
    // More than one range: recorded as device jobs (in parallel where the device records jobs in
    // parallel); a device of one job (the GL device) draws its range here.
    if (used > 1)
        DrawRecordRangesAsJobs(device, *passContext, nodes, objects.data(), records.data(), ranges, used, depthBias);
    else
        for (uint32_t j = 0; j < used; ++j)
            DrawRecordRange(device, *passContext, nodes, objects.data(), records.data(), ranges[j].begin, ranges[j].end, depthBias);
    // Must stay after both drawing branches, as records without a pass of their own point to this
    // data.
    if (builtinData != nullptr)
        builtinData->Release();

    // Puts back the surfaces and then the viewport that were active on entry, so the next pass
    // goes on drawing where the camera left off.
    RenderTexture* owners[1] = {target};
    RenderSurfaceHandle color = targetColor;
    RenderTexture::SetActiveSurfaces(1, &color, camera->GetTargetBuffersSetExplicitly() ? camera->GetTargetDepthBuffer() : targetDepth, owners, 0, -1, 0, 0);
    device.SetViewport(viewport);
    // Published only once the texture is no longer the render target, because a texture should not
    // be sampled while it is being drawn to.
    if (passContext->properties != nullptr)
        passContext->properties->SetTextureByName(FastPropertyName::FromName("_CameraMotionVectorsTexture"), texture);
    // Handed over after the last draw, per eye in stereo, so that one eye's matrix does not
    // replace the other's.
    if (stereo)
        camera->SetStereoViewProjectionMatrix(eye, currentVP);
    else
        camera->SetViewProjectionMatrix(currentVP);
}
