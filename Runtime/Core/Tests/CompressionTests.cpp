/*
 * Checks the compression factories, the LZ4 codec in both directions, and LZMA decoding both whole
 * and streamed. LZMA input comes from a stored fixture or from liblzma's encoder, since the
 * factory offers no LZMA compressor. Whole decodes go through DecodeWhole, which surrounds the
 * call with size and overrun checks. Streamed decodes follow the order BeginStreaming, repeated
 * DecompressStream, EndStreaming, with the sizes passed in as room and handed back as amounts
 * used.
 */
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <lzma.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

// Made by Python's lzma module (see MakeLZMAFixture.py): properties, no size field, end marker.
const uint8_t kPythonLZMAStream[] = {
#include "Runtime/Core/Tests/LZMAFixture.inc"
};

// Rebuilds the text that the stored LZMA stream decodes to, so the format string and the line
// count must stay in step with the fixture. Each line has 25 characters, which gives 10000 bytes
// and fits the 32-byte buffer with its terminator.
Bytes FixturePayload()
{
    Bytes payload;
    for (int i = 0; i < 400; ++i)
    {
        char line[32];
        int n = snprintf(line, sizeof(line), "line %04d: tovan payload\n", i);
        payload.insert(payload.end(), line, line + n);
    }
    return payload;
}

Bytes PseudoRandomBytes(size_t n, uint32_t seed)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
    {
        // A linear congruential step that relies on unsigned wrap-around. The top byte is taken
        // because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Text-like bytes that compress well but not trivially.
Bytes CompressibleBytes(size_t n)
{
    Bytes bytes(n);
    Bytes noise = PseudoRandomBytes(n, 7);
    // The base letter advances once in 7 bytes and the noise shifts it by 0 to 3. For i = 14 and
    // noise 3 this is 'a' + 5, or 'f'. The remainder keeps the result within the alphabet.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>('a' + (i / 7 + (noise[i] & 3)) % 26);
    return bytes;
}

// Properties + raw stream written by liblzma's encoder, with or without the end marker.
Bytes EncodeLZMA(const Bytes& data, bool endMarker)
{
    lzma_options_lzma options;
    // The preset fills the whole options structure, so the changes below have to come after it.
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // liblzma reads all ones in both halves as an unknown size.
    options.ext_size_low = UINT32_MAX;
    options.ext_size_high = UINT32_MAX;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // Pseudo-random data does not shrink, so there is room for one and a half times the input plus
    // a fixed reserve. This matters because the encoder is called only once; empty input still
    // gets 1029 bytes.
    Bytes out(5 + data.size() + data.size() / 2 + 1024);
    // The raw encoder writes no header. The five property bytes, a packed parameter byte and a
    // little-endian dictionary size, are therefore encoded separately and placed in front.
    lzma_filter plain = {LZMA_FILTER_LZMA1, &options};
    EXPECT_EQ(lzma_properties_encode(&plain, out.data()), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data() + 5;
    stream.avail_out = out.size() - 5;
    // Stream end is reported only when the input is used up and the output has fitted completely,
    // so one call is enough.
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    // total_out counts only the raw stream, so the five property bytes are added back.
    out.resize(5 + stream.total_out);
    lzma_end(&stream);
    return out;
}

struct DecompressorDeleter
{
    // The label must match the one MakeDecompressor passes to the factory.
    void operator()(Decompressor* d) const { TOVAN_DELETE(d, kMemDefault); }
};
typedef std::unique_ptr<Decompressor, DecompressorDeleter> DecompressorPtr;

DecompressorPtr MakeDecompressor(int kind) { return DecompressorPtr(CreateDecompressor(kind, kMemDefault)); }

// Decodes a whole payload expecting `expected` bytes; returns false on failure.
bool DecodeWhole(Decompressor& codec, const Bytes& stream, size_t expected, Bytes& out, size_t* consumed = nullptr)
{
    out.assign(expected + 16, 0xCD);  // room past the expected size shows writes beyond it
    // Both sizes work in two directions: they go in as the available amounts and come back as the
    // bytes consumed and written.
    size_t sourceSize = stream.size();
    size_t destinationSize = expected;
    bool ok = codec.Decompress(stream.data(), &sourceSize, out.data(), &destinationSize);
    EXPECT_LE(destinationSize, expected);
    for (size_t i = expected; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xCD) << "written past the expected size at " << i;
    // Drops the guard bytes and any part that was not produced, so callers can compare the array
    // directly with the payload.
    out.resize(destinationSize);
    if (consumed)
        *consumed = sourceSize;
    return ok;
}

Bytes LZ4Compress(const Bytes& data)
{
    Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemDefault);
    // The buffer starts at the codec's upper bound for this input and is cut to the real size
    // after compression.
    Bytes out(compressor->GetMaxCompressedSize(data.size()));
    size_t size = out.size();
    EXPECT_TRUE(compressor->Compress(data.data(), data.size(), out.data(), &size));
    out.resize(size);
    TOVAN_DELETE(compressor, kMemDefault);
    return out;
}
} // namespace

TEST(Compression, FactoriesServeKnownKindsAndRefuseOthers)
{
    LogCapture log;
    // Asking for no compression gives null without a log entry, unlike the unsupported kinds
    // below, which give null and log an error each.
    EXPECT_EQ(CreateCompressor(kCompressionNone, kMemDefault), nullptr);
    EXPECT_EQ(CreateDecompressor(kCompressionNone, kMemDefault), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(CreateCompressor(kCompressionLZMA, kMemDefault), nullptr);
    EXPECT_TRUE(log.Contains("Compressing this format (1) is not supported on this platform."));
    EXPECT_EQ(CreateDecompressor(7, kMemDefault), nullptr);
    EXPECT_TRUE(log.Contains("Decompressing this format (7) is not supported on this platform."));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);

    EXPECT_EQ(MakeDecompressor(kCompressionLZMA)->GetCompressionType(), kCompressionLZMA);
    EXPECT_EQ(MakeDecompressor(kCompressionLZ4)->GetCompressionType(), kCompressionLZ4);
    // Both LZ4 kinds share one decoder, which reports itself as plain LZ4.
    EXPECT_EQ(MakeDecompressor(kCompressionLZ4HC)->GetCompressionType(), kCompressionLZ4);
    Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemDefault);
    EXPECT_EQ(compressor->GetCompressionType(), kCompressionLZ4);
    EXPECT_FALSE(compressor->BeginStreaming());
    TOVAN_DELETE(compressor, kMemDefault);
}

TEST(Compression, LZ4RoundTripsOneMebibyte)
{
    Bytes data = CompressibleBytes(1 << 20);
    Bytes compressed = LZ4Compress(data);
    EXPECT_LT(compressed.size(), data.size());
    Bytes out;
    ASSERT_TRUE(DecodeWhole(*MakeDecompressor(kCompressionLZ4), compressed, data.size(), out));
    EXPECT_TRUE(out == data);
}

TEST(Compression, LZ4EmptyPayloadIsValid)
{
    Bytes compressed = LZ4Compress(Bytes());
    // An empty input still compresses to one byte. The decoder accepts that byte, and also no
    // bytes at all, as an empty payload; no bytes fail once 10 are expected.
    EXPECT_EQ(compressed.size(), 1u);
    Bytes out;
    EXPECT_TRUE(DecodeWhole(*MakeDecompressor(kCompressionLZ4), compressed, 0, out));
    EXPECT_TRUE(DecodeWhole(*MakeDecompressor(kCompressionLZ4), Bytes(), 0, out));
    EXPECT_FALSE(DecodeWhole(*MakeDecompressor(kCompressionLZ4), Bytes(), 10, out));
}

TEST(Compression, LZ4FailsOnSizeMismatchTruncationAndDamage)
{
    Bytes data = CompressibleBytes(5000);
    Bytes compressed = LZ4Compress(data);
    // One decoder serves all the calls below, so a failed decode must not spoil the next one.
    DecompressorPtr codec = MakeDecompressor(kCompressionLZ4);
    Bytes out;
    EXPECT_FALSE(DecodeWhole(*codec, compressed, data.size() + 1, out));  // payload shorter than recorded
    EXPECT_FALSE(DecodeWhole(*codec, compressed, data.size() - 1, out));  // payload longer than recorded
    Bytes truncated(compressed.begin(), compressed.end() - 3);
    EXPECT_FALSE(DecodeWhole(*codec, truncated, data.size(), out));
    Bytes damaged = compressed;
    for (size_t i = 0; i < damaged.size(); i += 7)
        damaged[i] ^= 0xA5;
    EXPECT_FALSE(DecodeWhole(*codec, damaged, data.size(), out));

    // Ten bytes cannot hold 100 pseudo-random ones, so the compressor has to report failure.
    size_t size = 10;
    uint8_t tiny[10];
    Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemDefault);
    EXPECT_FALSE(compressor->Compress(PseudoRandomBytes(100, 3).data(), 100, tiny, &size));  // no room
    TOVAN_DELETE(compressor, kMemDefault);
}

TEST(Compression, LZMAPythonStreamDecodesWhole)
{
    // sizeof works here because the fixture is an array of bytes, so it gives the stream's length.
    Bytes stream(kPythonLZMAStream, kPythonLZMAStream + sizeof(kPythonLZMAStream));
    Bytes payload = FixturePayload();
    Bytes out;
    size_t consumed = 0;
    ASSERT_TRUE(DecodeWhole(*MakeDecompressor(kCompressionLZMA), stream, payload.size(), out, &consumed));
    EXPECT_TRUE(out == payload);
    EXPECT_LE(consumed, stream.size());
}

TEST(Compression, LZMAPythonStreamDecodesOneByteAtATime)
{
    Bytes payload = FixturePayload();
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    DecompressorStream* state = nullptr;
    ASSERT_TRUE(codec->BeginStreaming(&state));

    // Before the decoder exists it needs all five property bytes at once.
    size_t sourceSize = 4;
    Bytes out(payload.size());
    size_t destinationSize = out.size();
    // Four bytes are refused with both counts at zero. Nothing was consumed, so the loop below can
    // offer the stream again from its start.
    EXPECT_FALSE(codec->DecompressStream(state, kPythonLZMAStream, &sourceSize, out.data(), &destinationSize, false));
    EXPECT_EQ(sourceSize, 0u);
    EXPECT_EQ(destinationSize, 0u);

    size_t position = 0;
    size_t produced = 0;
    sourceSize = 5;
    // The end marker is not read once the destination is full: a caller stops at its size.
    while (position < sizeof(kPythonLZMAStream) && produced < payload.size())
    {
        destinationSize = out.size() - produced;
        // The flag is set only for the chunk that reaches the end of the stream.
        bool last = position + sourceSize == sizeof(kPythonLZMAStream);
        ASSERT_TRUE(codec->DecompressStream(state, kPythonLZMAStream + position, &sourceSize, out.data() + produced, &destinationSize, last));
        // Either count may be zero in one call, but not both, or this loop would never end.
        ASSERT_TRUE(sourceSize != 0 || destinationSize != 0) << "no progress at " << position;
        // The position moves by what was consumed, not by what was offered, so a byte that was not
        // taken is offered again.
        position += sourceSize;
        produced += destinationSize;
        sourceSize = 1;
    }
    EXPECT_EQ(produced, payload.size());
    EXPECT_TRUE(out == payload);

    // A restarted stream decodes again from the properties.
    ASSERT_TRUE(codec->BeginStreaming(&state));
    // The restarted stream gets its whole input in one call, and the sizes are set again because
    // the earlier calls overwrote them.
    sourceSize = sizeof(kPythonLZMAStream);
    destinationSize = out.size();
    ASSERT_TRUE(codec->DecompressStream(state, kPythonLZMAStream, &sourceSize, out.data(), &destinationSize, true));
    EXPECT_EQ(destinationSize, payload.size());
    codec->EndStreaming(state);
}

TEST(Compression, LZMAWithAndWithoutEndMarkerAtManySizes)
{
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    // EncodeLZMA uses a dictionary of 65536 bytes, so the last two sizes just fill it and go
    // beyond it. The small ones cover an empty stream and streams of a few symbols.
    const size_t sizes[] = {0, 1, 2, 5, 17, 100, 255, 1000, 4096, 65536, 100000};
    for (bool endMarker : {true, false})
        for (size_t n : sizes)
            for (int pattern = 0; pattern < 2; ++pattern)
            {
                SCOPED_TRACE(testing::Message() << "size " << n << " end marker " << endMarker << " pattern " << pattern);
                // The first pattern produces many matches, the second mostly literals. Using the
                // size as the seed keeps each case repeatable.
                Bytes data = pattern == 0 ? CompressibleBytes(n) : PseudoRandomBytes(n, uint32_t(n));
                Bytes stream = EncodeLZMA(data, endMarker);
                Bytes out;
                size_t consumed = 0;
                ASSERT_TRUE(DecodeWhole(*codec, stream, n, out, &consumed));
                EXPECT_TRUE(out == data);
                EXPECT_LE(consumed, stream.size());
            }
}

TEST(Compression, LZMAFailsCleanlyOnBadStreams)
{
    Bytes stream(kPythonLZMAStream, kPythonLZMAStream + sizeof(kPythonLZMAStream));
    const size_t size = FixturePayload().size();
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    Bytes out;

    // Four bytes are one short of the properties, so decoding cannot even start.
    EXPECT_FALSE(DecodeWhole(*codec, Bytes(stream.begin(), stream.begin() + 4), size, out));
    EXPECT_FALSE(DecodeWhole(*codec, Bytes(stream.begin(), stream.begin() + stream.size() / 2), size, out));
    EXPECT_FALSE(DecodeWhole(*codec, stream, size + 1, out));  // the end marker comes early: short

    Bytes badProperties = stream;
    // The first property byte packs three parameters and is valid only up to 224, that is (4 * 5 +
    // 4) * 9 + 8.
    badProperties[0] = 0xFF;
    EXPECT_FALSE(DecodeWhole(*codec, badProperties, size, out));

    Bytes data = CompressibleBytes(20000);
    Bytes plain = EncodeLZMA(data, false);
    // Without an end marker, only the missing output shows that the last third of the stream is
    // gone.
    EXPECT_FALSE(DecodeWhole(*codec, Bytes(plain.begin(), plain.end() - plain.size() / 3), data.size(), out));
    int failures = 0;
    // Starts behind the property bytes and flips bits at roughly evenly spaced places. The step
    // must not be zero, so the stream has to be at least 16 bytes long.
    for (size_t at = 5; at < plain.size(); at += plain.size() / 16)
    {
        Bytes damaged = plain;
        damaged[at] ^= 0x5A;
        Bytes decoded;
        // A raw LZMA stream has no checksum, so damage may decode without an error. Wrong output
        // therefore counts as a failure too, and the test asks for at least one.
        if (!DecodeWhole(*codec, damaged, data.size(), decoded) || decoded != data)
            ++failures;
    }
    EXPECT_GT(failures, 0);

    // A hostile dictionary size in a stream: one-shot decoding never needs more than its output.
    Bytes hugeDictionary = stream;
    // Sets the four dictionary size bytes to 0xFFFFFFFF and leaves the parameter byte as it was.
    hugeDictionary[1] = hugeDictionary[2] = hugeDictionary[3] = hugeDictionary[4] = 0xFF;
    ASSERT_TRUE(DecodeWhole(*codec, hugeDictionary, size, out));
    EXPECT_TRUE(out == FixturePayload());
}

TEST(Compression, LZMAStreamFailsOnDamageAndWithoutState)
{
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    uint8_t out[64];
    size_t sourceSize = sizeof(kPythonLZMAStream);
    size_t destinationSize = sizeof(out);
    // Streaming needs a state from BeginStreaming; a null one is reported as a failure.
    EXPECT_FALSE(codec->DecompressStream(nullptr, kPythonLZMAStream, &sourceSize, out, &destinationSize, true));

    Bytes damaged(kPythonLZMAStream, kPythonLZMAStream + sizeof(kPythonLZMAStream));
    damaged[5] = 0x80;  // the range coder's first byte must be zero
    DecompressorStream* state = nullptr;
    ASSERT_TRUE(codec->BeginStreaming(&state));
    sourceSize = damaged.size();
    destinationSize = sizeof(out);
    EXPECT_FALSE(codec->DecompressStream(state, damaged.data(), &sourceSize, out, &destinationSize, true));
    // The state is released after a failed decode just as after a successful one.
    codec->EndStreaming(state);
}

TEST(Compression, LZMAWholeDecodeStopsAtTheRecordedSize)
{
    // Finish mode "any": a stream that holds more than its recorded size gives the recorded
    // bytes, with or without an end marker, at every cut. The answer never depends on where the
    // last match or the range coder's tail happens to fall.
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    for (bool endMarker : {true, false})
        for (size_t n : {2, 17, 100, 1000, 4096})
            for (int pattern = 0; pattern < 2; ++pattern)
            {
                SCOPED_TRACE(testing::Message() << "size " << n << " end marker " << endMarker << " pattern " << pattern);
                Bytes data = pattern == 0 ? CompressibleBytes(n) : PseudoRandomBytes(n, uint32_t(n));
                Bytes stream = EncodeLZMA(data, endMarker);
                // The cuts are one byte short, half and a single byte: for n = 17 these are 16, 8
                // and 1.
                for (size_t cut : {n - 1, n / 2, size_t(1)})
                {
                    Bytes out;
                    ASSERT_TRUE(DecodeWhole(*codec, stream, cut, out)) << "cut " << cut;
                    // The output is shorter than the data, so it is compared with the beginning of
                    // the data only.
                    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "cut " << cut;
                }
            }
}

TEST(Compression, LZMAStreamRefusesAHugeDictionaryBeforeAllocatingIt)
{
    // Five property bytes asking for a 0xFFFE13FE-byte dictionary, then two bytes of stream:
    // once found by fuzzing, when the streamed decoder sized its dictionary from the header.
    const uint8_t hostile[] = {0x13, 0xfe, 0x13, 0xfe, 0xff, 0x13, 0xfe};
    DecompressorPtr codec = MakeDecompressor(kCompressionLZMA);
    DecompressorStream* state = nullptr;
    ASSERT_TRUE(codec->BeginStreaming(&state));
    uint8_t out[64];
    size_t sourceSize = sizeof(hostile);
    size_t destinationSize = sizeof(out);
    EXPECT_FALSE(codec->DecompressStream(state, hostile, &sourceSize, out, &destinationSize, true));
    // The refusal consumes and produces nothing.
    EXPECT_EQ(sourceSize, 0u);
    EXPECT_EQ(destinationSize, 0u);
    // Still refused on a second try: the state was left without a decoder.
    sourceSize = sizeof(hostile);
    // Both sizes came back as zero from the first try and must be set again, or the second would
    // be refused for lack of input.
    destinationSize = sizeof(out);
    EXPECT_FALSE(codec->DecompressStream(state, hostile, &sourceSize, out, &destinationSize, true));
    codec->EndStreaming(state);
    // The pointer refers to a state that has ended. Null makes BeginStreaming create a new one
    // instead of restarting it.
    state = nullptr;

    // Just within the bound the header is accepted (the decoder then reserves its dictionary).
    const uint8_t largest[] = {0x5d, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
    // The dictionary bytes 00 00 00 04 are read low byte first as 0x04000000, or 64 MiB.
    ASSERT_TRUE(codec->BeginStreaming(&state));
    // Only the properties are offered. Accepting them counts as success although no output can
    // follow yet, so the last-chunk flag is false.
    sourceSize = 5;
    destinationSize = sizeof(out);
    EXPECT_TRUE(codec->DecompressStream(state, largest, &sourceSize, out, &destinationSize, false));
    EXPECT_EQ(sourceSize, 5u);
    codec->EndStreaming(state);

    // The one-shot decode caps the same header at its output size instead.
    Bytes out2;
    // Two bytes of stream cannot yield the 16 expected bytes, so this decode still fails.
    EXPECT_FALSE(DecodeWhole(*codec, Bytes(hostile, hostile + sizeof(hostile)), 16, out2));
}

