/*
 * Turns a canvas's render items into sorted draw batches and vertex and index data through a chain
 * of jobs that pass along one heap record, SharedBuildRecord. A stage allocates the array the next
 * one reads and frees the one it has used up: the sort replaces the filled elements with a sorted
 * copy, the build replaces that with draw records, and the geometry job frees those and the shared
 * record. Fences order the stages, so the shared record needs no lock. Mesh references taken by
 * the fill travel inside the elements and are dropped by the build for undrawn pieces or by the
 * geometry job for drawn ones.
 */
#include "Modules/UI/CanvasBatchJobs.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
const float kMaxCellSize = 2147483520.0f;  // the largest float below 2^31

struct SharedBuildRecord
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t elementCount = 0;
    // Holds the worst case of sub-meshes for the whole item list, with gaps between the ranges'
    // pieces until the combine closes them.
    UI::BatchElement* elements = nullptr;
    UI::BatchElement* sorted = nullptr;
    UI::ElementDrawRecord* drawRecords = nullptr;
    // Starts inverted, so the first box merged in sets both corners.
    MinMaxAABB elementBounds = UI::InvalidMinMaxAABB();
};

// One fill job's slice and its private totals. A job writes just its own entry, and the combine
// adds them up once the whole fill has finished.
struct FillRange
{
    int32_t firstItem = 0;
    int32_t itemCount = 0;
    int32_t elementCount = 0;
    int32_t vertexSum = 0;
    int32_t indexSum = 0;
    MinMaxAABB bounds = UI::InvalidMinMaxAABB();
};

struct FillJobData
{
    FillRange ranges[kMaxJobRanges];
    int32_t rangeCount = 0;
    SharedBuildRecord* shared = nullptr;
    const CanvasRenderItem* items = nullptr;
    int32_t itemCount = 0;
    bool screenSpace = false;
};

struct SortJobData
{
    SharedBuildRecord* shared = nullptr;
    float normalizedCellSize = 0.1f;
    int32_t minimumCellSize = kDefaultCanvasCellSize;
};

struct BuildJobData
{
    // The scheduler sets the alpha byte alone; red, green and blue stay at 255 and so multiply the
    // colours by one.
    uint8_t tint[4] = {255, 255, 255, 255};
    SharedBuildRecord* shared = nullptr;
    UI::CanvasBatchData* batchData = nullptr;
};

template<class T>
T* NewJobRecord()
{
    return TOVAN_NEW(T, kMemTempJobAlloc)();
}

template<class T>
void DeleteJobRecord(T* record)
{
    TOVAN_DELETE(record, kMemTempJobAlloc);
}

template<class T>
T* AllocateJobArray(int32_t count)
{
    // The memory is raw: no constructor runs, so a slot must be written before it is read. A count
    // of 0 still asks for one element.
    return static_cast<T*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T) * size_t(std::max(count, 1)), alignof(T) > 16 ? alignof(T) : 16));
}

// Rejects just the untouched inverted box. A box with a NaN or a single infinite coordinate still
// passes.
bool IsValidBox(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return !(box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) && !(box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

void FillBatchElementsJob(void* userData, uint32_t rangeIndex)
{
    FillJobData& data = *static_cast<FillJobData*>(userData);
    FillRange& range = data.ranges[rangeIndex];
    // The offset assumes that earlier items used all their sub-mesh slots, so parallel ranges
    // never write to the same slot.
    UI::BatchElement* out = data.shared->elements + size_t(range.firstItem) * kMaxCanvasRenderItemSubMeshes;
    int32_t n = 0;
    BatchElementFillState state;
    for (int32_t i = range.firstItem; i < range.firstItem + range.itemCount; ++i)
    {
        const CanvasRenderItem& item = data.items[i];
        // The first pass runs even with no sub-meshes, because a nested canvas needs its
        // placeholder. For an ordinary item without sub-meshes, FillBatchElement turns that pass
        // away.
        for (int32_t k = 0; k == 0 || k < item.subMeshCount; ++k)
        {
            UI::BatchElement& e = out[n];
            FillBatchElement(item, k, data.screenSpace, state, e);
            // Replaces the item index set by FillBatchElement with a position inside this range;
            // the combine renumbers it for the whole canvas.
            e.index = n;
            if (!e.drawable)
                continue;
            ++n;
            range.vertexSum += int32_t(e.vertexCount);
            range.indexSum += int32_t(e.subMesh.indexCount);
            range.bounds.Encapsulate(e.bounds);
        }
    }
    // The last run of references is still pending in the state. Without this step they would later
    // be released without having been added to the mesh's count.
    state.Flush();
    range.elementCount = n;
}

// Closes the gaps between ranges while keeping item order. If the first range yields 1200 pieces
// and the second starts at item 1500, the second range's pieces move from slot 1500 times the
// sub-mesh maximum down to slot 1200.
void CombineBatchElementsJob(void* userData)
{
    FillJobData* data = static_cast<FillJobData*>(userData);
    SharedBuildRecord& shared = *data->shared;
    int32_t count = 0;
    for (int32_t r = 0; r < data->rangeCount; ++r)
    {
        const FillRange& range = data->ranges[r];
        const UI::BatchElement* source = shared.elements + size_t(range.firstItem) * kMaxCanvasRenderItemSubMeshes;
        // Source and target may overlap, but the target lies lower, since a range yields at most
        // its reserved slots, and a forward copy is then correct. The first range is already in
        // place.
        if (source != shared.elements + count)
            std::copy(source, source + range.elementCount, shared.elements + count);
        count += range.elementCount;
        shared.vertexTotal += range.vertexSum;
        shared.indexTotal += range.indexSum;
        if (range.vertexSum != 0)
            shared.elementBounds.Encapsulate(range.bounds);
    }
    // Positions from the fill start at 0 in every range, so they repeat until they are renumbered
    // here.
    for (int32_t i = 0; i < count; ++i)
        shared.elements[i].index = i;
    shared.elementCount = count;
    DeleteJobRecord(data);
}

void SortBatchElementsJob(void* userData)
{
    SortJobData* data = static_cast<SortJobData*>(userData);
    SharedBuildRecord& shared = *data->shared;
    shared.sorted = AllocateJobArray<UI::BatchElement>(shared.elementCount);
    int32_t cellSize = kDefaultCanvasCellSize;
    if (shared.elementCount > 0 && IsValidBox(shared.elementBounds))
    {
        const MinMaxAABB& b = shared.elementBounds;
        // A box 1920 wide and 1080 high at 0.1 gives a cell of 192. At 800 wide it gives 80, which
        // the minimum below raises to 120 with the default settings.
        cellSize = CanvasCellSizeFor(b.m_Max.x - b.m_Min.x, b.m_Max.y - b.m_Min.y, data->normalizedCellSize);
    }
    UI::SortBatchElements(shared.elements, shared.elementCount, shared.sorted, std::max(cellSize, data->minimumCellSize));
    // The sorted copies now carry the mesh references, so the old array goes without any release.
    TOVAN_FREE(kMemTempJobAlloc, shared.elements);
    shared.elements = nullptr;
    DeleteJobRecord(data);
}

void BuildCanvasBatchesJob(void* userData)
{
    BuildJobData* data = static_cast<BuildJobData*>(userData);
    SharedBuildRecord* shared = data->shared;
    // The build writes every record, drawn or not, so the array is not cleared first.
    shared->drawRecords = AllocateJobArray<UI::ElementDrawRecord>(shared->elementCount);
    const ColorRGBAf tint(data->tint[0] / 255.0f, data->tint[1] / 255.0f, data->tint[2] / 255.0f, data->tint[3] / 255.0f);
    UI::BuildCanvasBatches(*data->batchData, shared->sorted, shared->drawRecords, shared->elementCount, tint);
    // The drawn records hold the mesh references the fill took, for the geometry job; pieces that
    // are not drawn give theirs back here.
    const UI::ElementDrawRecord* records = shared->drawRecords;
    const UI::BatchElement* sorted = shared->sorted;
    // The lambda finds a piece's draw record from its address, which works because the helper
    // passes references into the sorted array itself. A drawn piece gives null and ends a run, so
    // its reference is kept.
    ReleaseMeshReferencesInRuns(sorted, shared->elementCount,
                                [records, sorted](const UI::BatchElement& e) { return records[&e - sorted].drawn ? nullptr : e.meshData; });
    TOVAN_FREE(kMemTempJobAlloc, shared->sorted);
    shared->sorted = nullptr;
    DeleteJobRecord(data);
}

// What the geometry job consumes; freed by the job. Its instruction lives in the canvas's record.
struct GeometryJobData
{
    SharedBuildRecord* shared = nullptr;
    // The job waits on this copy itself, because the device's scheduling call is given no fence.
    JobFence buildFence;
    CanvasVertexLayout layout;
    CanvasVertexColorMode mode;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
};

void WriteCanvasGeometryJob(void* descriptors, uint32_t)
{
    CanvasGeometryJobRecord* record = static_cast<CanvasGeometryJobRecord*>(descriptors);
    GeometryJobData* data = static_cast<GeometryJobData*>(record->jobData);
    // The draw records exist once the build is done.
    SyncJobFence(data->buildFence);
    SharedBuildRecord* shared = data->shared;
    const GeometryJobOutput out = record->output;
    // Output can be null when nothing was mapped or no device exists, and the stride test also
    // guards the division below.
    if (out.vertices != nullptr && out.indices != nullptr && data->layout.stride != 0)
    {
        // Takes the smaller of the scheduled total and what the mapped memory holds: 3200 bytes at
        // a stride of 32 leave room for 100 vertices. Indices take two bytes.
        const uint32_t vertexCapacity = std::min<uint32_t>(data->vertexCapacity, out.vertexSize / data->layout.stride);
        const uint32_t indexCapacity = std::min<uint32_t>(data->indexCapacity, out.indexSize / 2);
        WriteCanvasGeometry(shared->drawRecords, shared->elementCount, data->layout, data->mode, static_cast<uint8_t*>(out.vertices), vertexCapacity,
                            static_cast<uint16_t*>(out.indices), indexCapacity);
    }
    // Stands outside the test above so that references are dropped even when nothing was written.
    // Undrawn records give null because the build has already released theirs.
    ReleaseMeshReferencesInRuns(shared->drawRecords, shared->elementCount,
                                [](const UI::ElementDrawRecord& r) { return r.drawn ? r.meshData : nullptr; });
    // The array is reached through the shared record, so it goes first. The
    // CanvasGeometryJobRecord stays, as the batch data still points to it.
    TOVAN_FREE(kMemTempJobAlloc, shared->drawRecords);
    DeleteJobRecord(shared);
    DeleteJobRecord(data);
}

void WriteCanvasGeometryWithoutDevice(void* userData)
{
    WriteCanvasGeometryJob(userData, 0);
}

void ScheduleGeometryJob(UI::CanvasBatchData& batchData, SharedBuildRecord* shared, uint32_t vertexTotal, uint32_t indexTotal, int32_t channels,
                         const JobFence& buildFence)
{
    GeometryJobData* data = NewJobRecord<GeometryJobData>();
    data->shared = shared;
    data->buildFence = buildFence;
    // Must come from the same channels as PrepareCanvasGeometryBuffers received, or the stride
    // would not match the buffers.
    data->layout = GetCanvasVertexLayout(channels);
    data->mode.linear = GetActiveColorSpace() == kLinearColorSpace;
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    data->mode.bgra = caps != nullptr && caps->hasSwappedColorByteOrder;
    data->vertexCapacity = vertexTotal;
    data->indexCapacity = indexTotal;
    // Uses the renderer's memory label rather than the temporary job one, since the record and its
    // fence stay with the batch data after the job has ended.
    CanvasGeometryJobRecord* record = TOVAN_NEW(CanvasGeometryJobRecord, kMemRenderer)();
    record->jobData = data;
    batchData.geometryJobRecord = record;
    if (!IsGfxDevice() || batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
    {
        // Nothing to write into: the job still releases the references and frees the records.
        ScheduleJobAfterFence(record->fence, &WriteCanvasGeometryWithoutDevice, record, buildFence);
        return;
    }
    batchData.geometryJobHandle = TakeCanvasGeometryJobId();
    GeometryJobInstruction& job = record->instruction;
    job.jobId = uint32_t(batchData.geometryJobHandle);
    job.output = &record->output;
    job.vertexBuffer = batchData.vertexBuffer->buffer;
    job.vertexOffset = 0;
    job.vertexSize = uint32_t(uint64_t(data->layout.stride) * vertexTotal);
    job.indexBuffer = batchData.indexBuffer->buffer;
    job.indexOffset = 0;
    job.indexSize = indexTotal * 2;
    // Kept so that the hand-back waits for the job even when the device mapped nothing for it.
    record->fence = GetGfxDevice().ScheduleGeometryJobs(&WriteCanvasGeometryJob, &record->instruction, 1);
}
} // namespace

int32_t CanvasFillJobCount(int32_t itemCount, uint32_t workerCount)
{
    // Every range holds at least the minimum, so a canvas below twice the minimum fills in one job.
    const int64_t byItems = itemCount / kMinimumItemsPerFillJob;
    // Widened before doubling so that a large worker count cannot wrap. For 10000 items and 3
    // workers, the items allow 9 jobs and the workers 8, so 8 run.
    const int64_t byWorkers = 2 * int64_t(workerCount) + 2;
    return int32_t(std::max<int64_t>(1, std::min<int64_t>({byItems, byWorkers, int64_t(kMaxJobRanges)})));
}

int32_t CanvasCellSizeFor(float width, float height, float normalizedCellSize)
{
    const float product = std::max(width, height) * normalizedCellSize;
    if (!std::isfinite(product))
        return kDefaultCanvasCellSize;
    // The cap comes before the conversion, because converting a float of 2^31 or more to int32_t
    // is undefined. A product of 0.5 truncates to 0 and becomes 1.
    return std::max(int32_t(std::min(product, kMaxCellSize)), 1);
}

// A small ring cache in front of the id lookup. Misses are remembered too, so a material that is
// not loaded costs one lookup while it stays in the ring. Empty slots hold id 0 and answer false.
bool BatchElementFillState::IsMaterialLoaded(int32_t id)
{
    for (int i = 0; i < kRememberedMaterials; ++i)
        if (materialIds[i] == id)
            return materialLoaded[i];
    const bool loaded = FindObjectInIdMap(id) != nullptr;
    materialIds[nextMaterialSlot] = id;
    materialLoaded[nextMaterialSlot] = loaded;
    nextMaterialSlot = (nextMaterialSlot + 1) % kRememberedMaterials;
    return loaded;
}

void FillBatchElement(const CanvasRenderItem& item, int32_t k, bool screenSpace, BatchElementFillState& state, UI::BatchElement& e)
{
    // Tested before culling and mesh data, so neither can remove a nested canvas's placeholder.
    if (item.nestedCanvas)
    {
        // A placeholder always draws: the nested canvas takes its place in the order.
        e = UI::BatchElement();
        e.nestedCanvas = true;
        e.matrix = item.matrix;
        e.color = item.color;
        e.alphaMultiplier = item.inheritedAlpha;
        e.material = 0;
        e.rectMinNegMax = item.rectMinNegMax;
        e.rectMaxNegMin = item.rectMaxNegMin;
        e.bounds = item.canvasBounds;
        e.flat = item.flat;
        e.drawable = true;
        return;
    }
    // A piece that cannot draw is only marked: the fill's next piece takes its slot, so nothing
    // else of it is ever read.
    e.drawable = false;
    if (item.cull || item.meshData == nullptr || k >= item.subMeshCount)
        return;
    const Vector3f& mn = item.canvasBounds.m_Min;
    const Vector3f& mx = item.canvasBounds.m_Max;
    // Written as negated comparisons so that NaN corners are rejected along with empty rectangles.
    // World-space canvases skip this test.
    if (screenSpace && (!(mx.x > mn.x) || !(mx.y > mn.y)))
        return;
    if (!(item.color.a > 0.0f) || !(item.inheritedAlpha > 0.0f))
        return;
    const SubMesh& subMesh = item.subMeshes[k];
    if (subMesh.indexCount == 0 || subMesh.vertexCount == 0)
        return;
    // A material not in memory is skipped until a later rebuild finds it; nothing is loaded here.
    if (item.materialIds[k] == 0 || !state.IsMaterialLoaded(item.materialIds[k]))
        return;
    // Every field once, without clearing the element first.
    e.material = item.materialIds[k];
    // A field added to BatchElement must be assigned here too, since the slot is unconstructed
    // memory.
    e.texture = item.texture;
    e.alphaTexture = item.alphaTexture;
    e.texelSize = item.texelSize;
    // Taken after the last test that can reject the piece: a rejected piece is never released
    // later, so an earlier take would leak its reference.
    e.meshData = static_cast<SharedMeshData*>(state.meshReferences.Take(item.meshData));
    e.subMesh = subMesh;
    e.vertexCount = subMesh.vertexCount;
    e.index = item.itemIndex;
    e.matrix = item.matrix;
    e.rectMinNegMax = item.rectMinNegMax;
    e.rectMaxNegMin = item.rectMaxNegMin;
    e.bounds = item.canvasBounds;
    e.color = item.color;
    e.alphaMultiplier = item.inheritedAlpha;
    e.clipRect = item.clipRect;
    e.alphaOnlyTexture = item.alphaOnlyTexture;
    e.rectClipping = item.rectClipping;
    e.nestedCanvas = false;
    e.flat = item.flat;
    e.drawable = true;
}

void ScheduleCanvasBatchJobs(UI::CanvasBatchData& batchData, const CanvasRenderItem* items, int32_t itemCount, int32_t vertexTotal,
                             int32_t indexTotal, const CanvasBatchSettingsForBuild& settings, float alpha, JobFence& fence)
{
    // The previous geometry job is handed back before the buffers it may still be writing are
    // prepared again.
    ReleaseCanvasGeometryJob(batchData);
    batchData.batches.clear();
    // Resets the count but keeps the sub-batches, so that the build can reuse their property
    // sheets.
    batchData.usedSubBatchCount = 0;
    batchData.bounds = UI::InvalidMinMaxAABB();
    // Runs for an empty canvas as well. The totals are clamped first, because a negative one would
    // become a huge unsigned size.
    PrepareCanvasGeometryBuffers(batchData, uint32_t(std::max(vertexTotal, 0)), uint32_t(std::max(indexTotal, 0)), settings.channels);
    // On this path no job is scheduled and the caller's fence is left untouched.
    if (vertexTotal <= 0 || itemCount == 0 || indexTotal <= 0)
        return;
    // NaN is caught first because the clamp would let it through to the byte conversion. An alpha
    // of 0.5 becomes 128.
    const float clampedAlpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    const uint8_t alphaByte = uint8_t(clampedAlpha * 255.0f + 0.5f);

    SharedBuildRecord* shared = NewJobRecord<SharedBuildRecord>();
    shared->elements = AllocateJobArray<UI::BatchElement>(itemCount * kMaxCanvasRenderItemSubMeshes);
    FillJobData* fill = NewJobRecord<FillJobData>();
    fill->shared = shared;
    fill->items = items;
    fill->itemCount = itemCount;
    fill->screenSpace = settings.screenSpace;
    JobRange ranges[kMaxJobRanges];
    fill->rangeCount = SplitIntoEqualJobRanges(ranges, itemCount, CanvasFillJobCount(itemCount, GetJobWorkerCount()));
    for (int32_t r = 0; r < fill->rangeCount; ++r)
    {
        fill->ranges[r].firstItem = int32_t(ranges[r].start);
        fill->ranges[r].itemCount = int32_t(ranges[r].count);
    }
    SortJobData* sort = NewJobRecord<SortJobData>();
    sort->shared = shared;
    sort->normalizedCellSize = settings.normalizedCellSize;
    sort->minimumCellSize = settings.minimumCellSize;
    BuildJobData* build = NewJobRecord<BuildJobData>();
    build->tint[3] = alphaByte;
    build->shared = shared;
    // The build job writes through this address, so the batch data must not move before the fence
    // completes.
    build->batchData = &batchData;

    JobFence fillFence, sortFence;
    // From here on the fill record belongs to the jobs, and the combine deletes it, so it must be
    // complete before this call and not touched after it. The same holds for the sort and build
    // records.
    ScheduleJobForEach(fillFence, &FillBatchElementsJob, fill, uint32_t(fill->rangeCount), &CombineBatchElementsJob);
    ScheduleJobAfterFence(sortFence, &SortBatchElementsJob, sort, fillFence);
    ScheduleJobAfterFence(fence, &BuildCanvasBatchesJob, build, sortFence);
    // The shared record is still alive here even if the build has already finished, because the
    // geometry job is what frees it.
    ScheduleGeometryJob(batchData, shared, uint32_t(vertexTotal), uint32_t(indexTotal), settings.channels, fence);
    ClearJobFence(fillFence);
    ClearJobFence(sortFence);
}
