// Filtering, sorting and splitting of a DrawRenderers command's draw records, run as a job.
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <xxhash.h>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const int32_t kMinimumNodesPerJob = 256;
const uint32_t kKeywordHashSeed = 0x8F37154B;
// All ones in the 20 bits above the low 12 of the sorting group word, which marks a node outside
// any group.
const uint32_t kNoSortingGroup = 0xFFFFF;
const float kStaticMatrixEpsilon = 0.00001f;
// The material flag that leaves the custom-properties hash out of the sort key.
const uint8_t kMaterialFlagNoCustomHash = 2;
const uint8_t kMotionVectorsPerObject = 2;

bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > kStaticMatrixEpsilon)
            return false;
    }
    return true;
}

// A node without its own motion whose matrix did not move draws no motion vectors, unless it
// asks for them per object.
bool SkipsForMotionVectors(const RenderNode& node, uint32_t configuration)
{
    // Without the motion vector bit this is an ordinary draw and nothing is skipped; a node with
    // its own motion is kept without comparing matrices.
    if ((configuration & kPerObjectMotionVectors) == 0 || (node.rendererData.flags & kOwnMotionBit) != 0)
        return false;
    const uint8_t mode = (node.rendererData.flags >> kMotionVectorsShift) & 3;
    return mode != kMotionVectorsPerObject && MatricesEqual(node.rendererData.worldMatrix, node.rendererData.previousWorldMatrix);
}

// Zero is a valid custom queue; only a negative value falls back to the shader's own. A slot with
// -1 and a shader at 2450 gives 2450, and a shader without a parsed form gives 2000.
int32_t EffectiveRenderQueue(const RenderNodeMaterial& slot, const Shader& shader)
{
    if (slot.customRenderQueue >= 0)
        return slot.customRenderQueue;
    const ParsedShader* parsed = shader.GetParsedForm();
    return parsed != nullptr ? parsed->GetRenderQueue() : 2000;
}

const SubShader* ActiveSubShader(const Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return nullptr;
    const int32_t index = parsed->GetActiveSubShaderIndex();
    // The active index is checked on both sides, and null makes the filter drop the slot.
    return index >= 0 && index < parsed->GetSubShaderCount() ? &parsed->GetSubShader(index) : nullptr;
}

// With flags 1, a properties hash of 0xABCD and a shader byte of 0x3C the key is 0x3C01ABCD.
// Hashes may collide, which only makes the grouping worse: the drawer compares the material and
// pass pointers themselves before it continues a batch.
uint32_t MakeSortKey(const RenderNode& node, const SharedMaterialData& material, const Shader& shader)
{
    const uint8_t flags = material.GetFlags();
    const uint32_t customHash = (flags & kMaterialFlagNoCustomHash) != 0 ? 0u : (node.customPropertiesHash[0] & 0xFFFFu);
    const uint32_t keywordHash = XXH32(material.m_Keywords, sizeof(material.m_Keywords), kKeywordHashSeed);
    const uint32_t shaderByte = (uint32_t(shader.GetInstanceID()) ^ keywordHash) & 0xFFu;
    return customHash | (uint32_t(flags) << 16) | (shaderByte << 24);
}

void AppendRecord(dynamic_array<DrawRecord>& out, const DrawRecord& record)
{
    // Doubling the capacity (0, 1, 2, 4, 8) keeps the total copying proportional to the number of
    // records, which is not known before filtering.
    if (out.size() == out.capacity())
        out.reserve(out.capacity() > 0 ? out.capacity() * 2 : 1);
    out.push_back(record);
}

// ---- Sort ------------------------------------------------------------------------------------
// Floats compare by a total order with NaN after every number, so that a NaN distance cannot break
// the sort's ordering contract; finite values keep their usual order.
int CompareFloats(float a, float b)
{
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    // A single NaN gives 1 or -1 so that it sorts last, and two NaNs are equal.
    if (aNaN || bNaN)
        return int(aNaN) - int(bNaN);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Compares instead of subtracting, so unsigned and extreme values cannot wrap into the wrong sign.
template<class T>
int CompareValues(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Keeps the sign and the top seven exponent bits of the float, so each step spans a factor of
// four. Squared distances 36 and 100 are stored as -36 and -100 and both give 0xC2, leaving later
// criteria to decide; -10 gives 0xC1 and comes first, being nearer.
uint32_t TopBitsOfDistance(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

bool IsStaticBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}

uint32_t LightmapWord(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
}

// Ascending sort distance is back to front because the filter stores it negated: an object 10
// units away has -100 and comes before one 5 units away with -25.
int CompareBackToFront(const DrawRecord& a, const DrawRecord& b, const RenderNode& na, const RenderNode& nb)
{
    if (int c = CompareFloats(a.sortDistance, b.sortDistance))
        return c;
    const bool aGrouped = (na.rendererData.sortingGroupWord >> 12) != kNoSortingGroup;
    const bool bGrouped = (nb.rendererData.sortingGroupWord >> 12) != kNoSortingGroup;
    // The group word counts as soon as one side is in a group. An ungrouped node has all ones in
    // the upper bits, so at equal distance it follows the grouped ones.
    if (aGrouped || bGrouped)
    {
        if (int c = CompareValues(na.rendererData.sortingGroupWord, nb.rendererData.sortingGroupWord))
            return c;
    }
    if (int c = CompareValues(na.GetCanvasOrder(), nb.GetCanvasOrder()))
        return c;
    // Materials of one node keep their slot order when their keys differ, so layered materials
    // draw in the order they are assigned.
    if (a.nodeIndex == b.nodeIndex && a.sortKey != b.sortKey)
        return CompareValues(a.materialSlot, b.materialSlot);
    return 0;
}

// Puts records that can share state next to each other. Statically batched nodes come first and
// are ordered by key, mesh and first sub-mesh, which brings neighbouring parts of a combined mesh
// together. The others are ordered by lightmaps before the key, as the drawer breaks a batch when
// lightmaps differ.
int CompareStateChanges(const DrawRecord& a, const DrawRecord& b, const RenderNode& na, const RenderNode& nb)
{
    const bool aStatic = IsStaticBatched(na);
    const bool bStatic = IsStaticBatched(nb);
    if (aStatic != bStatic)
        return aStatic ? -1 : 1;
    if (aStatic)
    {
        if (int c = CompareValues(a.sortKey, b.sortKey))
            return c;
        if (int c = CompareValues(na.meshIndex, nb.meshIndex))
            return c;
        return CompareValues(na.rendererData.staticBatchInfo.firstSubMesh, nb.rendererData.staticBatchInfo.firstSubMesh);
    }
    if (int c = CompareValues(LightmapWord(na), LightmapWord(nb)))
        return c;
    if (int c = CompareValues(a.sortKey, b.sortKey))
        return c;
    // The operands are swapped, so larger batch keys come first.
    return CompareValues(b.batchKey, a.batchKey);
}

// The flags select criteria but not their order: the first enabled one that differs decides, and
// later ones only break its ties. With both the queue and back-to-front flags, distance therefore
// matters only within one queue.
int CompareRecords(const DrawRecord& a, const DrawRecord& b, const RenderNodeQueue& nodes, int32_t flags)
{
    const RenderNode& na = nodes.GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nb = nodes.GetNode(uint32_t(b.nodeIndex));
    if (flags & kSortBySortingLayer)
    {
        if (int c = CompareValues(na.rendererData.sortingKey, nb.rendererData.sortingKey))
            return c;
    }
    if (flags & kSortByRenderQueue)
    {
        if (int c = CompareValues(a.renderQueue, b.renderQueue))
            return c;
    }
    if (flags & kSortBackToFront)
    {
        if (int c = CompareBackToFront(a, b, na, nb))
            return c;
    }
    if (flags & kSortQuantizedFrontToBack)
    {
        if (int c = CompareValues(TopBitsOfDistance(a.sortDistance), TopBitsOfDistance(b.sortDistance)))
            return c;
    }
    if (flags & kSortOptimizeStateChanges)
    {
        if (int c = CompareStateChanges(a, b, na, nb))
            return c;
    }
    if (flags & kSortByCanvasOrder)
    {
        // Swapped on purpose of direction: here the higher canvas order comes first, while the
        // back-to-front comparison puts the lower one first.
        if (int c = CompareValues(nb.GetCanvasOrder(), na.GetCanvasOrder()))
            return c;
    }
    // Settles ties between nodes by their place in the queue, so that their order does not depend
    // on the sort's internals.
    return CompareValues(a.nodeIndex, b.nodeIndex);
}

void DrawRenderersPrepareJob(void* userData)
{
    RunDrawRenderersPrepare(*static_cast<DrawRenderersJob*>(userData));
}
}

int32_t ComputeDrawRenderersJobCount(int32_t nodeCount, int32_t workerCount)
{
    // Rounds up: 256 nodes make one job, 257 make two.
    const int32_t byNodes = (nodeCount + kMinimumNodesPerJob - 1) / kMinimumNodesPerJob;
    const int32_t wanted = std::max(1, std::min({kMaxDrawRenderersRanges, 2 * workerCount + 2, byNodes}));
    // For 1000 nodes and 3 workers, the candidates 16, 8 and 4 give 4, which the worker count cuts
    // to 3. With no workers the inner minimum is 0, and the outer maximum raises it to 1.
    return std::max(1, std::min(workerCount, wanted));
}

int32_t FindShaderPassByLightMode(const SubShader& subShader, const SharedMaterialData& material, int32_t name)
{
    // Disabled passes are listed by light mode value, so one entry rules out every pass of that
    // mode, and the search ends before looking at any pass.
    for (int32_t disabled : material.m_DisabledPasses)
    {
        if (disabled == name)
            return -1;
    }
    const int32_t lightModeTag = g_ShaderTagIDs[kShaderTagLightMode];
    for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
    {
        // A pass without the tag cannot match. Passes are tried in order, so the first of several
        // with the same light mode is drawn.
        const auto& tags = subShader.GetPass(i)->m_Tags.tags;
        auto found = tags.find(lightModeTag);
        if (found != tags.end() && found->second == name)
            return i;
    }
    return -1;
}

// Tests that concern the whole node come first, then each material slot is judged by itself, so a
// node can give no record, one, or one per slot. Records are appended in node and slot order,
// which is the draw order when no sort flags are set.
void FilterDrawRecords(const RenderNodeQueue& nodes, const DrawRenderersRecord& settings, int32_t begin, int32_t end, dynamic_array<DrawRecord>& out)
{
    for (int32_t n = begin; n < end; ++n)
    {
        const RenderNode& node = nodes.GetNode(uint32_t(n));
        if (SkipsForMotionVectors(node, settings.rendererConfiguration))
            continue;
        // The bounds are tested before the shift because shifting a 32-bit value by a negative
        // amount or by 32 and more is undefined.
        if (node.layer < 0 || node.layer > 31 || (settings.layerMask & (1u << node.layer)) == 0)
            continue;
        const Vector3f center = node.rendererData.worldBounds.m_Center;
        const float viewZ = settings.worldToCamera.MultiplyPoint3(center).z;
        const Vector3f offset = center - settings.cameraPosition;
        // Both forms grow towards the camera, so one comparison serves both. The perspective one
        // is the negated squared distance, which needs no square root: an offset of (3, 4, 0)
        // gives -25.
        const float distance = settings.sortOrthographic != 0 ? viewZ : -Dot(offset, offset);
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            SharedMaterialData* data = material.sharedMaterialData;
            // A slot without material data or without a built shader is left out, so later steps
            // can use both pointers without a test.
            Shader* shader = data != nullptr ? data->m_BuiltForShader : nullptr;
            if (shader == nullptr)
                continue;
            const int32_t queue = EffectiveRenderQueue(material, *shader);
            // Both ends of the queue range are included.
            if (queue < settings.renderQueueMin || queue > settings.renderQueueMax)
                continue;
            const SubShader* subShader = ActiveSubShader(*shader);
            const int32_t passIndex = subShader != nullptr ? FindShaderPassByLightMode(*subShader, *data, settings.shaderPassName) : -1;
            if (passIndex < 0)
                continue;
            DrawRecord record;
            record.shader = shader;
            record.sortKey = MakeSortKey(node, *data, *shader);
            record.nodeIndex = n;
            record.renderQueue = int16_t(queue);
            // Slots count from the node's first sub-mesh in a combined mesh: first sub-mesh 4 and
            // slot 1 give sub-mesh 5.
            record.subMesh = uint16_t(node.rendererData.staticBatchInfo.firstSubMesh + slot);
            // The same for every record, so the state group part of the drawer's state word does
            // not break batches.
            record.stateGroup = -1;
            record.materialSlot = uint16_t(slot);
            // A positive fudge acts like extra distance: -25 with a fudge of 5 becomes -30 and
            // draws earlier in a back-to-front sort.
            record.sortDistance = distance - node.sortingFudge;
            record.depth = -viewZ;
            // The mesh index sits above the sub-mesh: mesh 3 with sub-mesh 5 gives 0x30005, so
            // equal keys mean the same piece of geometry is drawn again.
            record.batchKey = (node.meshIndex << 16) | record.subMesh;
            record.materialData = data;
            // The sub-shader cannot be null here, since a null one leaves the pass index at -1 and
            // the slot was skipped.
            record.pass = subShader->GetPass(passIndex);
            record.passIndex = passIndex;
            AppendRecord(out, record);
        }
    }
}

void SortDrawRecords(DrawRecord* records, int32_t count, const RenderNodeQueue& nodes, int32_t sortFlags)
{
    // The test must be strictly below zero: std::sort requires that no record comes before itself,
    // which "less or equal" would violate.
    std::sort(records, records + count,
              [&](const DrawRecord& a, const DrawRecord& b) { return CompareRecords(a, b, nodes, sortFlags) < 0; });
}

void RunDrawRenderersPrepare(DrawRenderersJob& job)
{
    const RenderNodeQueue& nodes = job.sharedData->nodeQueue;
    // Only renderer nodes are filtered. Callback nodes lie behind them in the queue and are placed
    // separately once the order is known.
    FilterDrawRecords(nodes, job.settings, 0, nodes.GetRendererNodeCount(), job.records);
    const int32_t count = int32_t(job.records.size());
    if (count > 0 && job.settings.sortFlags != 0)
        SortDrawRecords(job.records.data(), count, nodes, job.settings.sortFlags);
    JobRange ranges[kMaxDrawRenderersRanges];
    // The job count was chosen from the node count before filtering, while the split is over the
    // records that remain. Without records there are no ranges.
    job.rangeCount = count > 0 ? SplitIntoEqualJobRanges(ranges, count, job.jobCount) : 0;
    for (int32_t i = 0; i < job.rangeCount; ++i)
        job.ranges[i] = DrawRenderersRange{int32_t(ranges[i].start), int32_t(ranges[i].count), job.rangeCount, 0, 0};
    // Has to follow the sort and the split, since it walks the queues in their final order, range
    // by range.
    AssignCallbackNodeStarts(job);
}

// Plays through the drawer's callback walk without drawing and notes its state at each range
// start. With callbacks at 2100 and 2900 and ranges of queues (2000, 2500) and (2500, 3000), the
// first range passes 2100 at its second record; the second range starts at the other callback with
// queue 2500 and runs it at 3000.
void AssignCallbackNodeStarts(DrawRenderersJob& job)
{
    const RenderNodeQueue& nodes = job.sharedData->nodeQueue;
    const uint32_t end = nodes.GetNodeCount();
    // Callback nodes begin after the renderer nodes. The clamp keeps the start within the queue,
    // so a bad count cannot lead to reading past the last node.
    uint32_t callback = uint32_t(std::clamp<int32_t>(nodes.GetRendererNodeCount(), 0, int32_t(end)));
    int32_t highest = job.settings.renderQueueMin;
    // Callback nodes below the command's queue range never run.
    while (callback < end && nodes.GetNode(callback).layer < highest)
        ++callback;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        DrawRenderersRange& range = job.ranges[r];
        range.firstCallbackNode = callback;
        range.startQueue = highest;
        // Follows the same rule as RecordRangeDrawer::DrawOne. If one of them changes alone,
        // callbacks are run twice or left out at range borders.
        for (int32_t i = range.start; i < range.start + range.count; ++i)
        {
            if (job.records[size_t(i)].renderQueue <= highest)
                continue;
            highest = job.records[size_t(i)].renderQueue;
            while (callback < end && nodes.GetNode(callback).layer <= highest)
                ++callback;
        }
    }
}

DrawRenderersJob* PrepareDrawRenderersWithWorkers(const DrawRenderersRecord& record, JobBatch& batch, int32_t workerCount)
{
    if (record.cullResults == nullptr)
    {
        ErrorString("A valid CullResults must be assigned to DrawRenderers");
        return nullptr;
    }
    CullResultsSharedData* shared = record.cullResults->GetSharedData();
    if (shared == nullptr || shared->nodeQueue.GetRendererNodeCount() <= 0)
        return nullptr;
    DrawRenderersJob* job = TOVAN_NEW(DrawRenderersJob, kMemTempJobAlloc)();
    // Copies only the leading part of the record, of the size given by the constant; a field
    // placed beyond it would not reach the job.
    std::memcpy(static_cast<void*>(&job->settings), &record, kScriptDrawRendererSettingsSize);
    // The list belongs to the command, which frees it through FreeDrawRenderersStateList. The job
    // must not keep the pointer and takes its own copy of the entries below.
    job->settings.stateOverrides = nullptr;
    // Taken before the job is scheduled, because the job reads the node queue; Release gives it
    // back.
    shared->AddRef();
    job->sharedData = shared;
    job->jobCount = ComputeDrawRenderersJobCount(shared->nodeQueue.GetRendererNodeCount(), workerCount);
    if (record.stateOverrides != nullptr)
        job->stateOverrides.assign(record.stateOverrides->begin(), record.stateOverrides->end());
    // Taken here, on the main thread, with the decode values the lightmapped passes read.
    if ((record.rendererConfiguration & kPerObjectLightmaps) != 0)
        job->lightmaps = AcquireFrameLightmaps(GetDefaultPassContextPtr());
    // Without a job system (tools, tests) the preparation runs at once.
    if (JobSystemExists())
        batch.ScheduleJob(job->fence, &DrawRenderersPrepareJob, job, JobFence());
    else
        RunDrawRenderersPrepare(*job);
    // The preparation may still be running. Records and ranges may be read only after waiting for
    // the job's fence.
    return job;
}

DrawRenderersJob* PrepareDrawRenderers(const DrawRenderersRecord& record, JobBatch& batch)
{
    return PrepareDrawRenderersWithWorkers(record, batch, int32_t(GetJobWorkerCount()));
}

void DrawRenderersJob::Release(DrawRenderersJob* job)
{
    // Acquire-release ordering makes the writes of the other holders visible to the one that
    // destroys the job.
    if (job == nullptr || job->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The scheduled preparation holds a bare pointer without a reference of its own, so it must
    // end before the shared data is released and the job deleted, even if the job was never drawn.
    WaitForJobFence(job->fence);
    CullResultsSharedData::Release(job->sharedData);
    if (job->lightmaps != nullptr)
        job->lightmaps->Release();
    TOVAN_DELETE(job, kMemTempJobAlloc);
}

void FreeDrawRenderersStateList(DrawRenderersRecord& record)
{
    if (record.stateOverrides != nullptr)
        TOVAN_DELETE(record.stateOverrides, kMemTempJobAlloc);
    // Cleared so that a second call finds nothing to free.
    record.stateOverrides = nullptr;
}

void InitializeSortSettings(Camera& camera, DrawRenderersRecord& settings)
{
    // The camera's transparency sort modes.
    const int32_t kSortPerspective = 1;
    const int32_t kSortOrthographic = 2;
    settings.worldToCamera = camera.GetWorldToCameraMatrix();
    settings.cameraPosition = camera.GetPosition();
    settings.sortFlags = 0;
    const int32_t mode = camera.GetTransparencySortMode();
    // An explicit mode overrides the camera: an orthographic camera set to mode 1 still sorts by
    // distance to its position. Any other value follows the camera's own projection.
    settings.sortOrthographic = mode == kSortOrthographic ? 1 : (mode == kSortPerspective ? 0 : (camera.GetOrthographic() ? 1 : 0));
    settings.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    Matrix4x4f projection = camera.GetProjectionMatrix();
    // Without a device the camera's projection is used unconverted.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLClipDepth, device.GetInvertProjectionMatrix());
    }
    // Uses the world-to-camera matrix stored above, so that assignment has to come first.
    MultiplyMatrices4x4(projection, settings.worldToCamera, settings.nonJitteredViewProjection);
}
