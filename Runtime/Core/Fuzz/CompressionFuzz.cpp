// libFuzzer target: the LZ4 and LZMA codecs. The first byte picks what the rest is:
//   0  an LZ4 block (after a 16-bit expected size), decoded whole;
//   1  plain bytes, LZ4-compressed and decoded back;
//   2  an LZMA stream (after a 16-bit expected size and a piece size), decoded whole and in pieces;
//   3  plain bytes (after an end-marker flag), LZMA-encoded by liblzma and decoded back both ways.
// Whatever the bytes, a decoder writes only inside its destination and fails instead of crashing;
// a whole decode and a decode in pieces of the same stream agree.
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include <lzma.h>
#include <vector>

using fuzzsupport::FuzzInput;
typedef std::vector<uint8_t> Bytes;

namespace
{
// Streams whose header asks for more are refused by the decoder itself.
const uint32_t kRefusedDictionarySize = 64u << 20;
// Larger (accepted) dictionaries cost the fuzzer time and memory without new paths.
const uint32_t kLargestDictionaryDecoded = 1u << 20;
const size_t kGuard = 16;

enum Mode : uint8_t
{
    kLZ4Decode,
    kLZ4RoundTrip,
    kLZMADecode,
    kLZMARoundTrip,
    kModeCount,
};

Decompressor* Decoder(CompressionType type)
{
    static Decompressor* s_LZ4 = CreateDecompressor(kCompressionLZ4, kMemDefault);
    static Decompressor* s_LZMA = CreateDecompressor(kCompressionLZMA, kMemDefault);
    return type == kCompressionLZ4 ? s_LZ4 : s_LZMA;
}

// Decodes into `expected` bytes followed by a guard that must stay untouched.
bool DecodeWhole(CompressionType type, const uint8_t* source, size_t sourceSize, size_t expected, Bytes& out)
{
    out.assign(expected + kGuard, 0xCD);
    size_t consumed = sourceSize;
    size_t produced = expected;
    bool ok = Decoder(type)->Decompress(source, &consumed, out.data(), &produced);
    FUZZ_CHECK(consumed <= sourceSize);
    FUZZ_CHECK(produced <= expected);
    for (size_t i = expected; i < out.size(); ++i)
        FUZZ_CHECK(out[i] == 0xCD);
    FUZZ_CHECK(!ok || produced == expected);
    out.resize(produced);
    return ok;
}

uint32_t DictionarySize(const uint8_t* properties)
{
    return uint32_t(properties[1]) | uint32_t(properties[2]) << 8 | uint32_t(properties[3]) << 16 | uint32_t(properties[4]) << 24;
}

// Feeds the stream in pieces of pieceSize bytes until capacity bytes are out, the decoder fails or
// nothing moves. Returns the bytes produced; *failed tells whether a call failed.
Bytes DecodeInPieces(const uint8_t* source, size_t sourceSize, size_t capacity, size_t pieceSize, bool* failed)
{
    Decompressor* decoder = Decoder(kCompressionLZMA);
    DecompressorStream* state = nullptr;
    FUZZ_CHECK(decoder->BeginStreaming(&state));
    Bytes out(capacity + kGuard, 0xCD);
    size_t position = 0, produced = 0;
    *failed = false;
    // The first piece carries the whole header.
    size_t piece = pieceSize < 5 ? 5 : pieceSize;
    while (produced < capacity)
    {
        size_t offered = sourceSize - position < piece ? sourceSize - position : piece;
        size_t room = capacity - produced;
        bool finish = position + offered == sourceSize;
        if (!decoder->DecompressStream(state, source + position, &offered, out.data() + produced, &room, finish))
        {
            *failed = true;
            break;
        }
        FUZZ_CHECK(room <= capacity - produced);
        position += offered;
        produced += room;
        if (offered == 0 && room == 0)
            break;
        piece = pieceSize;
    }
    decoder->EndStreaming(state);
    for (size_t i = capacity; i < out.size(); ++i)
        FUZZ_CHECK(out[i] == 0xCD);
    out.resize(produced);
    return out;
}

void CheckLZMA(const uint8_t* stream, size_t size, size_t expected, size_t pieceSize)
{
    Bytes whole;
    bool wholeOk = DecodeWhole(kCompressionLZMA, stream, size, expected, whole);
    if (size < 5)
        return;
    uint32_t dictionary = DictionarySize(stream);
    if (dictionary > kLargestDictionaryDecoded && dictionary <= kRefusedDictionarySize)
        return;
    bool failed = false;
    Bytes pieces = DecodeInPieces(stream, size, expected, pieceSize, &failed);
    if (dictionary > kRefusedDictionarySize)
    {
        FUZZ_CHECK(pieces.empty() && (failed || expected == 0));
        return;
    }
    // The same bytes come out either way, as far as both got.
    size_t common = whole.size() < pieces.size() ? whole.size() : pieces.size();
    FUZZ_CHECK(memcmp(whole.data(), pieces.data(), common) == 0);
    if (wholeOk && !failed)
        FUZZ_CHECK(pieces.size() == expected);
}

Bytes EncodeLZ4(const std::string& data)
{
    static Compressor* s_Compressor = CreateCompressor(kCompressionLZ4, kMemDefault);
    Bytes out(s_Compressor->GetMaxCompressedSize(data.size()));
    size_t size = out.size();
    FUZZ_CHECK(s_Compressor->Compress(data.data(), data.size(), out.data(), &size));
    out.resize(size);
    return out;
}

// Properties + raw stream, as the engine stores LZMA payloads.
Bytes EncodeLZMA(const std::string& data, bool endMarker)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    options.dict_size = LZMA_DICT_SIZE_MIN;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options.ext_size_low = UINT32_MAX;
    options.ext_size_high = UINT32_MAX;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_filter plain = {LZMA_FILTER_LZMA1, &options};
    Bytes out(5 + data.size() + data.size() / 2 + 1024);
    FUZZ_CHECK(lzma_properties_encode(&plain, out.data()) == LZMA_OK);
    // One encoder for the process: liblzma reuses its large state when the chain is the same,
    // which keeps the fuzzer's time on the decoders.
    static lzma_stream s_Stream = LZMA_STREAM_INIT;
    lzma_stream& stream = s_Stream;
    FUZZ_CHECK(lzma_raw_encoder(&stream, filters) == LZMA_OK);
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = out.data() + 5;
    stream.avail_out = out.size() - 5;
    FUZZ_CHECK(lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END);
    out.resize(5 + stream.total_out);
    return out;
}

std::string Header(Mode mode, uint16_t expected)
{
    return std::string{char(mode), char(expected & 0xFF), char(expected >> 8)};
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + ": compressible payload\n";
    Bytes lz4 = EncodeLZ4(text);
    WriteSeed(folder, "lz4-block", Header(kLZ4Decode, uint16_t(text.size())) + std::string(lz4.begin(), lz4.end()));
    WriteSeed(folder, "lz4-roundtrip", std::string(1, char(kLZ4RoundTrip)) + text);
    for (bool endMarker : {true, false})
    {
        Bytes lzma = EncodeLZMA(text, endMarker);
        std::string name = endMarker ? "lzma-end-marker" : "lzma-no-end-marker";
        WriteSeed(folder, name, Header(kLZMADecode, uint16_t(text.size())) + char(7) + std::string(lzma.begin(), lzma.end()));
        WriteSeed(folder, name + "-roundtrip", std::string{char(kLZMARoundTrip), char(endMarker)} + text);
    }
    // Once made the streamed decoder allocate a 4 GiB dictionary: five property bytes asking for
    // 0xFFFE13FE bytes, then two bytes of stream.
    const char hugeDictionary[] = {0x13, char(0xfe), 0x13, char(0xfe), char(0xff), 0x13, char(0xfe)};
    WriteSeed(folder, "lzma-stream-huge-dictionary", Header(kLZMADecode, 64) + char(1) + std::string(hugeDictionary, sizeof(hugeDictionary)));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Mode mode = Mode(input.Byte() % kModeCount);
    switch (mode)
    {
        case kLZ4Decode:
        {
            size_t expected = input.Byte() | size_t(input.Byte()) << 8;
            Bytes out;
            DecodeWhole(kCompressionLZ4, input.Data(), input.Size(), expected, out);
            break;
        }
        case kLZ4RoundTrip:
        {
            std::string plain = input.Rest();
            Bytes compressed = EncodeLZ4(plain);
            Bytes out;
            FUZZ_CHECK(DecodeWhole(kCompressionLZ4, compressed.data(), compressed.size(), plain.size(), out));
            FUZZ_CHECK(std::string(out.begin(), out.end()) == plain);
            break;
        }
        case kLZMADecode:
        {
            size_t expected = input.Byte() | size_t(input.Byte()) << 8;
            size_t pieceSize = 1 + input.Byte();
            CheckLZMA(input.Data(), input.Size(), expected, pieceSize);
            break;
        }
        case kLZMARoundTrip:
        {
            bool endMarker = input.Byte() & 1;
            size_t pieceSize = 1 + input.Byte();
            std::string plain = input.Rest();
            Bytes stream = EncodeLZMA(plain, endMarker);
            Bytes out;
            FUZZ_CHECK(DecodeWhole(kCompressionLZMA, stream.data(), stream.size(), plain.size(), out));
            FUZZ_CHECK(std::string(out.begin(), out.end()) == plain);
            bool failed = false;
            Bytes pieces = DecodeInPieces(stream.data(), stream.size(), plain.size(), pieceSize, &failed);
            FUZZ_CHECK(!failed && std::string(pieces.begin(), pieces.end()) == plain);
            break;
        }
        default:
            break;
    }
    return 0;
}
