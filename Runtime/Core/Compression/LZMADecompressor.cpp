#include "Runtime/Core/Compression/LZMADecompressor.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <lzma.h>
#include <cstdint>

struct DecompressorStream
{
    lzma_stream stream;
    bool initialized;
    bool ended;  // the end marker was decoded: nothing more comes out
};

namespace
{
const size_t kPropertiesSize = 5;

// The decoder's own buffers live under the file label. A refused allocation (a hostile
// dictionary size) comes back as null, which the library reports as a memory error.
void* AllocateForDecoder(void*, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return TOVAN_MALLOC_NULL(kMemFile, count * size);
}

void FreeForDecoder(void*, void* ptr)
{
    if (ptr != nullptr)
        TOVAN_FREE(kMemFile, ptr);
}

const lzma_allocator s_DecoderAllocator = {AllocateForDecoder, FreeForDecoder, nullptr};

// A raw decoder for the stream whose 5 property bytes are given. dictionaryLimit, when not 0,
// caps the dictionary: a one-shot decode never looks back further than its whole output.
bool StartRawDecoder(lzma_stream& stream, const uint8_t* properties, size_t dictionaryLimit)
{
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &s_DecoderAllocator, properties, kPropertiesSize) != LZMA_OK)
        return false;

    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (dictionaryLimit != 0 && options->dict_size > dictionaryLimit)
        options->dict_size = dictionaryLimit < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(dictionaryLimit);

    stream = LZMA_STREAM_INIT;
    stream.allocator = &s_DecoderAllocator;
    lzma_ret result = lzma_raw_decoder(&stream, filters);
    FreeForDecoder(nullptr, options);
    if (result != LZMA_OK)
    {
        lzma_end(&stream);
        return false;
    }
    return true;
}

enum DecodeOutcome
{
    kDecodeFull,        // the destination is full
    kDecodeEndMarker,   // the stream's end marker was read
    kDecodeNeedsInput,  // every offered byte is used and more output needs more input
    kDecodeError,       // corrupt data or out of memory
};

// Decodes from stream.next_in into stream.next_out until one of the outcomes above.
DecodeOutcome DecodeAvailable(lzma_stream& stream)
{
    while (stream.avail_out != 0)
    {
        size_t inBefore = stream.avail_in;
        size_t outBefore = stream.avail_out;
        lzma_ret result = lzma_code(&stream, LZMA_RUN);
        if (result == LZMA_STREAM_END)
            return kDecodeEndMarker;
        if (result == LZMA_BUF_ERROR)
            return kDecodeNeedsInput;
        if (result != LZMA_OK)
            return kDecodeError;
        if (stream.avail_in == inBefore && stream.avail_out == outBefore)
            return kDecodeNeedsInput;
    }
    return kDecodeFull;
}

// After the expected bytes: one more byte coming out means the payload is longer than its
// recorded size. An end marker or the end of the input is the normal finish, and bytes that
// only pad the range coder's tail are not data.
bool HasMoreOutput(lzma_stream& stream)
{
    if (stream.avail_in == 0)
        return false;
    uint8_t extra;
    stream.next_out = &extra;
    stream.avail_out = 1;
    DecodeAvailable(stream);  // the byte and the end marker may come in the same call
    return stream.avail_out == 0;
}
} // namespace

bool LZMADecompressor::Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize)
{
    const size_t offered = *sourceSize;
    const size_t expected = *destinationSize;
    *sourceSize = 0;
    *destinationSize = 0;
    if (offered < kPropertiesSize)
        return false;

    const uint8_t* properties = static_cast<const uint8_t*>(source);
    lzma_stream stream;
    if (!StartRawDecoder(stream, properties, expected != 0 ? expected : 1))
        return false;

    stream.next_in = properties + kPropertiesSize;
    stream.avail_in = offered - kPropertiesSize;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = expected;
    DecodeOutcome outcome = DecodeAvailable(stream);
    const size_t produced = static_cast<size_t>(stream.total_out);
    const size_t consumed = static_cast<size_t>(stream.total_in);
    bool ok = outcome != kDecodeError && produced == expected;
    if (ok && outcome == kDecodeFull)
        ok = !HasMoreOutput(stream);
    lzma_end(&stream);

    *sourceSize = consumed + kPropertiesSize;
    *destinationSize = produced;
    return ok;
}

bool LZMADecompressor::BeginStreaming(DecompressorStream** state)
{
    if (*state == nullptr)
    {
        *state = TOVAN_NEW(DecompressorStream, kMemFile)();
        (*state)->stream = LZMA_STREAM_INIT;
    }
    else if ((*state)->initialized)
        lzma_end(&(*state)->stream);
    (*state)->initialized = false;
    (*state)->ended = false;
    return true;
}

void LZMADecompressor::EndStreaming(DecompressorStream* state)
{
    if (state == nullptr)
        return;
    if (state->initialized)
        lzma_end(&state->stream);
    TOVAN_DELETE(state, kMemFile);
}

bool LZMADecompressor::DecompressStream(DecompressorStream* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool)
{
    const size_t offered = *sourceSize;
    const size_t capacity = *destinationSize;
    *sourceSize = 0;
    *destinationSize = 0;
    if (state == nullptr)
        return false;

    const uint8_t* input = static_cast<const uint8_t*>(source);
    size_t consumed = 0;
    if (!state->initialized)
    {
        if (offered < kPropertiesSize || !StartRawDecoder(state->stream, input, 0))
            return false;
        state->initialized = true;
        consumed = kPropertiesSize;
    }
    if (state->ended)
    {
        *sourceSize = consumed;
        return true;
    }

    lzma_stream& stream = state->stream;
    stream.next_in = input + consumed;
    stream.avail_in = offered - consumed;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = capacity;
    DecodeOutcome outcome = DecodeAvailable(stream);
    consumed = offered - stream.avail_in;
    const size_t produced = capacity - stream.avail_out;
    if (outcome == kDecodeError)
        return false;
    state->ended = outcome == kDecodeEndMarker;

    *sourceSize = consumed;
    *destinationSize = produced;
    return true;
}
