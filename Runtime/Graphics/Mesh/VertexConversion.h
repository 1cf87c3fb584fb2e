#pragma once
// Moving vertex bytes between layouts, converting each channel's format and dimension on the way,
// and the smaller channel operations (defaults, remapping, byte order).
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"

// For each channel of the mask, reads vertexCount vertices from the source layout and writes them
// into the destination layout. The caller guarantees both blocks hold vertexCount vertices. An
// unsupported format pair logs one error for the channel and leaves the destination untouched.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t channelMask,
                           const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                           const StreamInfo* destStreams, const ChannelInfo* destChannels, uint8_t* destData);
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& dest);
// Float to half conversions take the F16C instructions where the processor has them unless a test
// turns them off; both ways give the same bytes.
void SetVertexConversionF16CForTests(bool enabled);
// Packed Float x 3 copies write around the cache once their destination is as large as the
// last-level cache; a test lowers that size (0 restores it) to reach that path with small blocks.
void SetVertexConversionStreamingMinBytesForTests(uint64_t bytes);
// Colour bytes become 0xFF, every other channel's bytes 0, whatever the format.
void FillVertexChannelDefaults(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexData& record);
// Rebuilds the record with count vertices, vertex i taking old vertex indices[i]. An index past the
// old count logs an error per present channel and leaves that vertex zero.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& record);
// Reverses the bytes of every Float and Float16 component of every vertex.
void SwapVertexDataEndianness(VertexData& record);
