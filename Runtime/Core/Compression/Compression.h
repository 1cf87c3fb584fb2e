#pragma once
// Compression kinds stored in archive, cache and shader headers, and the codec objects that
// readers and writers use without depending on the codec libraries.
//
// Codecs never log: a false result is the whole report, and the caller, which knows what it was
// reading, logs the error. Only the factories log, for kinds they do not support.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLZMA = 1,
    kCompressionLZ4 = 2,
    kCompressionLZ4HC = 3,  // same block format as kCompressionLZ4, made by a slower encoder
};

class Compressor
{
public:
    virtual ~Compressor() = default;
    virtual CompressionType GetCompressionType() const = 0;
    // Worst-case size of the compressed form of sourceSize bytes; 0 when that size is too large.
    virtual size_t GetMaxCompressedSize(size_t sourceSize) const = 0;
    // destinationSize: capacity on entry, bytes written on return.
    [[nodiscard]] virtual bool Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize) = 0;
    virtual bool BeginStreaming() = 0;
    virtual void EndStreaming() = 0;
};

// Per-stream state of a streaming decompressor; owned by the decompressor that made it.
struct DecompressorStream;

class Decompressor
{
public:
    virtual ~Decompressor() = default;
    virtual CompressionType GetCompressionType() const = 0;
    // Whole payload. sourceSize: bytes offered on entry, bytes consumed on return.
    // destinationSize: the expected uncompressed size on entry, bytes produced on return.
    // Succeeds only when exactly the expected size comes out; an empty payload is valid.
    [[nodiscard]] virtual bool Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) = 0;

    // Starts (or restarts) a stream in *state, creating the state when it is null.
    virtual bool BeginStreaming(DecompressorStream** state) = 0;
    virtual void EndStreaming(DecompressorStream* state) = 0;
    // One piece of a stream. Sizes as for Decompress, except that the destination size on entry
    // is a capacity: fewer bytes come out when the input runs short. finish tells that no
    // input follows this piece.
    [[nodiscard]] virtual bool DecompressStream(DecompressorStream* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool finish) = 0;
};

// Null for kCompressionNone (silently) and for unsupported kinds (with an error). The object is
// allocated under label; destroy it with TOVAN_DELETE(codec, label).
Compressor* CreateCompressor(int32_t kind, MemLabelIdentifier label);
Decompressor* CreateDecompressor(int32_t kind, MemLabelIdentifier label);
