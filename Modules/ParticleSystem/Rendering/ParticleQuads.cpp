#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/QuadLanes.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Every instance the selection can return, in one list: the explicit instantiations and the
// selection table are both made from it. (general path, render mode, alignment class, 3D rotation)
#define PARTICLE_QUAD_INSTANCES(X)                                                      \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, true)           \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, true)         \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, true)           \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, false)          \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, false)        \
    X(true, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false)          \
    X(true, kParticleRenderModeStretch, kParticleQuadAlignmentMatrix, false)            \
    X(true, kParticleRenderModeHorizontalBillboard, kParticleQuadAlignmentMatrix, false) \
    X(true, kParticleRenderModeVerticalBillboard, kParticleQuadAlignmentMatrix, false)  \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, true)          \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, true)        \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, true)          \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentFacing, false)         \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentVelocity, false)       \
    X(false, kParticleRenderModeBillboard, kParticleQuadAlignmentMatrix, false)         \
    X(false, kParticleRenderModeStretch, kParticleQuadAlignmentMatrix, false)           \
    X(false, kParticleRenderModeHorizontalBillboard, kParticleQuadAlignmentMatrix, false) \
    X(false, kParticleRenderModeVerticalBillboard, kParticleQuadAlignmentMatrix, false)

// The per-group steps are one function per instance: their lanes stay in registers between steps.
#define QUAD_INLINE inline __attribute__((always_inline))

namespace
{
constexpr uint32_t kFlipURandomOffset = 0x294FB5C7u;
constexpr uint32_t kFlipVRandomOffset = 0x00D4CB82u;
constexpr float kGeneralPathPivotSquaredLength = 0.00001f;
constexpr float kSmallestQuadSize = 0.000001f;
constexpr float kDeadAgePercent = 100.0f;
constexpr float kQuarterPi = 0.785398185f;
// The stretch direction's reciprocal length: the bare estimate, scaled towards the true value.
constexpr float kStretchEstimateScale = 1.00024426f;
// Frame counts are whole floats; beyond 2^24 they are no longer exact.
constexpr float kLargestFrameCount = 16777216.0f;
constexpr uint8_t kSheetFramesFlag = 0x40;
// Rows of the per-particle block filled at a time for unsorted custom layouts.
constexpr size_t kCustomChunkRows = 256;
constexpr uint8_t kSheetFlipFlag = 0x80;

const float kDefaultU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
const float kDefaultV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
alignas(16) const float kDefaultDrawnU[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
alignas(16) const float kDefaultDrawnV[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// The texture-sheet side of a call: which frames exist and where their coordinates come from.
struct SheetSetup
{
    const float* frames = nullptr;  // null: every particle shows the whole texture
    float frameCount = 0.0f;
    // Frames are looked up in [0, frameLimit - 1]; 0 means no lookup at all.
    int32_t frameLimit = 0;
    bool spriteMode = false;
    const ParticleSpriteFrame* sprites = nullptr;
    bool firstSet = false;   // mask bit 0: the first coordinate set follows the frame
    bool secondSet = false;  // mask bit 1: the second set holds the next frame
    int32_t tilesX = 1, tilesY = 1;
    float invTilesX = 1.0f, invTilesY = 1.0f;
    bool flip = false;
    float flipU = 0.0f, flipV = 0.0f;
};

struct QuadSetup
{
    M34 simulationToWorld, worldToView, viewToWorld, simulationToView;
    // The matrix class's quad axes: S x M3(alignment matrix) with S = diag(sx, sz, sy).
    V3 axisX, axisY, axisZ;
    // S x M3(viewToWorld): view-space offsets to world space for stretched and flat quads.
    V3 viewX, viewY, viewZ;
    // The flat modes' quad axes, taken to world space.
    V3 flatA, flatB;
    V3 cameraPosition, cameraUp;
    V3 cameraVelocityTerm;
    V3 flatNormal;
    F4 normalBend;
    F4 depthPlane[4];
    F4 minSizeScale, minSizeOffset, maxSizeScale, maxSizeOffset;
    F4 scaleX, scaleY, scaleZ;
    F4 pivotX, pivotY, pivotZ;
    F4 stretchLength;  // m_LengthScale x sx
    F4 velocityScale;

    size_t count = 0;
    const float* position[3];
    const float* velocity[3];
    const float* animatedVelocity[3];
    const float* rotation[3];  // x and y null without 3D rotations
    const float* sizeX;
    const float* sizeY;
    const float* age;
    const uint32_t* seeds;
    const ColorRGBA32* colors;
    const ParticleSortEntry* sortOrder = nullptr;
    size_t sortCount = 0;
    SheetSetup sheet;
};

// Lanes of one group of four particles and everything the quads need from them.
struct QuadLanes
{
    alignas(16) uint32_t index[4];
    alignas(16) uint32_t seed[4];
    alignas(16) uint32_t color[4];
    alignas(16) int32_t frame[4];  // the frame looked up, -1 for none
    V3 position, velocity;
    F4 rotX, rotY, rotZ;
    F4 sizeX, sizeY;            // before the sprite ratios
    F4 spriteSizeX, spriteSizeY;  // after them
    F4 spritePivotX, spritePivotY;
    F4 age;
    V3 world;
    V3 worldVelocity;
    F4 halfX, halfY;
};

// One group's vertices, lane by lane, ready for plain stores.
struct QuadBlock
{
    alignas(16) float corner[4][3][4];  // [corner][axis][lane]
    alignas(16) float normal[4][3][4];
    alignas(16) float tangent[3][4];
    alignas(16) float center[3][4];
    alignas(16) float worldVelocity[3][4];
    // Each corner's own coordinates, [lane][corner]: the custom layout's.
    float u[4][4], v[4][4];
    float u2[4][4], v2[4][4];
    // The default layout's, [corner][lane]: vertex k shows corner k ^ flip of its particle.
    alignas(16) float drawnU[4][4];
    alignas(16) float drawnV[4][4];
};

V3 MatrixColumnScaled(const Matrix4x4f& m, int column, const Vector3f& scale)
{
    // S exchanges y and z: world y follows the system's z scale, world z its y scale.
    return SplatV3(m.Get(0, column) * scale.x, m.Get(1, column) * scale.z, m.Get(2, column) * scale.y);
}

V3 ToLanes(const Vector3f& v)
{
    return SplatV3(v.x, v.y, v.z);
}

V3 TimesLinear(const V3& x, const V3& y, const V3& z, const Vector3f& v)
{
    return x * Splat(v.x) + y * Splat(v.y) + z * Splat(v.z);
}

int32_t FrameLimit(float frameCount)
{
    if (!(frameCount >= 1.0f))
        return 0;
    return int32_t(frameCount < kLargestFrameCount ? frameCount : kLargestFrameCount);
}

void InitSheetSetup(SheetSetup& s, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet, const ParticleGeometryJobArrays& arrays)
{
    const uint8_t flags = params.GetTextureSheetFlags();
    s.flip = (flags & kSheetFlipFlag) != 0;
    s.flipU = sheet.flipU;
    s.flipV = sheet.flipV;
    if ((flags & kSheetFramesFlag) == 0 || arrays.frames == nullptr)
        return;
    s.frames = arrays.frames;
    s.frameCount = params.textureSheetFrameCount;
    s.firstSet = (flags & 1u) != 0;
    s.secondSet = (flags & 2u) != 0;
    s.frameLimit = FrameLimit(s.frameCount);
    s.spriteMode = sheet.enabled && sheet.spriteMode;
    if (s.spriteMode)
    {
        s.sprites = sheet.sprites;
        const int32_t spriteCount = sheet.sprites != nullptr && sheet.spriteCount > 0 ? sheet.spriteCount : 0;
        s.frameLimit = s.frameLimit < spriteCount ? s.frameLimit : spriteCount;
        return;
    }
    s.tilesX = int32_t(params.GetTextureSheetTilesX());
    s.tilesY = int32_t(params.GetTextureSheetTilesY());
    if (s.tilesX == 0 || s.tilesY == 0)
    {
        s.frameLimit = 0;
        return;
    }
    s.invTilesX = 1.0f / float(s.tilesX);
    s.invTilesY = 1.0f / float(s.tilesY);
}

void InitQuadSetup(QuadSetup& s, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet, const ParticleSystemParticles& particles,
                   const ParticleGeometryJobArrays& arrays)
{
    const ParticleRendererSettings& settings = params.settings;
    const Vector3f& scale = params.systemScale;
    s.simulationToWorld.Set(params.simulationToWorld);
    s.worldToView.Set(params.worldToView);
    s.viewToWorld.Set(params.viewToWorld);
    s.simulationToView.Set(params.simulationToView);

    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f& alignment = settings.renderAlignment == kParticleRenderAlignmentWorld   ? identity
                                  : settings.renderAlignment == kParticleRenderAlignmentLocal ? params.localAlignmentMatrix
                                                                                              : params.viewToWorld;
    s.axisX = MatrixColumnScaled(alignment, 0, scale);
    s.axisY = MatrixColumnScaled(alignment, 1, scale);
    s.axisZ = MatrixColumnScaled(alignment, 2, scale);
    s.viewX = MatrixColumnScaled(params.viewToWorld, 0, scale);
    s.viewY = MatrixColumnScaled(params.viewToWorld, 1, scale);
    s.viewZ = MatrixColumnScaled(params.viewToWorld, 2, scale);
    s.flatA = TimesLinear(s.viewX, s.viewY, s.viewZ, params.billboardAxisA);
    s.flatB = TimesLinear(s.viewX, s.viewY, s.viewZ, params.billboardAxisB);
    s.cameraPosition = SplatV3(params.viewToWorld.Get(0, 3), params.viewToWorld.Get(1, 3), params.viewToWorld.Get(2, 3));
    s.cameraUp = SplatV3(params.viewToWorld.Get(0, 1), params.viewToWorld.Get(1, 1), params.viewToWorld.Get(2, 1));
    s.cameraVelocityTerm = ToLanes(params.cameraVelocity * (settings.cameraVelocityScale * scale.x));
    s.flatNormal = ToLanes(params.flatNormal);
    s.normalBend = Splat(params.normalBendScale);
    for (int c = 0; c < 4; ++c)
        s.depthPlane[c] = Splat(params.viewDepthPlane[c]);
    s.minSizeScale = Splat(params.minSizeScale);
    s.minSizeOffset = Splat(params.minSizeOffset);
    s.maxSizeScale = Splat(params.maxSizeScale);
    s.maxSizeOffset = Splat(params.maxSizeOffset);
    s.scaleX = Splat(scale.x);
    s.scaleY = Splat(scale.y);
    s.scaleZ = Splat(scale.z);
    s.pivotX = Splat(settings.pivot.x);
    s.pivotY = Splat(settings.pivot.y);
    s.pivotZ = Splat(settings.pivot.z);
    s.stretchLength = Splat(settings.lengthScale * scale.x);
    s.velocityScale = Splat(settings.velocityScale);

    s.count = particles.GetCount();
    for (int c = 0; c < 3; ++c)
    {
        s.position[c] = particles.Channel(ParticleChannel(kParticlePositionX + c));
        s.velocity[c] = particles.Channel(ParticleChannel(kParticleVelocityX + c));
        s.animatedVelocity[c] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + c));
        s.rotation[c] = c == 2 || particles.UsesRotation3D() ? particles.Channel(ParticleChannel(kParticleRotationX + c)) : nullptr;
    }
    const bool sized = particles.UsesSize();
    s.sizeX = particles.Channel(sized ? kParticleSizeX : kParticleStartSizeX);
    s.sizeY = particles.UsesSize3D() ? particles.Channel(sized ? kParticleSizeY : kParticleStartSizeY) : s.sizeX;
    s.age = particles.Channel(kParticleAge);
    s.seeds = particles.RandomSeeds();
    s.colors = arrays.colors != nullptr ? arrays.colors : particles.Colors();
    // The order covers the padded count; a shorter one is not used.
    if (arrays.sortOrder != nullptr && arrays.sortCount >= s.count && arrays.sortCount > 0)
    {
        s.sortOrder = arrays.sortOrder;
        s.sortCount = arrays.sortCount;
    }
    InitSheetSetup(s.sheet, params, sheet, arrays);
}

// The frame of sheet time t: floor(t x count), kept inside [0, limit - 1]; NaN gives 0.
int32_t SheetFrame(float t, float frameCount, int32_t limit)
{
    const float f = t * frameCount;
    if (!(f >= 0.0f))
        return 0;
    if (f >= float(limit - 1))
        return limit - 1;
    return int32_t(f);
}

template<bool Rotation3D>
QUAD_INLINE void GatherLanes(const QuadSetup& s, size_t first, QuadLanes& lanes)
{
    alignas(16) float values[16][4];
    const float* frames = s.sheet.frames;
    float frameValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (s.sortOrder == nullptr)
    {
        for (int k = 0; k < 4; ++k)
            lanes.index[k] = uint32_t(first) + uint32_t(k);
        std::memcpy(lanes.seed, s.seeds + first, sizeof(lanes.seed));
        std::memcpy(lanes.color, s.colors + first, sizeof(lanes.color));
        if (frames != nullptr)
            std::memcpy(frameValue, frames + first, sizeof(frameValue));
    }
    for (int k = 0; k < 4 && s.sortOrder != nullptr; ++k)
    {
        uint32_t p = uint32_t(first + size_t(k));
        if (s.sortOrder != nullptr)
        {
            const size_t entry = first + size_t(k) < s.sortCount ? first + size_t(k) : s.sortCount - 1;
            p = s.sortOrder[entry].index;
        }
        lanes.index[k] = p;
        lanes.seed[k] = s.seeds[p];
        std::memcpy(&lanes.color[k], &s.colors[p], 4);
        if (frames != nullptr)
            frameValue[k] = frames[p];
        for (int c = 0; c < 3; ++c)
        {
            values[c][k] = s.position[c][p];
            values[3 + c][k] = s.velocity[c][p] + s.animatedVelocity[c][p];
        }
        values[6][k] = s.rotation[2][p];
        values[7][k] = s.sizeX[p];
        values[8][k] = s.sizeY[p];
        values[9][k] = s.age[p];
        if (Rotation3D && s.rotation[0] != nullptr)
        {
            values[10][k] = s.rotation[0][p];
            values[11][k] = s.rotation[1][p];
        }
    }
    if (s.sortOrder == nullptr)
    {
        lanes.position = V3{Load4(s.position[0] + first), Load4(s.position[1] + first), Load4(s.position[2] + first)};
        lanes.velocity = V3{Load4(s.velocity[0] + first) + Load4(s.animatedVelocity[0] + first), Load4(s.velocity[1] + first) + Load4(s.animatedVelocity[1] + first),
                            Load4(s.velocity[2] + first) + Load4(s.animatedVelocity[2] + first)};
        lanes.rotZ = Load4(s.rotation[2] + first);
        lanes.sizeX = Load4(s.sizeX + first);
        lanes.sizeY = Load4(s.sizeY + first);
        lanes.age = Load4(s.age + first);
        const bool has3D = Rotation3D && s.rotation[0] != nullptr;
        lanes.rotX = has3D ? Load4(s.rotation[0] + first) : Splat(0.0f);
        lanes.rotY = has3D ? Load4(s.rotation[1] + first) : Splat(0.0f);
    }
    else
    {
        lanes.position = V3{Load4(values[0]), Load4(values[1]), Load4(values[2])};
        lanes.velocity = V3{Load4(values[3]), Load4(values[4]), Load4(values[5])};
        lanes.rotZ = Load4(values[6]);
        lanes.sizeX = Load4(values[7]);
        lanes.sizeY = Load4(values[8]);
        lanes.age = Load4(values[9]);
        const bool has3D = Rotation3D && s.rotation[0] != nullptr;
        lanes.rotX = has3D ? Load4(values[10]) : Splat(0.0f);
        lanes.rotY = has3D ? Load4(values[11]) : Splat(0.0f);
    }

    if (s.sheet.frameLimit == 0)
    {
        for (int k = 0; k < 4; ++k)
            lanes.frame[k] = -1;
        lanes.spriteSizeX = lanes.sizeX;
        lanes.spriteSizeY = lanes.sizeY;
        lanes.spritePivotX = lanes.spritePivotY = Splat(0.0f);
        return;
    }
    // Sprite frames change the particle's size and pivot.
    alignas(16) float ratioX[4] = {1.0f, 1.0f, 1.0f, 1.0f}, ratioY[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    alignas(16) float pivotX[4] = {0.0f, 0.0f, 0.0f, 0.0f}, pivotY[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
    {
        lanes.frame[k] = SheetFrame(frameValue[k], s.sheet.frameCount, s.sheet.frameLimit);
        if (lanes.frame[k] >= 0 && s.sheet.spriteMode)
        {
            const ParticleSpriteFrame& sprite = s.sheet.sprites[lanes.frame[k]];
            ratioX[k] = sprite.widthRatio;
            ratioY[k] = sprite.heightRatio;
            pivotX[k] = sprite.pivotOffsetX;
            pivotY[k] = sprite.pivotOffsetY;
        }
    }
    lanes.spriteSizeX = lanes.sizeX * Load4(ratioX);
    lanes.spriteSizeY = lanes.sizeY * Load4(ratioY);
    lanes.spritePivotX = Load4(pivotX);
    lanes.spritePivotY = Load4(pivotY);
}

// World position, world velocity and the half sizes after the on-screen size limits; a dead
// particle (or a NaN age) gets half sizes of 0.
QUAD_INLINE void PlaceLanes(const QuadSetup& s, QuadLanes& lanes)
{
    lanes.world = s.simulationToWorld.MultiplyPoint(lanes.position);
    lanes.worldVelocity = s.simulationToWorld.MultiplyVector(lanes.velocity);
    const V3& p = lanes.position;
    const F4 depth = s.depthPlane[0] * p.x + s.depthPlane[1] * p.y + s.depthPlane[2] * p.z + s.depthPlane[3];
    const F4 big = Max(Max(lanes.spriteSizeX, lanes.spriteSizeY), Splat(kSmallestQuadSize));
    const F4 minW = s.minSizeScale * depth + s.minSizeOffset;
    const F4 maxW = s.maxSizeScale * depth + s.maxSizeOffset;
    const F4 zero = Splat(0.0f), half = Splat(0.5f);
    F4 h = Select(GreaterEqual(minW, zero), half * Max(big, minW), zero);
    h = Select(GreaterEqual(maxW, zero), Min(h, half * maxW), h);
    const F4 alive = Less(lanes.age, Splat(kDeadAgePercent));
    const F4 scale = Select(alive, h / big, zero);
    lanes.halfX = scale * lanes.spriteSizeX;
    lanes.halfY = scale * lanes.spriteSizeY;
}

struct QuadCorners
{
    V3 corner[4];
    V3 direction[4];  // unit offset of the unpivoted corner, for the normal
};

// The pivot offset in quad-local units: (px sizeX + spx sizeX', py sizeY + spy sizeY', pz sizeX).
QUAD_INLINE void PivotOffsets(const QuadSetup& s, const QuadLanes& lanes, F4& x, F4& y, F4& z)
{
    x = s.pivotX * lanes.sizeX + lanes.spritePivotX * lanes.spriteSizeX;
    y = s.pivotY * lanes.sizeY + lanes.spritePivotY * lanes.spriteSizeY;
    z = s.pivotZ * lanes.sizeX;
}

template<bool General, int Alignment, bool Rotation3D>
QUAD_INLINE void BillboardCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    V3 X = s.axisX, Y = s.axisY, Z = s.axisZ;
    if constexpr (Alignment != kParticleQuadAlignmentMatrix)
    {
        V3 f, r;
        if constexpr (Alignment == kParticleQuadAlignmentFacing)
        {
            f = NormalizeOr(lanes.world - s.cameraPosition, SplatV3(0.0f, 0.0f, 1.0f));
            r = NormalizeOr(Cross(s.cameraUp, f), SplatV3(1.0f, 0.0f, 0.0f));
        }
        else
        {
            f = NormalizeOr(lanes.worldVelocity, SplatV3(0.0f, 0.0f, 1.0f));
            r = NormalizeOr(V3{-f.y, f.x, Splat(0.0f)}, SplatV3(1.0f, 0.0f, 0.0f));
        }
        X = r * s.scaleX;
        Y = Cross(f, r) * s.scaleY;
        Z = f * s.scaleZ;
    }
    V3 rx, ry, rz;
    if constexpr (Rotation3D)
    {
        F4 sx, cx, sy, cy, sz, cz;
        SinCos(lanes.rotX, sx, cx);
        SinCos(lanes.rotY, sy, cy);
        SinCos(lanes.rotZ, sz, cz);
        rx = X * (cy * cz - sx * sy * sz) - Y * (cx * sz) + Z * (sy * cz + sx * cy * sz);
        ry = X * (sx * sy * cz + cy * sz) + Y * (cx * cz) + Z * (sy * sz - sx * cy * cz);
        rz = Y * sx - X * (cx * sy) + Z * (cx * cy);
    }
    else
    {
        F4 sz, cz;
        SinCos(lanes.rotZ, sz, cz);
        rx = X * cz - Y * sz;
        ry = X * sz + Y * cz;
        rz = Z;
    }
    const V3 ox = rx * lanes.halfX;
    const V3 oy = ry * lanes.halfY;
    const V3 o0 = oy - ox;
    const V3 o1 = oy + ox;
    V3 base = lanes.world;
    if constexpr (General)
    {
        F4 px, py, pz;
        PivotOffsets(s, lanes, px, py, pz);
        base = base + rx * px + ry * py + rz * pz;
    }
    q.corner[0] = base + o0;
    q.corner[1] = base + o1;
    q.corner[2] = base - o0;
    q.corner[3] = base - o1;
    q.direction[0] = NormalizeOrZero(o0);
    q.direction[1] = NormalizeOrZero(o1);
    q.direction[2] = -q.direction[0];
    q.direction[3] = -q.direction[1];
}

// Built in view space, where the camera sits at the origin: the head at the particle, the tail
// behind it along the velocity relative to the camera, the width across both as seen.
template<bool General>
QUAD_INLINE void StretchedCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    V3 head = s.worldToView.MultiplyPoint(lanes.world);
    const V3 v = s.simulationToView.MultiplyVector(lanes.velocity) - s.cameraVelocityTerm;
    const F4 sq = Dot(v, v);
    const F4 inv = Select(Less(Splat(kQuadZeroSquaredLength), sq), F4{_mm_rsqrt_ps(sq.v)} * Splat(kStretchEstimateScale), Splat(0.0f));
    if constexpr (General)
        head = head + v * (Splat(2.0f) * s.pivotY * lanes.spriteSizeY * inv);
    const F4 k = lanes.spriteSizeY * s.stretchLength * inv + s.velocityScale;
    const V3 tail = head - v * k;
    const V3 across = Cross(tail, head);
    const V3 width = NormalizeOrZero(V3{across.x, across.y, Splat(0.0f)});
    const F4 wx = width.x * lanes.halfX, wy = width.y * lanes.halfX;
    const V3 o = s.viewX * wx + s.viewY * wy;
    if constexpr (General)
    {
        const F4 shift = Splat(2.0f) * s.pivotX;
        const V3 offset{wx * shift, wy * shift, Splat(0.0f)};
        const V3 headWorld = s.viewToWorld.MultiplyPoint(head + offset);
        const V3 tailWorld = s.viewToWorld.MultiplyPoint(tail + offset);
        q.corner[0] = headWorld + o;
        q.corner[1] = tailWorld + o;
        q.corner[2] = tailWorld - o;
        q.corner[3] = headWorld - o;
    }
    else
    {
        const V3 tailWorld = s.viewToWorld.MultiplyPoint(tail);
        q.corner[0] = lanes.world + o;
        q.corner[1] = tailWorld + o;
        q.corner[2] = tailWorld - o;
        q.corner[3] = lanes.world - o;
    }
    q.direction[0] = NormalizeOrZero(o);
    q.direction[1] = q.direction[0];
    q.direction[2] = -q.direction[0];
    q.direction[3] = q.direction[2];
}

// Horizontal and vertical quads: the corners lie on a circle of the half size around the centre,
// a quarter turn ahead of the particle's rotation, in the plane of the two prepared axes.
template<bool General>
QUAD_INLINE void FlatCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    F4 sinPhi, cosPhi;
    SinCos(lanes.rotZ + Splat(kQuarterPi), sinPhi, cosPhi);
    const V3 e0 = s.flatA * (lanes.halfX * cosPhi) + s.flatB * (lanes.halfY * sinPhi);
    const V3 e1 = s.flatB * (lanes.halfY * cosPhi) - s.flatA * (lanes.halfX * sinPhi);
    V3 base = lanes.world;
    if constexpr (General)
    {
        F4 px, py, pz, sinT, cosT;
        PivotOffsets(s, lanes, px, py, pz);
        SinCos(lanes.rotZ, sinT, cosT);
        // Turned by -theta in the view's y-z plane: sin(-theta) = -sin(theta).
        base = base + s.viewX * px + s.viewY * (pz * cosT - py * sinT) + s.viewZ * (py * cosT + pz * sinT);
    }
    q.corner[0] = base + e0;
    q.corner[1] = base + e1;
    q.corner[2] = base - e0;
    q.corner[3] = base - e1;
    q.direction[0] = NormalizeOrZero(e0);
    q.direction[1] = NormalizeOrZero(e1);
    q.direction[2] = -q.direction[0];
    q.direction[3] = -q.direction[1];
}

void StoreV3(float out[3][4], const V3& v)
{
    Store4(out[0], v.x);
    Store4(out[1], v.y);
    Store4(out[2], v.z);
}

// The tangent, centre and world velocity exist only in custom layouts.
template<bool Custom>
QUAD_INLINE void FillBlockGeometry(const QuadSetup& s, const QuadLanes& lanes, const QuadCorners& q, QuadBlock& block)
{
    for (int k = 0; k < 4; ++k)
    {
        StoreV3(block.corner[k], q.corner[k]);
        StoreV3(block.normal[k], s.flatNormal + q.direction[k] * s.normalBend);
    }
    if constexpr (Custom)
    {
        StoreV3(block.tangent, NormalizeOrZero(q.corner[1] - q.corner[0]));
        StoreV3(block.center, lanes.world);
        StoreV3(block.worldVelocity, lanes.worldVelocity);
    }
}

// The cell of frame i: a grid cell (row 0 at the top) or a sprite's rectangle; frames past the
// grid lie below the sheet, sprite frames past the table wrap to the first.
void FrameCell(const SheetSetup& sheet, int32_t frame, float u[4], float v[4])
{
    float left, right, bottom, top;
    if (sheet.spriteMode)
    {
        const ParticleSpriteFrame& sprite = sheet.sprites[frame < sheet.frameLimit ? frame : 0];
        left = sprite.uMin, right = sprite.uMax, bottom = sprite.vMin, top = sprite.vMax;
    }
    else
    {
        const int32_t row = frame / sheet.tilesX;
        const int32_t column = frame - sheet.tilesX * row;
        left = float(column) / float(sheet.tilesX);
        right = left + sheet.invTilesX;
        bottom = 1.0f - sheet.invTilesY - float(row) / float(sheet.tilesY);
        top = bottom + sheet.invTilesY;
    }
    u[0] = left, v[0] = top;
    u[1] = right, v[1] = top;
    u[2] = right, v[2] = bottom;
    u[3] = left, v[3] = bottom;
}

template<bool Custom>
QUAD_INLINE void FillBlockTexCoords(const SheetSetup& sheet, const QuadLanes& lanes, QuadBlock& block)
{
    for (int lane = 0; lane < 4 && (Custom || sheet.frameLimit != 0 || sheet.flip); ++lane)
    {
        std::memcpy(block.u[lane], kDefaultU, sizeof(kDefaultU));
        std::memcpy(block.v[lane], kDefaultV, sizeof(kDefaultV));
        std::memcpy(block.u2[lane], kDefaultU, sizeof(kDefaultU));
        std::memcpy(block.v2[lane], kDefaultV, sizeof(kDefaultV));
    }
    if (sheet.frameLimit == 0 && !sheet.flip)
    {
        std::memcpy(block.drawnU, kDefaultDrawnU, sizeof(kDefaultDrawnU));
        std::memcpy(block.drawnV, kDefaultDrawnV, sizeof(kDefaultDrawnV));
        return;
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        if (lanes.frame[lane] >= 0 && sheet.firstSet)
            FrameCell(sheet, lanes.frame[lane], block.u[lane], block.v[lane]);
        if (lanes.frame[lane] >= 0 && sheet.secondSet)
            FrameCell(sheet, lanes.frame[lane] + 1, block.u2[lane], block.v2[lane]);
        uint32_t flip = 0;
        if (sheet.flip)
        {
            if (ParticleRandom01(lanes.seed[lane], kFlipURandomOffset) < sheet.flipU)
                flip ^= 1u;
            if (ParticleRandom01(lanes.seed[lane], kFlipVRandomOffset) < sheet.flipV)
                flip ^= 3u;
        }
        for (uint32_t k = 0; k < 4; ++k)
        {
            block.drawnU[k][lane] = block.u[lane][k ^ flip];
            block.drawnV[k][lane] = block.v[lane][k ^ flip];
        }
    }
}

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D, bool Custom>
void BuildBlock(const QuadSetup& s, size_t first, QuadLanes& lanes, QuadBlock& block)
{
    GatherLanes<Rotation3D>(s, first, lanes);
    PlaceLanes(s, lanes);
    QuadCorners q;
    if constexpr (RenderMode == kParticleRenderModeBillboard)
        BillboardCorners<General, Alignment, Rotation3D>(s, lanes, q);
    else if constexpr (RenderMode == kParticleRenderModeStretch)
        StretchedCorners<General>(s, lanes, q);
    else
        FlatCorners<General>(s, lanes, q);
    FillBlockGeometry<Custom>(s, lanes, q, block);
    FillBlockTexCoords<Custom>(s.sheet, lanes, block);
}

inline float* Put3(float* out, const float (*values)[4], int lane)
{
    out[0] = values[0][lane];
    out[1] = values[1][lane];
    out[2] = values[2][lane];
    return out + 3;
}

// Writes the first `laneCount` quads of the block in the default layout. The four quads are
// assembled in a small aligned buffer and leave it in 16-byte stores that bypass the cache when
// the region allows: the region is written once and read only by the graphics device.
QUAD_INLINE float* WriteDefaultVertices(const QuadBlock& block, const QuadLanes& lanes, int laneCount, float* out)
{
    alignas(16) float staged[4 * 4 * 9];
    const __m128 colors = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.color)));
    for (int k = 0; k < 4; ++k)
    {
        // Two 4 x 4 transposes turn [axis][lane] into each lane's (x, y, z, nx) and (ny, nz, colour, u).
        __m128 a0 = _mm_load_ps(block.corner[k][0]), a1 = _mm_load_ps(block.corner[k][1]);
        __m128 a2 = _mm_load_ps(block.corner[k][2]), a3 = _mm_load_ps(block.normal[k][0]);
        __m128 b0 = _mm_load_ps(block.normal[k][1]), b1 = _mm_load_ps(block.normal[k][2]);
        __m128 b2 = colors, b3 = _mm_load_ps(block.drawnU[k]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 first[4] = {a0, a1, a2, a3};
        const __m128 second[4] = {b0, b1, b2, b3};
        for (int lane = 0; lane < 4; ++lane)
        {
            float* vertex = staged + lane * 36 + k * 9;
            _mm_storeu_ps(vertex, first[lane]);
            _mm_storeu_ps(vertex + 4, second[lane]);
            vertex[8] = block.drawnV[k][lane];
        }
    }
    const size_t floats = size_t(laneCount) * 36;
    if ((reinterpret_cast<uintptr_t>(out) & 15u) == 0)
        for (size_t i = 0; i < floats; i += 4)
            _mm_stream_ps(out + i, _mm_load_ps(staged + i));
    else
        std::memcpy(out, staged, floats * 4);
    return out + floats;
}

// The custom layout's view of the slot table.
struct CustomLayout
{
    uint8_t* block;
    uint32_t stride;
    bool normal, color, tangent;
    uint8_t* uv;
    uint8_t* uv2;
    uint8_t* cornerIndex;
    uint8_t* center;
    uint8_t* velocity;
    uint8_t* speed;

    uint32_t VertexBytes() const { return 12u + (normal ? 12u : 0u) + (color ? 4u : 0u) + stride + (tangent ? 16u : 0u); }
};

void PutRowFloats(uint8_t* slot, uint32_t stride, uint32_t row, const float* values, int count)
{
    if (slot != nullptr)
        std::memcpy(slot + size_t(row) * stride, values, size_t(count) * 4);
}

// A row is a few dozen bytes, a multiple of 4: inline copies beat a library call per vertex.
QUAD_INLINE void CopyRow(uint8_t* out, const uint8_t* row, uint32_t bytes)
{
    uint32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_ps(reinterpret_cast<float*>(out + i), _mm_loadu_ps(reinterpret_cast<const float*>(row + i)));
    for (; i < bytes; i += 4)
        std::memcpy(out + i, row + i, 4);
}

// Row r of the block holds particle firstRow + r.
uint8_t* WriteCustomVertices(const CustomLayout& layout, const QuadBlock& block, const QuadLanes& lanes, int laneCount, size_t firstRow, uint8_t* out)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const uint32_t p = uint32_t(lanes.index[lane] - firstRow);
        const float center[3] = {block.center[0][lane], block.center[1][lane], block.center[2][lane]};
        const float velocity[3] = {block.worldVelocity[0][lane], block.worldVelocity[1][lane], block.worldVelocity[2][lane]};
        PutRowFloats(layout.center, layout.stride, p, center, 3);
        PutRowFloats(layout.velocity, layout.stride, p, velocity, 3);
        if (layout.speed != nullptr)
        {
            const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
            PutRowFloats(layout.speed, layout.stride, p, &speed, 1);
        }
        const uint8_t* row = layout.block + size_t(p) * layout.stride;
        for (int k = 0; k < 4; ++k)
        {
            float values[4];
            Put3(values, block.corner[k], lane);
            std::memcpy(out, values, 12);
            out += 12;
            if (layout.normal)
            {
                Put3(values, block.normal[k], lane);
                std::memcpy(out, values, 12);
                out += 12;
            }
            if (layout.color)
            {
                std::memcpy(out, &lanes.color[lane], 4);
                out += 4;
            }
            if (layout.stride != 0)
            {
                // The custom layout keeps each corner's own coordinates: flips apply to the default one.
                const float uv[2] = {block.u[lane][k], block.v[lane][k]};
                const float uv2[2] = {block.u2[lane][k], block.v2[lane][k]};
                const float corner = float(k);
                PutRowFloats(layout.uv, layout.stride, p, uv, 2);
                PutRowFloats(layout.uv2, layout.stride, p, uv2, 2);
                PutRowFloats(layout.cornerIndex, layout.stride, p, &corner, 1);
                CopyRow(out, row, layout.stride);
                out += layout.stride;
            }
            if (layout.tangent)
            {
                Put3(values, block.tangent, lane);
                values[3] = -1.0f;
                std::memcpy(out, values, 16);
                out += 16;
            }
        }
    }
    return out;
}

size_t PaddedQuadCount(size_t count)
{
    return RoundUpParticleCount(count, 4);
}

// Whole quads that fit the region; all of them when it was sized for this layout.
size_t QuadsThatFit(const ParticleQuadOutput& output, size_t quads, uint32_t vertexBytes)
{
    const size_t fit = output.vertices != nullptr ? output.byteCapacity / (4u * size_t(vertexBytes)) : 0;
    DebugAssert(fit >= quads);
    return fit < quads ? fit : quads;
}

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateDefaultLayout(const QuadSetup& s, const ParticleQuadOutput& output)
{
    const size_t quads = QuadsThatFit(output, PaddedQuadCount(s.count), kParticleQuadDefaultVertexBytes);
    float* out = static_cast<float*>(output.vertices);
    QuadLanes lanes;
    QuadBlock block;
    for (size_t first = 0; first < quads; first += 4)
    {
        BuildBlock<General, RenderMode, Alignment, Rotation3D, false>(s, first, lanes, block);
        const int laneCount = quads - first < 4 ? int(quads - first) : 4;
        out = WriteDefaultVertices(block, lanes, laneCount, out);
    }
    // The streaming stores are weakly ordered: complete them before the job reports its work done.
    _mm_sfence();
}

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateCustomLayout(const QuadSetup& s, const ParticleGeometryJobParams& params, const ParticleSystemParticles& particles,
                          const ParticleGeometryJobArrays& arrays, const ParticleQuadOutput& output)
{
    const ParticleVertexStreamList& streams = params.settings.vertexStreams;
    // The block's stride comes from the list itself, so the rows and the vertices agree with what
    // the writer lays out whatever the settings say.
    const uint32_t stride = ComputeParticleStreamBlockStride(streams);
    DebugAssert(stride == params.settings.extraStreamBytes);
    const size_t padded = PaddedQuadCount(s.count);
    // A sorted system may draw any particle next, so its block holds every row; otherwise the rows
    // are filled a chunk at a time and are still in cache when the vertices copy them.
    const size_t chunkRows = s.sortOrder != nullptr || padded < kCustomChunkRows ? padded : kCustomChunkRows;
    ParticleStreamBlock scratch(size_t(stride) * chunkRows);
    StreamSlotTable table;
    const bool rotation3D = RenderMode == kParticleRenderModeBillboard && Rotation3D;
    const float* frameCount = &params.textureSheetFrameCount;
    FillParticleVertexStreamRows(streams, scratch.Data(), stride, rotation3D, frameCount, particles, arrays.frames, 0, chunkRows, table);
    const CustomLayout layout{scratch.Data(),
                              stride,
                              table.slots[kVertexStreamNormal] != nullptr,
                              table.slots[kVertexStreamColor] != nullptr,
                              table.slots[kVertexStreamTangent] != nullptr,
                              table.slots[kVertexStreamUV],
                              table.slots[kVertexStreamUV2],
                              table.slots[kVertexStreamCornerIndex],
                              table.slots[kVertexStreamCenter],
                              table.slots[kVertexStreamVelocity],
                              table.slots[kVertexStreamSpeed]};
    const size_t quads = QuadsThatFit(output, padded, layout.VertexBytes());
    uint8_t* out = static_cast<uint8_t*>(output.vertices);
    QuadLanes lanes;
    QuadBlock block;
    for (size_t first = 0; first < quads; first += 4)
    {
        const size_t firstRow = first - first % chunkRows;
        if (first == firstRow && first != 0)
            FillParticleVertexStreamRows(streams, scratch.Data(), stride, rotation3D, frameCount, particles, arrays.frames, first, chunkRows, table);
        BuildBlock<General, RenderMode, Alignment, Rotation3D, true>(s, first, lanes, block);
        const int laneCount = quads - first < 4 ? int(quads - first) : 4;
        out = WriteCustomVertices(layout, block, lanes, laneCount, firstRow, out);
    }
}

struct GeneratorEntry
{
    bool general;
    uint16_t renderMode;
    int alignment;
    bool rotation3D;
    ParticleQuadGenerator generate;
};

#define PARTICLE_QUAD_ENTRY(G, M, A, R) {G, M, A, R, &GenerateParticleQuads<G, M, A, R>},
const GeneratorEntry kGenerators[] = {PARTICLE_QUAD_INSTANCES(PARTICLE_QUAD_ENTRY)};
#undef PARTICLE_QUAD_ENTRY
} // namespace

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D>
void GenerateParticleQuads(const ParticleQuadOutput& output, const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                           const ParticleSystemParticles& particles, const ParticleGeometryJobArrays& arrays)
{
    QuadSetup setup;
    InitQuadSetup(setup, params, sheet, particles, arrays);
    if (params.settings.useCustomVertexStreams)
        GenerateCustomLayout<General, RenderMode, Alignment, Rotation3D>(setup, params, particles, arrays, output);
    else
        GenerateDefaultLayout<General, RenderMode, Alignment, Rotation3D>(setup, output);
}

#define PARTICLE_QUAD_INSTANTIATE(G, M, A, R)                                                                                                    \
    template void GenerateParticleQuads<G, M, A, R>(const ParticleQuadOutput&, const ParticleGeometryJobParams&, const ParticleTextureSheetInfo&, \
                                                    const ParticleSystemParticles&, const ParticleGeometryJobArrays&);
PARTICLE_QUAD_INSTANCES(PARTICLE_QUAD_INSTANTIATE)
#undef PARTICLE_QUAD_INSTANTIATE

ParticleQuadGenerator SelectParticleQuadGenerator(const ParticleGeometryJobParams& params, const ParticleTextureSheetInfo& sheet,
                                                  const ParticleSystemParticles& particles)
{
    const ParticleRendererSettings& settings = params.settings;
    const uint16_t mode = settings.renderMode;
    if (mode > kParticleRenderModeVerticalBillboard)
        return nullptr;
    const bool general = SqrMagnitude(settings.pivot) > kGeneralPathPivotSquaredLength || particles.UsesSize3D() || (sheet.enabled && sheet.spriteMode);
    int alignment = kParticleQuadAlignmentMatrix;
    bool rotation3D = false;
    if (mode == kParticleRenderModeBillboard)
    {
        alignment = settings.renderAlignment == kParticleRenderAlignmentFacing     ? kParticleQuadAlignmentFacing
                    : settings.renderAlignment == kParticleRenderAlignmentVelocity ? kParticleQuadAlignmentVelocity
                                                                                   : kParticleQuadAlignmentMatrix;
        rotation3D = particles.UsesRotation3D();
    }
    for (const GeneratorEntry& entry : kGenerators)
        if (entry.general == general && entry.renderMode == mode && entry.alignment == alignment && entry.rotation3D == rotation3D)
            return entry.generate;
    return nullptr;
}

uint32_t GetParticleQuadVertexBytes(const ParticleGeometryJobParams& params)
{
    const ParticleRendererSettings& settings = params.settings;
    if (!settings.useCustomVertexStreams)
        return kParticleQuadDefaultVertexBytes;
    bool present[4] = {};
    for (int i = 0; i < kMaxParticleVertexStreams && settings.vertexStreams.codes[i] != kVertexStreamEnd; ++i)
        if (settings.vertexStreams.codes[i] <= kVertexStreamColor)
            present[settings.vertexStreams.codes[i]] = true;
    return 12u + (present[kVertexStreamNormal] ? 12u : 0u) + (present[kVertexStreamColor] ? 4u : 0u) + ComputeParticleStreamBlockStride(settings.vertexStreams) +
           (present[kVertexStreamTangent] ? 16u : 0u);
}
