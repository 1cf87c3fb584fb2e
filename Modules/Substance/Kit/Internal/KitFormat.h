#pragma once
// The kit's package and linked-blob layout, its reader and its in-memory form.
//
// Layout (little-endian; every count is checked against the bytes left before it is used):
//   u32 magic ('TSBP' package, 'TSBL' linked blob), u32 version (1), for a linked blob only its
//   whole size in bytes (u32), u32 graph count, graphs.
//   graph:  str prototype name, u32 input count, inputs, u32 output count, outputs
//   input:  u32 uid, u32 type, str identifier, f32 default[4]
//   output: u32 uid, str identifier, u32 pixel format, u32 mipmaps, u32 kind (0 program, 1 shuffle),
//           in a linked blob only: u32 uid of its graph's "$outputsize", u32 uid of its "$randomseed"
//           program: u32 node count (1..64), nodes: u8 op, u8 a, u8 b, u8 channel, param[3]
//                    param: u32 input uid (0: constant), f32 value[4]
//           shuffle: u32 channel count (1..4), 4 x {u32 output uid, u32 channel, f32 low, f32 high}
//   str:    u32 length, the bytes, one zero byte
// A linked blob holds exactly one graph: the outputs selected at link time and the inputs they
// read, with frozen inputs folded into constants.
#include <cstddef>
#include <cstdint>
#include "Modules/Substance/Kit/Internal/KitMemory.h"
#include "Modules/Substance/Kit/SubstanceKit.h"

namespace skit
{
constexpr uint32_t kPackageMagic = 0x50425354u;  // "TSBP"
constexpr uint32_t kLinkedMagic = 0x4C425354u;   // "TSBL"
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMaxNodes = 64;

enum NodeOp : uint8_t
{
    kNodeSolid = 0,          // p0 colour
    kNodeGradient = 1,       // p0 colour at the start, p1 at the end; channel 0 horizontal, 1 vertical
    kNodeChecker = 2,        // p0.x tiles per side, p1 and p2 the two colours (p1 at the top left)
    kNodeValueNoise = 3,     // p0.x cells per side, p1.x seed added to "$randomseed"
    kNodeBlend = 4,          // nodes a and b mixed by p0.x (0: a, 1: b)
    kNodeLevels = 5,         // node a remapped from [p0.x, p1.x] to [0, 1] and clamped
    kNodeChannelSelect = 6,  // grey of node a's channel
    kNodeHeightToNormal = 7, // tangent-space normal of node a's red channel, p0.x strength
    kNodeImageInput = 8,     // the image of input p0's uid
    kNodeOpCount
};

struct KitParam
{
    uint32_t inputUid;
    float value[4];
};

struct KitNode
{
    uint8_t op, a, b, channel;
    KitParam params[3];
};

struct KitInput
{
    uint32_t uid;
    uint32_t type;
    const char* identifier;
    uint32_t identifierLength;
    float defaultValue[4];
};

struct KitOutput
{
    uint32_t uid;
    const char* identifier;
    uint32_t identifierLength;
    uint32_t pixelFormat;
    uint32_t mipmaps;
    uint32_t kind;  // 0 program, 1 shuffle
    uint32_t sizeUid;  // the "$outputsize" and "$randomseed" of the output's own graph (0: none)
    uint32_t seedUid;
    uint32_t nodeCount;
    KitNode* nodes;
    SubstanceKitShuffleLayout shuffle;
};

struct KitGraph
{
    const char* name;
    uint32_t nameLength;
    uint32_t inputCount;
    KitInput* inputs;
    uint32_t outputCount;
    KitOutput* outputs;
};

struct KitDocument
{
    uint32_t magic;
    uint32_t graphCount;
    KitGraph* graphs;
};

// Reads a package or linked blob into the arena; strings point into `data`, which must outlive
// the document. False (the arena keeps what was taken) on any malformed or truncated part.
bool ReadDocument(const void* data, size_t size, uint32_t expectedMagic, KitArena& arena, KitDocument& document);

// Writes a document with one graph in the layout above.
bool WriteLinkedDocument(const KitGraph& graph, KitByteWriter& writer);

const KitInput* FindInput(const KitGraph& graph, uint32_t uid);
} // namespace skit
