/*
 * Checks the unpacking of crunched textures by a round trip: seeded bytes serve as block data, an
 * external Python script packs them into a container stream, and the unpacked buffer is compared
 * with the original bytes. Failure cases ask a good stream for something it does not hold, edit
 * its header or cut it short, and expect a null buffer. Where an edit is meant to get past the
 * header CRC, the CRC is computed again. The last test calls the container functions directly to
 * check pitch, size and level limits.
 */
#include "Runtime/Image/CrunchDecompression.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "External/CrunchStandIn/CrunchStandIn.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
struct Packed
{
    std::vector<uint8_t> blocks;  // faces one after the other, levels in order within each
    std::vector<uint8_t> stream;
};

// The same count and seed give the same bytes. The top byte of the state is taken because the low
// bits of such a generator repeat after short periods.
std::vector<uint8_t> Pattern(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// Packs blocks with tools/crunchpack, the independent writer of the container.
Packed Pack(int width, int height, const char* format, int levels, int faces)
{
    Packed packed;
    TextureFormat dxt = std::string(format) == "dxt1" ? TextureFormat::DXT1 : TextureFormat::DXT5;
    packed.blocks = Pattern(size_t(CalculateImageMipMapSize(width, height, dxt, levels)) * faces, uint32_t(width * 31 + levels));
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    // The expectation above does not end the function, so this return keeps a null pointer out of
    // std::string below; the stream then stays empty.
    if (root == nullptr)
        return packed;
    TemporaryFolder folder;
    folder.WriteFile("blocks.bin", std::string(packed.blocks.begin(), packed.blocks.end()));
    ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/tools/crunchpack/crunchpack.py", "--width",
                                                         std::to_string(width), "--height", std::to_string(height), "--format", format,
                                                         "--levels", std::to_string(levels), "--faces", std::to_string(faces),
                                                         folder.Join("blocks.bin"), folder.Join("out.tcrn")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string bytes = folder.ReadFile("out.tcrn");
    packed.stream.assign(bytes.begin(), bytes.end());
    return packed;
}

// Rewrites the header CRC after a test has changed header bytes, so only the change is judged.
void Reseal(std::vector<uint8_t>& stream)
{
    // The header length is a little-endian 16-bit value in bytes 6 and 7, and the CRC fills the
    // last four header bytes, covering all those before it.
    size_t headerBytes = size_t(stream[6] | stream[7] << 8);
    uint32_t crc = ComputeCRC32(stream.data(), headerBytes - 4);
    memcpy(stream.data() + headerBytes - 4, &crc, 4);
}

size_t TextureBytesAllocated()
{
    return GetMemoryManager().GetAllocatorForLabel(kMemTexture)->GetAllocatedMemorySize();
}

// Owns the unpacked buffer and frees it under the label it was allocated with. Hand it on by
// reference: a copy would free the same buffer twice. The format starts as DXT1Crunched so that a
// test can see whether a failed call left it alone.
struct Unpacked
{
    uint8_t* buffer = nullptr;
    size_t size = 0;
    TextureFormat format = TextureFormat::DXT1Crunched;
    ~Unpacked()
    {
        if (buffer != nullptr)
            TOVAN_FREE(kMemTexture, buffer);
    }
};

// The size goes in as the stream length and comes back as the size of the unpacked data. Use a
// fresh Unpacked for each call, since the buffer pointer is overwritten without freeing the
// earlier one.
void Unpack(Unpacked& out, const std::vector<uint8_t>& stream, int mips, int width, int height, int images)
{
    out.size = stream.size();
    out.buffer = static_cast<uint8_t*>(DecompressCrunchedData(stream.data(), out.size, out.format, mips, width, height, images, kMemTexture));
}

TEST(CrunchDecompression, SingleLevelFillsTheFirstBlockOfEachImage)
{
    for (int faces : {1, 6})
    {
        Packed packed = Pack(4, 4, "dxt1", 1, faces);
        Unpacked out;
        Unpack(out, packed.stream, 1, 4, 4, faces);
        ASSERT_NE(out.buffer, nullptr);
        EXPECT_EQ(out.format, TextureFormat::DXT1);
        EXPECT_EQ(int(out.format), 10);
        // Each image gets room for its whole mip chain even when one level is stored: 4 x 4, 2 x 2
        // and 1 x 1 take one 8-byte block each, 24 bytes. Just the first block has known contents.
        EXPECT_EQ(out.size, size_t(24 * faces));
        for (int f = 0; f < faces; ++f)
            EXPECT_EQ(0, memcmp(out.buffer + 24 * f, packed.blocks.data() + 8 * f, 8)) << "face " << f;
    }
}

TEST(CrunchDecompression, CubeFacesSitAtWholeChainOffsets)
{
    Packed packed = Pack(16, 16, "dxt5", 5, 6);
    Unpacked out;
    Unpack(out, packed.stream, 5, 16, 16, 6);
    ASSERT_NE(out.buffer, nullptr);
    EXPECT_EQ(out.format, TextureFormat::DXT5);
    const size_t chain = size_t(CalculateImageFullMipMapSize(16, 16, TextureFormat::DXT5));
    // One chain is 256 + 64 + 16 + 16 + 16 = 368 bytes, 2208 for six faces. All five levels are
    // stored, so the packed blocks have the same layout as the output and one comparison covers
    // everything.
    ASSERT_EQ(out.size, chain * 6);
    EXPECT_EQ(0, memcmp(out.buffer, packed.blocks.data(), out.size));
}

TEST(CrunchDecompression, OddSizedChainUnpacksEveryLevel)
{
    Packed packed = Pack(5, 3, "dxt1", 3, 1);
    Unpacked out;
    Unpack(out, packed.stream, 3, 5, 3, 1);
    ASSERT_NE(out.buffer, nullptr);
    // Level 0 is 2 x 1 blocks, levels 1 (2 x 1 pixels) and 2 (1 x 1) one block each.
    ASSERT_EQ(out.size, size_t(16 + 8 + 8));
    EXPECT_EQ(0, memcmp(out.buffer, packed.blocks.data(), 32));

    // Fewer levels than stored: the rest of the chain stays unwritten, the rest is exact.
    Unpacked partial;
    Unpack(partial, packed.stream, 2, 5, 3, 1);
    ASSERT_NE(partial.buffer, nullptr);
    EXPECT_EQ(0, memcmp(partial.buffer, packed.blocks.data(), 24));
}

TEST(CrunchDecompression, ForeignOrDamagedStreamsFailBeforeAllocating)
{
    Packed packed = Pack(8, 8, "dxt1", 2, 1);
    std::vector<uint8_t> badMagic = packed.stream;
    badMagic[0] = 'C';
    std::vector<uint8_t> badCrc = packed.stream;
    badCrc[9] ^= 1;
    std::vector<uint8_t> outside = packed.stream;
    outside[20] = 0xF0;  // level 0 offset beyond the stream
    // Without a new CRC the stream would be refused for its checksum and the offset check would
    // not be reached.
    Reseal(outside);
    std::vector<uint8_t> wrongLevelSize = packed.stream;
    // Byte 24 is the low byte of the size of level 0, so the 32 bytes of 2 x 2 DXT1 blocks become
    // 40.
    wrongLevelSize[24] += 8;
    Reseal(wrongLevelSize);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* stream;
        int mips, width, height, images;
    };
    const Case cases[] = {
        {"bad magic", &badMagic, 2, 8, 8, 1},
        {"bad header CRC", &badCrc, 2, 8, 8, 1},
        {"level outside the stream", &outside, 2, 8, 8, 1},
        {"level of the wrong size", &wrongLevelSize, 2, 8, 8, 1},
        {"wrong face count", &packed.stream, 2, 8, 8, 6},
        {"wider than stored", &packed.stream, 2, 16, 8, 1},
        {"more levels than stored", &packed.stream, 3, 8, 8, 1},
    };
    for (const Case& c : cases)
    {
        // Measured outside the capture, whose own entries take memory.
        size_t before = TextureBytesAllocated();
        {
            LogCapture log;
            Unpacked out;
            Unpack(out, *c.stream, c.mips, c.width, c.height, c.images);
            EXPECT_EQ(out.buffer, nullptr) << c.name;
            EXPECT_EQ(out.format, TextureFormat::DXT1Crunched) << c.name;
            EXPECT_EQ(log.Count("Failed getting crunch texture info."), 1u) << c.name << ": " << log.All();
        }
        // The inner scope has ended, so the capture and any buffer are gone and a difference here
        // means texture memory was left allocated.
        EXPECT_EQ(TextureBytesAllocated(), before) << c.name;
    }
}

TEST(CrunchDecompression, EveryTruncationFailsCleanly)
{
    Packed packed = Pack(8, 4, "dxt5", 2, 2);
    for (size_t length = 0; length < packed.stream.size(); ++length)
    {
        LogCapture log;
        // The prefix is copied into a vector of its own, so the bytes cut off are really absent
        // and not just hidden by a shorter length.
        std::vector<uint8_t> cut(packed.stream.begin(), packed.stream.begin() + int64_t(length));
        Unpacked out;
        Unpack(out, cut, 2, 8, 4, 2);
        EXPECT_EQ(out.buffer, nullptr) << length;
    }
}

TEST(CrunchDecompression, LevelFailures)
{
    // DXT3 is known to the kit but cannot be unpacked.
    Packed dxt3 = Pack(8, 8, "dxt1", 1, 1);
    dxt3.stream[18] = kCrunchFormatDXT3;
    // The format, the level size and the stream length must change together, from 32 to 64 bytes
    // of level data, so that the header checks pass and the failure comes from unpacking the
    // level, which logs a different message.
    dxt3.stream[24] = 64;  // a DXT3 level of 2 x 2 blocks is 64 bytes
    dxt3.stream.resize(dxt3.stream.size() + 32, 0);
    Reseal(dxt3.stream);
    {
        LogCapture log;
        Unpacked out;
        Unpack(out, dxt3.stream, 1, 8, 8, 1);
        EXPECT_EQ(out.buffer, nullptr);
        EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level.")) << log.All();
    }
    // No level asked for: refused rather than an unwritten buffer handed back.
    Packed packed = Pack(8, 8, "dxt1", 1, 1);
    for (int mips : {0, -1})
    {
        size_t before = TextureBytesAllocated();
        {
            LogCapture log;
            Unpacked out;
            Unpack(out, packed.stream, mips, 8, 8, 1);
            EXPECT_EQ(out.buffer, nullptr);
            EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level.")) << log.All();
        }
        EXPECT_EQ(TextureBytesAllocated(), before);
    }
}

TEST(CrunchStandIn, RowPitchAndDestinationAreChecked)
{
    Packed packed = Pack(8, 8, "dxt1", 1, 1);
    CrunchUnpackContext* context = CrunchBeginUnpacking(packed.stream.data(), packed.stream.size());
    ASSERT_NE(context, nullptr);
    CrunchTextureInfo info = {};
    // The caller states the size of its structure before the call; the too small value of 12 at
    // the end of this test is refused.
    info.structSize = sizeof(info);
    ASSERT_TRUE(CrunchGetTextureInfo(packed.stream.data(), packed.stream.size(), &info));
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.bytesPerBlock, 8u);
    std::vector<uint8_t> destination(64, 0xEE);
    void* destinations[1] = {destination.data()};
    // A row is two blocks of 8 bytes, so the pitch must be at least 16.
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 64, 8, 0));     // pitch below one row of blocks
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 39, 24, 0));    // two rows 24 apart need 40 bytes
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 64, 16, 1));    // level not stored
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 64, 16, 16));
    // The refused calls must not have written anything, not even the first row.
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xEE));
    // Exactly enough room: the second row starts at 24 and ends at 40. The packed blocks have no
    // gap between rows, so that row is compared with their byte 16 onwards.
    EXPECT_TRUE(CrunchUnpackLevel(context, destinations, 40, 24, 0));
    EXPECT_EQ(0, memcmp(destination.data(), packed.blocks.data(), 16));
    EXPECT_EQ(0, memcmp(destination.data() + 24, packed.blocks.data() + 16, 16));
    EXPECT_TRUE(CrunchEndUnpacking(context));
    EXPECT_FALSE(CrunchEndUnpacking(nullptr));
    info.structSize = 12;
    EXPECT_FALSE(CrunchGetTextureInfo(packed.stream.data(), packed.stream.size(), &info));
}
}
