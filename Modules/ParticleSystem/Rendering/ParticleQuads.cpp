#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadCorners.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadRecords.h"
#include "Modules/ParticleSystem/Internal/ParticleQuadVertices.h"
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

using namespace ParticleQuadDetail;

namespace
{
constexpr uint32_t kFlipURandomOffset = 0x294FB5C7u;
constexpr uint32_t kFlipVRandomOffset = 0x00D4CB82u;
constexpr float kGeneralPathPivotSquaredLength = 0.00001f;
constexpr float kSmallestQuadSize = 0.000001f;
constexpr float kDeadAgePercent = 100.0f;
// Frame counts are whole floats; beyond 2^24 they are no longer exact.
constexpr float kLargestFrameCount = 16777216.0f;
constexpr uint8_t kSheetFramesFlag = 0x40;
constexpr uint8_t kSheetFlipFlag = 0x80;
// Rows of the per-particle block filled at a time for unsorted custom layouts.
constexpr size_t kCustomChunkRows = 256;

const float kDefaultU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
const float kDefaultV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
alignas(16) const float kDefaultDrawnU[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
alignas(16) const float kDefaultDrawnV[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};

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

void StoreV3(float out[3][4], const V3& v)
{
    Store4(out[0], v.x);
    Store4(out[1], v.y);
    Store4(out[2], v.z);
}

// Which of the values only some custom layouts write the group computes.
struct BlockNeeds
{
    bool normal = true;
    bool tangent = true;
};

// What a custom layout's vertices take from the group, lane by lane.
QUAD_INLINE void FillBlockGeometry(const QuadSetup& s, const QuadLanes& lanes, const QuadCorners& q, BlockNeeds needs, QuadBlock& block)
{
    for (int k = 0; k < 4; ++k)
    {
        StoreV3(block.corner[k], q.corner[k]);
        if (needs.normal)
            StoreV3(block.normal[k], s.flatNormal + q.direction[k] * s.normalBend);
    }
    if (needs.tangent)
        StoreV3(block.tangent, NormalizeOrZero(q.corner[1] - q.corner[0]));
    StoreV3(block.center, lanes.world);
    StoreV3(block.worldVelocity, lanes.worldVelocity);
    std::memcpy(block.index, lanes.index, sizeof(block.index));
    std::memcpy(block.color, lanes.color, sizeof(block.color));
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

// Without frames or flips every group shows the whole texture: its coordinates are written once
// for the call instead of once per group.
inline bool TexCoordsVary(const SheetSetup& sheet)
{
    return sheet.frameLimit != 0 || sheet.flip;
}

// The custom layout's coordinates as the (u, v) pairs its vertices store.
QUAD_INLINE void PairCornerTexCoords(QuadBlock& block)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const __m128 u = _mm_loadu_ps(block.u[lane]), v = _mm_loadu_ps(block.v[lane]);
        const __m128 u2 = _mm_loadu_ps(block.u2[lane]), v2 = _mm_loadu_ps(block.v2[lane]);
        _mm_store_ps(block.uvPairs[lane][0], _mm_unpacklo_ps(u, v));
        _mm_store_ps(block.uvPairs[lane][2], _mm_unpackhi_ps(u, v));
        _mm_store_ps(block.uv2Pairs[lane][0], _mm_unpacklo_ps(u2, v2));
        _mm_store_ps(block.uv2Pairs[lane][2], _mm_unpackhi_ps(u2, v2));
    }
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
        if constexpr (Custom)
            PairCornerTexCoords(block);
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
    if constexpr (Custom)
        PairCornerTexCoords(block);
}

template<bool General, uint16_t RenderMode, int Alignment, bool Rotation3D, bool Custom>
QUAD_INLINE void BuildBlock(const QuadSetup& s, size_t first, BlockNeeds needs, QuadLanes& lanes, QuadCorners& q, QuadBlock& block)
{
    GatherLanes<Rotation3D>(s, first, lanes);
    PlaceLanes(s, lanes);
    if constexpr (RenderMode == kParticleRenderModeBillboard)
        BillboardCorners<General, Alignment, Rotation3D>(s, lanes, q);
    else if constexpr (RenderMode == kParticleRenderModeStretch)
        StretchedCorners<General>(s, lanes, q);
    else
        FlatCorners<General>(s, lanes, q);
    // The default layout is written straight from the corner lanes.
    if constexpr (Custom)
        FillBlockGeometry(s, lanes, q, needs, block);
    if (TexCoordsVary(s.sheet))
        FillBlockTexCoords<Custom>(s.sheet, lanes, block);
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
    QuadCorners q;
    QuadBlock block;
    if (!TexCoordsVary(s.sheet))
        FillBlockTexCoords<false>(s.sheet, lanes, block);
    for (size_t first = 0; first < quads; first += 4)
    {
        BuildBlock<General, RenderMode, Alignment, Rotation3D, false>(s, first, BlockNeeds{}, lanes, q, block);
        const int laneCount = quads - first < 4 ? int(quads - first) : 4;
        out = WriteDefaultVertices(s, q, lanes, block, laneCount, out);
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
    DebugAssert(stride == params.settings.extraStreamBytes && stride <= kMaxCustomRowBytes);
    const size_t padded = PaddedQuadCount(s.count);
    // A sorted system may draw any particle next, so its block holds every row; otherwise the rows
    // are filled a chunk at a time and are still in cache when the vertices copy them.
    const size_t chunkRows = s.sortOrder != nullptr || padded < kCustomChunkRows ? padded : kCustomChunkRows;
    ParticleStreamBlock scratch(size_t(stride) * chunkRows);
    StreamSlotTable table;
    const bool rotation3D = RenderMode == kParticleRenderModeBillboard && Rotation3D;
    const float* frameCount = &params.textureSheetFrameCount;
    // The vertices take world-space velocities and speeds from the group, over the rows' values.
    constexpr ParticleMotionStreams kMotion = ParticleMotionStreams::kLeftToCaller;
    FillParticleVertexStreamRows(streams, scratch.Data(), stride, rotation3D, frameCount, particles, arrays.frames, 0, chunkRows, table, kMotion);
    const CustomLayout layout{scratch.Data(),
                              stride,
                              table.slots[kVertexStreamNormal] != nullptr,
                              table.slots[kVertexStreamColor] != nullptr,
                              table.slots[kVertexStreamTangent] != nullptr,
                              RowOffset(scratch.Data(), table.slots[kVertexStreamUV]),
                              RowOffset(scratch.Data(), table.slots[kVertexStreamUV2]),
                              RowOffset(scratch.Data(), table.slots[kVertexStreamCornerIndex]),
                              RowOffset(scratch.Data(), table.slots[kVertexStreamCenter]),
                              RowOffset(scratch.Data(), table.slots[kVertexStreamVelocity]),
                              RowOffset(scratch.Data(), table.slots[kVertexStreamSpeed])};
    const size_t quads = QuadsThatFit(output, padded, layout.VertexBytes());
    const CustomVertexWriter writeVertices = SelectCustomVertexWriter(layout);
    uint8_t* out = static_cast<uint8_t*>(output.vertices);
    const BlockNeeds needs{layout.normal, layout.tangent};
    QuadLanes lanes;
    QuadCorners q;
    QuadBlock block;
    if (!TexCoordsVary(s.sheet))
        FillBlockTexCoords<true>(s.sheet, lanes, block);
    size_t firstRow = 0;
    for (size_t first = 0; first < quads; first += 4)
    {
        // Chunks hold a multiple of 4 rows, so a group never straddles two of them.
        if (first == firstRow + chunkRows)
        {
            firstRow = first;
            FillParticleVertexStreamRows(streams, scratch.Data(), stride, rotation3D, frameCount, particles, arrays.frames, first, chunkRows, table, kMotion);
        }
        BuildBlock<General, RenderMode, Alignment, Rotation3D, true>(s, first, needs, lanes, q, block);
        const int laneCount = quads - first < 4 ? int(quads - first) : 4;
        out += writeVertices(layout, block, laneCount, firstRow, out);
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
