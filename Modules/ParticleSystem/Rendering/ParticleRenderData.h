#pragma once
// What a particle renderer's render node draws from: where the particle system put this frame's
// particle and trail geometry in the device's dynamic buffer, with the layout to read it by. The
// system fills the renderer's record each frame; the node fill copies it into the node's page
// memory followed by the render mode, so the draw never reads the component.
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

class VertexFormat;

struct ParticleRenderData
{
    DynamicVBOChunk particleChunk;
    int32_t firstVertexByte = 0;
    int32_t firstIndexByte = 0;
    uint32_t particleCount = 0;
    MeshParticleBatches meshBatches = {};
    const VertexFormat* vertexFormat = nullptr;
    int32_t vertexStride = 0;
    DynamicVBOChunk trailChunk;
    int32_t trailVertexCount = 0;
    int32_t trailFirstVertexByte = 0;
    // Lit trail vertices carry normals and tangents (52 bytes), unlit ones do not (24 bytes).
    bool trailHasLightingData = false;
};

// The render node's custom data.
struct ParticleNodeData
{
    ParticleRenderData renderData;
    int32_t renderMode;
};

const uint32_t kLitTrailVertexStride = 52;
const uint32_t kUnlitTrailVertexStride = 24;
// Channel masks of the trail vertex formats: position, normal, colour, UV0, tangent; and
// position, colour, UV0.
const uint32_t kLitTrailChannels = 143;
const uint32_t kUnlitTrailChannels = 13;
