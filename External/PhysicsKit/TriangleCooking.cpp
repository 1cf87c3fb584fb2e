// Triangle mesh cooking: triangles with a repeated index or no area are dropped, and so is a
// triangle that repeats an earlier one (the same corners in the same turning order); the remap
// table says which source triangle each kept one came from.
#include "External/PhysicsKit/CollisionMesh.h"

#include <algorithm>
#include "External/PhysicsKit/Internal/CookedFormat.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
namespace
{
struct TriangleKey
{
    uint32_t a, b, c;
    bool operator==(const TriangleKey& o) const { return a == o.a && b == o.b && c == o.c; }
};

size_t HashKey(const TriangleKey& k)
{
    uint64_t h = k.a * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k.b * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + k.c * 0x94D049BB133111EBull;
    return size_t(h ^ (h >> 32));
}

// The same triangle whichever corner it starts at.
TriangleKey CanonicalKey(uint32_t i0, uint32_t i1, uint32_t i2)
{
    if (i1 < i0 && i1 < i2)
        return {i1, i2, i0};
    if (i2 < i0 && i2 < i1)
        return {i2, i0, i1};
    return {i0, i1, i2};
}

// The kept triangles by their canonical keys, open addressing with linear probing: one flat
// array instead of a node per triangle.
class TriangleSet
{
public:
    explicit TriangleSet(uint32_t triangleCount)
    {
        size_t size = 16;
        while (size < 2 * size_t(triangleCount))
            size <<= 1;
        m_Slots.assign(size, TriangleKey{kEmpty, kEmpty, kEmpty});
    }
    // False when the key was there already.
    bool insert(const TriangleKey& key)
    {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = HashKey(key) & mask;; i = (i + 1) & mask)
        {
            if (m_Slots[i].a == kEmpty)
            {
                m_Slots[i] = key;
                return true;
            }
            if (m_Slots[i] == key)
                return false;
        }
    }

private:
    // No vertex has this index: a triangle mesh holds fewer than 2^32 - 1 vertices.
    static const uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<TriangleKey> m_Slots;
};

bool HasArea(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return cx * cx + cy * cy + cz * cz > 0.0f;
}

uint32_t IndexAt(const TriangleMeshDesc& desc, size_t i)
{
    return desc.sixteenBitIndices ? static_cast<const uint16_t*>(desc.triangles)[i] : static_cast<const uint32_t*>(desc.triangles)[i];
}
} // namespace

bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream)
{
    bool valid = desc.points && desc.triangles && desc.pointCount >= 3 && desc.triangleCount > 0;
    for (uint32_t i = 0; valid && i < desc.pointCount; ++i)
        valid = desc.points[i].isFinite();
    for (size_t i = 0; valid && i < size_t(desc.triangleCount) * 3; ++i)
        valid = IndexAt(desc, i) < desc.pointCount;
    PK_CHECK_PARAM_RETURN(valid, "cookTriangleMesh", false);

    CookedMesh cooked;
    cooked.vertices.assign(desc.points, desc.points + desc.pointCount);
    cooked.indices.reserve(size_t(desc.triangleCount) * 3);
    cooked.remap.reserve(desc.triangleCount);
    TriangleSet seen(desc.triangleCount);
    for (uint32_t t = 0; t < desc.triangleCount; ++t)
    {
        uint32_t i0 = IndexAt(desc, size_t(t) * 3), i1 = IndexAt(desc, size_t(t) * 3 + 1), i2 = IndexAt(desc, size_t(t) * 3 + 2);
        if (desc.flipNormals)
            std::swap(i1, i2);
        if (i0 == i1 || i1 == i2 || i0 == i2 || !HasArea(desc.points[i0], desc.points[i1], desc.points[i2]))
            continue;
        if (!seen.insert(CanonicalKey(i0, i1, i2)))
            continue;
        cooked.indices.insert(cooked.indices.end(), {i0, i1, i2});
        cooked.remap.push_back(t);
    }
    if (cooked.remap.empty() || cooked.remap.size() > kMaxCookedTriangles)
    {
        PK_REPORT(kInvalidParameter, "cookTriangleMesh: %zu triangles remain, the kit takes 1 to %u", cooked.remap.size(), kMaxCookedTriangles);
        return false;
    }
    return writeCookedMesh(kCookedTriangles, cooked, stream);
}
} // namespace pk
