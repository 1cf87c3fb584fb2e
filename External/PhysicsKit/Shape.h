#pragma once
// Shapes: a primitive geometry at a local pose on one actor, with a material and the filter data
// the scene's filter shader reads.
#include <cstdint>
#include "External/PhysicsKit/KitMath.h"

class btCollisionShape;
class btConvexShape;

namespace pk
{
class Material;
class Physics;
class RigidActor;

enum GeometryType : int32_t
{
    kGeometrySphere = 0,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryConvexMesh = 4,
    kGeometryTriangleMesh = 5,
    kGeometryHeightField = 6,
};

class ConvexMesh;
class HeightField;
class TriangleMesh;

// A primitive. Capsules lie along the local x axis.
struct Geometry
{
    GeometryType type = kGeometrySphere;
    float radius = 0.5f;       // sphere, capsule
    float halfHeight = 0.5f;   // capsule: half the length of the segment between the caps
    Vec3 halfExtents;          // box
    // Meshes: the cooked mesh (a shape holds a reference to it) and the scale along the mesh's
    // own axes; a negative axis mirrors it.
    ConvexMesh* convexMesh = nullptr;
    TriangleMesh* triangleMesh = nullptr;
    Vec3 meshScale = Vec3(1.0f, 1.0f, 1.0f);
    // Height field (a shape holds a reference to it): sample (row, column) lies at
    // (row × rowScale, height × heightScale, column × columnScale) of the shape's frame.
    HeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    static Geometry sphere(float radius) { Geometry g; g.type = kGeometrySphere; g.radius = radius; return g; }
    static Geometry box(const Vec3& halfExtents) { Geometry g; g.type = kGeometryBox; g.halfExtents = halfExtents; return g; }
    static Geometry capsule(float radius, float halfHeight) { Geometry g; g.type = kGeometryCapsule; g.radius = radius; g.halfHeight = halfHeight; return g; }
    static Geometry convex(ConvexMesh* mesh, const Vec3& scale) { Geometry g; g.type = kGeometryConvexMesh; g.convexMesh = mesh; g.meshScale = scale; return g; }
    static Geometry triangles(TriangleMesh* mesh, const Vec3& scale) { Geometry g; g.type = kGeometryTriangleMesh; g.triangleMesh = mesh; g.meshScale = scale; return g; }
    static Geometry heights(HeightField* field, float heightScale, float rowScale, float columnScale)
    {
        Geometry g;
        g.type = kGeometryHeightField;
        g.heightField = field;
        g.heightScale = heightScale;
        g.rowScale = rowScale;
        g.columnScale = columnScale;
        return g;
    }
    // Finite, positive sizes; a mesh present with a finite scale no axis of which is zero; a
    // height field present with finite, positive scales.
    bool isValid() const;
};

struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    bool operator==(const FilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
};

enum ShapeFlag : uint32_t
{
    kSimulationShape = 1,
    kSceneQueryShape = 2,
    kTriggerShape = 4,
    kVisualization = 8,
};

class Shape
{
public:
    const Geometry& getGeometry() const { return m_Geometry; }
    // Only while the shape is on no actor in a scene that simulates.
    void setGeometry(const Geometry& geometry);
    void setLocalPose(const Transform& pose);
    const Transform& getLocalPose() const { return m_LocalPose; }
    void setMaterial(Material& material);
    Material* getMaterial() const { return m_Material; }
    // Changing the simulation filter data makes the scene run its filter shader again for every
    // pair of this shape.
    void setSimulationFilterData(const FilterData& data);
    const FilterData& getSimulationFilterData() const { return m_SimulationFilter; }
    void setQueryFilterData(const FilterData& data) { m_QueryFilter = data; }
    const FilterData& getQueryFilterData() const { return m_QueryFilter; }
    void setFlags(uint32_t flags);
    uint32_t getFlags() const { return m_Flags; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(float offset);
    float getRestOffset() const { return m_RestOffset; }
    RigidActor* getActor() const { return m_Actor; }
    uint32_t getId() const { return m_Id; }
    // Detaches the shape from its actor and frees it.
    void release();

    void* userData = nullptr;

    // Kit internals. Null from convexShape for a triangle mesh and a height field.
    btCollisionShape* bulletShape() const { return m_Bullet; }
    btConvexShape* convexShape() const;
    void setActorInternal(RigidActor* actor) { m_Actor = actor; }
    // The height field under the shape changed: its bounds and the scene's catch up.
    void onHeightFieldModified();

private:
    friend class Physics;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    Shape(Physics& physics, uint32_t id, const Geometry& geometry, Material& material, uint32_t flags);
    ~Shape();
    bool buildBulletShape();

    Physics& m_Physics;
    uint32_t m_Id;
    Geometry m_Geometry;
    Transform m_LocalPose;
    Material* m_Material;
    FilterData m_SimulationFilter;
    FilterData m_QueryFilter;
    uint32_t m_Flags;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    RigidActor* m_Actor = nullptr;
    btCollisionShape* m_Bullet = nullptr;
};
} // namespace pk
