/*
 * Puts a working physics kit behind the engine's physics interface, so the tests can watch what a
 * heightmap asks of physics and measure the result. While a KitPhysics exists it is the registered
 * interface: calls from the heightmap are recorded and then passed on to the kit. PlaceField puts
 * a field into the scene and RayDown reads its surface there. The earlier interface returns on
 * destruction.
 */
#include "Modules/Terrain/Heightmap/Tests/HeightmapTestSupport.h"
#include <cmath>
#include <cstdlib>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "External/PhysicsKit/Shape.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace heightmaptest
{
class KitPhysics::Allocator : public pk::AllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes become 32.
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { free(ptr); }
};

class KitPhysics::Errors : public pk::ErrorCallback
{
public:
    // An error reported by the kit fails the running test without stopping it.
    void reportError(pk::ErrorCode, const char* message, const char*, int) override { ADD_FAILURE() << "physics kit: " << message; }
};

KitPhysics::KitPhysics() : m_Allocator(new Allocator()), m_Errors(new Errors())
{
    m_Foundation = pk::createFoundation(pk::kKitVersion, *m_Allocator, *m_Errors);
    m_Physics = pk::createPhysics(pk::kKitVersion, *m_Foundation, pk::TolerancesScale());
    m_Material = m_Physics->createMaterial(0.6f, 0.6f, 0.0f);
    pk::SceneDesc desc(m_Physics->getTolerancesScale());
    m_Scene = m_Physics->createScene(desc);
    m_Previous = GetPhysicsInterface();
    SetPhysicsInterface(this);
}

KitPhysics::~KitPhysics()
{
    // The earlier interface goes back before anything is torn down. The kit's objects are then
    // released before the foundation, and the two callbacks are deleted last because the
    // foundation was created with them.
    SetPhysicsInterface(m_Previous);
    for (pk::RigidStatic* actor : m_Actors)
        actor->release();
    m_Scene->release();
    m_Physics->release();
    m_Foundation->release();
    delete m_Errors;
    delete m_Allocator;
}

void KitPhysics::ReleaseObject(void* object)
{
    // Counts calls, including those with a null object.
    ++released;
    if (object)
        static_cast<pk::Releasable*>(object)->release();
}

void* KitPhysics::CreateHeightField(const HeightFieldDesc& desc)
{
    created.push_back(desc);
    pk::HeightFieldDesc kit;
    kit.nbRows = desc.rows;
    kit.nbColumns = desc.columns;
    kit.samples = desc.samples;
    kit.sampleStride = desc.sampleStride;
    kit.thickness = desc.thickness;
    kit.convexEdgeThreshold = desc.convexEdgeThreshold;
    return pk::createHeightField(kit);
}

bool KitPhysics::ModifyHeightField(void* heightField, uint32_t startRow, uint32_t startColumn, const HeightFieldDesc& subField)
{
    modified.push_back(Modification{startRow, startColumn, subField.rows, subField.columns});
    return static_cast<pk::HeightField*>(heightField)->modifySamples(startRow, startColumn, subField.rows, subField.columns, subField.samples,
                                                                     subField.sampleStride);
}

pk::RigidStatic* KitPhysics::PlaceField(void* heightField, const Heightmap& heightmap)
{
    const Vector3f& scale = heightmap.GetScale();
    // One step of a sample is scale.y / 32766, so a full sample stands scale.y high.
    const pk::Geometry geometry = pk::Geometry::heights(static_cast<pk::HeightField*>(heightField), scale.y / 32766.0f, scale.x, scale.z);
    pk::RigidStatic* actor = m_Physics->createRigidStatic(pk::Transform());
    pk::Shape* shape = m_Physics->createShape(geometry, *m_Material);
    actor->attachShape(*shape);
    m_Scene->addActor(*actor);
    m_Actors.push_back(actor);
    return actor;
}

float KitPhysics::RayDown(float x, float z) const
{
    pk::HitBuffer<pk::SceneRaycastHit> hits;
    // The ray runs from y = 1000 down to -1000, so surfaces must lie between. A miss gives NaN,
    // which fails the callers' EXPECT_NEAR checks.
    if (!pk::raycast(*m_Scene, pk::Vec3(x, 1000.0f, z), pk::Vec3(0, -1, 0), 2000.0f, hits, 0, pk::QueryFilterData(), nullptr))
        return NAN;
    return hits.block.position.y;
}
} // namespace heightmaptest
