/*
 * Stores a mesh as a 24-byte header, then vertices, triangle indices and one remap entry per
 * triangle, and reads it back. The reader settles the header and the exact total size first, so
 * the counts can then drive every resize and copy without more length checks. Contents are checked
 * after each copy, and a refusal is reported once and answered with false.
 */
#include "External/PhysicsKit/Internal/CookedFormat.h"

#include <cstring>
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
namespace
{
const char kMagic[4] = {'P', 'K', 'C', 'M'};

// Copied to and from the stream as raw bytes, so field order, widths and the machine's byte order
// are part of the format.
struct Header
{
    char magic[4];
    uint32_t version;
    uint32_t kind;
    uint32_t vertexCount;
    uint32_t triangleCount;
    uint32_t flags;
};
static_assert(sizeof(Header) == 24, "the header has no padding");

// Must equal sizeof(Vec3): the writer sizes the vertex block by the type, the reader by this
// constant.
const uint64_t kVertexBytes = 12;
const uint64_t kTriangleBytes = 16; // three indices and the source triangle

// memcpy must not see the null data of an empty array, even for zero bytes.
const uint8_t* copyOut(void* destination, const uint8_t* cursor, size_t size)
{
    if (size != 0)
        std::memcpy(destination, cursor, size);
    return cursor + size;
}

bool writeAll(OutputStream& stream, const void* data, size_t size)
{
    // An empty array succeeds without calling the stream; a short write counts as failure.
    return size == 0 || stream.write(data, uint32_t(size)) == size;
}

// Every refusal names the problem once; the reader answers false after it.
bool refuse(const char* what)
{
    PK_REPORT(kInvalidParameter, "Cooked mesh bytes refused: %s.", what);
    return false;
}

bool checkHeader(CookedKind kind, const Header& header, size_t size)
{
    if (std::memcmp(header.magic, kMagic, sizeof(kMagic)) != 0)
        return refuse("not the kit's cooked format");
    if (header.version != kCookedVersion)
        return refuse("unsupported version");
    if (header.kind != kind)
        return refuse("a different kind of mesh");
    if (header.flags != 0)
        return refuse("unknown flags");
    if (kind == kCookedConvex && (header.triangleCount != 0 || header.vertexCount < 4 || header.vertexCount > kMaxHullVertices))
        return refuse("a convex mesh's counts out of range");
    if (kind == kCookedTriangles && (header.vertexCount < 3 || header.triangleCount == 0 || header.triangleCount > kMaxCookedTriangles))
        return refuse("a triangle mesh's counts out of range");
    // 64-bit: the counts are at most 2^32 each, so the products cannot wrap.
    const uint64_t expected = sizeof(Header) + kVertexBytes * header.vertexCount + kTriangleBytes * header.triangleCount;
    // Surplus bytes are refused as well as missing ones. Three vertices and one triangle need
    // exactly 24 + 36 + 16 = 76 bytes.
    if (expected != size)
        return refuse("the size does not match the counts");
    return true;
}
} // namespace

bool writeCookedMesh(CookedKind kind, const CookedMesh& mesh, OutputStream& stream)
{
    Header header;
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.version = kCookedVersion;
    header.kind = kind;
    header.vertexCount = uint32_t(mesh.vertices.size());
    // Counted from the remap, so the indices must hold three entries for each remap entry;
    // otherwise the reader refuses the result on its size.
    header.triangleCount = uint32_t(mesh.remap.size());
    header.flags = 0;
    // Stops at the first failed write, leaving the earlier parts in the stream, so output is
    // complete only when this returns true.
    return writeAll(stream, &header, sizeof(header)) && writeAll(stream, mesh.vertices.data(), mesh.vertices.size() * sizeof(Vec3)) &&
           writeAll(stream, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t)) &&
           writeAll(stream, mesh.remap.data(), mesh.remap.size() * sizeof(uint32_t));
}

// A refusal after the header checks leaves the mesh partly filled; its contents count only when
// the answer is true.
bool readCookedMesh(CookedKind kind, const uint8_t* bytes, size_t size, CookedMesh& mesh)
{
    if (bytes == nullptr || size < sizeof(Header))
        return refuse("shorter than the header");
    Header header;
    std::memcpy(&header, bytes, sizeof(header));
    if (!checkHeader(kind, header, size))
        return false;
    const uint8_t* cursor = bytes + sizeof(Header);
    // The size match has tied this count to bytes really present, so a wrong header cannot ask for
    // more vertices than the input holds.
    mesh.vertices.resize(header.vertexCount);
    cursor = copyOut(mesh.vertices.data(), cursor, kVertexBytes * header.vertexCount);
    for (const Vec3& v : mesh.vertices)
        if (!v.isFinite())
            return refuse("a coordinate that is not finite");
    mesh.indices.resize(size_t(header.triangleCount) * 3);
    cursor = copyOut(mesh.indices.data(), cursor, mesh.indices.size() * sizeof(uint32_t));
    // With 3 vertices the valid indices are 0 to 2; an index equal to the count is refused too.
    for (uint32_t index : mesh.indices)
        if (index >= header.vertexCount)
            return refuse("an index beyond the vertices");
    mesh.remap.resize(header.triangleCount);
    copyOut(mesh.remap.data(), cursor, mesh.remap.size() * sizeof(uint32_t));
    return true;
}
} // namespace pk
