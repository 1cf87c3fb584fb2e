/*
 * Maps a stored compression kind to a new codec object that the caller owns. Null alone does not
 * mean failure, since uncompressed data needs no codec.
 */
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Compression/LZ4Codec.h"
#include "Runtime/Core/Compression/LZMADecompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

Compressor* CreateCompressor(int32_t kind, MemLabelIdentifier label)
{
    switch (kind)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLZ4:
        return TOVAN_NEW(LZ4Compressor, label)();
    // LZMA and LZ4HC end here as well: both can be read through CreateDecompressor but not
    // written.
    default:
        ErrorStringFormat("Compressing this format (%d) is not supported on this platform.", kind);
        return nullptr;
    }
}

Decompressor* CreateDecompressor(int32_t kind, MemLabelIdentifier label)
{
    switch (kind)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLZMA:
        return TOVAN_NEW(LZMADecompressor, label)();
    case kCompressionLZ4:
    // Both kinds share one block format, so one decoder serves them.
    case kCompressionLZ4HC:
        return TOVAN_NEW(LZ4Decompressor, label)();
    default:
        ErrorStringFormat("Decompressing this format (%d) is not supported on this platform.", kind);
        return nullptr;
    }
}
