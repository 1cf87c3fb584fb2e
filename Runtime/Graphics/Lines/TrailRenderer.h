#pragma once
// The renderer that draws a ribbon behind a moving game object. While it is in the renderer
// scene, each move of its transform by more than m_MinVertexDistance records the world position
// with the game time (RecordPointsJob, from the renderer update manager's preparation); points
// older than m_Time seconds fall away from the oldest end. Every pass that sees the trail expires
// points again and rebuilds the ribbon from the live transform position back through the points
// (TrailGeometryJobs.h), with the same strip builder and parameters as a line. With m_Autodestruct
// set, a trail that held points and is seen empty destroys its game object.
//
// Main thread only, except AddPosition, RemoveExpiredPoints(false) and the bounds, which the
// recording and bounds jobs run for the trails of their own transforms. The points and the
// parameters live in reference-counted blocks that geometry jobs hold while they run; every
// writer makes the block unshared first, so a job's block never changes under it.
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailPointBuffer.h"
#include "Runtime/Graphics/Renderer.h"

class RendererScene;
struct RendererUpdateJobData;

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TrailRenderer() override;
    // The renderer as a TrailRenderer, or null.
    static TrailRenderer* FromBase(BaseRenderer* renderer);
    static void InitializeClass();
    static void CleanupClass();
    // The transform-change system the trails record through; -1 when none could be had.
    static int32_t GetTrailSystem();

    // Lifetime 5 s, minimum distance 0.1, default parameters, no points. Autodestruct stays.
    void Reset() override;
    // Corner and cap counts into 0..90, the multiplier not below 0 and a NaN lifetime made 0 (a
    // NaN lifetime would never expire a point, and the ring would grow without bound).
    void CheckConsistency() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    // ---- Points ----------------------------------------------------------------------------------
    // Records the position unless it lies within m_MinVertexDistance of the newest point.
    void AddPosition(const Vector3f& position);
    // Drops the points older than m_Time from the oldest end. Only a call with mayAutodestruct
    // (the main thread's visible pass) may destroy the game object.
    void RemoveExpiredPoints(bool mayAutodestruct);
    void Clear();
    int32_t GetPositionCount() const { return m_PointCount; }
    // Index 0 is the oldest point; outside the points an error and (0, 0, 0).
    Vector3f GetPosition(int32_t index) const;
    // Copies the oldest points, oldest first, up to `capacity` (an error when there are more);
    // answers the number copied.
    int32_t GetPositions(Vector3f* destination, int32_t capacity) const;
    // Recomputes or extends the point bounds after a recording at `position`.
    void UpdatePointBounds(const Vector3f& position);
    const TrailPointBuffer& GetPointBuffer() const { return *m_Points; }
    int32_t GetOldestIndex() const { return m_OldestIndex; }
    int32_t GetNewestIndex() const { return m_NewestIndex; }
    const Vector3f& GetPointBoundsMin() const { return m_PointBoundsMin; }
    const Vector3f& GetPointBoundsMax() const { return m_PointBoundsMax; }
    bool GetHadPoints() const { return m_HadPoints != 0; }

    // ---- Settings (script properties; none notifies the update manager) -------------------------
    float GetTime() const { return m_Time; }
    // NaN becomes 0 (see CheckConsistency).
    void SetTime(float time);
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct ? 1 : 0; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters() { return MakeUniqueLineParameters(m_Parameters); }

    // ---- Geometry (TrailGeometryJobs) -----------------------------------------------------------
    LineParameters* RetainParameters() const { return m_Parameters->Retain(); }
    TrailPointBuffer* RetainPoints() const { return m_Points->Retain(); }
    LineGeometrySlot& GetGeometrySlot() { return m_Geometry; }
    const LineGeometrySlot& GetGeometrySlot() const { return m_Geometry; }

    // The renderer update manager's callbacks for trails.
    static void* PrepareUpdate(RendererScene& scene, MemLabelIdentifier label);
    static void* PrepareSingleUpdate(RendererScene& scene, Renderer& renderer, MemLabelIdentifier label);
    static void UpdateBoundsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);
    // The transform-change system's job: records and expires points of the moved trails.
    static void RecordPointsJob(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t* masks, uint32_t count);
    void UpdateBounds(TransformAccess access, RendererUpdateJobData& data);

private:
    TrailPoint& Slot(int32_t i) { return m_Points->slots[size_t(i)]; }
    const TrailPoint& Slot(int32_t i) const { return m_Points->slots[size_t(i)]; }
    int32_t Capacity() const { return int32_t(m_Points->slots.size()); }
    void ClearPoints();
    // The version-1 widths and colours, which lived on the trail itself.
    template<class TransferFunction>
    void ConvertVersion1(TransferFunction& transfer);

    uint8_t m_BoundsDirty = 1;
    uint8_t m_HadPoints = 0;
    TrailPointBuffer* m_Points;
    int32_t m_NewestIndex = 0;
    int32_t m_OldestIndex = 0;
    int32_t m_PointCount = 0;
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    LineParameters* m_Parameters;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    uint8_t m_Autodestruct = 0;
    LineGeometrySlot m_Geometry;
};
