/*
 * Writes the vertices and indices of mesh particles into one destination, batch by batch.
 * GenerateMeshParticles resolves each mesh's channels once, sets up a Writer with camera and
 * alignment and, for custom streams, fills a block with one row per particle. For each particle it
 * then picks the mesh by seed, checks that the copy fits, derives a ParticleFrame and lets the
 * Writer emit the vertices from it. Positions in the destination follow the batch ends recorded by
 * the walk, so the batches must have been computed beforehand from the same particles and meshes.
 */
#include "Modules/ParticleSystem/Rendering/MeshParticleGeometry.h"
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
constexpr float kDirectionEpsilon = 0.00001f;
const float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// White leaves the particle's colour unchanged in the vertex colour product: (255 + 1) · p >> 8 is
// p.
const uint8_t kWhite[4] = {255, 255, 255, 255};

// One mesh's channels as the writer reads them: a missing channel (absent, not in a format the
// writer reads, or no data) points at a constant with stride 0.
struct MeshChannels
{
    const uint8_t* position;
    const uint8_t* normal;
    const uint8_t* color;
    const uint8_t* tangent;
    const uint8_t* uv[4];
    uint32_t positionStride, normalStride, colorStride, tangentStride;
    uint32_t uvStride[4];
    uint32_t vertexCount;
};

// Sets the fallback first and replaces it only when the format is readable and there is data, so
// pointer and stride stay a matching pair. A null `fallback` lets the caller see that the channel
// is missing.
void Channel(const VertexData& data, int channel, uint32_t minDimension, bool color, const uint8_t* fallback, const uint8_t*& pointer, uint32_t& stride)
{
    pointer = fallback;
    stride = 0;
    const ChannelInfo& info = data.GetChannel(channel);
    const bool readable = color ? (info.format == kChannelFormatColor || info.format == kChannelFormatUNorm8) && info.dimension >= 4
                                : info.format == kChannelFormatFloat && info.dimension >= minDimension;
    const uint8_t* p = data.GetChannelPointer(channel);
    if (p == nullptr || !readable)
        return;
    pointer = p;
    stride = data.GetChannelStride(channel);
}

MeshChannels ReadMeshChannels(const SharedMeshData& mesh)
{
    const VertexData& data = mesh.m_VertexData;
    const uint8_t* zeros = reinterpret_cast<const uint8_t*>(kZeros);
    MeshChannels c;
    Channel(data, kShaderChannelVertex, 3, false, zeros, c.position, c.positionStride);
    Channel(data, kShaderChannelNormal, 3, false, zeros, c.normal, c.normalStride);
    Channel(data, kShaderChannelColor, 4, true, kWhite, c.color, c.colorStride);
    Channel(data, kShaderChannelTangent, 4, false, zeros, c.tangent, c.tangentStride);
    for (uint32_t u = 0; u < 4; ++u)
    {
        Channel(data, kShaderChannelTexCoord0 + int(u), 2, false, nullptr, c.uv[u], c.uvStride[u]);
        // A missing set repeats the nearest present one below it.
        if (c.uv[u] == nullptr)
        {
            // Sets are resolved in ascending order, so the one below already has a pointer: with
            // only set 0 present, sets 1 to 3 all read set 0, and with none present they read
            // zeros.
            c.uv[u] = u > 0 ? c.uv[u - 1] : zeros;
            c.uvStride[u] = u > 0 ? c.uvStride[u - 1] : 0;
        }
    }
    c.vertexCount = data.GetVertexCount();
    return c;
}

struct Basis
{
    Vector3f x, y, z;
};

Vector3f Times(const Basis& m, const Vector3f& v)
{
    return m.x * v.x + m.y * v.y + m.z * v.z;
}

// A vector no longer than the epsilon has no usable direction; returning the fallback avoids
// dividing by a length near zero.
Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    return length > kDirectionEpsilon ? v / length : fallback;
}

Basis ColumnsOf(const Matrix4x4f& m)
{
    return Basis{Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
                 Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))};
}

Basis FromQuaternion(const Quaternionf& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Basis{Vector3f(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)),
                 Vector3f(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)),
                 Vector3f(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y))};
}

// Expects a unit axis and an angle in radians. The half angle is the quaternion form of a full
// turn: π about y gives (0, 1, 0, 0), whose matrix takes x and z to their negatives.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(0.5f * angle);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}

// The particle's own turn: about its axis of rotation by its z angle, or its three Euler angles
// applied z, then x, then y.
Basis ParticleRotation(const ParticleSystemParticles& p, size_t i, bool negate)
{
    const float* rz = p.Channel(kParticleRotationZ);
    if (!p.UsesRotation3D())
    {
        // A single angle turns about +Y unless the particles carry their own axis; an axis too
        // short to normalize falls back to +Y as well. `negate` acts on the three-angle path only.
        Vector3f axis(0.0f, 1.0f, 0.0f);
        if (p.UsesAxisOfRotation())
            axis = NormalizeOr(Vector3f(p.Channel(kParticleAxisOfRotationX)[i], p.Channel(kParticleAxisOfRotationY)[i], p.Channel(kParticleAxisOfRotationZ)[i]),
                               Vector3f(0.0f, 1.0f, 0.0f));
        return FromQuaternion(AxisAngle(axis, rz[i]));
    }
    const float sign = negate ? -1.0f : 1.0f;
    const Quaternionf qx = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), sign * p.Channel(kParticleRotationX)[i]);
    const Quaternionf qy = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), sign * p.Channel(kParticleRotationY)[i]);
    const Quaternionf qz = AxisAngle(Vector3f(0.0f, 0.0f, 1.0f), sign * rz[i]);
    return FromQuaternion(qy * qx * qz);
}

// Reads the size channels when they are in use and the start sizes otherwise, with x on all axes
// for particles without 3D size. From age 100 on the stored size is ignored, yet the copy is still
// written, which keeps the vertex count equal to the walk's.
Vector3f ParticleSize(const ParticleSystemParticles& p, size_t i)
{
    if (p.Channel(kParticleAge)[i] >= 100.0f)
        return Vector3f();
    const bool size = p.UsesSize();
    const float x = p.Channel(size ? kParticleSizeX : kParticleStartSizeX)[i];
    if (!p.UsesSize3D())
        return Vector3f(x, x, x);
    return Vector3f(x, p.Channel(size ? kParticleSizeY : kParticleStartSizeY)[i], p.Channel(size ? kParticleSizeZ : kParticleStartSizeZ)[i]);
}

// Everything about one particle that every vertex of its copy shares.
struct ParticleFrame
{
    Basis scaled;   // M's 3x3: alignment x rotation, columns times size and system scale
    Basis turn;     // N: the same unscaled, for normals and tangents
    Vector3f position;
    Vector3f pivot;
    ColorRGBA32 color;
    float frame;    // texture-sheet position F x time, or -1 without frames
};

// Borrows its inputs by reference and the block by pointer, so it must not outlive the call that
// built it. Its methods are const but do write through the block and the output pointer.
struct Writer
{
    const MeshParticleInputs& in;
    const ParticleGeometryJobParams& params;
    const ParticleSystemParticles& particles;
    bool writeNormal, writeColor, writeTangent, custom;
    uint32_t blockStride;
    uint8_t* block;
    // Addresses of the streams within the first row; adding i · blockStride reaches particle i. A
    // null slot is skipped.
    StreamSlotTable slots;
    Basis base;
    Vector3f cameraPosition, cameraUp;

    Basis Alignment(const Vector3f& world, size_t i) const
    {
        const int32_t alignment = params.settings.renderAlignment;
        if (alignment != kParticleRenderAlignmentFacing && alignment != kParticleRenderAlignmentVelocity)
            return base;
        Vector3f d, up;
        if (alignment == kParticleRenderAlignmentFacing)
        {
            d = NormalizeOr(world - cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
            up = cameraUp;
        }
        else
        {
            const Vector3f v(particles.Channel(kParticleVelocityX)[i] + particles.Channel(kParticleAnimatedVelocityX)[i],
                             particles.Channel(kParticleVelocityY)[i] + particles.Channel(kParticleAnimatedVelocityY)[i],
                             particles.Channel(kParticleVelocityZ)[i] + particles.Channel(kParticleAnimatedVelocityZ)[i]);
            d = NormalizeOr(params.simulationToWorld.MultiplyVector3(v), Vector3f(0.0f, 0.0f, 1.0f));
            up = Vector3f(0.0f, 1.0f, 0.0f);
        }
        // d is the z axis and the cross products complete a right-handed set: up = +Y and d = +Z
        // give x = +X and y = +Y. With d parallel to up the first product is zero and x falls back
        // to +X.
        const Vector3f x = NormalizeOr(Cross(up, d), Vector3f(1.0f, 0.0f, 0.0f));
        return Basis{x, Cross(d, x), d};
    }

    // The world position has to be computed before Alignment, which needs it to face the camera.
    // `turn` is alignment times rotation, so the particle's own turn acts first.
    ParticleFrame Frame(size_t i) const
    {
        ParticleFrame f;
        const Vector3f local(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]);
        f.position = params.simulationToWorld.MultiplyPoint3(local);
        const Vector3f s = ParticleSize(particles, i);
        const Vector3f& pivot = params.settings.pivot;
        // The pivot's y and z trade places and z changes sign: pivot (0, 1, 0) at size 2 becomes
        // (0, 0, 2). Vertices adds it to the mesh position before applying the matrix, so it turns
        // with the copy.
        f.pivot = Vector3f(pivot.x * s.x, -pivot.z * s.y, pivot.y * s.z);
        f.color = in.arrays->colors != nullptr ? in.arrays->colors[i] : particles.Colors()[i];
        const Basis a = Alignment(f.position, i);
        const Basis r = ParticleRotation(particles, i, in.alignToDirection);
        f.turn = Basis{Times(a, r.x), Times(a, r.y), Times(a, r.z)};
        const Vector3f& scale = params.systemScale;
        // Scaling the columns stretches the mesh along its own axes before it is turned. `turn`
        // stays free of size and system scale.
        f.scaled = Basis{f.turn.x * (s.x * scale.x), f.turn.y * (s.y * scale.y), f.turn.z * (s.z * scale.z)};
        f.frame = in.arrays->frames != nullptr ? params.textureSheetFrameCount * in.arrays->frames[i] : -1.0f;
        return f;
    }

    // The set's coordinates, moved into the particle's texture-sheet frame when the set is one
    // the sheet animates.
    void Coordinates(const ParticleFrame& f, uint32_t set, float& a, float& b, bool& remapped) const
    {
        const uint8_t mask = params.GetTextureSheetFlags() & 0x3Fu;
        remapped = f.frame >= 0.0f && (mask & (1u << set)) != 0;
        if (!remapped)
            return;
        // Set 0 shows the current frame and other animated sets the next one, so a shader can
        // blend the two by the fraction written after set 1.
        const int32_t frame = int32_t(f.frame) + (set == 0 ? 0 : 1);
        const ParticleTextureSheetInfo& sheet = *in.sheet;
        if (sheet.enabled && sheet.spriteMode && sheet.sprites != nullptr && sheet.spriteCount > 0)
        {
            // The frame after the last repeats the last sprite: with 4 sprites, position 3 asks
            // set 1 for sprite 4 and gets sprite 3.
            const ParticleSpriteFrame& sprite = sheet.sprites[frame < sheet.spriteCount ? frame : sheet.spriteCount - 1];
            a = sprite.uMin + (sprite.uMax - sprite.uMin) * a;
            b = sprite.vMin + (sprite.vMax - sprite.vMin) * b;
            return;
        }
        const int32_t tilesX = int32_t(params.GetTextureSheetTilesX() > 0 ? params.GetTextureSheetTilesX() : 1);
        const float invX = params.textureSheetInvTilesX, invY = params.textureSheetInvTilesY;
        // Frames fill a row before moving to the next, starting at the top, where b is largest.
        // With 4 x 4 tiles, frame 5 is column 1 of row 1, so a becomes 0.25 + 0.25 a and b becomes
        // 0.5 + 0.25 b.
        a = float(frame % tilesX) * invX + a * invX;
        b = 1.0f - invY - float(frame / tilesX) * invY + b * invY;
    }

    // Writes position, normal, colour, texture coordinates or the custom row, and tangent back to
    // back without padding, and returns the address after the last vertex. The sizes written must
    // add up to the destination's stride, by which the caller finds each batch's start.
    uint8_t* Vertices(const MeshChannels& mesh, const ParticleFrame& f, size_t i, uint8_t* out) const
    {
        uint8_t* row = custom ? block + i * blockStride : nullptr;
        if (custom)
            PerParticleStreams(f, i);
        for (uint32_t j = 0; j < mesh.vertexCount; ++j)
        {
            float v[3], n[3], t[4];
            std::memcpy(v, mesh.position + size_t(j) * mesh.positionStride, 12);
            const Vector3f position = f.position + Times(f.scaled, Vector3f(v[0], v[1], v[2]) + f.pivot);
            std::memcpy(out, &position, 12);
            out += 12;
            if (writeNormal)
            {
                std::memcpy(n, mesh.normal + size_t(j) * mesh.normalStride, 12);
                const Vector3f normal = Times(f.turn, Vector3f(n[0], n[1], n[2]));
                std::memcpy(out, &normal, 12);
                out += 12;
            }
            if (writeColor)
            {
                const uint8_t* c = mesh.color + size_t(j) * mesh.colorStride;
                const uint8_t p[4] = {f.color.r, f.color.g, f.color.b, f.color.a};
                // Adding 1 lets a shift stand in for a division by 255: a mesh value of 128 and a
                // particle value of 200 give 129 · 200 >> 8 = 100.
                for (int k = 0; k < 4; ++k)
                    out[k] = uint8_t(((uint32_t(c[k]) + 1u) * p[k]) >> 8);
                out += 4;
            }
            out = TextureCoordinates(mesh, f, j, out, row);
            if (writeTangent)
            {
                std::memcpy(t, mesh.tangent + size_t(j) * mesh.tangentStride, 16);
                const Vector3f tangent = Times(f.turn, Vector3f(t[0], t[1], t[2]));
                std::memcpy(out, &tangent, 12);
                std::memcpy(out + 12, &t[3], 4);
                out += 16;
            }
        }
        return out;
    }

    uint8_t* TextureCoordinates(const MeshChannels& mesh, const ParticleFrame& f, uint32_t j, uint8_t* out, uint8_t* row) const
    {
        for (uint32_t u = 0; u < in.uvSetCount && u < 4; ++u)
        {
            float ab[2];
            std::memcpy(ab, mesh.uv[u] + size_t(j) * mesh.uvStride[u], 8);
            bool remapped = false;
            Coordinates(f, u, ab[0], ab[1], remapped);
            if (custom)
            {
                // `slot` points into the first row; the row's distance from the block's start
                // moves it to this particle.
                if (uint8_t* slot = slots.slots[kVertexStreamUV + u])
                    std::memcpy(slot + (row - block), ab, 8);
                continue;
            }
            std::memcpy(out, ab, 8);
            out += 8;
            if (u == 1)
            {
                // Set 1 is followed by the blend fraction and the full position: 2.25 gives (0.25,
                // 2.25). The pair is written as zeros when the sheet does not animate the set, so
                // the vertex layout stays the same.
                const float blend[2] = {remapped ? f.frame - std::trunc(f.frame) : 0.0f, remapped ? f.frame : 0.0f};
                std::memcpy(out, blend, 8);
                out += 8;
            }
        }
        if (!custom)
            return out;
        if (uint8_t* slot = slots.slots[kVertexStreamCornerIndex])
        {
            const float index = float(j);
            std::memcpy(slot + (row - block), &index, 4);
        }
        // The copy must come after the slot writes above, since the next vertex reuses the row and
        // overwrites them.
        std::memcpy(out, row, blockStride);
        return out + blockStride;
    }

    // Runs after FillParticleVertexStreams has supplied the slots, so the values written here are
    // the ones that stand. Velocity goes through the particle's turn, and speed is the length
    // after that.
    void PerParticleStreams(const ParticleFrame& f, size_t i) const
    {
        const size_t offset = i * blockStride;
        const Vector3f v(particles.Channel(kParticleVelocityX)[i] + particles.Channel(kParticleAnimatedVelocityX)[i],
                         particles.Channel(kParticleVelocityY)[i] + particles.Channel(kParticleAnimatedVelocityY)[i],
                         particles.Channel(kParticleVelocityZ)[i] + particles.Channel(kParticleAnimatedVelocityZ)[i]);
        const Vector3f velocity = Times(f.turn, v);
        if (uint8_t* slot = slots.slots[kVertexStreamVelocity])
            std::memcpy(slot + offset, &velocity, 12);
        if (uint8_t* slot = slots.slots[kVertexStreamSpeed])
        {
            const float speed = Magnitude(velocity);
            std::memcpy(slot + offset, &speed, 4);
        }
        if (uint8_t* slot = slots.slots[kVertexStreamCenter])
            std::memcpy(slot + offset, &f.position, 12);
    }
};

bool ListHas(const ParticleVertexStreamList& list, uint8_t code)
{
    const int count = GetVertexStreamCount(list);
    for (int k = 0; k < count; ++k)
        if (list.codes[k] == code)
            return true;
    return false;
}

Basis BaseAlignment(const ParticleGeometryJobParams& params)
{
    switch (params.settings.renderAlignment)
    {
        case kParticleRenderAlignmentLocal: return ColumnsOf(params.localAlignmentMatrix);
        case kParticleRenderAlignmentView:
        {
            const Basis view = ColumnsOf(params.viewToWorld);
            return Basis{-view.x, -view.y, -view.z};
        }
        default: return Basis{Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    }
}

// Indices of the rest of a batch, left unwritten by copies that did not fit: degenerate.
void PadIndices(uint16_t* indices, uint32_t from, uint32_t to)
{
    // Three equal indices form a triangle without area, which draws nothing. With `from` at or
    // past `to` nothing is written.
    for (uint32_t k = from; k < to; ++k)
        indices[k] = 0;
}
} // namespace

// Answers how many copies were written, which is less than the particle count when the batches run
// out or a copy does not fit.
uint32_t GenerateMeshParticles(const MeshParticleInputs& in, const MeshParticleDestination& out)
{
    const MeshParticleBatches& batches = *in.batches;
    const ParticleSystemParticles& particles = *in.particles;
    const ParticleGeometryJobParams& params = *in.params;
    const size_t count = particles.GetCount();
    if (batches.meshCount == 0 || batches.batchCount == 0 || count == 0 || out.vertices == nullptr)
        return 0;
    const int meshCount = batches.meshCount < kMaxParticleMeshes ? batches.meshCount : kMaxParticleMeshes;
    MeshChannels meshes[kMaxParticleMeshes];
    for (int m = 0; m < meshCount; ++m)
        meshes[m] = ReadMeshChannels(*batches.meshes[m].meshData);

    const ParticleRendererSettings& settings = params.settings;
    const bool custom = settings.useCustomVertexStreams;
    const uint32_t blockStride = custom ? ComputeParticleStreamBlockStride(settings.vertexStreams) : 1u;
    ParticleStreamBlock block(RoundUpParticleCount(count, 4) * blockStride + 16);
    Writer w{in, params, particles, ListHas(settings.vertexStreams, kVertexStreamNormal), ListHas(settings.vertexStreams, kVertexStreamColor),
             ListHas(settings.vertexStreams, kVertexStreamTangent), custom, blockStride, block.Data(), {}, BaseAlignment(params),
             Vector3f(params.viewToWorld.Get(0, 3), params.viewToWorld.Get(1, 3), params.viewToWorld.Get(2, 3)),
             Vector3f(params.viewToWorld.Get(0, 1), params.viewToWorld.Get(1, 1), params.viewToWorld.Get(2, 1))};
    if (custom)
        FillParticleVertexStreams(settings.vertexStreams, block.Data(), blockStride, particles.UsesRotation3D(), &params.textureSheetFrameCount, particles,
                                  in.arrays->frames, w.slots);

    // A sort order is used only when it covers all particles and passes the check; otherwise
    // particles are drawn in storage order.
    const ParticleSortEntry* order = in.arrays->sortOrder != nullptr && in.arrays->sortCount >= count &&
                                             ParticleSortOrderFits(in.arrays->sortOrder, count, particles.GetCount())
                                         ? in.arrays->sortOrder
                                         : nullptr;
    uint8_t* vertexOut = static_cast<uint8_t*>(out.vertices);
    uint32_t vertices = 0, indices = 0, written = 0, b = 0, batchStart = 0;
    for (size_t k = 0; k < count; ++k)
    {
        // A loop, because batch ends can be equal: if the first particle's mesh has more than
        // 65534 vertices, the walk records an end at particle 0 and batch 0 is empty.
        while (k >= batches.particleEnd[b])
        {
            if (out.indices != nullptr)
                PadIndices(out.indices, indices, batches.indexEnd[b] < out.indexCount ? batches.indexEnd[b] : out.indexCount);
            // Jumping to the recorded ends, not to where writing stopped, keeps the next batch
            // where the walk placed it even after copies were left out.
            vertices = batches.vertexEnd[b];
            indices = batches.indexEnd[b];
            vertexOut = static_cast<uint8_t*>(out.vertices) + size_t(vertices) * out.stride;
            batchStart = vertices;
            if (++b == batches.batchCount)
                return written;
        }
        const size_t i = order != nullptr ? order[k].index : k;
        if (i >= count)
            continue;
        // Uses the same seed and rule as the walk; another choice would make the counts disagree
        // with the batch ends.
        const int m = meshCount > 1 ? PickParticleMesh(particles.RandomSeeds()[i], meshCount) : 0;
        const MeshChannels& mesh = meshes[m];
        const MeshParticleEntry& entry = batches.meshes[m];
        const uint32_t indexCount = uint32_t(entry.indexCount);
        // The walk sized this batch; a copy past its ends (another order than the walk's) or past
        // the destination is left out rather than written over a neighbour.
        const bool fits = vertices + mesh.vertexCount <= batches.vertexEnd[b] && indices + indexCount <= batches.indexEnd[b] &&
                          vertices + mesh.vertexCount <= out.vertexCount && (out.indices == nullptr || indices + indexCount <= out.indexCount);
        AssertMsg(fits || order != nullptr, "A mesh particle batch holds fewer vertices than its particles");
        if (!fits)
            continue;
        const ParticleFrame f = w.Frame(i);
        vertexOut = w.Vertices(mesh, f, i, vertexOut);
        if (out.indices != nullptr)
        {
            // Indices count from the batch's first vertex to fit 16 bits: after two copies of a
            // 24-vertex mesh in the batch, the third adds 48.
            const uint16_t base = uint16_t(vertices - batchStart);
            for (uint32_t x = 0; x < indexCount; ++x)
                out.indices[indices + x] = uint16_t(entry.indices[x] + base);
        }
        vertices += mesh.vertexCount;
        indices += indexCount;
        ++written;
    }
    // Reached when the loop ends inside a batch, as it does when the last end equals the count.
    // The loop pads a batch only when a later particle passes its end, so index space left by
    // skipped copies is padded here.
    if (out.indices != nullptr && b < batches.batchCount)
        PadIndices(out.indices, indices, batches.indexEnd[b] < out.indexCount ? batches.indexEnd[b] : out.indexCount);
    return written;
}
