/*
 * Turns cooked bytes into reference-counted meshes that own both their vertex data and the Bullet
 * shapes built over it. Each create function reads the bytes into a temporary CookedMesh, moves
 * its vectors into a new mesh and only then builds the shapes from them. The last release frees
 * the mesh.
 */
#include "External/PhysicsKit/CollisionMesh.h"

#include <btBulletCollisionCommon.h>
#include "External/PhysicsKit/Internal/CookedFormat.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
ConvexMesh::~ConvexMesh() { delete m_Hull; }

void ConvexMesh::release()
{
    // With the creator and two shapes holding it, the count is 3 and the third release frees the
    // mesh.
    if (--m_References == 0)
        kitDelete(this);
}

TriangleMesh::~TriangleMesh()
{
    // The tree shape points at the arrays, so it goes first.
    delete m_Bvh;
    delete m_Arrays;
}

void TriangleMesh::release()
{
    if (--m_References == 0)
        kitDelete(this);
}

ConvexMesh* createConvexMesh(const uint8_t* bytes, size_t size)
{
    CookedMesh cooked;
    if (!readCookedMesh(kCookedConvex, bytes, size, cooked))
        return nullptr;
    ConvexMesh* mesh = kitNew<ConvexMesh>();
    if (!mesh)
        return nullptr;
    mesh->m_Vertices = std::move(cooked.vertices);
    mesh->m_Hull = new btConvexHullShape(&mesh->m_Vertices[0].x, int(mesh->m_Vertices.size()), sizeof(Vec3));
    // Bullet's default margin would make the hull collide slightly outside its vertices.
    mesh->m_Hull->setMargin(0);
    return mesh;
}

TriangleMesh* createTriangleMesh(const uint8_t* bytes, size_t size)
{
    CookedMesh cooked;
    if (!readCookedMesh(kCookedTriangles, bytes, size, cooked))
        return nullptr;
    TriangleMesh* mesh = kitNew<TriangleMesh>();
    if (!mesh)
        return nullptr;
    mesh->m_Vertices = std::move(cooked.vertices);
    mesh->m_Indices = std::move(cooked.indices);
    // One remap entry per triangle, so its size is the triangle count passed below.
    mesh->m_Remap = std::move(cooked.remap);
    // The tree is always built here from the checked triangles, never taken from bytes.
    mesh->m_Arrays = new btTriangleIndexVertexArray(int(mesh->m_Remap.size()), reinterpret_cast<int*>(mesh->m_Indices.data()), 3 * sizeof(uint32_t),
                                                    int(mesh->m_Vertices.size()), &mesh->m_Vertices[0].x, sizeof(Vec3));
    // Bullet reads vertices and indices in place through m_Arrays, so neither vector may be
    // resized while the shape lives.
    mesh->m_Bvh = new btBvhTriangleMeshShape(mesh->m_Arrays, true, true);
    return mesh;
}
} // namespace pk
