#pragma once
// LZMA streams stored as 5 property bytes followed by the raw coded data, with or without an
// end marker. Whole payloads and streams fed in pieces.
#include "Runtime/Core/Compression/Compression.h"

class LZMADecompressor final : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLZMA; }
    // Decodes exactly *destinationSize bytes (finish mode "any"): an end marker or the end of the
    // input before that fails; bytes the stream holds beyond the recorded size are not examined.
    // The dictionary never exceeds the recorded size, whatever the header asks for.
    [[nodiscard]] bool Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) override;
    bool BeginStreaming(DecompressorStream** state) override;
    void EndStreaming(DecompressorStream* state) override;
    // The first piece must hold at least the 5 property bytes; with fewer it fails and
    // consumes nothing. A header asking for a dictionary above 64 MiB fails before anything is
    // allocated for it.
    [[nodiscard]] bool DecompressStream(DecompressorStream* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool finish) override;
};
