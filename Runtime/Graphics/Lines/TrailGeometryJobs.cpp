/*
 * Turns visible trails into camera-dependent strip geometry, one job per drawn trail. On the
 * calling thread, preparation expires points, sizes each strip, packs the strips into one chunk
 * and fills a job with retained blocks and copied values. A job then unrolls the ring into a
 * temporary array, builds the strip from it and drops its references. Because the ring indices and
 * the live position are copied into the job, later recording on the renderer does not disturb it.
 */
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Lines/Internal/StripJobs.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// What one trail's job needs; it owns one reference on each block.
struct TrailGeometryJob
{
    LineParameters* parameters;
    Matrix4x4f toStripSpace;
    Matrix4x4f fromStripSpace;
    int32_t positionCount;
    int32_t oldestIndex;
    TrailPointBuffer* points;
    Vector3f livePosition;
    uint8_t swapColorBytes;
};
using TrailJobBlock = StripJobBlock<TrailGeometryJob>;

// Up to this many positions a job's strip input lives on the stack.
const int32_t kPositionsOnStack = 166;

void TrailGeometryJobFunc(void* requests, uint32_t index)
{
    const DynamicVBOGeometryJobEntry& request = static_cast<const DynamicVBOGeometryJobEntry*>(requests)[index];
    TrailGeometryJob& job = TrailJobBlock::OfRequests(requests)->jobs[index];
    // A null vertex pointer means there is nowhere to write, so only the build is skipped. The two
    // releases below run either way, otherwise the blocks retained for this job would leak.
    if (request.vertices != nullptr)
    {
        Vector3f onStack[kPositionsOnStack];
        const int32_t n = job.positionCount;
        // Exactly 166 positions still fit on the stack; 167 take the temporary allocation, which
        // is freed below only when it was used.
        Vector3f* positions = n <= kPositionsOnStack ? onStack : static_cast<Vector3f*>(TOVAN_MALLOC(kMemTempAlloc, sizeof(Vector3f) * size_t(n)));
        // The job's position count includes the live position, so the ring supplies one fewer.
        GatherTrailStripPositions(*job.points, job.oldestIndex, n - 1, job.livePosition, positions);
        LineStripRequest strip{job.parameters, job.toStripSpace, job.fromStripSpace, positions, n, false, job.swapColorBytes != 0};
        const uint32_t written = BuildLineStrip(request.vertices, request.vertexCount, strip);
        AssertMsg(written == request.vertexCount, "A trail strip wrote another vertex count than it reserved");
        (void)written;
        if (positions != onStack)
            TOVAN_FREE(kMemTempAlloc, positions);
    }
    // Released only after the strip is built, since the builder reads the parameters through the
    // job's pointer.
    job.points->Release();
    job.parameters->Release();
}

// One per thread, so a fence remembered on one thread is not picked up by a preparation running on
// another.
thread_local JobFence t_TrailScheduledFence;
JobFence s_LastTrailFreeFence;

void RememberTrailScheduledFence(const JobFence& fence)
{
    t_TrailScheduledFence = fence;
}

// The strip's space and the way back to the world: the camera's view space for alignment 0,
// otherwise a frame on the renderer's transform pushed out along its Z axis past the points.
void TrailStripMatrices(const TrailRenderer& renderer, const LineParameters& parameters, const Matrix4x4f& worldToView, const Matrix4x4f& viewToWorld,
                   Matrix4x4f& toStripSpace, Matrix4x4f& fromStripSpace)
{
    if (parameters.alignment == 0)
    {
        toStripSpace = worldToView;
        fromStripSpace = viewToWorld;
        return;
    }
    const Matrix4x4f& world = renderer.GetRendererData().worldMatrix;
    // Expiry marks these bounds dirty without recomputing them, so they may still cover points
    // that have just been dropped.
    const Vector3f half = (renderer.GetPointBoundsMax() - renderer.GetPointBoundsMin()) * 0.5f;
    // The added 1 keeps the push positive even for a single point. Bounds of size (4, 2, 10) give
    // half extents (2, 1, 5) and a push of 6.
    const float push = std::max(half.x, std::max(half.y, half.z)) + 1.0f;
    PushedStripFrame(world, push, toStripSpace, fromStripSpace);
}
}

void GatherTrailStripPositions(const TrailPointBuffer& points, int32_t oldestIndex, int32_t pointCount, const Vector3f& live, Vector3f* out)
{
    out[0] = live;
    const int32_t capacity = int32_t(points.slots.size());
    int32_t slot = oldestIndex;
    // Walks the ring from oldest to newest while filling the output from its end. With capacity 4,
    // oldest slot 3 and 3 points, slots 3, 0 and 1 go to out[3], out[2] and out[1].
    for (int32_t i = pointCount; i >= 1; --i)
    {
        out[i] = points.slots[size_t(slot)].position;
        slot = slot + 1 == capacity ? 0 : slot + 1;
    }
}

uint32_t PrepareTrailGeometryJobs(GfxDevice& device, TrailRenderer* const* renderers, uint32_t count, const Matrix4x4f& worldToView)
{
    // Expiry runs first and for every visible trail, also those that end up with no job: a trail
    // seen empty is what autodestruct waits for.
    for (uint32_t i = 0; i < count; ++i)
    {
        renderers[i]->RemoveExpiredPoints(true);
        // Emptied before any trail can be skipped, so a range from an earlier pass does not
        // survive.
        renderers[i]->GetGeometrySlot() = LineGeometrySlot();
    }
    if (count == 0)
    {
        // Without trails there is nothing to wait for, so an earlier pass's fence is not handed
        // out again.
        s_LastTrailFreeFence = JobFence();
        return 0;
    }
    Matrix4x4f viewToWorld;
    // Inverted once and shared by all trails of the pass; the fallback covers a camera matrix the
    // plain inverse rejects.
    if (!worldToView.InvertAffine(viewToWorld))
        viewToWorld = RobustAffineInverse(worldToView);
    const bool swapColorBytes = GetGraphicsCaps().hasSwappedColorByteOrder;

    TrailJobBlock* block = TrailJobBlock::Allocate(count);
    DynamicVBOGeometryJobEntry* requests = block->Requests();
    TrailRenderer** scheduled = static_cast<TrailRenderer**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(TrailRenderer*) * count));
    uint64_t offset = 0;
    // Counts only trails that get a job, so jobs, requests and scheduled renderers stay dense and
    // share one index.
    uint32_t j = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        TrailRenderer& renderer = *renderers[i];
        const int32_t points = renderer.GetPositionCount();
        if (points == 0)
            continue;
        const LineParameters& parameters = renderer.GetParameters();
        // One more than the recorded points, for the live position; widened first so that the
        // addition cannot overflow.
        const int64_t positions = int64_t(points) + 1;
        const uint64_t vertices = GetLineVertexCount(positions, false, parameters.numCornerVertices, parameters.numCapVertices);
        const uint32_t stride = parameters.generateLightingData != 0 ? kLitLineVertexSize : kLineVertexSize;
        // Lit and unlit vertices differ in size but share the chunk, so each range starts at a
        // multiple of its own stride.
        const uint64_t start = TrailJobBlock::RoundUp(offset, stride);
        // Computed in 64 bits, so a huge strip is rejected instead of wrapping to a small size. A
        // rejected trail leaves the offset and job index alone, so a shorter one after it may
        // still fit.
        if (start + vertices * stride > kMaxLineGeometryChunkBytes)
        {
            ErrorStringObject("TrailRenderer: the trail has more vertices than one geometry chunk holds; it is not drawn.", renderer.GetInstanceID());
            continue;
        }
        TrailGeometryJob& job = *new (&block->jobs[j]) TrailGeometryJob();
        // These two references are paired with the releases at the end of the job. While they are
        // held, a writer sees a shared block and copies it first.
        job.parameters = renderer.RetainParameters();
        job.points = renderer.RetainPoints();
        job.positionCount = int32_t(positions);
        job.oldestIndex = renderer.GetOldestIndex();
        const Matrix4x4f& world = renderer.GetRendererData().worldMatrix;
        job.livePosition = Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
        job.swapColorBytes = swapColorBytes ? 1 : 0;
        TrailStripMatrices(renderer, parameters, worldToView, viewToWorld, job.toStripSpace, job.fromStripSpace);
        requests[j] = DynamicVBOGeometryJobEntry{nullptr, nullptr, uint32_t(vertices), 0, stride};
        LineGeometrySlot& slot = renderer.GetGeometrySlot();
        slot.vertexByteOffset = int32_t(start);
        // What the job writes and the node must draw, whatever the point count is by then.
        slot.vertexCount = int32_t(vertices);
        slot.hasLightingData = parameters.generateLightingData != 0 ? 1 : 0;
        offset = start + vertices * stride;
        scheduled[j++] = &renderer;
    }
    return FinishStripJobPass(device, block, j, scheduled, &TrailGeometryJobFunc, &RememberTrailScheduledFence,
        StripPassFences{t_TrailScheduledFence, s_LastTrailFreeFence});
}

JobFence GetLastTrailGeometryFence()
{
    return s_LastTrailFreeFence;
}
