#pragma once
// Collision meshes: a convex hull of at most kMaxHullVertices vertices, or a triangle mesh with
// its bounding-volume tree. Both are cooked into bytes of the kit's own format (cookConvexMesh,
// cookTriangleMesh) and made from such bytes (createConvexMesh, createTriangleMesh), which are
// validated whole before anything is built from them: bytes from elsewhere are outside input.
//
// Lifetime: the creator holds one reference and every shape that uses a mesh holds another;
// release drops one, and the mesh goes with the last.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"

class btConvexHullShape;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace pk
{
// What the kit hands out by reference: release drops one, whatever the object's kind.
class Releasable
{
public:
    virtual void release() = 0;

protected:
    ~Releasable() = default;
};

const uint32_t kMaxHullVertices = 256;
// The library's compressed triangle tree numbers triangles in 21 bits.
const uint32_t kMaxCookedTriangles = (1u << 21) - 1;

// Where cooked bytes go; answers the number of bytes taken.
class OutputStream
{
public:
    virtual uint32_t write(const void* source, uint32_t count) = 0;

protected:
    ~OutputStream() = default;
};

struct ConvexMeshDesc
{
    const Vec3* points = nullptr;
    uint32_t pointCount = 0;
    // Each face plane of the hull moves outwards by inflation when inflate is set.
    bool inflate = false;
    float inflation = 0.0f;
    uint32_t vertexLimit = kMaxHullVertices;
};

struct TriangleMeshDesc
{
    const Vec3* points = nullptr;
    uint32_t pointCount = 0;
    // Three indices per triangle, 16 or 32 bits wide.
    const void* triangles = nullptr;
    uint32_t triangleCount = 0;
    bool sixteenBitIndices = false;
    // Reverses every triangle's winding (a mesh under an odd number of mirrored axes).
    bool flipNormals = false;
};

// False, with a report, when the points are not finite, too few, or span no volume (convex), or
// when no triangle is left after dropping degenerate and repeated ones (triangle mesh).
[[nodiscard]] bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream);
[[nodiscard]] bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream);

class ConvexMesh final : public Releasable
{
public:
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* getVertices() const { return m_Vertices.data(); }
    void acquireReference() { ++m_References; }
    void release() override;
    uint32_t getReferenceCount() const { return m_References; }

    // Kit internal: the library's hull over the vertices, at unit scale.
    btConvexHullShape* hullShape() const { return m_Hull; }

private:
    friend ConvexMesh* createConvexMesh(const uint8_t*, size_t);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    ConvexMesh() = default;
    ~ConvexMesh();

    std::vector<Vec3> m_Vertices;
    btConvexHullShape* m_Hull = nullptr;
    uint32_t m_References = 1;
};

class TriangleMesh final : public Releasable
{
public:
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* getVertices() const { return m_Vertices.data(); }
    uint32_t getNbTriangles() const { return uint32_t(m_Remap.size()); }
    // Three 32-bit indices per triangle.
    const uint32_t* getTriangles() const { return m_Indices.data(); }
    // For each triangle, the index of the source triangle it was cooked from.
    const uint32_t* getTrianglesRemap() const { return m_Remap.data(); }
    void acquireReference() { ++m_References; }
    void release() override;
    uint32_t getReferenceCount() const { return m_References; }

    // Kit internal: the tree over the triangles, built when the mesh was made, at unit scale.
    btBvhTriangleMeshShape* bvhShape() const { return m_Bvh; }

private:
    friend TriangleMesh* createTriangleMesh(const uint8_t*, size_t);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    TriangleMesh() = default;
    ~TriangleMesh();

    std::vector<Vec3> m_Vertices;
    std::vector<uint32_t> m_Indices;
    std::vector<uint32_t> m_Remap;
    btTriangleIndexVertexArray* m_Arrays = nullptr;
    btBvhTriangleMeshShape* m_Bvh = nullptr;
    uint32_t m_References = 1;
};

// Null, with a report, unless the bytes are a whole, valid cooked mesh of that kind: magic and
// version, counts that fit the size exactly, finite coordinates and indices below the vertex count.
ConvexMesh* createConvexMesh(const uint8_t* bytes, size_t size);
TriangleMesh* createTriangleMesh(const uint8_t* bytes, size_t size);
} // namespace pk
