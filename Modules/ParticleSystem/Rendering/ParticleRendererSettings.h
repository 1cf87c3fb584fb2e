#pragma once
// The renderer settings the geometry job reads, copied from the renderer on the main thread each
// frame so the job never reads the component. Every enum field is in range here: the copy is
// made through SanitizeRendererSettings.
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/Math/Vector3f.h"

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontalBillboard = 2,
    kParticleRenderModeVerticalBillboard = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInsideMask = 1,
    kSpriteMaskInteractionVisibleOutsideMask = 2,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleRenderAlignmentView = 0,
    kParticleRenderAlignmentWorld = 1,
    kParticleRenderAlignmentLocal = 2,
    kParticleRenderAlignmentFacing = 3,
    kParticleRenderAlignmentVelocity = 4,
};

// Render modes above None draw as None; sort modes and mask interactions outside their tables
// as 0. Stored files and scripts may hold any value, while draw tables and sort keys exist only
// for these.
uint16_t SanitizeParticleRenderMode(int32_t mode);
int32_t SanitizeSpriteMaskInteraction(int32_t mask);

struct ParticleRendererSettings
{
    uint16_t renderMode = kParticleRenderModeBillboard;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = kParticleRenderAlignmentView;
    Vector3f pivot;
    bool useCustomVertexStreams = false;
    ParticleVertexStreamList vertexStreams;
    uint16_t vertexStride = 0;
    uint16_t extraStreamBytes = 0;
};

void SanitizeRendererSettings(ParticleRendererSettings& settings);
