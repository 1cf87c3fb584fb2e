#pragma once
// The per-system, per-camera parameters the particle geometry reads on a job thread: camera and
// system matrices, on-screen size limits, the quad axes of the flat billboard modes, the normal
// bend and the texture-sheet figures. PrepareGeometryJob fills the camera part on the main
// thread; PrepareParticleGeometryParameters finishes the record at the start of the job and sorts
// the particles.
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class ParticleSystemParticles;

// One sprite of a texture sheet in sprite mode: its rectangle in the texture, its pivot offset
// (0.5 minus the normalised pivot) and its size relative to the first sprite.
struct ParticleSpriteFrame
{
    float uMin, vMin, uMax, vMax;
    float pivotOffsetX, pivotOffsetY;
    float widthRatio, heightRatio;
};
static_assert(sizeof(ParticleSpriteFrame) == 32, "eight floats per sprite");

// The texture-sheet module's figures as the parameters and the quads need them; the module is
// absent or off when `enabled` is false.
struct ParticleTextureSheetInfo
{
    bool enabled = false;
    bool spriteMode = false;
    int32_t spriteCount = 0;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    uint8_t uvChannelMask = 0;
    float flipU = 0.0f;
    float flipV = 0.0f;
    // Sprite mode: spriteCount entries (none when null).
    const ParticleSpriteFrame* sprites = nullptr;
};

struct ParticleGeometryJobParams
{
    Matrix4x4f worldToView;
    Matrix4x4f viewToWorld;
    Matrix4x4f simulationToWorld;
    Matrix4x4f simulationToView;
    Matrix4x4f localAlignmentMatrix;
    Vector3f cameraVelocity;
    // Tiles x in bits 0-11, tiles y in bits 12-23, the flags byte in bits 24-31.
    uint32_t textureSheetTilesAndFlags;
    float viewDepthPlane[4];
    float minSizeScale, maxSizeScale;
    float minSizeOffset, maxSizeOffset;
    float textureSheetFrameCount;
    float textureSheetInvTilesX, textureSheetInvTilesY;
    Vector3f billboardAxisA, billboardAxisB;
    float normalBendScale;
    Vector3f flatNormal;
    Vector3f systemScale;
    ParticleRendererSettings settings;

    uint32_t GetTextureSheetTilesX() const { return textureSheetTilesAndFlags & 0xFFFu; }
    uint32_t GetTextureSheetTilesY() const { return (textureSheetTilesAndFlags >> 12) & 0xFFFu; }
    uint8_t GetTextureSheetFlags() const { return uint8_t(textureSheetTilesAndFlags >> 24); }
};

// What the main thread hands in: the camera of the pass and the system's placement.
struct ParticleGeometryCamera
{
    // M: world to view.
    Matrix4x4f worldToView;
    bool orthographic = false;
    float farPlane = 0.0f;
    // The viewport's width in world units at the far plane.
    float viewSize = 0.0f;
    Vector3f velocity;
};

struct ParticleGeometrySystem
{
    bool simulatesInWorld = true;
    // L when the system does not simulate in world space.
    Matrix4x4f localToWorld;
    Vector3f scale{1.0f, 1.0f, 1.0f};
    ParticleTextureSheetInfo textureSheet;
};

// The per-particle arrays of one geometry job; each has room for the count rounded up to 4.
struct ParticleGeometryJobArrays
{
    ColorRGBA32* colors = nullptr;
    float* frames = nullptr;
    ParticleSortEntry* sortOrder = nullptr;
    size_t sortCount = 0;
};

struct ParticleSizeLimits
{
    float minScale, maxScale, minOffset, maxOffset;
};

// Size limits per unit of view depth (perspective) or constant (orthographic); a limit that comes
// out infinite or NaN means none: no minimum (0, 0) or no maximum (scale 0, offset -1), so that
// scale x depth + offset stays the "no maximum" value at every depth.
ParticleSizeLimits ComputeParticleSizeLimits(float minSize, float maxSize, bool orthographic, float viewSize, float farPlane);

// Main thread: the camera and system part of the record; `settings` becomes the job's copy.
void PrepareGeometryJob(const ParticleGeometryCamera& camera, const ParticleGeometrySystem& system, const ParticleRendererSettings& settings,
                        ParticleGeometryJobParams& params);

// Job start: camera velocity into view space, the sort order, the colours, the texture-sheet
// figures, the quad axes and the normal bend.
void PrepareParticleGeometryParameters(const ParticleTextureSheetInfo& textureSheet, ParticleGeometryJobArrays& arrays,
                                       const ParticleSystemParticles& particles, ParticleGeometryJobParams& params);

// The quad axes and normal bend alone (part of the above).
void ComputeBillboardAxesAndNormal(ParticleGeometryJobParams& params);
