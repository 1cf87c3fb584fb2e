#pragma once
// Stand-ins that write the manager's data as older or unusual files hold it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Object.h"

namespace physicstests
{
// The first stored form: triggers named after raycasts, the bounce threshold misspelt, the
// iteration count under its old name.
class StoredPhysicsVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredPhysicsVersion1, Object)
public:
    StoredPhysicsVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    bool m_RaycastsHitTriggers = false;
    float m_BounceTreshold = 1.5f;
    int32_t m_SolverIterationCount = 9;
};

// A current form with a layer matrix of any row count and the contact-manifold flag.
class StoredPhysicsMatrix : public Object
{
    DECLARE_OBJECT_CLASS(StoredPhysicsMatrix, Object)
public:
    StoredPhysicsMatrix(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_LayerCollisionMatrix(kMemTempAlloc) {}
    bool m_EnablePCM = true;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

} // namespace physicstests
