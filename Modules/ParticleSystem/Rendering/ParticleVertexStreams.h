#pragma once
// The particle vertex vocabulary: one-byte stream codes naming what a vertex carries, and the
// layout a list of them gives (stride, channel descriptions, UV sets, noise requests).
//
// A stored list is a fixed 46-byte array: at most kMaxParticleVertexStreams codes, then the end code. The
// list a layout is built from always holds Position, and each of the own-channel codes (Position,
// Normal, Tangent, Color) at most once, because the quad and mesh writers put a position into
// every vertex and write each fixed channel once: a layout without them would be shorter than
// what they write. BuildParticleVertexLayout is the one place that turns a list into bytes per
// vertex, so the layout, the chunk sizing and the writers cannot disagree.
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexFormats.h"

enum ParticleSystemVertexStream : uint8_t
{
    kVertexStreamPosition = 0,
    kVertexStreamNormal = 1,
    kVertexStreamTangent = 2,
    kVertexStreamColor = 3,
    kVertexStreamUV = 4,
    kVertexStreamUV2 = 5,
    kVertexStreamUV3 = 6,
    kVertexStreamUV4 = 7,
    kVertexStreamSheetBlend = 8,
    kVertexStreamSheetFrame = 9,
    kVertexStreamCenter = 10,
    kVertexStreamCornerIndex = 11,
    kVertexStreamSizeX = 12,
    kVertexStreamSizeXY = 13,
    kVertexStreamSizeXYZ = 14,
    kVertexStreamRotation = 15,
    kVertexStreamRotation3D = 16,
    kVertexStreamRotationSpeed = 17,
    kVertexStreamRotationSpeed3D = 18,
    kVertexStreamVelocity = 19,
    kVertexStreamSpeed = 20,
    kVertexStreamNormalizedAge = 21,
    kVertexStreamInverseStartLifetime = 22,
    kVertexStreamSeedRandomX = 23,
    kVertexStreamSeedRandomXY = 24,
    kVertexStreamSeedRandomXYZ = 25,
    kVertexStreamSeedRandomXYZW = 26,
    kVertexStreamAgeRandomX = 27,
    kVertexStreamAgeRandomXY = 28,
    kVertexStreamAgeRandomXYZ = 29,
    kVertexStreamAgeRandomXYZW = 30,
    kVertexStreamCustomData1X = 31,
    kVertexStreamCustomData1XY = 32,
    kVertexStreamCustomData1XYZ = 33,
    kVertexStreamCustomData1XYZW = 34,
    kVertexStreamCustomData2X = 35,
    kVertexStreamCustomData2XY = 36,
    kVertexStreamCustomData2XYZ = 37,
    kVertexStreamCustomData2XYZW = 38,
    kVertexStreamNoiseSumX = 39,
    kVertexStreamNoiseSumXY = 40,
    kVertexStreamNoiseSumXYZ = 41,
    kVertexStreamNoiseSampleX = 42,
    kVertexStreamNoiseSampleXY = 43,
    kVertexStreamNoiseSampleXYZ = 44,
    kVertexStreamEnd = 45,
};

constexpr int kMaxParticleVertexStreams = 45;
constexpr int kVertexStreamListBytes = kMaxParticleVertexStreams + 1;

struct ParticleVertexStreamList
{
    uint8_t codes[kVertexStreamListBytes];
};

// Floats a packed code adds to the vertex; 0 for the own-channel codes, the end code and codes
// above it.
int GetVertexStreamFloatCount(uint8_t code);

// The number of codes before the end code, at most kMaxParticleVertexStreams.
int GetVertexStreamCount(const ParticleVertexStreamList& list);
// Writes min(count, kMaxParticleVertexStreams) codes and fills every byte after them with the end code.
void SetVertexStreamList(ParticleVertexStreamList& list, const uint8_t* codes, int count);
// The list a layout is built from: Position first when the list lacks it, and later repeats of
// Position, Normal, Tangent or Color dropped; at most kMaxParticleVertexStreams codes, end-padded.
void MakeEffectiveVertexStreams(const ParticleVertexStreamList& configured, ParticleVertexStreamList& effective);

// What the particle's mesh adds to a layout in mesh mode without custom streams.
struct MeshVertexLayoutInput
{
    bool hasMesh = false;
    // Bit k set for each texture coordinate set k (0-3) the mesh has.
    uint32_t texCoordMask = 0;
};

struct ParticleVertexLayout
{
    ChannelFormats channels;
    uint32_t channelMask;
    uint16_t stride;
    uint16_t extraStreamBytes;
    uint16_t uvSetCount;
    bool requestNoiseSum;
    bool requestNoiseSample;
};

// The layout of an effective list (see MakeEffectiveVertexStreams). Codes above the end code log
// "Unexpected Particle System vertex stream (%d)" and are skipped. `mesh` adds the mesh's UV sets.
void BuildParticleVertexLayout(const ParticleVertexStreamList& effective, const MeshVertexLayoutInput* mesh, ParticleVertexLayout& layout);

// The batching key of a custom layout: XXH32 of the 46 list bytes with the particle seed.
uint32_t ComputeVertexStreamsHash(const ParticleVertexStreamList& effective);
