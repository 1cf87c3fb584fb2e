#pragma once
// The index and vertex copies that put several small meshes into one dynamic-buffer chunk: the
// device's own dynamic batching, the batched drawing of mesh render nodes, sprites and tilemaps
// all write batches through these. Indices are 16-bit; vertices are written interleaved in
// channel order (position, normal, colour, texture coordinates, tangent).
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

struct Matrix4x4f;

// Where one mesh's vertices are: its eight channel descriptions, its streams (byte offset and
// stride), its CPU-side vertex bytes, a value carried from the mesh data for the caller, and the
// channels it has.
struct BatchVertexStream
{
    uint32_t offset;
    uint32_t stride;
};
const int kBatchVertexStreamCount = 4;

struct BatchVertexSource
{
    ChannelInfo channels[kShaderChannelCount];
    BatchVertexStream streams[kBatchVertexStreamCount];
    const uint8_t* data;
    int32_t value;
    uint32_t channelMask;
};

// Per-mesh flags of a batched mesh: channels the pass needs, the device could default and the
// mesh lacks (the transform writes defaults for them), and renormalised normals.
enum BatchVertexFlags : uint32_t
{
    kBatchDefaultNormal = 1u << 0,
    kBatchDefaultColor = 1u << 1,
    kBatchDefaultTexCoord0 = 1u << 2,
    kBatchDefaultTangent = 1u << 3,
    kBatchRenormalizeNormals = 1u << 4,
};

// Channels 2 to 6 (colour and texture coordinates) are copied byte for byte.
const uint32_t kBatchExtraChannels = 0x7C;

// Writes index - firstVertex + chunkVertex for each source index (16-bit arithmetic). Stitching
// (strips): when chunkVertex is not 0 the previous index (destination[-1]) and the first new index
// are written first, joining the strips with degenerate triangles; an odd count repeats the last
// index so that the next strip keeps its winding. Returns the number of indices written.
uint32_t AppendBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t firstVertex, uint32_t chunkVertex, bool stitch);
// The same with the source given as a byte offset into an index block; a count of 0 writes nothing.
uint32_t AppendBatchIndices(uint16_t* destination, const void* indexBlock, size_t byteOffset, uint32_t count, uint32_t firstVertex, uint32_t chunkVertex, bool stitch);
// The indices to reserve for one mesh of `count` indices in a strip batch.
inline uint32_t StitchedStripIndexCount(uint32_t count, bool firstInChunk)
{
    return count + (count & 1u) + (firstInChunk ? 0u : 2u);
}
// Each quad (a, b, c, d) becomes the triangles (a, b, c, a, c, d); a trailing partial quad is
// dropped. Returns the indices written: count / 4 * 6.
uint32_t ExpandQuadIndices(uint16_t* destination, const uint16_t* source, uint32_t count);

// The batched vertex transform: `destination` receives, per vertex, the position transformed by
// `matrix`; the normal (by its upper 3x3, or synthesised with flag bit 0 when the source has none);
// the colour word with flag bit 1; `extraSize` / 4 words copied from `extraSource` (null: none)
// advancing by `extraStride`; two zero floats with flag bit 2; the tangent (upper 3x3 on xyz, w
// kept, or synthesised with flag bit 3). Offsets below 0 mean the source lacks the channel.
typedef void (*TransformVerticesStridedFunction)(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source,
                                                 int32_t normalOffset, int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource,
                                                 int32_t extraStride, int32_t extraSize, int32_t flags, uint32_t colorWord);
// A plain loop over flag bits 0 to 3, with eight- and sixteen-wide runs for packed position-and-
// normal vertices chosen once for the processor (results equal to the plain sums bit for bit);
// the reference for the specialised TransformVerticesStrided that batching calls.
void TransformVerticesStridedPlain(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source,
                                   int32_t normalOffset, int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource,
                                   int32_t extraStride, int32_t extraSize, int32_t flags, uint32_t colorWord);
// The leading vertices of a run of packed position-and-normal vertices (24 bytes each, 6 floats
// out), in blocks of sixteen or eight where the processor has the wide registers, with the plain
// sums' bits: returns how many it transformed (a multiple of 8; 0 without wide registers). Reads
// and writes exactly those vertices.
int32_t TransformPackedPointNormalBlocksWide(float* out, const Matrix4x4f& matrix, int32_t count, const float* in);

// Bytes one batched vertex takes: position, normal when present or defaulted, the colour and
// texture-coordinate bytes of `extraChannels` (each channel's format size x dimension from the
// source), defaulted colour and first texture coordinate, tangent when present or defaulted.
uint32_t BatchVertexStride(const BatchVertexSource& source, uint32_t extraChannels, uint32_t flags);
// One mesh's vertices firstVertex.. firstVertex + vertexCount - 1 written into `destination` in
// the layout above. `extraChannels` selects the colour and texture-coordinate channels to copy
// (absent ones are skipped); `flags` are BatchVertexFlags. Returns the bytes written.
size_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& objectToWorld, const BatchVertexSource& source, uint32_t vertexCount,
                              uint32_t firstVertex, uint32_t flags, uint32_t extraChannels);
// Whether TransformBatchVertices can write the source with these defaults: position is three
// floats, normal and tangent share the position's stream, the copied colour and texture
// coordinates share one stream and lie back to back, and a defaulted first texture coordinate is
// not followed by copied ones (the transform writes it after them).
bool CanTransformBatchVertices(const BatchVertexSource& source, uint32_t extraChannels, uint32_t flags);

// False when position, normal or tangent is present in another format than 32-bit float;
// otherwise whether the texture coordinates' bytes add up to a multiple of 4.
bool IsLayoutDynamicBatchable(const ChannelInfo* channels);
// For each of channels 2 to 6 selected by `flags`, a and b have the same format and dimension.
bool SameBatchChannelFormats(uint32_t flags, const ChannelInfo* a, const ChannelInfo* b);
// Closes the gaps between the colour and texture-coordinate bits of a channel mask, so that the
// copied channels form one run; other bits are unchanged.
uint32_t FillChannelMaskGaps(uint32_t mask);
