/*
 * Checks how the compiled programs for one renderer are found, decompressed and read from a stored
 * shader. SlicesFor builds the stored form: lists that run in parallel, one element per platform,
 * over a single blob of compressed slices. LoadShaderPlatformBlob maps a renderer to a compiler
 * platform, picks that platform's slice and decompresses it, and EntryCode reads one program's
 * code from the result. The failure tests alter the lists, the compressed bytes or the decoded
 * table, and expect an empty blob.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Testing/Shaders/ProgramBlobBytes.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The output buffer starts at the worst-case size. Its capacity goes in through size, which comes
// back as the compressed length, and the vector is then cut to that.
std::vector<uint8_t> CompressBlock(const std::vector<uint8_t>& raw)
{
    Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
    std::vector<uint8_t> out(compressor->GetMaxCompressedSize(raw.size()));
    size_t size = out.size();
    EXPECT_TRUE(compressor->Compress(raw.data(), raw.size(), out.data(), &size));
    TOVAN_DELETE(compressor, kMemTempAlloc);
    out.resize(size);
    return out;
}

// One slice per platform; slice i holds two entries whose code names the slice.
ShaderStoredPrograms SlicesFor(const std::vector<uint32_t>& platforms)
{
    ShaderStoredPrograms stored;
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        std::string tag = "slice" + std::to_string(i);
        std::vector<uint8_t> table = programblobbytes::PlatformTable(
            {programblobbytes::CodeEntry(6, {}, tag + "-a"), programblobbytes::CodeEntry(6, {}, tag + "-b")});
        std::vector<uint8_t> packed = CompressBlock(table);
        stored.platforms.push_back(platforms[i]);
        // Taken before the bytes are appended, so it marks where this slice starts. All four lists
        // must grow together, because one index is used for all of them.
        stored.offsets.push_back(uint32_t(stored.compressedBlob.size()));
        stored.compressedLengths.push_back(uint32_t(packed.size()));
        stored.decompressedLengths.push_back(uint32_t(table.size()));
        for (uint8_t byte : packed)
            stored.compressedBlob.push_back(byte);
    }
    return stored;
}

// Folds every outcome into one string, so a test can compare code, a missing entry and an
// unparsable entry in the same way. The code is copied out before the program is released.
std::string EntryCode(const dynamic_array<uint8_t>& blob, uint32_t index)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!GetPlatformBlobEntry(blob, index, &data, &length))
        return "<none>";
    SerializedSubProgram* program = GpuProgramBlob::Parse(data, data + length);
    if (program == nullptr)
        return "<malformed>";
    std::string code(program->m_ProgramCode.begin(), program->m_ProgramCode.end());
    GpuProgramBlob::Release(program);
    return code;
}
}

TEST(ShaderPlatformBlobTests, CompilerPlatformOfEveryRenderer)
{
    // Indexed by renderer number: renderer 8 gives 5, 17 gives 15 and 21 gives 18. The tests below
    // rely on these pairs.
    const uint32_t expected[] = {20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19};
    for (int32_t renderer = 0; renderer < 23; ++renderer)
        EXPECT_EQ(GetShaderCompilerPlatform(renderer), expected[renderer]) << renderer;
    // Values on both sides of 0 to 22 must be caught before they can index a table.
    for (int32_t renderer : {-1, 23, 1000, INT32_MIN})
        EXPECT_EQ(GetShaderCompilerPlatform(renderer), kShaderCompilerPlatformNone) << renderer;
}

TEST(ShaderPlatformBlobTests, EachRendererDecompressesItsOwnSlice)
{
    EnsureShaderRuntime();
    ShaderStoredPrograms stored = SlicesFor({5, 15, 18});
    struct Case
    {
        int32_t renderer;
        const char* firstEntry;
    };
    // Renderers 17, 21 and 8 map to platforms 15, 18 and 5, stored as slices 1, 2 and 0. Renderer
    // 4 maps to 20, which is not stored, yet it gets the first slice with nothing logged.
    for (const Case& c : {Case{17, "slice1-a"}, Case{21, "slice2-a"}, Case{4, "slice0-a"}, Case{8, "slice0-a"}})
    {
        SCOPED_TRACE(c.renderer);
        LogCapture log;
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        EXPECT_EQ(LoadShaderPlatformBlob(stored, c.renderer, blob), PlatformBlobResult::kLoaded);
        EXPECT_EQ(EntryCode(blob, 0), c.firstEntry);
        EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    ASSERT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kLoaded);
    EXPECT_EQ(EntryCode(blob, 1), "slice1-b");
    EXPECT_EQ(EntryCode(blob, 2), "<none>") << "entry 2 of 2";
    // A bounds check that added one to this index would wrap to 0 and let it through.
    EXPECT_EQ(EntryCode(blob, 0xFFFFFFFFu), "<none>");
}

TEST(ShaderPlatformBlobTests, MissingPlatformLogsAndUsesTheFirstSlice)
{
    EnsureShaderRuntime();
    // Only platform 18 is stored, while renderer 17 wants 15. The load still succeeds with slice
    // 0, but unlike renderer 4 above it logs an error.
    ShaderStoredPrograms stored = SlicesFor({18});
    LogCapture log;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kLoaded);
    EXPECT_EQ(EntryCode(blob, 0), "slice0-a");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("Desired shader compiler platform 15 is not available in shader blob")) << log.All();
}

TEST(ShaderPlatformBlobTests, NoSlicesOrShortListsLeaveTheBlobEmpty)
{
    EnsureShaderRuntime();
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_EQ(LoadShaderPlatformBlob(ShaderStoredPrograms(), 17, blob), PlatformBlobResult::kEmpty);
    EXPECT_TRUE(blob.empty());
    ShaderStoredPrograms stored = SlicesFor({5, 15});
    // Platform 15 sits at index 1, and this list now ends at index 0. The same holds for the
    // offsets below.
    stored.decompressedLengths.resize_uninitialized(1);
    EXPECT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kEmpty);
    stored = SlicesFor({5, 15});
    stored.offsets.resize_uninitialized(1);
    EXPECT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kEmpty) << "the index must lie below every list";
    EXPECT_EQ(EntryCode(blob, 0), "<none>");
}

// Every way a stored slice can lie about itself ends with no program data and one error.
TEST(ShaderPlatformBlobTests, DamagedSlicesLeaveNoDataAndOneError)
{
    EnsureShaderRuntime();
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. Each one spoils a
        // single aspect of an otherwise good slice.
        void (*damage)(ShaderStoredPrograms&);
    };
    // In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a 32-bit sum would seem to lie
    // inside the blob. The two cases that are off by 4 show that the decoded size must match the
    // stated one exactly, not merely fit. The last states almost 4 GB, far more than such a small
    // block can decode to, as LZ4 expands data at most about 255 times.
    const Case cases[] = {
        {"offset past the blob", [](ShaderStoredPrograms& s) { s.offsets[0] = uint32_t(s.compressedBlob.size()); }},
        {"length past the blob", [](ShaderStoredPrograms& s) { s.compressedLengths[0] += 1; }},
        {"offset and length wrapping 32 bits", [](ShaderStoredPrograms& s) { s.offsets[0] = 0xFFFFFFF0u; s.compressedLengths[0] = 0x20; }},
        {"corrupted block", [](ShaderStoredPrograms& s) { for (size_t i = 0; i < s.compressedBlob.size(); i += 2) s.compressedBlob[i] = 0xFF; }},
        {"decoded length larger than stated", [](ShaderStoredPrograms& s) { s.decompressedLengths[0] -= 4; }},
        {"decoded length smaller than stated", [](ShaderStoredPrograms& s) { s.decompressedLengths[0] += 4; }},
        {"decoded length beyond what the block can expand to", [](ShaderStoredPrograms& s) { s.decompressedLengths[0] = 0xF0000000u; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so damage does not add up.
        ShaderStoredPrograms stored = SlicesFor({15});
        c.damage(stored);
        LogCapture log;
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        EXPECT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kDamaged);
        EXPECT_TRUE(blob.empty());
        EXPECT_EQ(EntryCode(blob, 0), "<none>");
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    }
}

TEST(ShaderPlatformBlobTests, TablesMustStayInsideTheirData)
{
    std::vector<uint8_t> good = programblobbytes::PlatformTable({programblobbytes::MinimalEntry(6)});
    EXPECT_TRUE(IsPlatformBlobTableValid(good.data(), good.size()));
    // Three bytes cannot even hold the 32-bit entry count.
    EXPECT_FALSE(IsPlatformBlobTableValid(good.data(), 3));
    EXPECT_FALSE(IsPlatformBlobTableValid(good.data(), good.size() - 1)) << "entry runs past the end";
    std::vector<uint8_t> bigCount = good;
    // An offset and a length take eight bytes per entry, and 0x40000001 * 8 is 0x200000008. Cut to
    // 32 bits that is 8, the size for a single entry, so the product needs a wider type.
    bigCount[3] = 0x40;  // N = 0x40000001: the table alone would pass 4 GB
    EXPECT_FALSE(IsPlatformBlobTableValid(bigCount.data(), bigCount.size()));
    std::vector<uint8_t> wrapping = good;
    for (int i = 4; i < 12; ++i)
        wrapping[i] = 0xFF;  // offset and length near 4 GB each
    EXPECT_FALSE(IsPlatformBlobTableValid(wrapping.data(), wrapping.size()));

    // A slice whose decoded table leaves its data is refused as a whole.
    EnsureShaderRuntime();
    std::vector<uint8_t> bad = good;
    // Bytes 8 to 11 hold the entry's length, which now reaches past the end of the data.
    bad[8] = 200;
    // The block itself compresses and decodes correctly and its stated sizes are true, so only the
    // table check can refuse it.
    std::vector<uint8_t> packed = CompressBlock(bad);
    ShaderStoredPrograms stored;
    stored.platforms.push_back(15);
    stored.offsets.push_back(0);
    stored.compressedLengths.push_back(uint32_t(packed.size()));
    stored.decompressedLengths.push_back(uint32_t(bad.size()));
    stored.compressedBlob.assign(packed.data(), packed.data() + packed.size());
    LogCapture log;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_EQ(LoadShaderPlatformBlob(stored, 17, blob), PlatformBlobResult::kDamaged);
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}
