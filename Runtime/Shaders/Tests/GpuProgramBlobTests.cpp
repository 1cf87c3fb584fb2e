/*
 * Builds program entries byte by byte and checks what GpuProgramBlob reads from them, from a
 * minimal entry through one with bindings, parameters and resources to cut and oversized ones. The
 * tests start the shader runtime first, then hand the parser a begin and an end pointer and
 * compare the resulting SerializedSubProgram with the words that were written. A failed parse
 * shows as a null record, or as false from ParseInto. Keywords live in a registry outside the
 * record, so tests that add their own use distinct names, and one test watches the registry's
 * count.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Shaders/ProgramBlobBytes.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
using programblobbytes::Bytes;

// Owns the parsed record for one scope. A failed parse leaves program null, and the destructor
// hands that null to Release as well, so Release has to accept it. The tests build this object in
// place instead of copying it, since two copies would release the same pointer.
struct ParsedEntry
{
    explicit ParsedEntry(const std::vector<uint8_t>& bytes) : program(GpuProgramBlob::Parse(bytes.data(), bytes.data() + bytes.size())) {}
    ~ParsedEntry() { GpuProgramBlob::Release(program); }
    SerializedSubProgram* program;
};

// Two loose parameters, a constant buffer with one, and one resource of every kind plus kind 9.
std::vector<uint8_t> FullEntry(const std::string& keyword)
{
    // The words follow the order in which the parser reads them: header, keyword count and names,
    // code, source map and bindings, parameter groups, resources. Adding or removing a word shifts
    // the meaning of everything after it.
    Bytes b = programblobbytes::EntryHeader(6);
    b.Word(1).String(keyword);
    b.String("abcde");                     // 5 bytes of code, 3 of padding
    // The source map 0x9 has bits 0 and 3 set, one for the source of each binding that follows:
    // (0, 12) and (3, 13).
    b.Word(0x9).Word(2).Word(0).Word(12).Word(3).Word(13);
    b.Word(2);
    // A group starts with its name, size and parameter count. After a parameter's name, the second
    // and third words are rows and columns, the fourth is the matrix flag, then come array size
    // and index. _Color is thus 1 by 4, no matrix, at index 16.
    b.String("$Globals").Word(64).Word(2);
    b.String("_Color").Word(0).Word(1).Word(4).Word(0).Word(0).Word(16);       // vector, dim 4
    b.String("_Matrix").Word(0).Word(4).Word(3).Word(1).Word(2).Word(32);      // matrix, 4 rows
    b.String("UnityPerDraw").Word(128).Word(1);
    b.String("unity_Vec").Word(0).Word(4).Word(3).Word(0).Word(0).Word(0);     // vector, dim 3
    b.Word(6);
    // The last word of a texture packs two values: the low byte is the dimension and the upper 24
    // bits are the signed sampler index. 0xFFFFFF02 gives dimension 2 and sampler -1, while (5 <<
    // 8) | 3 gives dimension 3 and sampler 5.
    b.String("_MainTex").Word(0).Word(1).Word(0xFFFFFF02u);
    b.String("_Other").Word(0).Word(2).Word((5u << 8) | 3u);
    b.String("UnityPerDraw").Word(1).Word(4).Word(0);
    b.String("SomeData").Word(9).Word(1).Word(2);                              // unknown kind
    b.String("_Buffer").Word(2).Word(6).Word(0);
    b.String("12345678").Word(4).Word(3).Word(7);                              // sampler
    return b.data;
}
}

TEST(GpuProgramBlobTests, MinimalEntryParsesIntoAnEmptyRecord)
{
    EnsureShaderRuntime();
    std::vector<uint8_t> bytes = programblobbytes::MinimalEntry(6);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(GpuProgramBlob::ReadProgramType(bytes.data(), bytes.data() + bytes.size()), 6u);
    ParsedEntry entry(bytes);
    ASSERT_NE(entry.program, nullptr);
    EXPECT_EQ(entry.program->m_GpuProgramType, 6);
    EXPECT_EQ(entry.program->m_ShaderHardwareTier, kShaderHardwareTierAny);
    EXPECT_EQ(entry.program->m_BlobIndex, kSerializedNoBlobIndex);
    EXPECT_TRUE(entry.program->m_ProgramCode.empty());
    EXPECT_TRUE(entry.program->m_KeywordSet.IsEmpty());
    EXPECT_TRUE(entry.program->m_Channels.m_Channels.empty());
    EXPECT_TRUE(entry.program->m_VectorParams.empty());
    EXPECT_TRUE(entry.program->m_ConstantBuffers.empty());
}

TEST(GpuProgramBlobTests, ShortOrForeignEntriesHaveNoTypeAndDoNotParse)
{
    EnsureShaderRuntime();
    std::vector<uint8_t> full = programblobbytes::MinimalEntry(6);
    // The sizes lie on both sides of the first 4-byte word and go up to 7, one byte short of two
    // words. At size 0 the vector may hand the parser two null pointers, which must end in a null
    // record rather than a read.
    for (size_t size : {size_t(0), size_t(3), size_t(4), size_t(5), size_t(7)})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(GpuProgramBlob::ReadProgramType(full.data(), full.data() + size), 0u);
        ParsedEntry entry(std::vector<uint8_t>(full.begin(), full.begin() + size));
        EXPECT_EQ(entry.program, nullptr);
    }
    std::vector<uint8_t> foreign = full;
    // One flipped bit in the first word is enough to make the entry foreign, although its length
    // and the remaining bytes are unchanged.
    foreign[0] ^= 1;
    EXPECT_EQ(GpuProgramBlob::ReadProgramType(foreign.data(), foreign.data() + foreign.size()), 0u);
    // The temporary releases its record at the end of the expression, so the pointer is compared
    // here but not followed.
    EXPECT_EQ(ParsedEntry(foreign).program, nullptr);
}

TEST(GpuProgramBlobTests, FullEntryFillsCodeBindingsGroupsAndResources)
{
    EnsureShaderRuntime();
    std::vector<uint8_t> bytes = FullEntry("BLOB_FULL_KEYWORD");
    ParsedEntry entry(bytes);
    ASSERT_NE(entry.program, nullptr);
    const SerializedSubProgram& p = *entry.program;
    // Comparing the whole array shows that the 3 padding bytes after the code are skipped and not
    // stored.
    EXPECT_EQ(std::string(p.m_ProgramCode.begin(), p.m_ProgramCode.end()), "abcde");
    EXPECT_TRUE(p.m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("BLOB_FULL_KEYWORD")));
    // IsEnabled alone would miss stray extra bits; the count of 1 rules them out.
    EXPECT_EQ(p.m_KeywordSet.Count(), 1);
    ASSERT_EQ(p.m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(p.m_Channels.m_Channels[0].source, 0);
    EXPECT_EQ(p.m_Channels.m_Channels[0].target, 12);
    EXPECT_EQ(p.m_Channels.m_SourceMap, 0x9u);

    // Group 0's parameters stay loose and its name is stored nowhere.
    ASSERT_EQ(p.m_VectorParams.size(), 1u);
    EXPECT_STREQ(p.m_VectorParams[0].m_Name.c_str(), "_Color");
    EXPECT_EQ(p.m_VectorParams[0].m_Dim, 4);
    EXPECT_EQ(p.m_VectorParams[0].m_Index, 16);
    // Parsing fills in names, not name indices. Those stay at -1 until
    // SerializedPass::BuildNameIndices hands them out.
    EXPECT_EQ(p.m_VectorParams[0].m_NameIndex, -1);
    ASSERT_EQ(p.m_MatrixParams.size(), 1u);
    EXPECT_EQ(p.m_MatrixParams[0].m_RowCount, 4);
    EXPECT_EQ(p.m_MatrixParams[0].m_ArraySize, 2);
    ASSERT_EQ(p.m_ConstantBuffers.size(), 1u);
    EXPECT_STREQ(p.m_ConstantBuffers[0].m_Name.c_str(), "UnityPerDraw");
    EXPECT_EQ(p.m_ConstantBuffers[0].m_Size, 128);
    ASSERT_EQ(p.m_ConstantBuffers[0].m_VectorParams.size(), 1u);
    EXPECT_EQ(p.m_ConstantBuffers[0].m_VectorParams[0].m_Dim, 3) << "a matrix flag of 0 makes a vector of the column count";

    ASSERT_EQ(p.m_TextureParams.size(), 2u);
    EXPECT_EQ(p.m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(p.m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(p.m_TextureParams[1].m_SamplerIndex, 5);
    EXPECT_EQ(p.m_TextureParams[1].m_Dim, 3);
    ASSERT_EQ(p.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(p.m_ConstantBufferBindings[0].m_Index, 4);
    ASSERT_EQ(p.m_BufferParams.size(), 1u) << "kind 9 is skipped and parsing goes on";
    EXPECT_EQ(p.m_BufferParams[0].m_Index, 6);
    ASSERT_EQ(p.m_Samplers.size(), 1u);
    EXPECT_EQ(p.m_Samplers[0].bindPoint, 3);
    EXPECT_EQ(p.m_Samplers[0].sampler, 7u);

    // Bytes after the last resource are ignored.
    std::vector<uint8_t> longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_NE(ParsedEntry(longer).program, nullptr);
}

// Any cut before the last resource fails the whole entry, and the entry's keyword is registered
// only once the entry is known to be whole.
TEST(GpuProgramBlobTests, TruncatedEntriesFailWithoutRegisteringTheirKeywords)
{
    EnsureShaderRuntime();
    std::vector<uint8_t> bytes = FullEntry("BLOB_TRUNCATED_ONLY_KEYWORD");
    int before = GetShaderKeywordCount();
    // The longest cut lacks just the last byte. In the longer cuts the keyword name is complete,
    // so a parser that registered names while reading would raise the count checked below. The
    // name must stay unique to this test, because one that is already registered would leave the
    // count unchanged either way.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        ParsedEntry entry(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        EXPECT_EQ(entry.program, nullptr) << size;
    }
    EXPECT_EQ(GetShaderKeywordCount(), before);
}

TEST(GpuProgramBlobTests, OversizedLengthsFail)
{
    EnsureShaderRuntime();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b = programblobbytes::EntryHeader(6);
        // Zero words after the length leave real bytes to read, so the failure has to come from
        // the length and not from an entry that simply ends.
        b.Word(1).Word(0xFFFFFFFFu).Word(0).Word(0).Word(0);
        cases.push_back({"keyword length 0xFFFFFFFF", b.data});
    }
    {
        Bytes b = programblobbytes::EntryHeader(6);
        // Adding the 3 padding bytes to 0xFFFFFFFD gives 0x100000000, which is 0 in 32 bits. A
        // bounds check on that padded 32-bit length would let the keyword through.
        b.Word(1).Word(0xFFFFFFFDu).Word(0).Word(0).Word(0);
        cases.push_back({"keyword length whose padding wraps 32 bits", b.data});
    }
    {
        Bytes b = programblobbytes::EntryHeader(6);
        // 100 bytes of code are announced while four zero words, 16 bytes, follow.
        b.Word(0).Word(100).Word(0).Word(0).Word(0).Word(0);
        cases.push_back({"code longer than the entry", b.data});
    }
    {
        Bytes b = programblobbytes::EntryHeader(6);
        // The entry ends right after the count, so not even one binding can be read. The count has
        // to be held against the remaining bytes before room is made for that many bindings.
        b.Word(0).Word(0).Word(0).Word(0x7FFFFFFF);
        cases.push_back({"binding count beyond the entry", b.data});
    }
    for (const Case& c : cases)
        EXPECT_EQ(ParsedEntry(c.bytes).program, nullptr) << c.what;
}

TEST(GpuProgramBlobTests, StringsStopAtZeroAndSkipTheirPadding)
{
    EnsureShaderRuntime();
    Bytes b;
    // The explicit length of 8 keeps the embedded zero, where a plain C string would end: KEY, the
    // zero and TAIL.
    b.String(std::string("KEY\0TAIL", 8)).String("abcde").Word(77);
    const uint8_t* cursor = b.data.data();
    const uint8_t* end = cursor + b.data.size();
    core::string text;
    // Each successful read moves the cursor on, so the three reads must follow the order of
    // writing. The text ends at the zero, but the cursor moves by the stored length: 4 + 8 gives
    // 12, and 4 + 5 + 3 more gives 24.
    ASSERT_TRUE(GpuProgramBlob::ReadString(cursor, end, text));
    EXPECT_STREQ(text.c_str(), "KEY");
    EXPECT_EQ(cursor - b.data.data(), 12) << "a length of 8 has no padding";
    ASSERT_TRUE(GpuProgramBlob::ReadString(cursor, end, text));
    EXPECT_STREQ(text.c_str(), "abcde");
    EXPECT_EQ(cursor - b.data.data(), 24) << "a length of 5 is followed by 3 padding bytes";
    uint32_t word = 0;
    ASSERT_TRUE(GpuProgramBlob::ReadUInt32(cursor, end, word));
    EXPECT_EQ(word, 77u);
    // With no bytes left the read fails and must leave the cursor in place.
    const uint8_t* atEnd = cursor;
    EXPECT_FALSE(GpuProgramBlob::ReadUInt32(cursor, end, word));
    EXPECT_EQ(cursor, atEnd);
}

TEST(GpuProgramBlobTests, KeywordNamesWithAZeroRegisterTheirPrefix)
{
    EnsureShaderRuntime();
    Bytes b = programblobbytes::EntryHeader(4);
    // 11 characters, the zero and 7 more make the length 19. The registered name has to be the
    // part before the zero, or a lookup of BLOB_PREFIX would miss this program's keyword.
    b.Word(1).String(std::string("BLOB_PREFIX\0IGNORED", 19));
    // Five zero words close the entry: code length, source map, binding count, group count and
    // resource count.
    b.Word(0).Word(0).Word(0).Word(0).Word(0);
    ParsedEntry entry(b.data);
    ASSERT_NE(entry.program, nullptr);
    EXPECT_TRUE(entry.program->m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("BLOB_PREFIX")));
}

TEST(GpuProgramBlobTests, SetKeywordsReplacesTheSet)
{
    EnsureShaderRuntime();
    SerializedSubProgram program;
    // Both forms of the old keywords are planted, the stored index and the enabled bit, because
    // SetKeywords has to drop them together. A leftover index could bring an old keyword back when
    // the pass resolves its name indices.
    program.m_KeywordIndices.push_back(3);
    program.m_KeywordSet.Enable(kKeywordSpot);
    const char* names[] = {"POINT", "BLOB_SET_KEYWORD"};
    program.SetKeywords(names, 2);
    EXPECT_TRUE(program.m_KeywordIndices.empty());
    EXPECT_FALSE(program.m_KeywordSet.IsEnabled(kKeywordSpot));
    EXPECT_TRUE(program.m_KeywordSet.IsEnabled(kKeywordPoint));
    EXPECT_EQ(program.m_KeywordSet.Count(), 2);
}

// A record reused across entries must end up as a fresh parse of the last one, whatever the
// earlier entries (a full one, a damaged one) left in it.
TEST(GpuProgramBlobTests, AReusedRecordMatchesAFreshParse)
{
    EnsureShaderRuntime();
    std::vector<uint8_t> full = FullEntry("REUSED_FULL");
    // Cutting 6 bytes removes the final word of the last resource and half of the word before it.
    // That parse fails late, after nearly the whole entry has been read, and so can leave the
    // record partly filled.
    std::vector<uint8_t> truncated(full.begin(), full.end() - 6);
    const std::vector<std::vector<uint8_t>> laterEntries = {
        programblobbytes::MinimalEntry(6),
        programblobbytes::CodeEntry(7, {"REUSED_A", "REUSED_B"}, "void main(){}", {{0, 12}}),
        FullEntry("REUSED_OTHER"),
    };
    for (const std::vector<uint8_t>& later : laterEntries)
    {
        SerializedSubProgram scratch;
        ASSERT_TRUE(GpuProgramBlob::ParseInto(full.data(), full.data() + full.size(), scratch));
        // These fields are set after the first parse because ParseInto resets them; none of the
        // values may survive into the record of the later entry.
        scratch.m_ShaderHardwareTier = 1;
        scratch.m_ShaderRequirements = 4;
        scratch.m_BlobIndex = 9;
        scratch.m_KeywordIndices.push_back(3);
        EXPECT_FALSE(GpuProgramBlob::ParseInto(truncated.data(), truncated.data() + truncated.size(), scratch));
        ASSERT_TRUE(GpuProgramBlob::ParseInto(later.data(), later.data() + later.size(), scratch));
        ParsedEntry fresh(later);
        ASSERT_NE(fresh.program, nullptr);
        EXPECT_TRUE(scratch == *fresh.program);
        // The label is compared as well, so a reused code array must end up under the same memory
        // label as a new one.
        EXPECT_EQ(scratch.m_ProgramCode.get_memory_label(), fresh.program->m_ProgramCode.get_memory_label());
    }
}
