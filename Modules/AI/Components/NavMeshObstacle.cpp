/*
 * Keeps the box or capsule of an obstacle, converts it to world space, and tracks whether the
 * obstacle counts as moving. Changes to the shape or the carving switches set
 * kObstacleShapeChanged, and further flags can come in through AddChangeFlags. UpdateMotionState
 * turns these flags into bumps of m_Version and takes a transform snapshot, which clears them.
 * HasMoved measures against that snapshot and not against the previous call, so slow drift adds up
 * until it crosses the threshold. InitializeClass must run before AddToManager, otherwise the
 * transform is not watched for changes.
 */
#include "Modules/AI/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Modules/AI/Components/ComponentSupport.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(NavMeshObstacle,
    {.persistentTypeID = 208, .callbacks = {.initialize = NavMeshObstacle::InitializeClass, .cleanup = NavMeshObstacle::CleanupClass}})

namespace
{
constexpr float kMinExtent = 0.00001f;
int32_t s_ObstacleChangeSystem = -1;

// Rounds to the nearest 0.001, halves upward: 0.1234 becomes floor(123.9) * 0.001 = 0.123.
float Snap(float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; }
Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Non-finite values would reach the crowd's grid and the carve regions: refused, logged once.
bool RefuseNonFiniteObstacleValue(bool finite, const char* property, InstanceID id)
{
    if (!finite)
        ErrorStringObject(FormatString("NavMeshObstacle.%s must be finite; the value is left unchanged.", property).c_str(), id);
    return !finite;
}
}

void FitObstacleShapeToBounds(int32_t shape, bool valid, const Vector3f& c, const Vector3f& e, Vector3f* center, Vector3f* extents)
{
    // Without usable bounds c and e are not read; the fallback is one unit wide, and a capsule is
    // two units high.
    if (!valid)
    {
        *center = Vector3f(0, 0, 0);
        *extents = shape == kObstacleShapeCapsule ? Vector3f(0.5f, 1.0f, 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
        return;
    }
    *center = Vector3f(Snap(c.x), Snap(c.y), Snap(c.z));
    // A capsule has one radius, so the wider of the two horizontal extents is used: x = 0.3 and z
    // = 0.5 give 0.5 for both.
    if (shape == kObstacleShapeCapsule)
    {
        // The x value wins a tie, and a NaN.
        const float x = Snap(e.x), z = Snap(e.z);
        const float radius = Snap(z > x ? z : x);
        *extents = Vector3f(radius, Snap(Snap(e.y)), radius);
    }
    else
        *extents = Vector3f(Snap(e.x), Snap(e.y), Snap(e.z));
}

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void NavMeshObstacle::InitializeClass()
{
    // One system serves all obstacles; each transform opts in to it in AddToManager.
    s_ObstacleChangeSystem = TransformChangeDispatch::Get().RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidVelocityChange, &OnVelocityMessage, GetVector3fMessageParameterType());
}

void NavMeshObstacle::CleanupClass()
{
    // The dispatcher may already be gone at shutdown. Resetting the id to -1 makes AddToManager
    // and RemoveFromManager skip the transform calls.
    if (TransformChangeDispatch::Exists())
        TransformChangeDispatch::Get().UnregisterSystem(s_ObstacleChangeSystem);
    s_ObstacleChangeSystem = -1;
}

int32_t NavMeshObstacle::GetChangeSystem() { return s_ObstacleChangeSystem; }

void NavMeshObstacle::OnVelocityMessage(Object* receiver, int32_t, MessageData& data)
{
    const Vector3f* velocity = data.GetPointer<Vector3f>();
    // A message without a vector is ignored. Going through SetVelocity keeps the check for
    // non-finite values.
    if (velocity != nullptr)
        static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*velocity);
}

uint32_t NavMeshObstacle::GetSupportedMessages()
{
    const int index = kOnDidVelocityChange.messageIndex;
    // The mask has one bit per message index, so index 5 gives 32. The range test avoids shifting
    // by a negative count or by 32 and more, which is undefined.
    return index >= 0 && index < 32 ? 1u << index : 0u;
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    // The current fields are read first, so the upgrade below can use them as defaults for old
    // values that are absent.
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Shape);
    TRANSFER(m_Extents);
    TRANSFER(m_MoveThreshold);
    TRANSFER(m_Carve);
    TRANSFER_WITH_FLAGS(m_CarveOnlyStationary, kAlignBytesFlag);
    TRANSFER(m_Center);
    TRANSFER(m_TimeToStationary);

    // Only the reader that can meet older data compiles the upgrade; the other transfer types skip
    // it.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 data has a radius and a full height. The centre is raised by half the height,
        // so a height of 2 gives a y extent of 1 and a centre at y = 1, with the base at the local
        // origin.
        if (transfer.IsOldVersion(1))
        {
            // A missing radius or height keeps what the extents already say.
            float radius = m_Extents.x;
            float height = m_Extents.y * 2.0f;
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
            m_Shape = kObstacleShapeCapsule;
            m_CarveOnlyStationary = false;
            m_Extents = Vector3f(radius, height * 0.5f, radius);
            m_Center.y = height * 0.5f;
        }
        else if (transfer.IsOldVersion(2))
        {
            Vector3f size = m_Extents * 2.0f;
            transfer.Transfer(size, "m_Size");
            // For a version 2 capsule, size.x and size.z are taken as the radius without halving,
            // and only the height is halved: (0.5, 2, 0.5) gives extents (0.5, 1, 0.5) and centre
            // y = 1. A box halves all three axes and keeps its centre.
            if (m_Shape == kObstacleShapeCapsule)
            {
                m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
                m_Center.y = size.y * 0.5f;
            }
            else if (m_Shape == kObstacleShapeBox)
                m_Extents = size * 0.5f;
            // Older data has no such setting, so it is turned off in place of the class default of
            // true.
            m_CarveOnlyStationary = false;
        }
    }
}
IMPLEMENT_TRANSFERS(NavMeshObstacle)

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded values bypass the setters, so the next UpdateMotionState has to be told to bump the
    // version.
    SetShapeDirty();
}

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    // Any value other than a box becomes a capsule, so the code after this check deals with two
    // shapes.
    if (m_Shape != kObstacleShapeBox)
        m_Shape = kObstacleShapeCapsule;
    m_Extents = Vector3f(std::max(m_Extents.x, kMinExtent), std::max(m_Extents.y, kMinExtent), std::max(m_Extents.z, kMinExtent));
    m_MoveThreshold = std::max(m_MoveThreshold, 0.0f);
    m_TimeToStationary = std::max(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::Reset()
{
    // Restores the serialized settings only. Velocity, manager handle and motion state stay, so a
    // registered obstacle remains registered.
    Super::Reset();
    m_Shape = kObstacleShapeBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Center = Vector3f(0, 0, 0);
    m_TimeToStationary = 0.5f;
    m_MoveThreshold = 0.1f;
    m_CarveOnlyStationary = true;
    m_Carve = false;
}

void NavMeshObstacle::SmartReset()
{
    Super::SmartReset();
    FitExtents();
}

// ---- Script properties ----

void NavMeshObstacle::SetShape(int32_t shape)
{
    // Any value is taken as it is; the next consistency check repairs an unknown one.
    if (shape == m_Shape)
        return;
    // The shape must be stored first because FitExtents reads it. For an unknown shape FitExtents
    // logs an error and returns early, so the change is marked here as well.
    m_Shape = shape;
    FitExtents();
    SetShapeDirty();
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    if (RefuseNonFiniteObstacleValue(IsFiniteVector(center), "center", GetInstanceID()))
        return;
    // There is no test for an equal value: assigning the same centre again still leads to a
    // version bump.
    m_Center = center;
    SetShapeDirty();
}

void NavMeshObstacle::SetSize(const Vector3f& size)
{
    if (RefuseNonFiniteObstacleValue(IsFiniteVector(size), "size", GetInstanceID()))
        return;
    // Half sizes are stored, so a size of (1, 2, 1) becomes (0.5, 1, 0.5). A capsule takes its
    // radius from x alone.
    m_Extents = size * 0.5f;
    SetShapeDirty();
}

void NavMeshObstacle::SetRadius(float radius)
{
    if (RefuseNonFiniteObstacleValue(std::isfinite(radius), "radius", GetInstanceID()))
        return;
    // x and z are kept equal for a capsule; on a box this sets both half width and half depth. A
    // radius of 0 or less becomes kMinExtent.
    m_Extents.x = m_Extents.z = std::max(radius, kMinExtent);
    SetShapeDirty();
}

void NavMeshObstacle::SetHeight(float height)
{
    if (RefuseNonFiniteObstacleValue(std::isfinite(height), "height", GetInstanceID()))
        return;
    m_Extents.y = std::max(height, kMinExtent) * 0.5f;
    SetShapeDirty();
}

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    SetShapeDirty();
}

void NavMeshObstacle::SetCarveOnlyStationary(bool only)
{
    if (only == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = only;
    SetShapeDirty();
}

void NavMeshObstacle::SetCarvingMoveThreshold(float threshold)
{
    if (RefuseNonFiniteObstacleValue(std::isfinite(threshold), "carvingMoveThreshold", GetInstanceID()))
        return;
    // No dirty mark is needed: UpdateMotionState reads the threshold afresh on each call, and the
    // shape itself is unchanged.
    m_MoveThreshold = threshold;
}

void NavMeshObstacle::SetCarvingTimeToStationary(float seconds)
{
    if (RefuseNonFiniteObstacleValue(std::isfinite(seconds), "carvingTimeToStationary", GetInstanceID()))
        return;
    m_TimeToStationary = seconds;
}

void NavMeshObstacle::SetVelocity(const Vector3f& velocity)
{
    if (RefuseNonFiniteObstacleValue(IsFiniteVector(velocity), "velocity", GetInstanceID()))
        return;
    m_Velocity = velocity;
}

void NavMeshObstacle::FitExtents()
{
    // An unknown shape keeps its current centre and extents, since there is no rule for fitting
    // it.
    if (m_Shape != kObstacleShapeCapsule && m_Shape != kObstacleShapeBox)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    AABB bounds;
    GameObject* go = GetGameObjectPtr();
    // Non-finite bounds count as no bounds, which keeps them out of m_Center and m_Extents.
    const bool valid = go != nullptr && GetRendererLocalAABB(*go, bounds) && IsFiniteVector(bounds.m_Center) && IsFiniteVector(bounds.m_Extent);
    FitObstacleShapeToBounds(m_Shape, valid, bounds.m_Center, bounds.m_Extent, &m_Center, &m_Extents);
    SetShapeDirty();
}

// ---- World shape ----

Vector3f NavMeshObstacle::GetWorldExtents() const
{
    Transform* transform = TransformOfComponent(*this);
    // Absolute scale keeps half sizes from turning negative on a mirrored object.
    const Vector3f s = transform != nullptr ? Abs(transform->GetLossyScale()) : Vector3f(1, 1, 1);
    if (m_Shape == kObstacleShapeCapsule)
    {
        // A capsule stays round under uneven scale by using the larger horizontal one: radius 0.5
        // with scale (2, 1, -3) gives 1.5.
        const float radius = m_Extents.x * std::max(s.z, s.x);
        return Vector3f(radius, m_Extents.y * s.y, radius);
    }
    return Vector3f(m_Extents.x * s.x, m_Extents.y * s.y, m_Extents.z * s.z);
}

void NavMeshObstacle::GetWorldShapeFrame(Vector3f* position, Vector3f* xAxis, Vector3f* yAxis, Vector3f* zAxis) const
{
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
    {
        *position = m_Center;
        *xAxis = Vector3f(1, 0, 0);
        *yAxis = Vector3f(0, 1, 0);
        *zAxis = Vector3f(0, 0, 1);
        return;
    }
    *position = transform->TransformPoint(m_Center);
    Matrix3x3f rotation;
    // The matrix columns are the local axes in world space. They carry rotation only; scale is
    // already in GetWorldExtents, and applying it here too would count it twice.
    QuaternionToMatrix3x3(transform->GetRotation(), rotation);
    *xAxis = Vector3f(rotation.Get(0, 0), rotation.Get(1, 0), rotation.Get(2, 0));
    *yAxis = Vector3f(rotation.Get(0, 1), rotation.Get(1, 1), rotation.Get(2, 1));
    *zAxis = Vector3f(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
}

Vector3f NavMeshObstacle::GetWorldCenter() const
{
    Transform* transform = TransformOfComponent(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void NavMeshObstacle::MakeShape(ObstacleShape& shape) const
{
    shape.shape = m_Shape;
    shape.extents = GetWorldExtents();
    GetWorldShapeFrame(&shape.position, &shape.xAxis, &shape.yAxis, &shape.zAxis);
    // An unknown shape counts as a box until the next consistency check.
    Vector3f half;
    if (m_Shape == kObstacleShapeCapsule)
        GetCapsuleWorldHalfSize(&half, shape.extents, shape.xAxis, shape.yAxis, shape.zAxis);
    else
        GetBoxWorldHalfSize(&half, shape.extents, shape.xAxis, shape.yAxis, shape.zAxis);
    // The bounds enclose the rotated shape, with the half size taken along the world axes.
    shape.boundsMin = shape.position - half;
    shape.boundsMax = shape.position + half;
}

// ---- Motion state ----

void NavMeshObstacle::TakeTransformSnapshot()
{
    if (Transform* transform = TransformOfComponent(*this))
    {
        m_LastPosition = transform->GetPosition();
        m_LastRotation = transform->GetRotation();
        m_LastScale = transform->GetLossyScale();
    }
    // Clearing the flags belongs with storing the pose: from here on, only changes after this
    // snapshot count. The extents are stored as well, so that HasMoved can turn rotation and scale
    // into distances.
    m_ChangeFlags = 0;
    m_WorldExtentsSqrMagnitude = SqrMagnitude(GetWorldExtents());
}

bool NavMeshObstacle::HasMoved(float threshold) const
{
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return false;
    const float t2 = threshold * threshold;
    // Squared lengths are compared to avoid a square root.
    if ((m_ChangeFlags & kObstaclePositionChanged) && SqrMagnitude(m_LastPosition - transform->GetPosition()) > t2)
        return true;
    if (m_ChangeFlags & kObstacleRotationChanged)
    {
        // Both q and -q describe the same rotation, hence the absolute value; the cap at 1 keeps
        // rounding errors from making acos return NaN.
        const float angle = 2.0f * std::acos(std::min(std::fabs(Dot(m_LastRotation, transform->GetRotation())), 1.0f));
        // Estimates how far the surface swings as size times angle. With unit scale and extents
        // (0.5, 1, 0.5) this is 3 * 1.5 * angle², so a threshold of 0.1 is crossed at about 0.047
        // radians, or 2.7 degrees.
        if (SqrMagnitude(m_LastScale) * m_WorldExtentsSqrMagnitude * angle * angle > t2)
            return true;
    }
    if ((m_ChangeFlags & kObstacleScaleChanged) && SqrMagnitude(m_LastScale - transform->GetLossyScale()) * m_WorldExtentsSqrMagnitude > t2)
        return true;
    return false;
}

bool NavMeshObstacle::HasChanged(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    // A changed shape counts whatever the threshold is.
    if (m_ChangeFlags & kObstacleShapeChanged)
        return true;
    return HasMoved(threshold);
}

void NavMeshObstacle::UpdateMotionState()
{
    // The snapshot clears the flags, so the movement tests below find nothing more to do in this
    // call and the version is not bumped twice.
    if (m_ChangeFlags & kObstacleShapeChanged)
    {
        ++m_Version;
        TakeTransformSnapshot();
    }
    // Starting to move takes the full threshold, while staying in motion takes a tenth of it: 0.1
    // gives 0.1 and 0.01. The lower limit also covers a zero or negative threshold.
    const float t = std::max(m_MoveThreshold, kMinExtent);
    const float t10 = std::max(0.1f * m_MoveThreshold, kMinExtent);
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (!m_CarveOnlyStationary)
    {
        if (m_ChangeFlags != 0 && HasMoved(t))
        {
            ++m_Version;
            TakeTransformSnapshot();
        }
        // Motion is not tracked in this mode; clearing the state lets the obstacle start as
        // stationary if the mode is switched back.
        m_Moving = 0;
        m_StationaryTime = 0.0f;
        return;
    }
    if (m_Moving == 0)
    {
        if (m_ChangeFlags != 0 && HasMoved(t))
        {
            // The bump on leaving rest lets carving react at once, without waiting for the
            // obstacle to stop.
            m_Moving = 1;
            m_StationaryTime = 0.0f;
            ++m_Version;
            TakeTransformSnapshot();
        }
        return;
    }
    if (m_ChangeFlags != 0 && HasMoved(t10))
    {
        // Movement restarts the wait but does not bump the version; that follows once the obstacle
        // has settled.
        m_StationaryTime = 0.0f;
        TakeTransformSnapshot();
        return;
    }
    m_StationaryTime += dt;
    // The time must be exceeded, not just reached: with 0.5, a total of exactly 0.5 still counts
    // as moving.
    if (m_StationaryTime > m_TimeToStationary)
    {
        m_Moving = 0;
        ++m_Version;
    }
}

// ---- Manager ----

void NavMeshObstacle::AddToManager()
{
    if (Transform* transform = TransformOfComponent(*this); transform != nullptr && s_ObstacleChangeSystem != -1)
        transform->SetChangeSystemInterested(s_ObstacleChangeSystem, true);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(this, &m_ManagerHandle);
    // Forces a version bump and a fresh snapshot on the next UpdateMotionState, since the
    // transform was not watched while unregistered.
    SetShapeDirty();
}

void NavMeshObstacle::RemoveFromManager()
{
    if (Transform* transform = TransformOfComponent(*this); transform != nullptr && s_ObstacleChangeSystem != -1)
        transform->SetChangeSystemInterested(s_ObstacleChangeSystem, false);
    // A handle of -1 means not registered, so there is nothing to hand back.
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerHandle != -1)
        manager->UnregisterObstacle(&m_ManagerHandle);
}
} // namespace Tovan
