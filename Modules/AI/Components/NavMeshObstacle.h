#pragma once
// A volume agents must not walk through: a box or an upright capsule in its game object's local
// frame. Each frame the navmesh manager decides from its settings and motion state whether it is
// cut out of the navmesh tiles (carving) or avoided by the crowd. Every change carving must react
// to bumps m_Version, which the carving manager compares once a frame; nothing else of the
// component reaches the carve jobs. Main thread only.
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/Behaviour.h"

struct MessageData;

namespace Tovan
{
enum NavMeshObstacleChangeFlags : int32_t
{
    kObstaclePositionChanged = 1,
    kObstacleRotationChanged = 2,
    kObstacleScaleChanged = 4,
    kObstacleShapeChanged = 8,
    kObstacleTransformChanged = 7,
};

// The shape fitted to a renderer's local bounds (valid false without any), every value snapped to
// a multiple of 0.001; shape is a capsule or a box.
void FitObstacleShapeToBounds(int32_t shape, bool valid, const Vector3f& boundsCenter, const Vector3f& boundsExtent, Vector3f* center,
    Vector3f* extents);

class NavMeshObstacle final : public Behaviour
{
    DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour)
public:
    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The obstacles' transform-change system (-1 before the class is set up).
    static int32_t GetChangeSystem();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    uint32_t GetSupportedMessages() override;

    // Script properties. Setters of non-finite values log one error and keep the old value.
    int32_t GetShape() const { return m_Shape; }
    void SetShape(int32_t shape);
    Vector3f GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    void SetSize(const Vector3f& size);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Extents.y * 2.0f; }
    void SetHeight(float height);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool only);
    float GetCarvingMoveThreshold() const { return m_MoveThreshold; }
    void SetCarvingMoveThreshold(float threshold);
    float GetCarvingTimeToStationary() const { return m_TimeToStationary; }
    void SetCarvingTimeToStationary(float seconds);
    Vector3f GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity);
    // Fits the shape to the renderer's local bounds (snapped to 0.001).
    void FitExtents();

    // For the navmesh manager and carving.
    void UpdateMotionState();
    bool HasMoved(float threshold) const;
    bool HasChanged(float threshold) const;
    Vector3f GetWorldExtents() const;
    void GetWorldShapeFrame(Vector3f* position, Vector3f* xAxis, Vector3f* yAxis, Vector3f* zAxis) const;
    Vector3f GetWorldCenter() const;
    void MakeShape(ObstacleShape& shape) const;
    void OnNavMeshChanged() {}
    void OnNavMeshCleanup() {}

    bool IsMoving() const { return m_Moving != 0; }
    int32_t GetVersion() const { return m_Version; }
    int32_t GetChangeFlags() const { return m_ChangeFlags; }
    void AddChangeFlags(int32_t flags) { m_ChangeFlags |= flags; }
    int32_t& ManagerHandle() { return m_ManagerHandle; }
    int32_t GetManagerHandle() const { return m_ManagerHandle; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void TakeTransformSnapshot();
    void SetShapeDirty() { m_ChangeFlags |= kObstacleShapeChanged; }
    static void OnVelocityMessage(Object* receiver, int32_t messageIndex, MessageData& data);

    int32_t m_ManagerHandle = -1;
    int32_t m_Shape = kObstacleShapeBox;
    Vector3f m_Center{0, 0, 0};
    Vector3f m_Extents{0.5f, 1.0f, 0.5f};
    bool m_Carve = false;
    bool m_CarveOnlyStationary = true;
    float m_MoveThreshold = 0.1f;
    float m_TimeToStationary = 0.5f;
    Vector3f m_Velocity{0, 0, 0};
    Vector3f m_LastPosition{0, 0, 0};
    Quaternionf m_LastRotation{0, 0, 0, 1};
    Vector3f m_LastScale{1, 1, 1};
    float m_WorldExtentsSqrMagnitude = 0.0f;
    int32_t m_ChangeFlags = kObstacleShapeChanged;
    int32_t m_Moving = 0;
    float m_StationaryTime = 0.0f;
    int32_t m_Version = 0;
};
} // namespace Tovan
