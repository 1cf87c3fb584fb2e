/*
 * Checks the rewriting of a SPIR-V module so that a uniform block is read as push constants.
 * Shaders are compiled from source to words, rewritten in place, and compared with a copy taken
 * beforehand by size, id bound and instruction counts. Modules that were changed also go through
 * spirv-val. When nothing can be moved, the answer must be -1, the size 0 and the words exactly as
 * they were.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/VKSpirvPushConstants.h"
#include "Runtime/Testing/ChildProcess.h"
#include "tools/shaderpack/GlslStageCompile.h"

namespace
{
std::string TempPath(const std::string& name)
{
    // The process id keeps test processes that run side by side from overwriting each other's
    // files.
    return ::testing::TempDir() + "vk-spirv-" + std::to_string(getpid()) + "-" + name;
}

// The fragment shader of Tests/Spirv compiled by glslangValidator.
dynamic_array<uint32_t> Compile(const std::string& shader)
{
    // Stays empty if the compiler fails, which callers have to check through the size before they
    // read any word.
    dynamic_array<uint32_t> words(kMemDynamicArray);
    std::ifstream file(std::string(TOVAN_VULKAN_SPIRV_SOURCES "/") + shader + ".frag");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string spirv;
    std::string report;
    if (shaderpack::CompileGlslStage(text, "frag", "frag", {"-V", "-S", "frag"}, shader, std::string(), spirv, report) != shaderpack::kVulkanCompiled)
        return words;
    // SPIR-V is a stream of 32-bit words, while the compiler returns bytes. Copying with memcpy
    // avoids reading them through a misaligned pointer.
    for (size_t i = 0; i + 4 <= spirv.size(); i += 4)
    {
        uint32_t word;
        std::memcpy(&word, spirv.data() + i, 4);
        words.push_back(word);
    }
    return words;
}

bool Validates(const dynamic_array<uint32_t>& words)
{
    const std::string path = TempPath("rewritten.spv");
    {
        // The block closes the stream, and so writes out its buffer, before the validator opens
        // the file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
    }
    const ChildResult validated = RunProgram("/usr/bin/spirv-val", {"--target-env", "vulkan1.0", path});
    const bool valid = validated.exitCode == 0;
    if (!valid)
        fputs(validated.output.c_str(), stderr);
    std::remove(path.c_str());
    return valid;
}

// Walks the instructions after the five-word header. The high half of an instruction's first word
// is its length in words, the low half its opcode. A length of zero ends the walk, as it would
// otherwise stand still. The optional operand2 is compared with the third word, which is the
// decoration in OpDecorate and the storage class in OpTypePointer.
size_t CountOpcode(const dynamic_array<uint32_t>& words, uint32_t opcode, uint32_t operand2 = UINT32_MAX)
{
    size_t count = 0;
    for (size_t i = 5; i < words.size() && (words[i] >> 16) != 0; i += words[i] >> 16)
        if ((words[i] & 0xFFFF) == opcode && (operand2 == UINT32_MAX || words[i + 2] == operand2))
            ++count;
    return count;
}

const uint32_t kOpDecorate = 71;
const uint32_t kOpTypePointer = 32;
const uint32_t kPushConstant = 9;

bool Same(const dynamic_array<uint32_t>& a, const dynamic_array<uint32_t>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
}
}

TEST(SpirvPushConstants, TheFirstFittingBlockMovesAndTheModuleStaysValid)
{
    struct Case
    {
        const char* shader;
        uint32_t limit;
        int32_t word;       // -1: nothing moves
        uint32_t size;
        size_t newPointers;
    };
    // The limit is inclusive: a block of 112 bytes moves with a limit of 112 or 128 and stays with
    // 96. The sizes expected are multiples of 16.
    const Case cases[] = {
        {"Block100", 128, int32_t(0x38000000u | 1u << 16 | 2u), 112, 1},
        {"Block100", 112, int32_t(0x38000000u | 1u << 16 | 2u), 112, 1},
        {"Block100", 96, -1, 0, 0},
        {"Vec3Last", 128, int32_t(0x38000000u | 0u), 80, 1},
        {"FloatArray", 64, int32_t(0x38000000u | 3u), 64, 1},
        {"TwoBlocks", 128, int32_t(0x38000000u | 1u), 16, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.shader) + " limit " + std::to_string(c.limit));
        dynamic_array<uint32_t> words = Compile(c.shader);
        ASSERT_GT(words.size(), 5u) << "glslangValidator failed";
        const dynamic_array<uint32_t> original = words;
        // A value no case expects, so a function that leaves the size unwritten is noticed, also
        // when nothing moves.
        uint32_t size = 12345;
        const int32_t result = RewriteUniformBlockAsPushConstants(words, c.limit, &size);
        EXPECT_EQ(result, c.word);
        EXPECT_EQ(size, c.size);
        if (c.word == -1)
        {
            EXPECT_TRUE(Same(words, original));
            continue;
        }
        // Two decorations (8 words) go, each new pointer type (4 words) comes.
        EXPECT_EQ(words.size(), original.size() - 8 + 4 * c.newPointers);
        // Word 3 of the header is the id bound. Every added pointer type takes a new id, so the
        // bound must rise by as many, or the module would be invalid.
        EXPECT_EQ(words[3], original[3] + c.newPointers);
        EXPECT_EQ(CountOpcode(words, kOpDecorate), CountOpcode(original, kOpDecorate) - 2);
        // One pointer type changes its storage class in place and adds no words, hence one more
        // than the number of new types.
        EXPECT_EQ(CountOpcode(words, kOpTypePointer, kPushConstant), 1 + c.newPointers);
        EXPECT_TRUE(Validates(words));
    }
}

TEST(SpirvPushConstants, OnlyTheMovedBlockLosesItsDecorations)
{
    dynamic_array<uint32_t> words = Compile("TwoBlocks");
    ASSERT_GT(words.size(), 5u);
    // The size is optional, so a null pointer is accepted for it.
    ASSERT_NE(RewriteUniformBlockAsPushConstants(words, 128, nullptr), -1);
    // The large block keeps its set and binding.
    const uint32_t kDescriptorSet = 34, kBinding = 33;
    EXPECT_EQ(CountOpcode(words, kOpDecorate, kDescriptorSet), 1u);
    EXPECT_EQ(CountOpcode(words, kOpDecorate, kBinding), 1u);
}

TEST(SpirvPushConstants, AnomaliesAnswerMinusOneWithTheModuleUntouched)
{
    const dynamic_array<uint32_t> module = Compile("Block100");
    ASSERT_GT(module.size(), 20u);
    struct Case
    {
        const char* what;
        std::function<void(dynamic_array<uint32_t>&)> damage;
    };
    // Gives the index of the first OpDecorate with this decoration, or 0 if there is none. It has
    // no check for a zero length, so it must be run on a module that is still intact, as the cases
    // below do.
    auto findDecoration = [](const dynamic_array<uint32_t>& words, uint32_t decoration) {
        for (size_t i = 5; i < words.size(); i += words[i] >> 16)
            if ((words[i] & 0xFFFF) == kOpDecorate && words[i + 2] == decoration)
                return i;
        return size_t(0);
    };
    // Each case spoils one thing in a valid module. The truncation keeps two of the binding
    // decoration's four words and so ends inside an instruction. Ids have to be less than the
    // bound in word 3, so an id equal to it is already out of range.
    const Case cases[] = {
        {"bad magic", [](dynamic_array<uint32_t>& w) { w[0] = 0x12345678; }},
        {"id bound beyond the module", [](dynamic_array<uint32_t>& w) { w[3] = 0x100000; }},
        {"header only", [](dynamic_array<uint32_t>& w) { w.resize_uninitialized(5); }},
        {"truncated before the function", [&](dynamic_array<uint32_t>& w) { w.resize_uninitialized(findDecoration(w, 33) + 2); }},
        {"no binding decoration", [&](dynamic_array<uint32_t>& w) { w[findDecoration(w, 33) + 2] = 30; }},
        {"an id at the bound", [&](dynamic_array<uint32_t>& w) { w[findDecoration(w, 34) + 1] = w[3]; }},
        {"member number above 1024", [](dynamic_array<uint32_t>& w) {
             // Opcode 72 is OpMemberDecorate, whose third word is the member number. Changing the
             // first one found is enough.
             for (size_t i = 5; i < w.size(); i += w[i] >> 16)
                 if ((w[i] & 0xFFFF) == 72)
                 {
                     w[i + 2] = 5000;
                     break;
                 }
         }},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> words = module;
        c.damage(words);
        // The comparison is with the damaged words, not the valid module, since the rewrite must
        // leave its input as it got it.
        const dynamic_array<uint32_t> damaged = words;
        uint32_t size = 7;
        EXPECT_EQ(RewriteUniformBlockAsPushConstants(words, 128, &size), -1) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
        EXPECT_TRUE(Same(words, damaged)) << c.what;
    }
}
