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

// A stream fed in pieces does not know its total size, so its header alone would size the
// dictionary: seven hostile bytes could ask for 4 GiB. 64 MiB is the largest dictionary the
// standard presets write; a header asking for more is refused.
const uint32_t kMaxStreamDictionarySize = 64u << 20;

enum DictionaryRule
{
    kCapDictionary,           // never look back further than the limit: a one-shot decode's whole output
    kRefuseLargerDictionary,  // a header asking for more than the limit fails
};

// A raw decoder for the stream whose 5 property bytes are given, its dictionary limited by rule.
bool StartRawDecoder(lzma_stream& stream, const uint8_t* properties, size_t dictionaryLimit, DictionaryRule rule)
{
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &s_DecoderAllocator, properties, kPropertiesSize) != LZMA_OK)
        return false;

    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > dictionaryLimit)
    {
        // Codecs do not log: the caller, which knows what it was reading, reports the failure.
        if (rule == kRefuseLargerDictionary)
        {
            FreeForDecoder(nullptr, options);
            return false;
        }
        options->dict_size = dictionaryLimit < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(dictionaryLimit);
    }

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
    if (!StartRawDecoder(stream, properties, expected, kCapDictionary))
        return false;

    stream.next_in = properties + kPropertiesSize;
    stream.avail_in = offered - kPropertiesSize;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = expected;
    DecodeOutcome outcome = DecodeAvailable(stream);
    const size_t produced = static_cast<size_t>(stream.total_out);
    const size_t consumed = static_cast<size_t>(stream.total_in);
    // Finish mode "any": a full destination is success; what the stream holds after the recorded
    // size is not looked at.
    bool ok = outcome != kDecodeError && produced == expected;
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
        if (offered < kPropertiesSize || !StartRawDecoder(state->stream, input, kMaxStreamDictionarySize, kRefuseLargerDictionary))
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
