/*
 * Implements the codec interfaces for whole blocks held in memory. Neither class has fields, so
 * calls are independent and one object can handle any number of blocks.
 */
#pragma once
// LZ4 blocks: default compression and bounds-checked decompression.
#include "Runtime/Core/Compression/Compression.h"

class LZ4Compressor final : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    size_t GetMaxCompressedSize(size_t sourceSize) const override;
    [[nodiscard]] bool Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize) override;
    bool BeginStreaming() override { return false; }
    void EndStreaming() override {}
};

// Decodes kinds 2 and 3 alike and reports kind 2.
class LZ4Decompressor final : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    [[nodiscard]] bool Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) override;
    // Refuses without touching the state pointer, so no state is ever created and EndStreaming has
    // nothing to free. Callers must gather the whole block and use Decompress.
    bool BeginStreaming(DecompressorStream**) override { return false; }
    void EndStreaming(DecompressorStream*) override {}
    [[nodiscard]] bool DecompressStream(DecompressorStream*, const void*, size_t*, void*, size_t*, bool) override { return false; }
};
