#pragma once
// The geometry of the legacy particle renderer: one textured, coloured quad of four 36-byte
// vertices per particle, in world space, for six render modes (billboard, screen-space stretch,
// depth-sorted billboard, velocity stretch from a tail, horizontal and vertical billboards), with
// the particle's rotation, the on-screen size limit and the texture-sheet frame. It reads only the
// render data copied for one node, so it may run while the emitter changes.
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"

enum LegacyParticleRenderMode : int32_t
{
    kLegacyParticleBillboard = 0,
    kLegacyParticleStretched = 1,
    kLegacyParticleSortedBillboard = 2,
    kLegacyParticleTailStretched = 3,
    kLegacyParticleHorizontalBillboard = 4,
    kLegacyParticleVerticalBillboard = 5,
};

// Up to this many particles the depth sort keeps its pairs on the stack.
constexpr int32_t kLegacyParticleSortOnStack = 249;

struct LegacyParticleRenderData
{
    Matrix4x4f objectMatrix;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    float sizeSlope;
    float sizeOffset;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    int32_t renderMode;
    int32_t totalFrames;
    bool worldSpace;
    int32_t particleCount;
    const LegacyParticle* particles;
    int32_t frameCount;
    const Rectf* frames;
};

struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the particle vertex format");

// A particle's view depth and its index, as the depth sort orders them.
struct LegacyParticleDepthPair
{
    float key;
    int32_t index;
};
// Farthest first (ascending depth, negative in front of the camera), NaN keys last.
void SortLegacyParticleDepthPairs(LegacyParticleDepthPair* pairs, int32_t count);

// Writes 4 × particleCount vertices; bgraColors gives the colour bytes as B, G, R, A.
void BuildLegacyParticleQuads(LegacyParticleVertex* vertices, const LegacyParticleRenderData& data, bool bgraColors);
