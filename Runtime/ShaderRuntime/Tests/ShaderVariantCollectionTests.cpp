/*
 * Exercises a collection of shader variants, each a shader, a pass type and a keyword set: adding,
 * removing and finding them, storing them, and moving them to another shader. The fixture gives
 * each test a fresh collection and one shader, and destroys the collections before the base
 * fixture goes down. Storage is checked from both sides: written bytes are compared with a buffer
 * built by hand, and hand-built bytes are read to see how unsorted, repeated or out-of-range
 * variants are treated.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

namespace
{
// Builds the set by keyword name. A name seen for the first time is registered here, so the order
// of calls can decide how sets sort against each other.
ShaderKeywordSet Keywords(std::vector<const char*> names)
{
    ShaderKeywordSet set;
    KeywordSetFromNames(names.data(), names.size(), set);
    return set;
}

class ShaderVariantCollectionTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        collection = NewObject<ShaderVariantCollection>();
        shader = MakeShader("Custom/Variants", {});
    }
    void TearDown() override
    {
        // `back` is null unless the test called ReadBack, hence the check.
        for (ShaderVariantCollection* c : {collection, back})
            if (c != nullptr)
                DestroySingleObject(c);
        MaterialFixture::TearDown();
    }
    // Call it once per test at most: `back` holds a single collection, and TearDown destroys only
    // the one it points to. A failed read is reported, but the collection is still returned.
    ShaderVariantCollection* ReadBack(const dynamic_array<uint8_t>& bytes)
    {
        back = NewObject<ShaderVariantCollection>();
        EXPECT_TRUE(ReadObjectFromByteArray(*back, bytes));
        return back;
    }
    ShaderVariantCollection* collection = nullptr;
    ShaderVariantCollection* back = nullptr;
    Shader* shader = nullptr;
};

// Little-endian writer for stored collections made without the engine's serializer.
struct StoredBytes
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
    void Int32(int32_t v) { Raw(&v, 4); }
    void Int64(int64_t v) { Raw(&v, 8); }
    // A text is its length, its bytes, then zeros up to a multiple of four. "SVC_LOW" takes 4 + 7
    // bytes and one zero, 12 in all; an empty text is just the four length bytes.
    void Text(const char* text)
    {
        Int32(int32_t(strlen(text)));
        Raw(text, strlen(text));
        // Alignment is counted from the start of the buffer, not of the text. The two agree
        // because the other fields are 4 or 8 bytes long.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(p[i]);
    }
};
}

TEST_F(ShaderVariantCollectionTest, AddRemoveContainAndCount)
{
    ShaderKeywordSet ab = Keywords({"SVC_A", "SVC_B"});
    EXPECT_TRUE(collection->AddVariant(shader, 0, ab));
    EXPECT_FALSE(collection->AddVariant(shader, 0, ab));
    EXPECT_TRUE(collection->ContainsVariant(shader, 0, ab));
    EXPECT_EQ(collection->GetVariantCount(), 1);
    EXPECT_FALSE(collection->ContainsVariant(shader, 1, ab));
    EXPECT_FALSE(collection->AddVariant(nullptr, 0, ab));
    EXPECT_FALSE(collection->ContainsVariant(nullptr, 0, ab));

    // Set by hand so that the removal below can be seen to clear it.
    collection->SetWarmedUp(true);
    EXPECT_TRUE(collection->RemoveVariant(shader, 0, ab));
    EXPECT_FALSE(collection->IsWarmedUp());
    EXPECT_FALSE(collection->RemoveVariant(shader, 0, ab));
    EXPECT_EQ(collection->GetShaderCount(), 1) << "an emptied entry stays";
    EXPECT_EQ(collection->GetVariantCount(), 0);

    collection->AddVariant(shader, 3, ab);
    collection->SetWarmedUp(true);
    // Unlike removing the last variant, clearing drops the shader entries too.
    collection->Clear();
    EXPECT_EQ(collection->GetShaderCount(), 0);
    EXPECT_EQ(collection->GetVariantCount(), 0);
    EXPECT_FALSE(collection->IsWarmedUp());
}

TEST_F(ShaderVariantCollectionTest, KeywordListsNamingTheSameSetGiveOneVariant)
{
    // The lists differ in order, surrounding blanks and tabs, an empty name and a repeated one;
    // none of these may make a second variant.
    const std::vector<std::vector<const char*>> lists = {{"A", "B"}, {"B", " A "}, {"A", "", "B", "A"}, {"\tB", "A\t"}};
    for (const auto& list : lists)
        collection->AddVariant(shader, 0, Keywords(list));
    EXPECT_EQ(collection->GetVariantCount(), 1);
    EXPECT_TRUE(Keywords({}).IsEmpty());
}

TEST_F(ShaderVariantCollectionTest, PassTypesOutsideTheLightModesAreRefused)
{
    // 13 is the last accepted pass type and 14 the first refused. An accepted case removes what it
    // added, so the cases do not affect each other.
    const struct { int32_t passType; bool accepted; } cases[] = {{0, true}, {13, true}, {14, false}, {-1, false}, {INT32_MIN, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(collection->AddVariant(shader, c.passType, ShaderKeywordSet()), c.accepted) << c.passType;
        EXPECT_EQ(collection->ContainsVariant(shader, c.passType, ShaderKeywordSet()), c.accepted) << c.passType;
        EXPECT_EQ(collection->RemoveVariant(shader, c.passType, ShaderKeywordSet()), c.accepted) << c.passType;
    }
}

TEST_F(ShaderVariantCollectionTest, EmptyKeywordSetIsStoredWithoutPadding)
{
    collection->AddVariant(shader, 5, ShaderKeywordSet());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*collection, bytes);
    // The expected layout is 32 bytes: empty name, shader count, the shader's reference as its
    // instance ID and a 64-bit zero, variant count, empty keyword text, pass type.
    StoredBytes expected;
    expected.Text("");
    expected.Int32(1);
    expected.Int32(shader->GetInstanceID());
    expected.Int64(0);
    expected.Int32(1);
    expected.Int32(0);
    expected.Int32(5);
    // The sizes must match first, or the comparison below could read past the shorter buffer.
    ASSERT_EQ(bytes.size(), expected.bytes.size());
    EXPECT_EQ(memcmp(bytes.data(), expected.bytes.data(), bytes.size()), 0);
}

TEST_F(ShaderVariantCollectionTest, WrittenCollectionReadsBackEqual)
{
    Shader* second = MakeShader("Custom/Second", {});
    collection->AddVariant(shader, 0, Keywords({"SVC_X", "SVC_Y"}));
    collection->AddVariant(shader, 8, Keywords({"SVC_Y"}));
    collection->AddVariant(second, 13, ShaderKeywordSet());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*collection, bytes);
    ShaderVariantCollection* read = ReadBack(bytes);
    // The loop below advances both iterators but tests only one for the end, so unequal counts
    // must stop the test here.
    ASSERT_EQ(read->GetShaderCount(), 2);
    EXPECT_EQ(read->GetVariantCount(), 3);
    auto a = collection->GetShaders().begin();
    for (auto b = read->GetShaders().begin(); b != read->GetShaders().end(); ++a, ++b)
    {
        EXPECT_EQ(a->first, b->first);
        ASSERT_EQ(a->second.variants.size(), b->second.variants.size());
        for (size_t i = 0; i < a->second.variants.size(); ++i)
            EXPECT_TRUE(a->second.variants[i] == b->second.variants[i]) << i;
    }
    EXPECT_TRUE(SerializedDataEqual(*collection, *read));
}

TEST_F(ShaderVariantCollectionTest, StoredListOutOfOrderIsSortedForLookups)
{
    // Registered in this order, so SVC_LOW has the lower index and sorts first.
    ShaderKeywordSet low = Keywords({"SVC_LOW"});
    ShaderKeywordSet high = Keywords({"SVC_HIGH_AFTER"});
    StoredBytes stored;
    stored.Text("");
    stored.Int32(1);
    stored.Int32(shader->GetInstanceID());
    stored.Int64(0);
    // The first two are in reverse of the sorted order, the third repeats the first, and the last
    // has a pass type just past the range. Two variants remain.
    const struct { const char* keywords; int32_t passType; } variants[] = {
        {"SVC_HIGH_AFTER", 2}, {"SVC_LOW", 2}, {"SVC_HIGH_AFTER", 2}, {"SVC_LOW", 14}};
    stored.Int32(4);
    for (const auto& v : variants)
    {
        stored.Text(v.keywords);
        stored.Int32(v.passType);
    }
    ShaderVariantCollection* read = ReadBack(stored.bytes);
    EXPECT_TRUE(read->ContainsVariant(shader, 2, low));
    EXPECT_TRUE(read->ContainsVariant(shader, 2, high));
    EXPECT_EQ(read->GetVariantCount(), 2) << "the duplicate and the pass type 14 are dropped";
    // A refused add shows that insertion, too, finds the variant that was read.
    EXPECT_FALSE(read->AddVariant(shader, 2, low));
}

TEST_F(ShaderVariantCollectionTest, RemapMergesEntriesThatNowShareAShader)
{
    Shader* other = MakeShader("Custom/Other", {});
    collection->AddVariant(shader, 0, Keywords({"SVC_M1"}));
    collection->AddVariant(other, 0, Keywords({"SVC_M1"}));
    collection->AddVariant(other, 1, ShaderKeywordSet());
    // Maps one way only: `from` becomes `to`, and other IDs, `to` included, stay as they are.
    struct Swap : ReferenceRemapFunctor
    {
        InstanceID from, to;
        InstanceID operator()(InstanceID id, TransferMetaFlags) override { return id == from ? to : id; }
    } swap;
    swap.from = other->GetInstanceID();
    swap.to = shader->GetInstanceID();
    RemapPPtrTransfer remap(0, true);
    // The functor is handed over by address, so it must outlive the transfer, with both IDs set
    // before the transfer runs.
    remap.SetGenerateIDFunctor(&swap);
    collection->TransferRemapPPtr(remap);
    EXPECT_EQ(collection->GetShaderCount(), 1);
    // Three variants become two: both shaders held SVC_M1 at pass type 0, which merges into one,
    // while the keywordless variant of pass type 1 moves across.
    EXPECT_EQ(collection->GetVariantCount(), 2);
    EXPECT_TRUE(collection->ContainsVariant(shader, 1, ShaderKeywordSet()));
    EXPECT_FALSE(collection->ContainsVariant(other, 1, ShaderKeywordSet()));
}

TEST_F(ShaderVariantCollectionTest, KeyNamingAnotherClassIsSkippedWithAWarning)
{
    Material* material = MakeMaterial(shader);
    LogCapture log;
    // An ID of a live object of the wrong class gives null, and the warning names the class found.
    EXPECT_EQ(ResolveCollectionShader(material->GetInstanceID()), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Material")) << log.All();
    EXPECT_EQ(ResolveCollectionShader(shader->GetInstanceID()), shader);
    EXPECT_EQ(ResolveCollectionShader(kInstanceIDNone), nullptr);
}
