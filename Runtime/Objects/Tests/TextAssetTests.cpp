/*
 * Checks how a text asset's name and script are stored and read back. Both are a four-byte length,
 * the characters and zero bytes up to the next multiple of 4, with the name first. The tests look
 * at the raw bytes, at the type tree describing them, and at a safe read from a layout that has no
 * script.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Transfer/Transfer.h"

namespace textassettests
{
// A named asset with nothing after its name: a stored text asset layout without "m_Script".
class NameOnly : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(NameOnly, NamedObject)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(NameOnly, {.persistentTypeID = kFirstTestPersistentTypeID + 1541})
}

using namespace textassettests;

namespace
{
// Gives each test a fresh asset with an empty script, which the checks for an empty script after a
// read build on.
class TextAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        asset = NewObject<TextAsset>();
    }
    void TearDown() override { DestroySingleObject(asset); }
    TextAsset* asset = nullptr;
};

// Copies the bytes out, so the offset needs no alignment. The caller must make sure that four
// bytes follow it.
int32_t ReadInt32(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}
}

TEST_F(TextAssetTest, ScriptBytesRoundTripWithTheirExactLengthAndPadding)
{
    struct Case
    {
        const char* bytes;
        size_t length;
        size_t padding;
    };
    // The lengths are given separately because the texts contain zero bytes, at which a C string
    // would end. Padding fills up to a multiple of 4: 5 bytes need 3, while 8 and 0 need none.
    const Case cases[] = {
        {"ab\0de", 5, 3},
        {"\0\0\0\0x\0yz", 8, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        asset->SetName("Notes");
        asset->SetScript(core::string(c.bytes, c.length));
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*asset, bytes);
        // Name: length 5, five characters, three padding bytes; then the script.
        ASSERT_EQ(bytes.size(), 12 + 4 + c.length + c.padding);
        // The name takes 4 + 5 + 3 = 12 bytes, so the script's length is at 12 and its text at 16.
        // The first case has 12 + 4 + 5 + 3 = 24 bytes in all.
        EXPECT_EQ(ReadInt32(bytes, 12), int32_t(c.length));
        EXPECT_EQ(memcmp(bytes.data() + 16, c.bytes, c.length), 0);
        for (size_t i = 0; i < c.padding; ++i)
            EXPECT_EQ(bytes[16 + c.length + i], 0);

        TextAsset* copy = NewObject<TextAsset>();
        ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
        EXPECT_STREQ(copy->GetName(), "Notes");
        // The length is asserted first, so that memcmp does not read past a shorter script.
        ASSERT_EQ(copy->GetScript().size(), c.length);
        EXPECT_EQ(memcmp(copy->GetScript().data(), c.bytes, c.length), 0);
        DestroySingleObject(copy);
    }
}

TEST_F(TextAssetTest, StoredLayoutWithoutScriptLeavesItEmpty)
{
    NameOnly* stored = NewObject<NameOnly>();
    stored->SetName("Readme");
    storedlayout::StoredObject form;
    storedlayout::Store(*stored, form);
    // A field absent from the stored tree does not fail the read; the name is taken over and the
    // script keeps its empty state.
    ASSERT_TRUE(storedlayout::SafeRead(form, *asset));
    EXPECT_STREQ(asset->GetName(), "Readme");
    EXPECT_TRUE(asset->GetScript().empty());
    DestroySingleObject(stored);
}

TEST_F(TextAssetTest, TypeTreeDescribesNameAndScriptAsStrings)
{
    TypeTree tree;
    GenerateObjectTypeTree(*asset, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetName(), "Base");
    EXPECT_STREQ(root.GetType(), "TextAsset");
    TypeTreeIterator name = root.FindChild("m_Name");
    TypeTreeIterator script = root.FindChild("m_Script");
    ASSERT_FALSE(name.IsNull());
    ASSERT_FALSE(script.IsNull());
    EXPECT_STREQ(name.GetType(), "string");
    EXPECT_STREQ(script.GetType(), "string");
    EXPECT_EQ(script.GetNode().m_MetaFlag & 0x4000001u, 0x4000001u);
    // A string is described as an Array child whose elements are one-byte chars.
    TypeTreeIterator array = script.Children();
    EXPECT_STREQ(array.GetType(), "Array");
    EXPECT_EQ(array.GetNode().m_MetaFlag & 1u, 1u);
    ASSERT_FALSE(script.ArrayElement().IsNull());
    EXPECT_STREQ(script.ArrayElement().GetType(), "char");
    EXPECT_EQ(script.ArrayElement().GetNode().m_ByteSize, 1);
}

TEST_F(TextAssetTest, NameIsReadFromItsPaddedStreamAndSettingItAgainKeepsTheText)
{
    // Length 3, three characters, one padding byte: the stream ends at the next multiple of 4.
    const uint8_t stored[] = {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0};
    // The name ends after 8 bytes; the last four are the script's length, 0.
    dynamic_array<uint8_t> bytes;
    bytes.assign(stored, stored + sizeof(stored));
    ASSERT_TRUE(ReadObjectFromByteArray(*asset, bytes));
    EXPECT_STREQ(asset->GetName(), "abc");
    EXPECT_TRUE(asset->GetScript().empty());

    asset->SetName("A name no common string has");
    const char* text = asset->GetName();
    // An equal text at another address, so that SetName cannot recognise it by its pointer.
    std::string same = text;
    asset->SetName(same.c_str());
    // Compares addresses, not characters: setting an equal name must leave the pointer handed out
    // earlier in use.
    EXPECT_EQ(asset->GetName(), text);
    asset->SetName("Other");
    EXPECT_STREQ(asset->GetName(), "Other");
}
