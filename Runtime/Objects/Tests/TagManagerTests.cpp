/*
 * Checks the registry of tags, layers and sorting layers: its built-in names, its answers to
 * unknown names and numbers, and what reading a stored form does to it. A test either registers
 * names directly on the manager or fills a hand-made stored object and reads that into the
 * manager, as a plain byte stream or through a safe read guided by the stored type tree. Built-in
 * entries must survive each of these reads, even a failed one. User tags are numbered from 20000,
 * user layers take slots 8 to 31, and the sorting layer with unique id 0 is the default.
 */
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Objects/StoredTagManager.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"

namespace tagtests
{
// The manager's first stored form, with one field per layer (only some of them present here); the
// current one is storedtags::StoredTagManager.
class StoredTagsVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredTagsVersion1, Object)
public:
    using Super::Super;
    // Tags are kept as names only; their numbers follow from the position in the list when the
    // manager reads it.
    dynamic_array<core::string> tags;
    core::string builtin0;
    core::string user8;
    core::string user31;
};
// The order of these calls is the order of the stored fields.
template<class TransferFunction>
void StoredTagsVersion1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(tags, kAlignBytesFlag);
    // The labels contain spaces, so they are passed as text instead of being taken from the member
    // names. A safe read finds the fields by these labels, so they must be kept to the letter.
    transfer.Transfer(builtin0, "Builtin Layer 0");
    transfer.Transfer(user8, "User Layer 8");
    transfer.Transfer(user31, "User Layer 31");
}
IMPLEMENT_OBJECT_CLASS(StoredTagsVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 1532})
IMPLEMENT_TRANSFERS(StoredTagsVersion1)
}

using namespace tagtests;

namespace
{
// Gives each test a fresh manager and a fresh hand-made stored form; both are destroyed
// afterwards. The helpers fill the stored form, and nothing reaches the manager until it is read.
class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        tags = NewObject<TagManager>();
        stored = NewObject<storedtags::StoredTagManager>();
    }
    void TearDown() override
    {
        DestroySingleObject(tags);
        DestroySingleObject(stored);
    }
    void StoreLayers(std::initializer_list<const char*> names)
    {
        // Replaces the whole list, so a name's position in the argument is its layer index.
        stored->layers.clear();
        for (const char* name : names)
            stored->layers.push_back(core::string(name));
    }
    void StoreSortingLayers(std::initializer_list<std::pair<const char*, uint32_t>> entries) { storedtags::StoreSortingLayers(*stored, entries); }
    // Streamed write of the hand-made form, streamed read into the manager.
    void ReadStored()
    {
        // Relies on both classes having the same stored fields, which
        // TypeTreeIsTheSecondStoredForm checks.
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*stored, bytes);
        ASSERT_TRUE(ReadObjectFromByteArray(*tags, bytes));
    }
    // Returns a std::string so that comparisons with literals compare text and not addresses.
    std::string Layer(uint32_t index) const { return tags->LayerToName(index).c_str(); }

    TagManager* tags = nullptr;
    storedtags::StoredTagManager* stored = nullptr;
};
}

TEST_F(TagManagerTest, ResetRegistersTheBuiltInVocabulary)
{
    EXPECT_EQ(tags->NameToTag(core::string("Player")), 6);
    EXPECT_EQ(tags->NameToTag(core::string("MainCamera")), 5);
    EXPECT_EQ(tags->NameToTag(core::string("GameController")), 7);
    // An unknown name gives -1, while a number without a name, such as 4 below, gives an empty
    // string.
    EXPECT_EQ(tags->NameToTag(core::string("Nope")), -1);
    EXPECT_TRUE(tags->TagToName(4).empty());
    EXPECT_STREQ(tags->TagToName(0).c_str(), "Untagged");
    EXPECT_EQ(Layer(2), "Ignore Raycast");
    EXPECT_EQ(tags->NameToLayer(core::string("UI")), 5);
    EXPECT_EQ(tags->GetSortingLayerCount(), 1);
    EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 0u);
    EXPECT_TRUE(tags->HasSpecialSerialization());
    EXPECT_STREQ(tags->GetName(), "TagManager");
}

TEST_F(TagManagerTest, LayerIndexOutsideTheSlotsLogsAnError)
{
    LogCapture log;
    // Slot 3 exists but has no name, so the empty answer is no error. Only indexes above 31 are
    // logged; -1 becomes 4294967295 as an unsigned value and is one of them.
    EXPECT_EQ(Layer(3), "");
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(Layer(32), "");
    EXPECT_EQ(Layer(uint32_t(-1)), "");
    EXPECT_EQ(log.Count("Layer index out of bounds"), 2u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
}

TEST_F(TagManagerTest, DuplicatesKeepTheFirstRegistrationAndAreLogged)
{
    LogCapture log;
    // First a known name with a new number, then a known number with a new name. Neither replaces
    // the entry for "Player" and 6, and each logs a plain message, not an error, tied to the
    // manager's instance id.
    tags->RegisterTag(20000, core::string("Player"));
    tags->RegisterTag(6, core::string("Other"));
    EXPECT_EQ(tags->NameToTag(core::string("Player")), 6);
    EXPECT_STREQ(tags->TagToName(6).c_str(), "Player");
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Other already registered"));
    EXPECT_EQ(log.CountOfType(kLogTypeLog), 2u);
    EXPECT_EQ(log.Entries()[0].instanceId, tags->GetInstanceID());
}

TEST_F(TagManagerTest, StoredLayersRegisterOnlyUserSlotsAndFirstNameWins)
{
    // Eleven entries fill slots 0 to 10. "Renamed" falls on built-in slot 0 and is ignored; slots
    // 8, 9 and 10 get "A", an empty name and "A" again.
    StoreLayers({"Renamed", "", "", "", "", "", "", "", "A", "", "A"});
    LogCapture log;
    ReadStored();
    EXPECT_EQ(Layer(0), "Default");
    EXPECT_EQ(Layer(8), "A");
    EXPECT_EQ(Layer(9), "");
    EXPECT_EQ(Layer(10), "A");
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: A already registered"));
    // The two directions differ for a duplicate: slots 8 and 10 both answer "A", but the name
    // leads back to the first, 8. The empty name is registered too and leads to slot 9.
    EXPECT_EQ(tags->NameToLayer(core::string("A")), 8);
    EXPECT_EQ(tags->NameToLayer(core::string("")), 9);
    EXPECT_EQ(tags->NameToLayer(core::string("Renamed")), -1);
}

TEST_F(TagManagerTest, StoredListOfMoreThan32LayersUsesTheFirst32)
{
    // Index 31 is the last slot there is; the entry at 35 is dropped and the read still succeeds.
    stored->layers.resize_initialized(40);
    stored->layers[31] = "Last";
    stored->layers[35] = "Beyond";
    ReadStored();
    EXPECT_EQ(Layer(31), "Last");
    EXPECT_EQ(tags->NameToLayer(core::string("Beyond")), -1);
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromTheDefaultLayer)
{
    // A layer's value is its index minus that of the default layer. "Default" sits at index 1, so
    // "Back" gets 0 - 1 = -1 and "Front" 2 - 1 = 1.
    StoreSortingLayers({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    ReadStored();
    EXPECT_EQ(tags->GetSortingLayerValueFromName(core::string("Back")), -1);
    EXPECT_EQ(tags->GetSortingLayerValueFromName(core::string("Default")), 0);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(9), 1);
    // An unknown unique id falls back to value 0, the default layer's, so
    // IsSortingLayerUniqueIDValid is the way to tell the two apart. An unknown value likewise
    // gives unique id 0, but its name is "<unknown layer>".
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(12345), 0);
    EXPECT_STREQ(tags->GetSortingLayerNameFromValue(2).c_str(), "<unknown layer>");
    EXPECT_STREQ(tags->GetSortingLayerNameFromValue(-1).c_str(), "Back");
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(1), 9u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-2), 0u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName(core::string("Front")), 9u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName(core::string("")), 0u);
    EXPECT_STREQ(tags->GetSortingLayerNameFromUniqueID(0).c_str(), "Default");
    EXPECT_STREQ(tags->GetSortingLayerNameFromUniqueID(8).c_str(), "<unknown layer>");
    EXPECT_TRUE(tags->IsSortingLayerUniqueIDValid(7));
    EXPECT_FALSE(tags->IsSortingLayerUniqueIDValid(8));
}

TEST_F(TagManagerTest, SortingLayersWithoutTheDefaultGetItInFront)
{
    StoreSortingLayers({{"Back", 7}, {"Front", 9}});
    ReadStored();
    // Two layers were stored and the default is inserted at index 0, so values start at 0 and
    // "Back" and "Front" become 1 and 2.
    ASSERT_EQ(tags->GetSortingLayerCount(), 3);
    EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(tags->GetSortingLayerValueFromName(core::string("Default")), 0);
    EXPECT_EQ(tags->GetSortingLayerValueFromName(core::string("Back")), 1);
    EXPECT_EQ(tags->GetSortingLayerValueFromName(core::string("Front")), 2);
}

TEST_F(TagManagerTest, WritingToAFileDropsEmptyUserTagsAndReadingNumbersThemAgain)
{
    // Three user tags in a row with an empty one in the middle, and one with a number too high to
    // be stored.
    tags->RegisterTag(20000, core::string("A"));
    tags->RegisterTag(20001, core::string(""));
    tags->RegisterTag(20002, core::string("B"));
    tags->RegisterTag(30001, core::string("TooHigh"));
    tags->RegisterLayer(12, core::string("Twelve"));
    TagManager* copy = NewObject<TagManager>();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*tags, bytes, kReadWriteFromSerializedFile);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, kReadWriteFromSerializedFile));
    EXPECT_EQ(copy->NameToTag(core::string("A")), 20000);
    // The file holds no numbers for tags. With the empty name dropped, "B" is second in the list
    // and changes from 20002 to 20001.
    EXPECT_EQ(copy->NameToTag(core::string("B")), 20001);
    EXPECT_EQ(copy->NameToTag(core::string("TooHigh")), -1);
    EXPECT_STREQ(copy->LayerToName(12).c_str(), "Twelve");
    // In memory (not to a file) the empty tag keeps its place.
    WriteObjectToByteArray(*tags, bytes, kNoTransferInstructionFlags);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, kNoTransferInstructionFlags));
    // The copy still had "B" as 20001 from the first read, so 20002 shows that reading replaces
    // the user tags instead of adding to them.
    EXPECT_EQ(copy->NameToTag(core::string("B")), 20002);
    DestroySingleObject(copy);
}

TEST_F(TagManagerTest, TypeTreeIsTheSecondStoredForm)
{
    TypeTree tree;
    GenerateObjectTypeTree(*tags, tree);
    TypeTree expected;
    GenerateObjectTypeTree(*stored, expected);
    // The version tells a safe read which form it has: 2 for the list of layers, 1 for one field
    // per layer.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().GetType(), "TagManager");
    EXPECT_TRUE(storedlayout::SameFields(tree, expected));
}

TEST_F(TagManagerTest, SafeReadOfTheFirstFormRegistersUserLayerFields)
{
    StoredTagsVersion1* old = NewObject<StoredTagsVersion1>();
    old->tags.push_back(core::string("Enemy"));
    // A name for a built-in slot, which must not replace "Default" below.
    old->builtin0 = "Ignored";
    old->user8 = "Foo";
    old->user31 = "Top";
    storedlayout::StoredObject form;
    storedlayout::Store(*old, form);
    ASSERT_EQ(form.tree.Root().GetNode().m_Version, 1);
    ASSERT_TRUE(storedlayout::SafeRead(form, *tags));
    EXPECT_EQ(Layer(8), "Foo");
    EXPECT_EQ(Layer(31), "Top");
    EXPECT_EQ(Layer(0), "Default");
    EXPECT_EQ(tags->NameToLayer(core::string("Foo")), 8);
    EXPECT_EQ(tags->NameToTag(core::string("Enemy")), 20000);
    // The first form has no sorting layers, so only the default one is there.
    EXPECT_EQ(tags->GetSortingLayerCount(), 1);
    DestroySingleObject(old);
}

TEST_F(TagManagerTest, SafeReadOfTheSecondFormWithoutSortingLayersKeepsTheDefault)
{
    StoreLayers({"", "", "", "", "", "", "", "", "Nine?"});
    // The stored list lacks the default layer, which is therefore put in front and moves "Back" to
    // value 1.
    StoreSortingLayers({{"Back", 7}});
    storedlayout::StoredObject form;
    storedlayout::Store(*stored, form);
    ASSERT_TRUE(storedlayout::SafeRead(form, *tags));
    EXPECT_EQ(Layer(8), "Nine?");
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(7), 1);
}

// Cut anywhere, a stored form never breaks the built-in vocabulary.
TEST_F(TagManagerTest, TruncatedStoredFormKeepsTheBuiltInNames)
{
    // A user tag and a user layer, so that cuts also fall inside user data.
    tags->RegisterTag(20000, core::string("Enemy"));
    tags->RegisterLayer(9, core::string("Nine"));
    dynamic_array<uint8_t> whole;
    WriteObjectToByteArray(*tags, whole);
    TagManager* copy = NewObject<TagManager>();
    LogCapture log;
    // Tries each length short of the whole, from 0 up, and each must be refused. The same copy is
    // used throughout, so it has to be intact again after every failed read.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        dynamic_array<uint8_t> part;
        part.assign(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(ReadObjectFromByteArray(*copy, part)) << cut;
        EXPECT_EQ(copy->NameToTag(core::string("Player")), 6);
        EXPECT_STREQ(copy->LayerToName(0).c_str(), "Default");
        EXPECT_GE(copy->GetSortingLayerCount(), 1);
    }
    DestroySingleObject(copy);
}
