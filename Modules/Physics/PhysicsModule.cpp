// The module's registration: its three lifecycle callbacks, the module interface object and the
// player-loop stage functions that PhysicsManager's class initialisation stores.
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/HeightField.h"
#include "Modules/Physics/ColliderShapeDescription.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/QueryFilter.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/Scripting/CollisionScriptObject.h"
#include "Modules/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
static_assert(sizeof(HeightFieldSample) == sizeof(pk::HeightFieldSampleData), "height samples pass to the kit as they are");

void* CreateKitHeightField(const HeightFieldDesc& desc)
{
    pk::HeightFieldDesc kitDesc;
    kitDesc.nbRows = desc.rows;
    kitDesc.nbColumns = desc.columns;
    kitDesc.samples = desc.samples;
    kitDesc.sampleStride = desc.sampleStride;
    kitDesc.thickness = desc.thickness;
    kitDesc.convexEdgeThreshold = desc.convexEdgeThreshold;
    kitDesc.flags = desc.flags;
    return pk::createHeightField(kitDesc);
}

bool ModifyKitHeightField(void* heightField, uint32_t startRow, uint32_t startColumn, const HeightFieldDesc& subField)
{
    if (!heightField)
        return false;
    return static_cast<pk::HeightField*>(heightField)->modifySamples(startRow, startColumn, subField.rows, subField.columns, subField.samples,
                                                                     subField.sampleStride);
}

// Forwards the other areas' requests into the module, in the interface's slot order.
class PhysicsModuleInterfaceImpl : public PhysicsModuleInterface
{
public:
    void OverlapBoxVisit(const float centre[3], const float halfExtents[3], const float rotation[4], uint32_t layerMask, int32_t triggerRule,
                         ColliderVisitor visitor, void* userData) override
    {
        class Forward : public ::ColliderVisitor
        {
        public:
            Forward(PhysicsModuleInterface::ColliderVisitor visitor, void* userData) : m_Visitor(visitor), m_UserData(userData) {}
            void Visit(Collider* collider) override { m_Visitor(*collider, m_UserData); }

        private:
            PhysicsModuleInterface::ColliderVisitor m_Visitor;
            void* m_UserData;
        };
        if (!visitor)
            return;
        Forward forward(visitor, userData);
        GetPhysicsQuery().OverlapBoxVisit(Vector3f(centre[0], centre[1], centre[2]), Vector3f(halfExtents[0], halfExtents[1], halfExtents[2]),
                                          Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), layerMask, triggerRule, forward);
    }
    bool GetColliderShapeDescription(Object* collider, ColliderShapeDescription& out) override { return DescribeColliderShape(collider, out); }
    void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Object*, 16>& out) override
    {
        CollectCollidersInChildren(go, includeInactive, includeDisabled, out);
    }
    void SetRigidbodyState(Object& object, const RigidbodyState& state) override
    {
        Rigidbody* body = AsBody(object);
        if (!body)
            return;
        body->SetPosition(Vector3f(state.position[0], state.position[1], state.position[2]));
        body->SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body->SetVelocity(Vector3f(state.velocity[0], state.velocity[1], state.velocity[2]));
        body->SetAngularVelocity(Vector3f(state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]));
    }
    void GetRigidbodyState(Object& object, RigidbodyState& out) override
    {
        Rigidbody* body = AsBody(object);
        if (!body)
            return;
        const Vector3f p = body->GetPosition(), v = body->GetVelocity(), w = body->GetAngularVelocity();
        const Quaternionf q = body->GetRotation();
        const float values[13] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z};
        float* fields[13] = {&out.position[0], &out.position[1], &out.position[2], &out.rotation[0], &out.rotation[1],
                             &out.rotation[2], &out.rotation[3], &out.velocity[0], &out.velocity[1], &out.velocity[2],
                             &out.angularVelocity[0], &out.angularVelocity[1], &out.angularVelocity[2]};
        for (int i = 0; i < 13; ++i)
            *fields[i] = values[i];
    }
    void SetCapsuleHeight(Object& object, float height) override
    {
        if (object.IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
            static_cast<CapsuleCollider&>(object).SetHeight(height);
    }
    void* CreateCollisionScriptObject(const void* collisionRecord) override
    {
        return collisionRecord ? ::CreateCollisionScriptObject(*static_cast<const CollisionRecord*>(collisionRecord)) : nullptr;
    }
    int32_t GetColliderMaterialID(Object& object) override
    {
        return object.IsDerivedFrom(Collider::GetTypeStatic()) ? static_cast<Collider&>(object).GetMaterial() : 0;
    }
    int32_t GetMeshColliderMeshID(Object& object) override
    {
        return object.IsDerivedFrom(MeshCollider::GetTypeStatic()) ? static_cast<MeshCollider&>(object).GetSharedMeshId() : 0;
    }
    void* CreatePhysXMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f* transform, int32_t transformType, float skinWidth) override
    {
        return ::CreatePhysXMesh(mesh, convex, inflate, transform, transformType, skinWidth);
    }
    bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool alternatePlatform, dynamic_array<uint8_t, 16>& out) override
    {
        return ::CookMeshToBytes(mesh, convex, inflate, alternatePlatform, out);
    }
    void ReleaseObject(void* object) override
    {
        if (object)
            static_cast<pk::Releasable*>(object)->release();
    }
    void* CreateHeightField(const HeightFieldDesc& desc) override { return CreateKitHeightField(desc); }
    void ReleaseTriangleMesh(void* mesh) override { ::ReleaseTriangleMesh(mesh); }
    void ReleaseConvexMesh(void* mesh) override { ::ReleaseConvexMesh(mesh); }
    void* CreatePhysXMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size) override { return ::CreatePhysXMeshFromBytes(convex, bytes, size); }
    void FreeBuffer(void* buffer) override { ::operator delete(buffer); }
    bool IsRigidbodyKinematic(Object& body) override { return AsBody(body) && AsBody(body)->GetIsKinematic(); }
    void GetRigidbodyVelocity(Object& body, float velocity[3]) override
    {
        const Vector3f v = AsBody(body) ? AsBody(body)->GetVelocity() : Vector3f();
        velocity[0] = v.x;
        velocity[1] = v.y;
        velocity[2] = v.z;
    }
    void GetGravity(float gravity[3]) override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (!manager)
            return PhysicsModuleInterface::GetGravity(gravity);
        const Vector3f& g = manager->GetGravity();
        gravity[0] = g.x;
        gravity[1] = g.y;
        gravity[2] = g.z;
    }
    void AutoSyncTransforms() override
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
    }
    bool GetAutoSyncTransforms() override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }
    void SetAutoSyncTransforms(bool value) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->SetAutoSyncTransforms(value);
    }
    bool ModifyHeightField(void* heightField, uint32_t startRow, uint32_t startColumn, const HeightFieldDesc& subField) override
    {
        return ModifyKitHeightField(heightField, startRow, startColumn, subField);
    }

private:
    static Rigidbody* AsBody(Object& object)
    {
        return object.IsDerivedFrom(Rigidbody::GetTypeStatic()) ? static_cast<Rigidbody*>(&object) : nullptr;
    }
};

void PhysicsRegisterInternalCalls()
{
    RegisterPhysicsBindings();
}

void PhysicsInstallModuleInterface()
{
    InstallCollisionScriptConversion();
    SetPhysicsInterface(TOVAN_NEW(PhysicsModuleInterfaceImpl, kMemPhysics)());
}

void PhysicsRemoveModuleInterface()
{
    PhysicsModuleInterface* module = GetPhysicsInterface();
    SetPhysicsInterface(nullptr);
    TOVAN_DELETE(module, kMemPhysics);
}
} // namespace

// Scripts and the step must never see smoothed poses: once per frame that runs fixed steps,
// before the first of them, the bodies go back where the simulation left them.
void PhysicsPreFixedLoopUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!time || !manager || !IsWorldPlayingThisFrame() || !time->IsFixedStepDue())
        return;
    manager->ResetInterpolatedPoses();
}

void PhysicsFixedUpdate()
{
    // A world that does not play only keeps its transforms in step, which comes with the
    // transform change systems; nothing is simulated.
    if (!IsWorldPlayingThisFrame())
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && manager->GetAutoSimulation())
        manager->Simulate(GetTimeManager().GetFixedDeltaTime());
}

void PhysicsPostFixedLoopUpdate()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && IsWorldPlayingThisFrame())
        manager->InterpolateBodies();
}

DEFINE_ENGINE_MODULE(Physics, PhysicsRegisterInternalCalls, PhysicsInstallModuleInterface, PhysicsRemoveModuleInterface)
