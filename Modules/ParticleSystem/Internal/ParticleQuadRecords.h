#pragma once
// The records one particle-quad call works with: what it reads of the job once (QuadSetup), the
// four particles of a group as lanes (QuadLanes), and the group's finished vertices (QuadBlock).
// Used only by the quad generator.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Internal/QuadLanes.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"

namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
{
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
    // The same as (u, v) pairs, [lane][corner][u, v]: what a custom vertex stores.
    alignas(16) float uvPairs[4][4][2];
    alignas(16) float uv2Pairs[4][4][2];
    // The default layout's, [corner][lane]: vertex k shows corner k ^ flip of its particle.
    alignas(16) float drawnU[4][4];
    alignas(16) float drawnV[4][4];
    // A custom layout's: each lane's particle and colour word, so that its writer needs nothing
    // else of the group's lanes.
    alignas(16) uint32_t index[4];
    alignas(16) uint32_t color[4];
};
} // namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
