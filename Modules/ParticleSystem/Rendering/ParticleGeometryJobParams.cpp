/*
 * Computes the per-system values that the particle writers read, in two stages. PrepareGeometryJob
 * combines camera, system and settings into matrices, size limits and packed tile counts.
 * PrepareParticleGeometryParameters then runs inside the job, once the render arrays exist, and
 * adds the sort order, colours, sheet values and billboard axes. The second stage reads the
 * settings, matrices and tile counts left by the first, so the order is fixed.
 */
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
constexpr float kNormalBendDegreesToRadians = 0.017453292f;
constexpr float kBillboardBendFactor = 0.70710677f;
constexpr float kAxisEpsilon = 1e-5f;
const Vector3f kAxisY(0.0f, 1.0f, 0.0f);
const Vector3f kAxisZ(0.0f, 0.0f, 1.0f);

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// The unit vector along v, or the zero vector when v is at most kAxisEpsilon long.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kAxisEpsilon ? v / length : Vector3f();
}

// Packs the low six bits as the channel mask, 0x40 for per-particle frames and 0x80 for flipping.
// Mask 1 with frames and a flipU of 0.5 gives 0xC1. An empty mask gives 0 whatever the rest says,
// as no channel would be affected.
uint8_t TextureSheetFlags(const ParticleTextureSheetInfo& sheet, bool hasFrames)
{
    const uint8_t mask = sheet.uvChannelMask & 0x3Fu;
    if (mask == 0)
        return 0;
    uint8_t flags = mask;
    if (hasFrames)
        flags |= 0x40u;
    if (sheet.enabled && (sheet.flipU > 0.0f || sheet.flipV > 0.0f))
        flags |= 0x80u;
    return flags;
}

// The distance plane in simulation space: the view axis through the camera position.
void ComputeSortPlane(const Matrix4x4f& simulationToView, float plane[4])
{
    // The third row of the matrix is the view's z axis expressed in simulation space; normalizing
    // removes the system's scale from it.
    const Vector3f axis = NormalizeOrZero(Vector3f(simulationToView.Get(2, 0), simulationToView.Get(2, 1), simulationToView.Get(2, 2)));
    Matrix4x4f viewToSimulation;
    // Without an inverse, the identity places the camera at the simulation origin, so the plane is
    // still defined.
    if (!simulationToView.InvertAffine(viewToSimulation))
        viewToSimulation.SetIdentity();
    const Vector3f camera = Column(viewToSimulation, 3);
    plane[0] = axis.x;
    plane[1] = axis.y;
    plane[2] = axis.z;
    // Makes the plane zero at the camera. With the camera at (0, 0, -10) and axis (0, 0, 1) this
    // is 10, and a particle at z = 5 gets the distance 15.
    plane[3] = -Dot(camera, axis);
}

void CopyParticleColors(const ParticleSystemParticles& particles, ColorRGBA32* colors)
{
    const size_t count = particles.GetCount();
    if (colors != nullptr && count > 0)
        std::memcpy(colors, particles.Colors(), count * sizeof(ColorRGBA32));
}
} // namespace

// Each limit is a scale times view depth plus an offset, and one of the two stays 0. In
// perspective, maxSize 0.5, viewSize 100 and farPlane 1000 give a scale of -0.05, which at depth
// -20 allows a size of 1. In orthographic views the limit is the same at every depth.
ParticleSizeLimits ComputeParticleSizeLimits(float minSize, float maxSize, bool orthographic, float viewSize, float farPlane)
{
    ParticleSizeLimits limits{0.0f, 0.0f, 0.0f, 0.0f};
    float& minLimit = orthographic ? limits.minOffset : limits.minScale;
    float& maxLimit = orthographic ? limits.maxOffset : limits.maxScale;
    minLimit = orthographic ? minSize * viewSize : minSize * -viewSize / farPlane;
    maxLimit = orthographic ? maxSize * viewSize : maxSize * -viewSize / farPlane;
    if (!std::isfinite(minLimit))
        limits.minScale = limits.minOffset = 0.0f;
    // "No maximum" must not scale with depth: -1 x depth is a positive limit in front of the camera.
    if (!std::isfinite(maxLimit))
    {
        // Scale 0 with offset -1 yields -1 at any depth, so the marker for no maximum stays
        // negative.
        limits.maxScale = 0.0f;
        limits.maxOffset = -1.0f;
    }
    return limits;
}

void PrepareGeometryJob(const ParticleGeometryCamera& camera, const ParticleGeometrySystem& system, const ParticleRendererSettings& settings,
                        ParticleGeometryJobParams& params)
{
    // Sanitizes the copy, leaving the caller's settings alone, and does so before the size limits
    // below are taken from it.
    params.settings = settings;
    SanitizeRendererSettings(params.settings);

    Matrix4x4f local;
    // World-simulated particles already have world positions, so applying the system's transform
    // would move them twice.
    if (system.simulatesInWorld)
        local.SetIdentity();
    else
        local = system.localToWorld;
    // Keeps the rotation alone; the system's position and scale do not enter the alignment.
    params.localAlignmentMatrix.SetTR(Vector3f(), local.GetRotation());

    params.worldToView = camera.worldToView;
    if (!camera.worldToView.InvertAffine(params.viewToWorld))
        params.viewToWorld.SetIdentity();
    params.simulationToWorld = local;
    MultiplyMatrices3x4(camera.worldToView, local, params.simulationToView);
    // The third row as a plane: its dot product with (position, 1) is the particle's view depth.
    for (int c = 0; c < 4; ++c)
        params.viewDepthPlane[c] = params.simulationToView.Get(2, c);

    const ParticleSizeLimits limits = ComputeParticleSizeLimits(params.settings.minParticleSize, params.settings.maxParticleSize, camera.orthographic,
                                                                camera.viewSize, camera.farPlane);
    params.minSizeScale = limits.minScale;
    params.maxSizeScale = limits.maxScale;
    params.minSizeOffset = limits.minOffset;
    params.maxSizeOffset = limits.maxOffset;

    params.cameraVelocity = camera.velocity;
    params.systemScale = system.scale;
    const ParticleTextureSheetInfo& sheet = system.textureSheet;
    // Twelve bits per count, leaving the top byte for the flags added later: 4 x 2 tiles pack to 4
    // + 8192 = 8196. A disabled sheet counts as 1 x 1, so the whole texture is one cell.
    const uint32_t tilesX = sheet.enabled ? uint32_t(sheet.tilesX) & 0xFFFu : 1u;
    const uint32_t tilesY = sheet.enabled ? uint32_t(sheet.tilesY) & 0xFFFu : 1u;
    params.textureSheetTilesAndFlags = tilesX | (tilesY << 12);
}

void ComputeBillboardAxesAndNormal(ParticleGeometryJobParams& params)
{
    const uint16_t mode = params.settings.renderMode;
    const Matrix4x4f& m = params.worldToView;
    Vector3f a(-1.0f, 0.0f, 0.0f);
    Vector3f b = kAxisZ;
    // The defaults above span the ground plane. For the vertical mode, a camera looking straight
    // up or down makes the cross product vanish, and the first axis becomes zero rather than the
    // result of a division by zero.
    if (mode == kParticleRenderModeVerticalBillboard)
    {
        // Both axes in world space: upright, and across the camera's horizontal forward, so a
        // yawed camera still sees the quad face on.
        a = NormalizeOrZero(Cross(kAxisY, Column(params.viewToWorld, 2)));
        b = kAxisY;
    }
    params.billboardAxisA = m.MultiplyVector3(a);
    params.billboardAxisB = m.MultiplyVector3(b);

    // Blends between bent and flat normals: a normalDirection of 0 leaves only the bend, 1 turns
    // the full 90 degrees to the flat normal, and 0.5 weights the two by cos and sin of 45
    // degrees.
    const float angle = 90.0f * params.settings.normalDirection * kNormalBendDegreesToRadians;
    const float k = mode == kParticleRenderModeBillboard ? kBillboardBendFactor : 1.0f;
    Vector3f n = kAxisZ;
    if (mode == kParticleRenderModeHorizontalBillboard || mode == kParticleRenderModeVerticalBillboard)
        n = m.MultiplyVector3(NormalizeOrZero(Cross(a, b)));
    params.normalBendScale = std::cos(angle) * k;
    params.flatNormal = params.viewToWorld.MultiplyVector3(n) * std::sin(angle);
}

void PrepareParticleGeometryParameters(const ParticleTextureSheetInfo& sheet, ParticleGeometryJobArrays& arrays, const ParticleSystemParticles& particles,
                                       ParticleGeometryJobParams& params)
{
    // Converted in place from world to view space, so a second run on the same parameters would
    // rotate it again.
    params.cameraVelocity = params.worldToView.MultiplyVector3(params.cameraVelocity);

    // Stays 0 when sorting is off or no sort array was allocated.
    arrays.sortCount = 0;
    if (params.settings.sortMode != kParticleSortModeNone && arrays.sortOrder != nullptr)
    {
        float plane[4];
        ComputeSortPlane(params.simulationToView, plane);
        arrays.sortCount = SortParticles(arrays.sortOrder, plane, particles, params.settings.sortMode);
    }

    CopyParticleColors(particles, arrays.colors);

    const float tilesX = float(params.GetTextureSheetTilesX());
    const float tilesY = float(params.GetTextureSheetTilesY());
    // Sprites are counted directly, while a grid has one frame per cell: 4 x 2 tiles give 8 frames
    // and inverses of 0.25 and 0.5.
    params.textureSheetFrameCount = sheet.enabled && sheet.spriteMode ? float(sheet.spriteCount) : tilesX * tilesY;
    params.textureSheetInvTilesX = 1.0f / tilesX;
    params.textureSheetInvTilesY = 1.0f / tilesY;
    // Clears the old top byte before inserting the flags, so none linger from an earlier value.
    // Tiles 4 x 2 with flags 0x41 become 0x41002004.
    params.textureSheetTilesAndFlags = (params.textureSheetTilesAndFlags & 0xFFFFFFu) | (uint32_t(TextureSheetFlags(sheet, arrays.frames != nullptr)) << 24);

    ComputeBillboardAxesAndNormal(params);
}
