/*
 * Generates closed triangle meshes for light volumes as positions plus 16-bit indices, and copies
 * such geometry into a Mesh. The spheres start from an icosahedron whose triangles are split level
 * by level, each new vertex being pushed out to the unit sphere, and are scaled up at the end
 * until the faces clear that sphere. The pyramid is written out by hand. Both shapes fix the
 * winding of each face as it is added, so the face tables may list corners in either order.
 */
#include "tools/data-folder-builder/LightVolumeMeshes.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
// Two levels keep the sphere within about 2% of its radius with 320 faces.
const int kIcosphereSubdivisions = 2;

// Divides by the length unchecked, so v must not be zero.
Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// The plane distance of a face from the origin.
float FaceDistance(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // Any corner gives the same distance, since all three lie in the plane; fabs makes the winding
    // irrelevant. The corners must not be collinear, or the normal has no length.
    const Vector3f n = Normalized(Cross(b - a, c - a));
    return std::fabs(Dot(n, a));
}

// The sum of the corners is three times the face's centre, and only the sign matters. This works
// only for faces whose plane misses the origin, which is why the pyramid has its own test.
void AddFace(LightVolumeGeometry& g, uint16_t a, uint16_t b, uint16_t c)
{
    const Vector3f& pa = g.positions[a];
    const Vector3f& pb = g.positions[b];
    const Vector3f& pc = g.positions[c];
    // Outwards: the face normal agrees with the direction to the face's centre.
    if (Dot(Cross(pb - pa, pc - pa), pa + pb + pc) < 0.0f)
        std::swap(b, c);
    g.indices.insert(g.indices.end(), {a, b, c});
}

// Returns the vertex halfway along an edge, creating it on first use. The smaller index goes first
// in the key, so the two triangles sharing an edge, which may name it as (0, 5) and (5, 0), get
// one common vertex and the mesh stays closed.
uint16_t Midpoint(LightVolumeGeometry& g, std::map<std::pair<uint16_t, uint16_t>, uint16_t>& cache, uint16_t a, uint16_t b)
{
    const std::pair<uint16_t, uint16_t> key(std::min(a, b), std::max(a, b));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    // These references are read before push_back may move the storage, and must not be used after
    // it.
    const Vector3f& pa = g.positions[a];
    const Vector3f& pb = g.positions[b];
    g.positions.push_back(Normalized(Vector3f((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f)));
    // Indices are 16 bits wide: six subdivisions give 40962 vertices and fit, seven would give
    // 163842 and wrap.
    const uint16_t index = uint16_t(g.positions.size() - 1);
    cache[key] = index;
    return index;
}
}

LightVolumeGeometry MakeContainingIcosphere(int subdivisions)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    LightVolumeGeometry g;
    const float corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const float* c : corners)
        g.positions.push_back(Normalized(Vector3f(c[0], c[1], c[2])));
    static const uint16_t kFaces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                           {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                           {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (const uint16_t* f : kFaces)
        AddFace(g, f[0], f[1], f[2]);
    for (int level = 0; level < subdivisions; ++level)
    {
        // The swap empties the index list for this level's smaller faces, while positions only
        // grow, so old indices stay valid. Faces go from 20 to 80 to 320.
        std::vector<uint16_t> faces;
        faces.swap(g.indices);
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> cache;
        for (size_t i = 0; i + 2 < faces.size(); i += 3)
        {
            const uint16_t a = faces[i], b = faces[i + 1], c = faces[i + 2];
            const uint16_t ab = Midpoint(g, cache, a, b), bc = Midpoint(g, cache, b, c), ca = Midpoint(g, cache, c, a);
            AddFace(g, a, ab, ca);
            AddFace(g, b, bc, ab);
            AddFace(g, c, ca, bc);
            AddFace(g, ab, bc, ca);
        }
    }
    // Scaled so that the nearest face plane touches the unit sphere: the volume holds the whole
    // light range and no more than the faceting needs.
    float nearest = 1.0f;
    // Flat faces cut inside the sphere their corners lie on. For the plain icosahedron the nearest
    // plane is at about 0.795, so its corners end up at about 1.26.
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        nearest = std::min(nearest, FaceDistance(g.positions[g.indices[i]], g.positions[g.indices[i + 1]], g.positions[g.indices[i + 2]]));
    // A hair over, so rounding never leaves a face inside the sphere.
    const float scale = 1.0001f / nearest;
    for (Vector3f& p : g.positions)
        p = Vector3f(p.x * scale, p.y * scale, p.z * scale);
    return g;
}

LightVolumeGeometry MakeLightPyramid()
{
    LightVolumeGeometry g;
    g.positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    const Vector3f centre(0.0f, 0.0f, 0.75f);
    const uint16_t faces[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 2, 3}, {1, 3, 4}};
    for (const uint16_t* f : faces)
    {
        // Outwards from a point inside the pyramid (the origin is its apex).
        const Vector3f& a = g.positions[f[0]];
        const Vector3f& b = g.positions[f[1]];
        const Vector3f& c = g.positions[f[2]];
        // For {0, 1, 2} the cross product is (0, 2, 2) and a - centre is (0, 0, -0.75), giving
        // -1.5: the face points inwards and is stored as {0, 2, 1}.
        const bool outward = Dot(Cross(b - a, c - a), a - centre) > 0.0f;
        g.indices.insert(g.indices.end(), {f[0], outward ? f[1] : f[2], outward ? f[2] : f[1]});
    }
    return g;
}

bool MakeLightVolumeGeometry(const std::string& name, LightVolumeGeometry& out)
{
    // An unknown name leaves out untouched.
    if (name == "icosphere.fbx")
        out = MakeContainingIcosphere(kIcosphereSubdivisions);
    else if (name == "icosahedron.fbx")
        out = MakeContainingIcosphere(0);
    else if (name == "pyramid.fbx")
        out = MakeLightPyramid();
    else
        return false;
    return true;
}

bool FillLightVolumeMesh(const LightVolumeGeometry& geometry, Mesh& mesh)
{
    // Vertices go in first because the indices refer to them; only the index call's result is
    // returned.
    mesh.SetVertices(geometry.positions.data(), uint32_t(geometry.positions.size()));
    return mesh.SetIndices16(geometry.indices.data(), uint32_t(geometry.indices.size()), 0, kMeshTopologyTriangles);
}
