/*
 * Turns particles into camera-dependent quads, with particle i filling vertices 4i to 4i + 3.
 * BuildLegacyParticleQuads first gathers the matrices, axes and size limit into a Frame, then
 * hands it to the builder for the render mode. The builder works out a centre or two end points
 * and a half size for each particle, and a shared writer adds colour, normal and texture
 * rectangle. The sorted mode only reorders a temporary copy and then uses the plain billboard
 * builder. Nothing is kept between calls.
 */
#include "Modules/ParticlesLegacy/LegacyParticleQuads.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Values that are the same for all particles of one call. m takes a particle position to world
// space and mv takes it to view space. a and b span the quad in the billboard modes, and c, the
// camera's z axis in world space, is the normal of every vertex.
struct Frame
{
    Matrix4x4f m;
    Matrix4x4f mv;
    Vector3f a, b, c;
    Vector4f depthRow;  // the view matrix's third row
    float slope, offset;
};

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// The view-space z of a world position, without transforming x and y. It is negative in front of
// the camera.
float Depth(const Frame& f, const Vector3f& q)
{
    return f.depthRow.x * q.x + f.depthRow.y * q.y + f.depthRow.z * q.z + f.depthRow.w;
}

// Half the edge length, after capping the size by a limit that is linear in view depth. With slope
// -0.1, offset 0 and z = -10 the limit is 1, so size 3 gives 0.5 and size 0.4 gives 0.2.
float HalfSize(const Frame& f, float size, float z)
{
    const float limit = f.slope * z + f.offset;
    return 0.5f * (size < limit ? size : limit);
}

struct UVRect
{
    float left, right, bottom, top;
};

// Picks the sheet frame from the share of life used up. With 8 total frames, 4 rectangles and
// energy 1.5 of 2, t is 0.75, 8 × 0.25 = 2, and frame 2 is taken. Total frames above the rectangle
// count repeat the sheet, and at energy 0 the value 8 wraps to frame 0. Without frames the whole
// texture is used.
UVRect SelectUV(const LegacyParticleRenderData& data, const LegacyParticle& p)
{
    if (data.frameCount <= 0 || data.frames == nullptr)
        return UVRect{0.0f, 1.0f, 0.0f, 1.0f};
    float t = p.energy / p.startEnergy;
    // Written so that NaN, as from 0 / 0, fails the first comparison and becomes 0.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    const float frames = float(data.totalFrames) * (1.0f - t);
    // Going through int64_t keeps the conversion defined for a negative total, and the unsigned
    // remainder then still lies inside the table.
    const uint32_t index = uint32_t(int64_t(frames)) % uint32_t(data.frameCount);
    const Rectf& r = data.frames[index];
    return UVRect{r.x, r.x + r.width, r.y, r.y + r.height};
}

void WriteVertex(LegacyParticleVertex& v, const Vector3f& position, const Vector3f& normal, const uint8_t color[4], float u, float vv)
{
    v.position = position;
    v.normal = normal;
    v.color[0] = color[0];
    v.color[1] = color[1];
    v.color[2] = color[2];
    v.color[3] = color[3];
    v.uv[0] = u;
    v.uv[1] = vv;
}

void ColorBytes(const LegacyParticle& p, bool bgra, uint8_t out[4])
{
    out[0] = bgra ? p.color.b : p.color.r;
    out[1] = p.color.g;
    out[2] = bgra ? p.color.r : p.color.b;
    out[3] = p.color.a;
}

// r and u are half edges, so the corners run top left, top right, bottom right, bottom left.
// WriteStretched keeps the same order, and whatever indexes these vertices depends on it.
void WriteQuad(LegacyParticleVertex* v, const Frame& f, const LegacyParticle& p, const LegacyParticleRenderData& data, bool bgra, const Vector3f& centre,
               const Vector3f& r, const Vector3f& u)
{
    uint8_t color[4];
    ColorBytes(p, bgra, color);
    const UVRect uv = SelectUV(data, p);
    WriteVertex(v[0], centre - r + u, f.c, color, uv.left, uv.top);
    WriteVertex(v[1], centre + r + u, f.c, color, uv.right, uv.top);
    WriteVertex(v[2], centre + r - u, f.c, color, uv.right, uv.bottom);
    WriteVertex(v[3], centre - r - u, f.c, color, uv.left, uv.bottom);
}

// Both ends and the width are in view space and are moved to world space here. The left edge of
// the texture lies at the particle and the right edge at the other end.
void WriteStretched(LegacyParticleVertex* v, const Frame& f, const Matrix4x4f& cameraToWorld, const LegacyParticle& p, const LegacyParticleRenderData& data,
                    bool bgra, const Vector3f& particleEnd, const Vector3f& otherEnd, const Vector3f& width)
{
    uint8_t color[4];
    ColorBytes(p, bgra, color);
    const UVRect uv = SelectUV(data, p);
    WriteVertex(v[0], cameraToWorld.MultiplyPoint3(particleEnd + width), f.c, color, uv.left, uv.top);
    WriteVertex(v[1], cameraToWorld.MultiplyPoint3(otherEnd + width), f.c, color, uv.right, uv.top);
    WriteVertex(v[2], cameraToWorld.MultiplyPoint3(otherEnd - width), f.c, color, uv.right, uv.bottom);
    WriteVertex(v[3], cameraToWorld.MultiplyPoint3(particleEnd - width), f.c, color, uv.left, uv.bottom);
}

// Returns the velocity relative to the scaled camera velocity, and a factor for it. The product
// has length lengthScale × size + velocityScale × speed: with speed 4, scales 2 and 0.1 and size
// 0.5, the factor is 0.35 and the length 1.4. The threshold avoids dividing by a speed near zero.
Vector3f RelativeVelocity(const LegacyParticleRenderData& data, const LegacyParticle& p, float& stretch)
{
    const Vector3f w = p.velocity - data.cameraVelocity * data.cameraVelocityScale;
    const float lengthSquared = SqrMagnitude(w);
    stretch = lengthSquared > 1e-5f ? data.lengthScale * p.size / std::sqrt(lengthSquared) + data.velocityScale : 0.0f;
    return w;
}

// Keeps the sign but moves values away from zero: with least 0.01, -0.002 becomes -0.01 and 0
// becomes 0.01.
float SignedAtLeast(float value, float least)
{
    const float magnitude = std::fabs(value) > least ? std::fabs(value) : least;
    return value < 0.0f ? -magnitude : magnitude;
}

using SortPair = LegacyParticleDepthPair;

void BuildBillboards(LegacyParticleVertex* vertices, const Frame& f, const LegacyParticleRenderData& data, const LegacyParticle* particles, bool bgra)
{
    bool rotated = false;
    for (int32_t i = 0; i < data.particleCount; ++i)
    {
        const LegacyParticle& p = particles[i];
        const Vector3f centre = f.m.MultiplyPoint3(p.position);
        const float h = HalfSize(f, p.size, Depth(f, centre));
        // Stays set after the first rotated particle. Later unrotated ones take the general path,
        // where cosine 1 and sine 0 give the same quad.
        rotated = rotated || p.rotation != 0.0f;
        if (!rotated)
        {
            WriteQuad(vertices + 4 * i, f, p, data, bgra, centre, f.a * h, f.b * h);
            continue;
        }
        const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
        // A positive angle turns the quad clockwise as the camera sees it: at a quarter turn the
        // right edge vector points along -b.
        WriteQuad(vertices + 4 * i, f, p, data, bgra, centre, (f.a * cs - f.b * sn) * h, (f.a * sn + f.b * cs) * h);
    }
}

void BuildAxisBillboards(LegacyParticleVertex* vertices, const Frame& f, const LegacyParticleRenderData& data, bool bgra)
{
    bool rotated = false;
    for (int32_t i = 0; i < data.particleCount; ++i)
    {
        const LegacyParticle& p = data.particles[i];
        const Vector3f centre = f.m.MultiplyPoint3(p.position);
        rotated = rotated || p.rotation != 0.0f;
        if (!rotated)
        {
            // The limit is taken at a depth moved by half the diagonal of the particle's square,
            // 0.7071 × size. Once a rotated particle has been met, the depth of the centre is used
            // instead.
            const float h = HalfSize(f, p.size, Depth(f, centre) - 0.70710677f * p.size);
            WriteQuad(vertices + 4 * i, f, p, data, bgra, centre, f.a * h, f.b * h);
            continue;
        }
        const float h = HalfSize(f, p.size, Depth(f, centre));
        const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
        WriteQuad(vertices + 4 * i, f, p, data, bgra, centre, (f.a * cs + f.b * sn) * h, (f.b * cs - f.a * sn) * h);
    }
}

void BuildStretched(LegacyParticleVertex* vertices, const Frame& f, const Matrix4x4f& cameraToWorld, const LegacyParticleRenderData& data, bool bgra)
{
    for (int32_t i = 0; i < data.particleCount; ++i)
    {
        const LegacyParticle& p = data.particles[i];
        float stretch;
        const Vector3f w = RelativeVelocity(data, p, stretch);
        const Vector3f a = f.mv.MultiplyPoint3(p.position);
        const Vector3f b = f.mv.MultiplyPoint3(p.position + w * stretch);
        float dx = b.x - a.x, dy = b.y - a.y;
        // The segment has almost no length on screen, so dividing by it would blow up; the x axis
        // stands in as its direction.
        if (dx * dx + dy * dy < 1e-5f)
        {
            dx = 1.0f;
            dy = 0.0f;
        }
        const float h = HalfSize(f, p.size, b.z);
        const float scale = h / std::sqrt(dx * dx + dy * dy);
        // The width is the screen direction turned by 90 degrees: for (3, 4) and half size 0.5 the
        // scale is 0.1 and the width is (-0.4, 0.3).
        WriteStretched(vertices + 4 * i, f, cameraToWorld, p, data, bgra, a, b, Vector3f(-dy * scale, dx * scale, 0.0f));
    }
}

void BuildTailStretched(LegacyParticleVertex* vertices, const Frame& f, const Matrix4x4f& cameraToWorld, const LegacyParticleRenderData& data, bool bgra)
{
    for (int32_t i = 0; i < data.particleCount; ++i)
    {
        const LegacyParticle& p = data.particles[i];
        float stretch;
        const Vector3f w = RelativeVelocity(data, p, stretch);
        const Vector3f a = f.mv.MultiplyPoint3(p.position);
        const Vector3f t = f.mv.MultiplyPoint3(p.position - w * stretch);
        const float h = HalfSize(f, p.size, t.z);
        const Vector3f d = a - t;
        // The camera sits at the view-space origin, so the particle's position is also the view
        // ray. Its cross product with the segment is across both, which turns the quad toward the
        // camera. The minimum of 0.01 keeps components of the ray from being zero.
        const Vector3f s(SignedAtLeast(a.x, 0.01f), SignedAtLeast(a.y, 0.01f), SignedAtLeast(a.z, 0.01f));
        float wx = s.y * d.z - s.z * d.y;
        float wy = s.z * d.x - s.x * d.z;
        const float lengthSquared = wx * wx + wy * wy;
        // The negated comparison also catches NaN, and the second test catches a square that
        // overflowed.
        if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
        {
            // No width direction (a particle at rest, or a segment along the view ray): the width
            // runs across a stretch along the view's x axis, as the screen-space stretch does.
            wx = 0.0f;
            wy = 1.0f;
        }
        else
        {
            const float inverse = 1.0f / std::sqrt(lengthSquared);
            wx *= inverse;
            wy *= inverse;
        }
        WriteStretched(vertices + 4 * i, f, cameraToWorld, p, data, bgra, a, t, Vector3f(wx * h, wy * h, 0.0f));
    }
}

void BuildSorted(LegacyParticleVertex* vertices, const Frame& f, const LegacyParticleRenderData& data, bool bgra)
{
    const int32_t n = data.particleCount;
    SortPair stackPairs[kLegacyParticleSortOnStack];
    SortPair* pairs = stackPairs;
    if (n > kLegacyParticleSortOnStack)
        pairs = static_cast<SortPair*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SortPair) * size_t(n), 16));
    LegacyParticle* sorted = static_cast<LegacyParticle*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, sizeof(LegacyParticle) * size_t(n), 16));
    if (pairs == nullptr || sorted == nullptr)
    {
        // Without room to sort, the particles are drawn in their own order.
        if (pairs != stackPairs && pairs != nullptr)
            TOVAN_FREE(kMemTempAlloc, pairs);
        if (sorted != nullptr)
            TOVAN_FREE(kMemTempAlloc, sorted);
        BuildBillboards(vertices, f, data, data.particles, bgra);
        return;
    }
    // The translation is left out of the key: it adds the same amount to every particle and can't
    // change their order.
    const Vector3f row(f.mv.Get(2, 0), f.mv.Get(2, 1), f.mv.Get(2, 2));
    for (int32_t i = 0; i < n; ++i)
        pairs[i] = SortPair{Dot(row, data.particles[i].position), i};
    SortLegacyParticleDepthPairs(pairs, n);
    for (int32_t i = 0; i < n; ++i)
        sorted[i] = data.particles[pairs[i].index];
    // Only the sorted copy is needed from here on. The stack array must not reach the allocator.
    if (pairs != stackPairs)
        TOVAN_FREE(kMemTempAlloc, pairs);
    BuildBillboards(vertices, f, data, sorted, bgra);
    TOVAN_FREE(kMemTempAlloc, sorted);
}
} // namespace

void SortLegacyParticleDepthPairs(LegacyParticleDepthPair* pairs, int32_t count)
{
    // NaN keys would break the strict weak order the sort relies on: they are moved behind the
    // others first, and only the ordered ones are sorted.
    LegacyParticleDepthPair* ordered = std::partition(pairs, pairs + count, [](const LegacyParticleDepthPair& p) { return p.key == p.key; });
    // Particles of equal depth may come out in any order, as std::sort isn't stable.
    std::sort(pairs, ordered, [](const LegacyParticleDepthPair& x, const LegacyParticleDepthPair& y) { return x.key < y.key; });
}

// The caller provides room for 4 × particleCount vertices. An empty or null particle list leaves
// the buffer untouched.
void BuildLegacyParticleQuads(LegacyParticleVertex* vertices, const LegacyParticleRenderData& data, bool bgraColors)
{
    if (data.particleCount <= 0 || data.particles == nullptr)
        return;
    Frame f;
    if (data.worldSpace)
        f.m.SetIdentity();
    else
        f.m = data.objectMatrix;
    Matrix4x4f cameraToWorld;
    if (!data.worldToCamera.InvertGeneral(cameraToWorld))
        cameraToWorld.SetIdentity();
    // The columns of the inverse view matrix are the camera's axes in world space; if the view
    // can't be inverted, the world axes are used.
    f.a = Column(cameraToWorld, 0);
    f.b = Column(cameraToWorld, 1);
    f.c = Column(cameraToWorld, 2);
    f.depthRow = Vector4f(data.worldToCamera.Get(2, 0), data.worldToCamera.Get(2, 1), data.worldToCamera.Get(2, 2), data.worldToCamera.Get(2, 3));
    f.slope = data.sizeSlope;
    f.offset = data.sizeOffset;
    f.mv = data.worldToCamera;
    // World-space particles already include the object's transform, so applying it again would
    // move them twice.
    if (!data.worldSpace)
        f.mv *= data.objectMatrix;

    switch (data.renderMode)
    {
        case kLegacyParticleStretched:
            BuildStretched(vertices, f, cameraToWorld, data, bgraColors);
            return;
        case kLegacyParticleSortedBillboard:
            BuildSorted(vertices, f, data, bgraColors);
            return;
        case kLegacyParticleTailStretched:
            BuildTailStretched(vertices, f, cameraToWorld, data, bgraColors);
            return;
        case kLegacyParticleHorizontalBillboard:
            // The quad lies in the object's x-z plane, or the world's for world-space particles.
            // The columns aren't normalised, so the object's scale also scales the quad.
            f.a = Column(f.m, 0);
            f.b = Column(f.m, 2);
            BuildAxisBillboards(vertices, f, data, bgraColors);
            return;
        case kLegacyParticleVerticalBillboard:
        {
            f.b = Column(f.m, 1);
            const Vector3f forward = RotateVectorByQuaternion(data.cameraRotation, Vector3f(0.0f, 0.0f, 1.0f));
            const Vector3f right = Cross(f.b, forward);
            const float length = Magnitude(right);
            // Looking straight along the vertical axis leaves no sideways direction; the zero
            // vector then collapses the quad to a line instead of producing NaN.
            f.a = length > 1e-5f ? right / length : Vector3f(0.0f, 0.0f, 0.0f);
            BuildAxisBillboards(vertices, f, data, bgraColors);
            return;
        }
        // The plain billboard mode has no case of its own and is drawn here too.
        default:
            // Unknown modes (a script stores any value) are drawn as billboards, so that every
            // vertex the chunk was asked for is written.
            BuildBillboards(vertices, f, data, data.particles, bgraColors);
            return;
    }
}
