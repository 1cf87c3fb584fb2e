#pragma once
// The renderer that draws a polyline: an ordered list of points, in world space or in the local
// space of its transform, drawn as a strip whose width follows a curve and whose colour follows a
// gradient (its LineParameters). Each render pass writes the line's vertices anew in a geometry
// job (LineGeometryJobs.h); the render node then draws that range of the pass's chunk.
//
// Main thread only. The points and the parameters live in reference-counted blocks that geometry
// jobs hold while they run; every writer here makes the block unshared first, so a job's block
// never changes under it.
#include "Runtime/Core/Logging/CauseReportLatch.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LinePositions.h"
#include "Runtime/Graphics/Renderer.h"

struct TransformAccess;

// Where the last pass that scheduled the line put its vertices.
struct LineGeometrySlot
{
    DynamicVBOChunk chunk;
    // Bytes from the chunk's first vertex; a multiple of the vertex size.
    int32_t vertexByteOffset = 0;
    // The vertex count that pass reserved and its job writes; the node draws exactly this many.
    int32_t vertexCount = 0;
    uint8_t hasLightingData = 0;
};

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;
    // The renderer as a LineRenderer, or null: renderer type 7 alone does not prove the class.
    static LineRenderer* FromBase(BaseRenderer* renderer);
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Corner and cap counts into 0..90 and a multiplier not below 0; the Renderer's own check
    // does not run.
    void CheckConsistency() override;

    // ---- Points ----------------------------------------------------------------------------------
    int32_t GetPositionsCount() const { return int32_t(m_Positions->points.size()); }
    // A negative count logs an error and empties the line; a count whose storage cannot be had
    // logs an error and keeps the old points.
    void SetPositionsCount(int32_t count);
    void SetPosition(int32_t index, const Vector3f& position);
    // (0, 0, 0) with an error for an index outside the points.
    Vector3f GetPosition(int32_t index) const;
    // Overwrites the first min(count, point count) points; the point count stays.
    void SetPositions(const Vector3f* positions, int32_t count);
    // Copies up to `capacity` points (an error when there are more); answers the number copied.
    int32_t GetPositions(Vector3f* destination, int32_t capacity) const;
    // Keeps the points that hold the shape within the tolerance.
    void Simplify(float tolerance);
    const LinePositions& GetPositionsBlock() const { return *m_Positions; }

    bool GetUseWorldSpace() const { return m_UseWorldSpace != 0; }
    void SetUseWorldSpace(bool worldSpace);
    bool GetLoop() const { return m_Loop != 0; }
    // The bounds do not depend on it, so nothing is marked changed.
    void SetLoop(bool loop) { m_Loop = loop ? 1 : 0; }

    // ---- Parameters --------------------------------------------------------------------------------
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters made unshared for writing; setters do not clamp (the consistency check and
    // the vertex count do).
    LineParameters& GetWritableParameters() { return MakeUniqueLineParameters(m_Parameters); }

    // ---- Geometry (LineGeometryJobs) -----------------------------------------------------------------
    // One more reference on each block for a geometry job.
    LineParameters* RetainParameters() const { return m_Parameters->Retain(); }
    LinePositions* RetainPositions() const { return m_Positions->Retain(); }
    LineGeometrySlot& GetGeometrySlot() { return m_Geometry; }
    const LineGeometrySlot& GetGeometrySlot() const { return m_Geometry; }
    // Set while the line's geometry has been reported too large for a chunk: its geometry is
    // prepared at every frame.
    CauseReportLatch& GetOversizeReport() { return m_OversizeReport; }

    // The renderer update manager's bounds callback for line renderers.
    static void UpdateBoundsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);
    void UpdateBounds(TransformAccess access, struct RendererUpdateJobData& data);

private:
    bool MakePositionsWritable();

    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    LineGeometrySlot m_Geometry;
    CauseReportLatch m_OversizeReport;
    uint8_t m_UseWorldSpace = 1;
    uint8_t m_Loop = 0;
};
