/*
 * Packs the vertex ranges of a pass's lines one after another and sets up a job for each line that
 * can be drawn. A job gets its own copy of the matrices but shares the points and settings by
 * reference count, so preparation retains both blocks and LineGeometryJobFunc releases them after
 * writing. Skipped lines use up no index, which keeps the jobs, the requests and the scheduled
 * list dense and parallel. The finished pass goes to FinishStripJobPass together with the two
 * fences kept here.
 */
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/Internal/StripJobs.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// What one line's job needs; it owns one reference on each block.
struct LineGeometryJob
{
    Matrix4x4f toLineSpace;
    Matrix4x4f fromLineSpace;
    LineParameters* parameters;
    LinePositions* positions;
    // One more than the stored points when the line loops, so this is not the length of the points
    // array.
    int32_t drawnPoints;
    uint8_t loop;
    uint8_t swapColorBytes;
};
using LineJobBlock = StripJobBlock<LineGeometryJob>;

void LineGeometryJobFunc(void* requests, uint32_t index)
{
    const DynamicVBOGeometryJobEntry& request = static_cast<const DynamicVBOGeometryJobEntry*>(requests)[index];
    LineGeometryJob& job = LineJobBlock::OfRequests(requests)->jobs[index];
    // Without memory the strip is skipped, but the releases below still run, because the
    // references taken at preparation belong to this job.
    if (request.vertices != nullptr)
    {
        LineStripRequest strip{job.parameters, job.toLineSpace, job.fromLineSpace, job.positions->points.data(), job.drawnPoints, job.loop != 0,
                               job.swapColorBytes != 0};
        const uint32_t written = BuildLineStrip(request.vertices, request.vertexCount, strip);
        AssertMsg(written == request.vertexCount, "A line strip wrote another vertex count than it reserved");
        (void)written;
    }
    // Either release can be the last one and free the block on this thread, if the renderer has
    // swapped or dropped its own reference meanwhile.
    job.positions->Release();
    job.parameters->Release();
}

// One per thread: RememberScheduledFence sets only the calling thread's copy, while the free fence
// below is shared by the whole process.
thread_local JobFence t_ScheduledFence;
JobFence s_LastFreeFence;

void RememberScheduledFence(const JobFence& fence)
{
    t_ScheduledFence = fence;
}

// The strip's space and the way back to the world: the camera's view space for alignment 0,
// otherwise a frame on the renderer's transform pushed out along its Z axis past the bounds.
void StripMatrices(LineRenderer& renderer, const LineParameters& parameters, const Matrix4x4f& worldToView, const Matrix4x4f& viewToWorld,
                   Matrix4x4f& toLineSpace, Matrix4x4f& fromLineSpace)
{
    const RendererData& data = renderer.GetRendererData();
    const Matrix4x4f& world = data.worldMatrix;
    if (parameters.alignment == 0)
    {
        toLineSpace = worldToView;
        fromLineSpace = viewToWorld;
    }
    else
    {
        const Vector3f& extents = data.worldBounds.m_Extent;
        // Extents of (2, 5, 1) give a push of 6; the added 1 keeps it above zero when the bounds
        // are a single point.
        const float push = std::max(extents.x, std::max(extents.y, extents.z)) + 1.0f;
        PushedStripFrame(world, push, toLineSpace, fromLineSpace);
    }
    // Points kept in the renderer's local space must pass through its world matrix first. The way
    // back stays unchanged, since it leads to the world in both cases.
    if (!renderer.GetUseWorldSpace())
        toLineSpace *= world;
}
}

uint32_t PrepareLineGeometryJobs(GfxDevice& device, LineRenderer* const* renderers, uint32_t count, const Matrix4x4f& worldToView)
{
    if (count == 0)
    {
        // An empty pass resets the fence, so that GetLastLineGeometryFence does not hand out the
        // one of an earlier pass.
        s_LastFreeFence = JobFence();
        return 0;
    }
    Matrix4x4f viewToWorld;
    if (!worldToView.InvertAffine(viewToWorld))
        viewToWorld = RobustAffineInverse(worldToView);
    const bool swapColorBytes = GetGraphicsCaps().hasSwappedColorByteOrder;

    LineJobBlock* block = LineJobBlock::Allocate(count);
    DynamicVBOGeometryJobEntry* requests = block->Requests();
    LineRenderer** scheduled = static_cast<LineRenderer**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(LineRenderer*) * count));
    uint64_t offset = 0;
    uint32_t j = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        LineRenderer& renderer = *renderers[i];
        LineGeometrySlot& slot = renderer.GetGeometrySlot();
        // Cleared before either skip below, so a line that is left out cannot keep the range of an
        // earlier pass.
        slot = LineGeometrySlot();
        const int32_t points = renderer.GetPositionsCount();
        if (points < 2)
        {
            renderer.GetOversizeReport().Clear();
            continue;
        }
        const LineParameters& parameters = renderer.GetParameters();
        const bool loop = renderer.GetLoop();
        const uint64_t vertices = GetLineVertexCount(points, loop, parameters.numCornerVertices, parameters.numCapVertices);
        const uint32_t stride = parameters.generateLightingData != 0 ? kLitLineVertexSize : kLineVertexSize;
        // Lit and unlit lines differ in vertex size, so each range starts at a multiple of its own
        // stride: an offset of 100 with a stride of 24 would start at 120.
        const uint64_t start = LineJobBlock::RoundUp(offset, stride);
        // The sum is made in 64 bits, so a huge line cannot wrap around and pass the test. A
        // refused line does not advance the offset, and a smaller one after it can still fit.
        if (start + vertices * stride > kMaxLineGeometryChunkBytes)
        {
            // Prepared at every frame: said once for as long as the line stays too large.
            if (renderer.GetOversizeReport().Raise())
                ErrorStringObject("LineRenderer: the line has more vertices than one geometry chunk holds; it is not drawn.", renderer.GetInstanceID());
            continue;
        }
        renderer.GetOversizeReport().Clear();
        LineGeometryJob& job = *new (&block->jobs[j]) LineGeometryJob();
        // References are taken only after both skips, as a line without a job would have nobody to
        // release them.
        job.parameters = renderer.RetainParameters();
        job.positions = renderer.RetainPositions();
        job.drawnPoints = points + (loop ? 1 : 0);
        job.loop = loop ? 1 : 0;
        job.swapColorBytes = swapColorBytes ? 1 : 0;
        StripMatrices(renderer, parameters, worldToView, viewToWorld, job.toLineSpace, job.fromLineSpace);
        // Entry j must describe the same line as jobs[j], because the job function looks both up
        // with one index.
        requests[j] = DynamicVBOGeometryJobEntry{nullptr, nullptr, uint32_t(vertices), 0, stride};
        slot.vertexByteOffset = int32_t(start);
        slot.vertexCount = int32_t(vertices);
        slot.hasLightingData = parameters.generateLightingData != 0 ? 1 : 0;
        offset = start + vertices * stride;
        scheduled[j++] = &renderer;
    }
    return FinishStripJobPass(device, block, j, scheduled, &LineGeometryJobFunc, &RememberScheduledFence, StripPassFences{t_ScheduledFence, s_LastFreeFence});
}

JobFence GetLastLineGeometryFence()
{
    return s_LastFreeFence;
}
