/*
 * Sends SPIR-V words through SmolvEncode into a byte stream and back, and expects the same words
 * to return. Other tests hand the decoder foreign, cut or altered bytes and the encoder malformed
 * modules, and expect both to refuse them. Modules are held as 32-bit words while the codec takes
 * sizes in bytes, hence the factors of 4.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"

namespace
{
// Sizes the output from the stream's own header. A failed decode returns an empty vector, so a
// comparison with the expected words fails, and the 0xCDCDCDCD fill makes a word the decoder
// skipped show up as a difference.
std::vector<uint32_t> Decode(const dynamic_array<uint8_t>& stream)
{
    std::vector<uint32_t> words(SmolvDecodedSize(stream.data(), stream.size()) / 4, 0xCDCDCDCDu);
    if (!SmolvDecode(stream.data(), stream.size(), words.data(), words.size() * 4))
        words.clear();
    return words;
}
}

TEST(Smolv, ProjectShadersComeBackWordForWordAndSmaller)
{
    const std::vector<ProjectShaderStage> modules = CompileProjectShaders(20);
    // Has to stop the test on failure, because the loop indexes 20 modules without a further
    // check.
    ASSERT_GE(modules.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
    {
        const std::vector<uint32_t>& spirv = modules[i].spirv;
        ASSERT_FALSE(spirv.empty()) << modules[i].name;
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        ASSERT_TRUE(SmolvEncode(spirv.data(), spirv.size() * 4, stream)) << modules[i].name;
        EXPECT_EQ(SmolvDecodedSize(stream.data(), stream.size()), spirv.size() * 4);
        EXPECT_LT(stream.size(), spirv.size() * 4) << modules[i].name;
        EXPECT_EQ(Decode(stream), spirv) << modules[i].name;
    }
}

TEST(Smolv, StreamsThatAreNotTheFormatDecodeToNothing)
{
    // A hand-made module of 8 words, 32 bytes: five header words, then one instruction whose first
    // word packs its length of 3 words above opcode 14.
    const std::vector<uint32_t> spirv = {kSpirvMagic, 0x00010000, 0, 8, 0, (3u << 16) | 14u, 0, 1};
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    ASSERT_TRUE(SmolvEncode(spirv.data(), spirv.size() * 4, stream));
    EXPECT_EQ(SmolvDecodedSize(spirv.data(), spirv.size() * 4), 0u);   // plain SPIR-V
    EXPECT_EQ(SmolvDecodedSize(stream.data(), 23), 0u);                // shorter than the header
    dynamic_array<uint8_t> unknownVersion = stream;
    // Byte 5 tells the versions apart: with 2 there even the size query gives 0, while 0 must
    // still decode to the same words.
    unknownVersion[5] = 2;
    EXPECT_EQ(SmolvDecodedSize(unknownVersion.data(), unknownVersion.size()), 0u);
    dynamic_array<uint8_t> firstVersion = stream;
    firstVersion[5] = 0;
    EXPECT_EQ(Decode(firstVersion), spirv);

    // Below the decoded size nothing is written.
    std::vector<uint32_t> small(spirv.size() - 1, 0xABABABABu);
    // Seven words, 28 bytes, are offered for a result of 32. The fill pattern compared below
    // proves that the refusal came before the first write.
    EXPECT_FALSE(SmolvDecode(stream.data(), stream.size(), small.data(), small.size() * 4));
    EXPECT_EQ(small, std::vector<uint32_t>(spirv.size() - 1, 0xABABABABu));
}

TEST(Smolv, DamagedStreamsFailWithinTheirBounds)
{
    // The last operand, 300000, needs more than two bytes, so dropping the stream's final byte
    // leaves it incomplete, as the first case wants.
    const std::vector<uint32_t> spirv = {kSpirvMagic, 0x00010000, 0, 8, 0, (3u << 16) | 14u, 0, 1, (2u << 16) | 71u, 300000};
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    ASSERT_TRUE(SmolvEncode(spirv.data(), spirv.size() * 4, stream));
    struct Case
    {
        const char* what;
        size_t keep;            // bytes of the stream kept
        size_t sizeWordValue;   // 0: unchanged
    };
    // The module has 10 words, 40 bytes, so the last three cases announce 44, 36 and 41 bytes.
    const Case cases[] = {
        {"cut inside an operand", stream.size() - 1, 0},
        {"cut after the schema", 25, 0},
        {"announcing more words than it holds", stream.size(), spirv.size() * 4 + 4},
        {"announcing fewer words than it holds", stream.size(), spirv.size() * 4 - 4},
        {"announcing a size that is not whole words", stream.size(), spirv.size() * 4 + 1},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> damaged(kMemTempAlloc);
        damaged.assign(stream.begin(), stream.begin() + c.keep);
        if (c.sizeWordValue != 0)
        {
            const uint32_t size = uint32_t(c.sizeWordValue);
            // The decoded size is the 32-bit word at byte 20 of the stream, the last of the
            // 24-byte header.
            memcpy(damaged.data() + 20, &size, 4);
        }
        // Two spare words give room for 48 bytes, so even the announced 44 fit and a refusal
        // cannot come from a short output buffer.
        std::vector<uint32_t> words(spirv.size() + 2);
        EXPECT_FALSE(SmolvDecode(damaged.data(), damaged.size(), words.data(), words.size() * 4)) << c.what;
    }
}

TEST(Smolv, EncoderRefusesWhatIsNotAModule)
{
    // An instruction length of 0 would never advance a reader, and the one in pastEnd claims 4
    // words where 2 are left.
    const std::vector<uint32_t> zeroCount = {kSpirvMagic, 0x00010000, 0, 8, 0, 0};
    const std::vector<uint32_t> pastEnd = {kSpirvMagic, 0x00010000, 0, 8, 0, (4u << 16) | 14u, 0};
    const std::vector<uint32_t> noMagic = {0x12345678, 0x00010000, 0, 8, 0};
    for (const std::vector<uint32_t>* words : {&zeroCount, &pastEnd, &noMagic})
    {
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        EXPECT_FALSE(SmolvEncode(words->data(), words->size() * 4, stream));
        EXPECT_TRUE(stream.empty());
    }
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    EXPECT_FALSE(SmolvEncode(noMagic.data(), 18, stream));
}
