#pragma once
// Stand-ins that write the settings' data as older or unusual files hold it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Object.h"

namespace physics2dtests
{
// Fields under the names an older form gave them.
class StoredPhysics2DOldNames : public Object
{
    DECLARE_OBJECT_CLASS(StoredPhysics2DOldNames, Object)
public:
    StoredPhysics2DOldNames(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    float m_MinPenetrationForPenalty = 0.05f;
    bool m_RaycastsHitTriggers = false;
    bool m_DeleteStopsCallbacks = true;
};

// A layer matrix of any row count, and tuning values outside their ranges.
class StoredPhysics2DMatrix : public Object
{
    DECLARE_OBJECT_CLASS(StoredPhysics2DMatrix, Object)
public:
    StoredPhysics2DMatrix(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_LayerCollisionMatrix(kMemTempAlloc) {}
    int32_t m_VelocityIterations = 0x7FFFFFFF;
    float m_DefaultContactOffset = 2.0f;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};
} // namespace physics2dtests

namespace physics2dtests
{
// The first body form: a rotation flag in place of the constraints.
class StoredRigidbody2DVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredRigidbody2DVersion1, Object)
public:
    StoredRigidbody2DVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    bool m_FixedAngle = true;
    bool m_IsKinematic = false;
};

// The third body form: a kinematic flag in place of the body type.
class StoredRigidbody2DVersion3 : public Object
{
    DECLARE_OBJECT_CLASS(StoredRigidbody2DVersion3, Object)
public:
    StoredRigidbody2DVersion3(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    bool m_IsKinematic = true;
};

// A current body form with any stored body type.
class StoredRigidbody2DType : public Object
{
    DECLARE_OBJECT_CLASS(StoredRigidbody2DType, Object)
public:
    StoredRigidbody2DType(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    int32_t m_BodyType = 0;
};
} // namespace physics2dtests
