// The assets of procedural materials: the package asset's stored form and damaged counts, the
// procedural texture's uploads before generation, the material's stored form (files of the
// independent writer) and its awakening with the generation system.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceArchive.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/SubstanceInterface.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Modules/AssetBundle/Tests/CacheTestSupport.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/Substance/Kit/SubstanceKit.h"
#include <fcntl.h>
#include <unistd.h>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/NormalMapExpansion.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
// Overwrites four bytes in place in the host's byte order. memcpy lets the offset be unaligned;
// the caller must keep offset + 4 within the array, since nothing here checks it.
void PutWord(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { memcpy(bytes.data() + offset, &value, 4); }

// The tests of this fixture create their archives themselves and destroy them at their end with
// DestroySingleObject: there is no list of owned objects and no TearDown as in the fixtures
// further down.
class SubstanceArchiveTest : public testing::Test
{
protected:
    void SetUp() override { texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel(); }
};

TEST_F(SubstanceArchiveTest, AFiveBytePackageRoundTripsWithItsPaddingAndTypeTree)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    archive->SetName("pkg");
    const uint8_t package[5] = {1, 2, 3, 4, 5};
    archive->GetPackageData()->GetPackageBytes().assign(package, package + 5);
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*archive);
    // "pkg" (length, 3 characters, 1 padding byte), then the count, the 5 bytes and 3 zero bytes.
    const uint8_t expected[] = {3, 0, 0, 0, 'p', 'k', 'g', 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
    // The size has to be settled with an ASSERT first, because the memcmp after it reads
    // sizeof(expected), 20 bytes, from the written stream whatever its real length.
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);

    SubstanceArchive* read = NewObject<SubstanceArchive>();
    ASSERT_TRUE(playertests::ReadStreamed(*read, bytes));
    EXPECT_STREQ(read->GetName(), "pkg");
    ASSERT_EQ(read->GetPackageData()->GetPackageSize(), 5u);
    EXPECT_EQ(memcmp(read->GetPackageData()->GetPackageData(), package, 5), 0);

    TypeTree tree;
    GenerateObjectTypeTree(*archive, tree);
    // The type tree must describe the same layout as the bytes above: a vector that holds an
    // Array, whose children are the int count and the UInt8 element. A load through the stored
    // tree walks these names, so a renamed or retyped node would stop older files from matching.
    TypeTreeIterator field = tree.Root().FindChild("m_PackageData");
    ASSERT_TRUE(field);
    EXPECT_STREQ(field.GetType(), "vector");
    TypeTreeIterator array = field.Children();
    EXPECT_STREQ(array.GetType(), "Array");
    ASSERT_TRUE(array.FindChild("data"));
    EXPECT_STREQ(array.FindChild("data").GetType(), "UInt8");
    EXPECT_STREQ(array.FindChild("size").GetType(), "int");
    DestroySingleObject(archive);
    DestroySingleObject(read);
}

// Each round patches the count inside a good stream, so the count is the one thing wrong with it.
// The read must report failure, log exactly one error and leave the package buffer small.
TEST_F(SubstanceArchiveTest, DamagedPackageCountsFailTheLoadWithOneError)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    archive->SetName("pkg");
    const uint8_t package[5] = {1, 2, 3, 4, 5};
    archive->GetPackageData()->GetPackageBytes().assign(package, package + 5);
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*archive);
    // The name comes first in the stream: 4 bytes of length, the 3 characters of "pkg" and 1 byte
    // of padding, 4 + 3 + 1 = 8. A longer name in this test would move the count.
    const size_t countOffset = 8;
    // The three counts are a negative one, 9, which is one more than the 5 package bytes and 3
    // padding bytes that are left, and the largest int32. The 9 catches a check that is off by
    // one; the others catch sign and size mistakes.
    for (int32_t count : {-1, 5 + 3 + 1, 0x7fffffff})  // 8 bytes follow the count
    {
        dynamic_array<uint8_t> damaged = bytes;
        PutWord(damaged, countOffset, count);
        SubstanceArchive* read = NewObject<SubstanceArchive>();
        // A capture made inside the loop starts empty for each count, so the expected single error
        // is the one of this read and not a sum over the rounds.
        LogCapture log;
        EXPECT_FALSE(playertests::ReadStreamed(*read, damaged)) << count;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << count << ": " << log.All();
        // The count has to be compared with what is left in the stream before the array is sized.
        // If the array were grown first, 0x7fffffff would ask for about 2 GB before the read
        // failed, and the capacity would show it.
        EXPECT_LE(read->GetPackageData()->GetPackageBytes().capacity(), 16u) << "no allocation sized by the count";
        DestroySingleObject(read);
    }
    DestroySingleObject(archive);
}

// Linked data is stored under a name, and the first save wins: the second save under "Checker"
// returns false, logs, and leaves the 7 in place. The second half checks lifetime: the record is
// counted, so a holder of a reference can still look data up after the archive is destroyed.
TEST_F(SubstanceArchiveTest, LinkedDataIsSavedOncePerNameAndTheRecordOutlivesItsArchive)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    SubstancePackageData* record = archive->GetPackageData();
    const uint32_t first = 7, second = 9;
    EXPECT_TRUE(record->SaveLinkedData(core::string("Checker"), &first, 4));
    LogCapture log;
    EXPECT_FALSE(record->SaveLinkedData(core::string("Checker"), &second, 4));
    EXPECT_TRUE(log.Contains("Trying to save linked substance data to a package that already has it"));
    EXPECT_EQ(*static_cast<const uint32_t*>(record->FindLinkedData(core::string("Checker"))), 7u);
    // "Check" is a prefix of the stored "Checker": the lookup has to compare the whole name and
    // answer null when there is no match.
    EXPECT_EQ(record->FindLinkedData(core::string("Check")), nullptr);
    record->AddReference();  // a material's data block
    DestroySingleObject(archive);
    // The archive gave back its own reference when it was destroyed, so the one added above is
    // what is left. Release below returns it, and the record must not be touched after that.
    EXPECT_EQ(record->GetReferenceCount(), 1);
    EXPECT_TRUE(record->HasLinkedData(core::string("Checker")));
    record->Release();
}

// Fixture for tests that look at what reaches the graphics device. The base fixture records every
// upload in `uploads`; the textures made here belong to m_Textures, and TearDown destroys them
// before the base is taken down. A test that destroys one of them earlier has to erase it from
// m_Textures first, or it would be destroyed twice.
class ProceduralTextureTest : public texturetest::TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel();
    }
    void TearDown() override
    {
        for (ProceduralTexture* texture : m_Textures)
            DestroySingleObject(texture);
        TextureDeviceTest::TearDown();
    }
    // The texture comes back registered for TearDown but not yet awake, so the caller can still
    // fill in its description or baked data. That matters because AwakeFromLoad picks the first
    // upload from what it finds.
    ProceduralTexture* NewProceduralTexture()
    {
        m_Textures.push_back(NewObject<ProceduralTexture>());
        return m_Textures.back();
    }
    // An awake raw texture of the output whose stable and linked ids are uid; without an alpha
    // source it keeps its own alpha.
    void AddOutput(ProceduralMaterial& material, uint64_t uid)
    {
        ProceduralTexture* texture = NewProceduralTexture();
        // The stable id sits in the upper 32 bits and the linked id in the lower 32. For uid 100
        // the value is 100 * 4294967296 + 100 = 429496729700. The parameter is 64 bits wide so
        // that the shift by 32 is defined.
        texture->GetDescriptionForWriting().m_SubstanceTextureUID = (uid << 32) | uid;
        texture->GetDescriptionForWriting().Format = 1;
        texture->GetDescriptionForWriting().AlphaSourceIsGrayscale = false;
        // Waking the texture uploads its placeholder. Tests that count generated images therefore
        // clear `uploads` after adding outputs and before the material wakes.
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        material.GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
    }
    // The two outputs of the Checker package (ids 100 and 101).
    void AddCheckerOutputs(ProceduralMaterial& material)
    {
        for (uint64_t uid : {100u, 101u})
            AddOutput(material, uid);
    }
    std::vector<ProceduralTexture*> m_Textures;
};

// With nothing stored and nothing generated, the awake falls back to a single opaque red pixel
// (the bytes are red, green, blue, alpha). The placeholder gets its own generation state, which
// does not count as generated, and that state keeps the second awake from uploading again.
TEST_F(ProceduralTextureTest, AFreshTextureShowsOneRedPlaceholderPixelOnce)
{
    ProceduralTexture* texture = NewProceduralTexture();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 1);
    EXPECT_EQ(uploads[0].desc.height, 1);
    EXPECT_EQ(uploads[0].desc.graphicsFormat, 85);
    EXPECT_EQ(uploads[0].desc.mipCount, 1);
    EXPECT_EQ(uploads[0].firstLevel, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texture->GetDescription().generationState, kGenerationPlaceholder);
    EXPECT_FALSE(texture->HasBeenGenerated());
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(uploads.size(), 1u) << "a second awake uploads nothing";
}

// Baked pixels are uploaded by the awake in place of the placeholder. Afterwards the bytes in main
// memory are given up while the layout stays readable, so a second awake has neither a reason nor
// the data to upload.
TEST_F(ProceduralTextureTest, StoredDataIsShownAtOnceAndLeavesOnlyItsLayout)
{
    ProceduralTexture* texture = NewProceduralTexture();
    std::vector<uint8_t> pixels(2 * 2 * 4);
    // Steps of 7 give sixteen different bytes from 0 to 105, so a shifted row or swapped channel
    // shows up in the comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    const TextureParameters layout{2, 2, 1, 4};
    texture->SetBakedData(pixels.data(), pixels.size(), layout);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].desc.width, 2);
    EXPECT_EQ(uploads[0].firstLevel, pixels);
    EXPECT_EQ(texture->GetDescription().generationState, kGenerationStoredData);
    EXPECT_TRUE(texture->GetTextureParameters() == layout);
    EXPECT_TRUE(texture->GetBakedData().empty());
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(ProceduralTextureTest, StoredDataShorterThanItsMipChainUploadsOnlyTheLevelsItHolds)
{
    // statedLevels is what the stored layout claims and bytes is what the data really holds.
    // uploadedLevels is the number that must reach the device: as many whole levels as the bytes
    // cover, and no more than a 4 x 4 image has.
    struct Case
    {
        int32_t statedLevels;
        size_t bytes;
        int32_t uploadedLevels;
    };
    // 4 x 4 RGBA32: 64 bytes for the top level, 80 with the 2 x 2 level, 84 with all three. A
    // stated count past the size's chain (stored data is outside input) counts as the chain.
    for (const Case& c : {Case{3, 64, 1}, Case{3, 80, 2}, Case{3, 84, 3}, Case{40, 84, 3}, Case{2147483647, 200, 3}})
    {
        // The fixture keeps uploads over the whole test, so each round starts from an empty list
        // for the size check of one to hold.
        uploads.clear();
        ProceduralTexture* texture = NewProceduralTexture();
        std::vector<uint8_t> pixels(c.bytes, 0x40);
        texture->SetBakedData(pixels.data(), pixels.size(), TextureParameters{4, 4, c.statedLevels, 4});
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].desc.mipCount, c.uploadedLevels) << c.bytes;
        // The size told to the device must stay within the buffer that was given. With 200 bytes
        // the chain still ends at 84, and with 64 bytes and three stated levels the upload stops
        // after the first 64.
        EXPECT_LE(uploads[0].desc.dataSize, c.bytes);
        // The corrected level count is written back to the texture's parameters, so later users of
        // the layout do not see the stated 40 or 2147483647.
        EXPECT_EQ(texture->GetTextureParameters().mipLevels, c.uploadedLevels);
    }
}

// The derived format is worked out from two stored numbers, the format and the usage value
// captured with it. The table covers formats 0 to 3 with usage 0 and then shows that usage changes
// the result: format 2 derives 10 with usage 0 but 12 with usage 3 or 4.
TEST_F(ProceduralTextureTest, TheDerivedFormatFollowsTheStoredFormatAndTheUsageItWasCapturedWith)
{
    struct Case
    {
        int32_t format, usage, derived;
        bool hasAlpha;
    };
    // Alpha follows the stored format and not the derived one: {0, 0} and {2, 3} both derive 12,
    // yet the first has alpha and the second has none. The same holds for formats 1 and 3, which
    // share the derived 4.
    const Case cases[] = {
        {0, 0, 12, true}, {1, 0, 4, true}, {2, 0, 10, false}, {3, 0, 4, false}, {2, 3, 12, false}, {2, 4, 12, false}, {0, 3, 12, true},
    };
    ProceduralTexture* texture = NewProceduralTexture();
    for (const Case& c : cases)
    {
        texture->GetDescriptionForWriting().Format = c.format;
        texture->GetDescriptionForWriting().usageValue = c.usage;
        // The texture's own usage is set to 7, which differs from every captured value in the
        // table. The format has to come from the captured number, and only then may 7 replace it.
        // Because the update overwrites usageValue, each round sets it again.
        texture->SetUsageModeNoApply(7);
        texture->UpdateDerivedFormat();
        EXPECT_EQ(texture->GetDescription().derivedTextureFormat, c.derived) << c.format << " " << c.usage;
        EXPECT_EQ(texture->GetDescription().usageValue, 7) << "the usage value follows the texture afterwards";
        EXPECT_EQ(texture->HasAlpha(), c.hasAlpha);
    }
}

// Without a material the copy has owner id 0, but it still carries the request to replace its
// source. Its description is copied, the generated state included, while the instance id in it
// must be the copy's own. What it shows at first is the red placeholder, whatever the copied state
// says.
TEST_F(ProceduralTextureTest, ACopyForNoMaterialShowsThePlaceholderAndAsksToReplaceItsSource)
{
    ProceduralTexture* source = NewProceduralTexture();
    source->SetName("baseColor");
    source->GetDescriptionForWriting().generationState = kGenerationGenerated;
    ProceduralTexture* copy = ProceduralTexture::CreateCopyForMaterial(*source, nullptr);
    // The copy is made by the class and not by NewProceduralTexture, so it has to be handed to the
    // fixture here to be destroyed in TearDown.
    m_Textures.push_back(copy);
    EXPECT_EQ(copy->GetOwnerMaterialId(), 0);
    EXPECT_TRUE(copy->GetDescription().flags & kOutputReplaceInMaterial);
    EXPECT_TRUE(copy->HasBeenGenerated()) << "the source's state travels with the copy";
    EXPECT_EQ(copy->GetDescription().textureInstanceId, copy->GetInstanceID());
    EXPECT_STREQ(copy->GetName(), "baseColor");
    // The source was never woken in this test, so an upload recorded here comes from the copy. The
    // ASSERT also guards the back() on the next line.
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads.back().firstLevel, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
}

// Formats 0 to 3 are kept and anything outside reads as 0, so 7 and -1 turn into 0 and 3 stays.
// The value is checked on both sides, in the object that was written and in the object that was
// read.
TEST_F(ProceduralTextureTest, TheStoredFormatReadsOutsideValuesAsCompressedWithAlpha)
{
    ProceduralTexture* texture = NewProceduralTexture();
    for (int32_t stored : {7, -1, 3})
    {
        texture->GetDescriptionForWriting().Format = stored;
        dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*texture);
        EXPECT_EQ(texture->GetDescription().Format, stored == 3 ? 3 : 0) << "the clamp follows the write";
        ProceduralTexture* read = NewProceduralTexture();
        ASSERT_TRUE(playertests::ReadStreamed(*read, bytes));
        EXPECT_EQ(read->GetDescription().Format, stored == 3 ? 3 : 0) << stored;
    }
}

// A material with one generated texture and a package, as the awake finds them after a load.
class ProceduralMaterialTest : public testing::Test
{
protected:
    // A system left by an earlier test is reused, and one is created only when there is none. The
    // pointer kept in `system` is good until TearDown, which replaces the system.
    void SetUp() override
    {
        texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetMainThreadId();
        if (GetSubstanceSystem() == nullptr)
            CreateSubstanceSystem();
        system = GetSubstanceSystem();
    }
    // The objects go before the system does. A new system is left behind on purpose of the order
    // here: tests after this one find a system without the requests that this test queued.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        // Dropped requests go with a fresh system.
        DestroySubstanceSystem();
        CreateSubstanceSystem();
    }
    // Creates an object and registers it for TearDown. A test that destroys such an object itself
    // must take it out of m_Objects first.
    template<class T> T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    // Builds the material but does not wake it, so a test can still remove the package, change
    // descriptions or set flags. The textures are already awake. The archive is empty, which is
    // enough here because these tests look at what the awake queues and do not run the generation.
    ProceduralMaterial* MakeMaterial(int32_t behaviour, size_t textures = 1)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("Bricks");
        material->SetSubstancePackage(Make<SubstanceArchive>());
        for (size_t i = 0; i < textures; ++i)
        {
            ProceduralTexture* texture = Make<ProceduralTexture>();
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
        }
        material->GetDataForWriting().m_LoadingBehavior = behaviour;
        return material;
    }
    // Counts the commands still waiting in workerQueue. The tests of this fixture never call
    // Update, so what an awake queued is still there to be counted.
    size_t QueuedOfKind(int32_t kind) const
    {
        size_t count = 0;
        for (const SubstanceCommand& command : system->workerQueue)
            count += command.kind == kind ? 1 : 0;
        return count;
    }

    SubstanceSystem* system = nullptr;
    std::vector<Object*> m_Objects;
};

// Behaviours 1 and 4 ask for a generation when the material wakes and the other four do not. Each
// request shows in two places that must agree: the material's pending count, which waiting code
// looks at, and the system's queue.
TEST_F(ProceduralMaterialTest, OnlyGeneratingBehavioursQueueOneRequestAtAwake)
{
    struct Case
    {
        int32_t behaviour;
        uint32_t pending;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{4, 1}, Case{5, 0}})
    {
        // The queue grows over the rounds, since nothing drains it, so each round compares with
        // the size it found.
        const size_t before = system->workerQueue.size();
        ProceduralMaterial* material = MakeMaterial(c.behaviour);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(material->IsBroken()) << c.behaviour;
        EXPECT_EQ(material->GetPendingRebuildCount(), c.pending) << c.behaviour;
        EXPECT_EQ(system->workerQueue.size() - before, size_t(c.pending)) << c.behaviour;
        // The awake stamps the data block with its owner's id and asks for a push of all inputs
        // for every behaviour, also for those that queue nothing now.
        EXPECT_EQ(material->GetData().ownerId, material->GetInstanceID());
        EXPECT_TRUE(material->GetData().m_Flags & kMaterialPushAllInputs);
    }
    EXPECT_EQ(QueuedOfKind(kCmdAddToLinkList), 2u) << "never linked: the requests ask for linking first";
    EXPECT_EQ(system->linkRequests.load(), 2);
}

// A material without textures is broken even though it has a package. A material without a package
// is broken for behaviour 1 but not for 3. No case may leave a request in the queue, as nothing
// could answer it.
TEST_F(ProceduralMaterialTest, MissingTexturesOrPackageBreakTheMaterialUnlessItIsBakedAndDiscarded)
{
    ProceduralMaterial* empty = MakeMaterial(1, 0);
    empty->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(empty->IsBroken());
    EXPECT_EQ(empty->GetPendingRebuildCount(), 0u);

    for (int32_t behaviour : {1, 3})
    {
        ProceduralMaterial* material = MakeMaterial(behaviour);
        material->SetSubstancePackage(nullptr);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(material->IsBroken(), behaviour != 3) << behaviour;
    }
    EXPECT_TRUE(system->workerQueue.empty());
}

// An output names its alpha source by output type, and the awake turns the type into the stable id
// of a concrete output. Two outputs here share type 5, with the stable ids 11 and 22, so the test
// can tell that the first one is taken.
TEST_F(ProceduralMaterialTest, AlphaSourcesTakeTheStableIdOfTheFirstOutputOfTheirType)
{
    ProceduralMaterial* material = MakeMaterial(0, 3);
    const uint32_t types[] = {5, 5, 2};
    const uint64_t stableIds[] = {11, 22, 33};
    for (size_t i = 0; i < 3; ++i)
    {
        ProceduralTexture* texture = material->GetTextures()[i];
        ProceduralOutputInfo& description = texture->GetDescriptionForWriting();
        description.Type = int32_t(types[i]);
        // The stable id is placed in the upper half of the 64-bit value; the lower half, the
        // linked id, stays zero and plays no part here.
        description.m_SubstanceTextureUID = stableIds[i] << 32;
        description.AlphaSource = i == 2 ? 0 : 5;
    }
    // These two lines settle the sources as 0, 5, 5 for the three outputs, whatever the loop left
    // there. Output 0 asks for none and gets id 0; outputs 1 and 2 ask for type 5 and both get 11,
    // although output 1 is itself of that type.
    material->GetTextures()[2]->GetDescriptionForWriting().AlphaSource = 5;
    material->GetTextures()[0]->GetDescriptionForWriting().AlphaSource = 0;
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    const dynamic_array<ProceduralOutputInfo>& outputs = material->GetData().outputs;
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].AlphaSourceStableId(), 0u);
    EXPECT_EQ(outputs[1].AlphaSourceStableId(), 11u);
    EXPECT_EQ(outputs[2].AlphaSourceStableId(), 11u);
}

// A request works on its own copy of the inputs while scripts may go on changing the material.
// When the result is adopted, the material keeps its current value for each input that exists on
// both sides and takes the rest from the request. Inputs pair by position, as the ones here have
// no names to tell them apart.
TEST_F(ProceduralMaterialTest, AdoptingARequestKeepsTheValuesSetMeanwhileForSurvivingInputsOnly)
{
    ProceduralMaterial* material = MakeMaterial(0);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialData& data = material->GetDataForWriting();
    data.m_Inputs.resize(3);
    for (size_t i = 0; i < 3; ++i)
        data.m_Inputs[i].value.scalar[0] = float(10 + i);  // set by scripts while the request ran

    // The block is a snapshot owned by the test, which has to return it with DestroyRequestBlock
    // at the end. It is cut to two inputs to play a request that came back with fewer inputs than
    // the material has now.
    ProceduralMaterialData* request = ProceduralMaterialData::CreateRequestBlock(*material);
    request->m_Inputs.resize(2);
    for (size_t i = 0; i < 2; ++i)
    {
        // -1 marks a value that must not reach the material, while the indices 100 and 101 mark
        // something that must.
        request->m_Inputs[i].value.scalar[0] = -1.0f;
        request->m_Inputs[i].internalIndex = uint32_t(100 + i);
    }
    material->AdoptGeneratedData(*request);
    // After the first adoption the third input is gone, the values 10 and 11 have survived, and
    // the index 101 has arrived. `data` is a reference into the material, so it shows the adopted
    // state without being fetched again.
    ASSERT_EQ(data.m_Inputs.size(), 2u);
    EXPECT_EQ(data.m_Inputs[0].value.scalar[0], 10.0f);
    EXPECT_EQ(data.m_Inputs[1].value.scalar[0], 11.0f);
    EXPECT_EQ(data.m_Inputs[1].internalIndex, 101u) << "everything else comes from the request";

    // Now the request is longer than the material, four inputs against two. Positions 2 and 3 have
    // no current value to keep, so the 7 set at position 3 is taken over.
    request->m_Inputs.resize(4);
    request->m_Inputs[3].value.scalar[0] = 7.0f;
    material->AdoptGeneratedData(*request);
    ASSERT_EQ(data.m_Inputs.size(), 4u);
    EXPECT_EQ(data.m_Inputs[3].value.scalar[0], 7.0f) << "a new input keeps the request's value";
    ProceduralMaterialData::DestroyRequestBlock(request);
}

// A snapshot has to look at the textures as they are when it is taken. The material's own record
// still claims an image for both outputs, but the second texture no longer exists, so its flag is
// cleared in the copy.
TEST_F(ProceduralMaterialTest, ASnapshotClearsHasImageForADestroyedTexture)
{
    ProceduralMaterial* material = MakeMaterial(0, 2);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialData& data = material->GetDataForWriting();
    for (ProceduralOutputInfo& output : data.outputs)
        output.hasImage = true;
    ProceduralTexture* gone = material->GetTextures()[1];
    // The texture leaves m_Objects before it is destroyed, or TearDown would destroy it a second
    // time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), static_cast<Object*>(gone)));
    DestroySingleObject(gone);
    ProceduralMaterialData* snapshot = ProceduralMaterialData::CreateRequestBlock(*material);
    EXPECT_TRUE(snapshot->outputs[0].hasImage);
    EXPECT_FALSE(snapshot->outputs[1].hasImage);
    EXPECT_EQ(snapshot->packageData, data.packageData) << "the snapshot counts its own reference to the package";
    // The three references are held by the archive, the material and the snapshot. Destroying the
    // snapshot must give its reference back and bring the count to two.
    EXPECT_EQ(data.packageData->GetReferenceCount(), 3);
    ProceduralMaterialData::DestroyRequestBlock(snapshot);
    EXPECT_EQ(data.packageData->GetReferenceCount(), 2);
}

// Writing has a side effect on the object: the stream gets the flags with the out-of-date bit, and
// the object in memory loses that bit afterwards. Bits outside the known ones pass through both
// unchanged.
TEST_F(ProceduralMaterialTest, ABinaryWriteStoresTheCacheOutOfDateBitAndClearsItInMemory)
{
    ProceduralMaterial* material = MakeMaterial(1);
    const uint32_t marker = 0x7A480000u;  // bits with no meaning here are kept as they are
    material->GetDataForWriting().m_Flags = marker | kMaterialCacheOutOfDate;
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*material);
    const uint32_t stored = marker | kMaterialCacheOutOfDate;
    bool found = false;
    // Looks at every 4-byte step of the stream for the whole flag word, so the test does not
    // depend on where the flags sit among the fields. The marker bits make a chance match with
    // another field unlikely.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        found |= memcmp(bytes.data() + i, &stored, 4) == 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(material->GetData().m_Flags, marker);
}

// Reads a test package from the folder given by SUBSTANCE_TEST_PACKAGES. A file that cannot be
// opened gives an empty vector and no error, so each caller checks for empty before using the
// bytes.
std::vector<uint8_t> ReadPackageFile(const char* name)
{
    std::string path = SUBSTANCE_TEST_PACKAGES;
    path += '/';
    path += name;
    FILE* file = fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (file == nullptr)
        return bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

// The whole road on the kit of our own: awake, link, generate, deliver, upload.
class ProceduralGenerationTest : public ProceduralTextureTest
{
protected:
    // The system is replaced and not reused, so counters, queues and deliveries of an earlier test
    // cannot keep IsProcessing true in this one.
    void SetUp() override
    {
        ProceduralTextureTest::SetUp();
        SetMainThreadId();
        DestroySubstanceSystem();
        CreateSubstanceSystem();
    }
    // The order is materials and archives first, then the system, then the textures in the base
    // fixture. Afterwards a new system is in place for the tests that follow.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroySubstanceSystem();
        CreateSubstanceSystem();
        ProceduralTextureTest::TearDown();
    }
    // Builds one input as a load would leave it. The list fills the scalars from the front and
    // must not be longer than the scalar array, and components that are not listed keep their
    // defaults. In these tests type 8 goes with the output size, 4 with the tile count, 3 with
    // colours and 5 with textures.
    static SubstanceInput Input(const char* name, int32_t internalType, uint32_t uid, std::initializer_list<float> value)
    {
        SubstanceInput input;
        input.name = name;
        input.internalType = internalType;
        input.internalIdentifier = uid;
        size_t i = 0;
        for (float v : value)
            input.value.scalar[i++] = v;
        return input;
    }
    std::vector<Object*> m_Objects;
};

// Follows one material from its awake to its uploaded pixels. The awake queues one request, and
// repeated Update calls on this thread carry the work of the system forward until the count is
// back at zero and both images have been uploaded.
TEST_F(ProceduralGenerationTest, ACheckerMaterialGeneratesBothTexturesAtLoad)
{
    const std::vector<uint8_t> package = ReadPackageFile("Checker.tsbp");
    ASSERT_FALSE(package.empty());
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    m_Objects.push_back(archive);
    archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());

    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    m_Objects.push_back(material);
    material->SetName("Checker");
    material->SetSubstancePackage(archive);
    ProceduralMaterialData& data = material->GetDataForWriting();
    // The output size is given as exponents of two: 5 and 4 mean 2^5 = 32 by 2^4 = 16 pixels,
    // which the upload sizes below confirm.
    data.m_Inputs.push_back(Input("$outputsize", 8, 1, {5, 4}));
    data.m_Inputs.push_back(Input("tiles", 4, 3, {2}));
    data.m_Inputs.push_back(Input("colorA", 3, 4, {0, 1, 0, 1}));
    data.m_Inputs.push_back(Input("colorB", 3, 5, {0, 0, 0, 1}));
    AddCheckerOutputs(*material);
    // Adding the outputs has uploaded two placeholders. They are dropped here so that the two
    // uploads counted later are the generated images.
    uploads.clear();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(material->GetPendingRebuildCount(), 1u);
    SubstanceSystem* system = GetSubstanceSystem();
    // Both conditions are needed: the system may look idle while the material still counts a
    // request, or the other way round. The limit on frames keeps a hang from blocking the test
    // run; the checks after the loop then fail.
    for (int frame = 0; frame < 20000 && (system->IsProcessing() || material->GetPendingRebuildCount() != 0); ++frame)
    {
        system->Update(false);
        Thread::Sleep(0.0005);
    }
    EXPECT_FALSE(system->IsProcessing());
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
    EXPECT_FALSE(material->IsBroken());
    ASSERT_EQ(uploads.size(), 2u);
    for (const texturetest::RecordedUpload& upload : uploads)
    {
        EXPECT_EQ(upload.desc.width, 32);
        EXPECT_EQ(upload.desc.height, 16);
        ASSERT_GE(upload.firstLevel.size(), size_t(32 * 16 * 4));
    }
    // baseColor: two tiles per side, green at the top left, black one tile to the right.
    const TextureID baseColorId = material->GetTextures()[0]->GetTextureID();
    // The order in which the two outputs are uploaded is not part of the contract, so the image is
    // picked by the texture's id.
    const std::vector<uint8_t>& baseColor = (uploads[0].id == baseColorId ? uploads[0] : uploads[1]).firstLevel;
    EXPECT_EQ((std::vector<int>{baseColor[0], baseColor[1], baseColor[2], baseColor[3]}), (std::vector<int>{0, 255, 0, 255}));
    // Two tiles across 32 pixels make each tile 16 wide, so the second tile begins at byte 16 * 4
    // = 64 of the first row.
    const size_t right = size_t(16) * 4;
    EXPECT_EQ((std::vector<int>{baseColor[right], baseColor[right + 1], baseColor[right + 2]}), (std::vector<int>{0, 0, 0}));
    for (const PPtr<ProceduralTexture>& texture : material->GetTextures())
        EXPECT_TRUE(texture->HasBeenGenerated());
    EXPECT_NE(material->GetData().engineHandle, nullptr) << "the material kept the linked handle";
}

// The damage is not noticed at the awake, which finds a package and queues its request as usual.
// It comes out during linking, and then three things must follow: the material is broken, its
// pending count returns to zero, and the system goes idle. If the count stayed up, code that waits
// for the material would wait for ever.
TEST_F(ProceduralGenerationTest, AMaterialWhosePackageDoesNotLinkIsBrokenAndStopsProcessing)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    m_Objects.push_back(archive);
    const uint8_t damaged[] = {'T', 'S', 'B', 'P', 1, 0, 0, 0, 9};
    archive->GetPackageData()->GetPackageBytes().assign(damaged, damaged + sizeof(damaged));
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    m_Objects.push_back(material);
    material->SetSubstancePackage(archive);
    ProceduralTexture* texture = NewProceduralTexture();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(material->GetPendingRebuildCount(), 1u);
    SubstanceSystem* system = GetSubstanceSystem();
    for (int frame = 0; frame < 20000 && (system->IsProcessing() || material->GetPendingRebuildCount() != 0); ++frame)
    {
        system->Update(false);
        Thread::Sleep(0.0005);
    }
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u) << "a wait for it ends";
    EXPECT_FALSE(system->IsProcessing());
    EXPECT_FALSE(texture->HasBeenGenerated());
}

// Materials written by the independent writer through the type-tree driven read.
class ProceduralMaterialStoredFormTest : public ProceduralMaterialTest
{
protected:
    // Writes one material with the given type version, fields and values, then loads it back into
    // `material`. m_Name is put in front with a comma after it, so both `fields` and `values` need
    // at least one entry for the description to stay valid JSON. An ASSERT here leaves only this
    // helper, not the test that called it.
    void Read(ProceduralMaterial& material, int version, const std::string& fields, const std::string& values)
    {
        const std::string description = R"({"types": [{"classID": 185, "className": "ProceduralMaterial", "version": )" + std::to_string(version) +
                                        R"(, "fields": [{"name": "m_Name", "type": "string"}, )" + fields +
                                        R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Stored", )" + values + "}}]}";
        // The serialized file is opened on this vector's memory, so the vector has to live until
        // Release below.
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, material));
        // Tells that the stored type tree drove the read. Without this check a direct read in the
        // current layout could pass unnoticed, and the old versions would not be tested at all.
        EXPECT_TRUE(throughTree);
        serialized->Release();
    }
};

// Old files lack fields that exist today, and a load must give those fields the meaning they had
// then. The first half uses version 2, with one size for both directions and the load behaviour
// kept in a flag; the second uses version 6, with separate sizes and the flag not set.
TEST_F(ProceduralMaterialStoredFormTest, VersionTwoSizesAndMissingFieldsTakeTheirOldMeanings)
{
    ProceduralMaterial* old = Make<ProceduralMaterial>();
    // The single stored 10 becomes both the width and the height exponent. The stored flag 1 is
    // turned into kLoadingGenerate and is then cleared, so it cannot be acted on twice. Mipmaps
    // are on because the file says nothing about them.
    Read(*old, 2, R"({"name": "m_MaximumSize", "type": "int"}, {"name": "m_Flags", "type": "unsigned int"})",
         R"("m_MaximumSize": 10, "m_Flags": 1)");
    EXPECT_EQ(old->GetWidthExponent(), 10);
    EXPECT_EQ(old->GetHeightExponent(), 10);
    EXPECT_TRUE(old->GetGenerateMipmaps());
    EXPECT_EQ(old->GetData().m_LoadingBehavior, kLoadingGenerate);
    EXPECT_EQ(old->GetData().m_Flags & kMaterialObsoleteGenerateAtLoad, 0u);
    EXPECT_EQ(old->GetData().m_PrototypeName, core::string("Stored")) << "an empty prototype name becomes the name";

    ProceduralMaterial* withoutBit = Make<ProceduralMaterial>();
    // The stored 4 does not contain the old generate-at-load bit, so the behaviour becomes
    // kLoadingNothing, and the 4 itself comes through as kMaterialAnimated.
    Read(*withoutBit, 6, R"({"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"}, {"name": "m_Flags", "type": "unsigned int"})",
         R"("m_Width": 7, "m_Height": 8, "m_Flags": 4)");
    EXPECT_EQ(withoutBit->GetWidthExponent(), 7);
    EXPECT_EQ(withoutBit->GetHeightExponent(), 8);
    EXPECT_EQ(withoutBit->GetData().m_LoadingBehavior, kLoadingNothing);
    EXPECT_EQ(withoutBit->GetData().m_Flags, kMaterialAnimated);
}

TEST_F(ProceduralMaterialStoredFormTest, AStoredCachedInputLoadsUncachedAndDirty)
{
    // Five of the input's fields are described. The rest are left out on purpose, so that the load
    // also shows what absent fields turn into.
    const std::string input = R"({"name": "m_Inputs", "type": "vector", "align": true, "array": {"type": "SubstanceInput", "fields": [
        {"name": "name", "type": "string"}, {"name": "type", "type": "int"}, {"name": "internalType", "type": "int"},
        {"name": "minimum", "type": "float"}, {"name": "flags", "type": "unsigned int"}]}},
        {"name": "m_PrototypeName", "type": "string"})";
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    // The stored flags 20 hold the two bits 16 and 4. The check below wants exactly the clamped
    // and the dirty bit back, so a cached mark from the file must not survive the load: the input
    // has to count as changed.
    Read(*material, 6, input, R"("m_Inputs": [{"name": "tiles", "type": 4, "internalType": 4, "minimum": 1.5, "flags": 20}], "m_PrototypeName": "Checker")");
    ASSERT_EQ(material->GetData().m_Inputs.size(), 1u);
    const SubstanceInput& read = material->GetData().m_Inputs[0];
    EXPECT_EQ(read.name, core::string("tiles"));
    EXPECT_EQ(read.minimum, 1.5f);
    // The number is the largest finite float, so an input without a stored maximum is in effect
    // not limited from above.
    EXPECT_EQ(read.maximum, 3.4028235e38f) << "absent fields keep their defaults";
    EXPECT_EQ(read.flags, uint32_t(kInputClamped | kInputDirty));
    EXPECT_EQ(material->GetData().m_PrototypeName, core::string("Checker"));
}
} // namespace

namespace
{
// Runs of the player on one cache folder, each with a fresh generation system and a freshly
// loaded material of the Checker package that loads with caching.
class ProceduralOutputCacheTest : public ProceduralTextureTest
{
protected:
    // Creates and wakes a material whose hash and inputs are the same at every call. The cache
    // folder depends on the hash, so this sameness is what lets a later run find the files of an
    // earlier one. The material joins m_Objects and lives on after its run.
    ProceduralMaterial* LoadCachingMaterial(SubstanceArchive* archive)
    {
        ProceduralMaterial* material = NewObject<ProceduralMaterial>();
        m_Objects.push_back(material);
        material->SetName("Cached");
        material->SetSubstancePackage(archive);
        ProceduralMaterialData& data = material->GetDataForWriting();
        data.m_LoadingBehavior = kLoadingGenerateCached;
        // Byte 0 is 1, byte 1 is 0xAB (171) and the other fourteen are 0. The test below relies on
        // these values for the folder name.
        for (int i = 0; i < 16; ++i)
            data.m_Hash.bytes[i] = uint8_t(i == 0 ? 1 : i == 1 ? 0xAB : 0);
        const float size[2] = {5, 4};
        SubstanceInput outputSize;
        outputSize.name = "$outputsize";
        outputSize.internalType = 8;
        outputSize.internalIdentifier = 1;
        memcpy(outputSize.value.scalar, size, sizeof(size));
        data.m_Inputs.push_back(outputSize);
        AddCheckerOutputs(*material);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        return material;
    }

    // One run: the material generated (or loaded) to the end; the outputs the kit computed counted.
    uint32_t Run(SubstanceArchive* archive, ProceduralMaterial*& material)
    {
        // Each run owns its system: it is created here and destroyed before the return, so no
        // system may exist when Run is called. Since nothing stays in memory between runs, a later
        // run can get images without computing them only from the files.
        CreateSubstanceSystem();
        // Clears the kit's trace so that the count below covers this run alone.
        substanceKitTraceReset();
        material = LoadCachingMaterial(archive);
        SubstanceSystem* system = GetSubstanceSystem();
        for (int frame = 0; frame < 20000 && (system->IsProcessing() || material->GetPendingRebuildCount() != 0); ++frame)
        {
            system->Update(false);
            Thread::Sleep(0.0005);
        }
        // Each output the kit computes leaves one kKitOpGetOutputs entry. The material has two
        // outputs, so 2 means all were computed, 1 that one came from its file, and 0 that both
        // did.
        uint32_t starts = 0;
        for (uint32_t i = 0; i < substanceKitTraceCount(); ++i)
            starts += substanceKitTraceEntry(i) == kKitOpGetOutputs ? 1 : 0;
        DestroySubstanceSystem();
        return starts;
    }

    // The test and each Run end without a system, so one is created here for the tests that
    // follow. The materials go first and the textures last, in the base fixture.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        CreateSubstanceSystem();
        ProceduralTextureTest::TearDown();
    }

    std::vector<Object*> m_Objects;
};

// A file that cannot be opened gives an empty string, so a comparison with the expected bytes
// simply fails.
std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.append(buffer, n);
        fclose(file);
    }
    return bytes;
}

// Replaces the whole file, since "wb" cuts it to nothing first; writing fewer bytes thus leaves a
// shorter file. The folder must exist already, as it does after the first run.
void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}
} // namespace

TEST_F(ProceduralOutputCacheTest, OutputsAreWrittenLoadedAndRegeneratedWhenTheirFilesAreBad)
{
    const std::vector<uint8_t> package = ReadPackageFile("Checker.tsbp");
    ASSERT_FALSE(package.empty());
    // The child has only the thread that forked it: a system of the parent would leave it a
    // worker record without a thread.
    DestroySubstanceSystem();
    // The body runs in a forked child. What it adds to m_Objects, m_Textures and uploads stays in
    // the child's memory, and the result comes back through the returned flag.
    cachetest::RunWithCacheHome([&](const std::string&) {
        bool ok = true;
        SubstanceArchive* archive = NewObject<SubstanceArchive>();
        m_Objects.push_back(archive);
        archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());
        ProceduralMaterial* material = nullptr;
        const uint32_t firstStarts = Run(archive, material);
        CACHE_CHECK(firstStarts == 2);
        const std::string folder = GetOutputCacheFolder(material->GetData()).c_str();
        // The folder name is the sixteen hash bytes written in decimal without padding: "1", "171"
        // and fourteen times "0", which makes 18 digits, and 19 characters with the slash.
        CACHE_CHECK(folder.size() > 19 && folder.substr(folder.size() - 19) == "/117100000000000000");
        const std::string file = ReadWholeFile(folder + "/100.cache");
        uint32_t compressed = 0;
        // A cache file starts with a 20-byte header. Bytes 12 to 15 hold the compressed size and
        // bytes 16 to 19 the uncompressed size; the compressed data follows. The file must
        // therefore be exactly 20 bytes longer than the compressed size.
        CACHE_CHECK(file.size() > 20);
        if (file.size() > 20)
            memcpy(&compressed, file.data() + 12, 4);
        // The length 4 is passed because the third byte is zero: a string made from the literal
        // alone would end before it and compare only two bytes' worth of content.
        CACHE_CHECK(file.compare(0, 4, std::string("\x01\x0D\x00\xF0", 4)) == 0);
        CACHE_CHECK(file.size() == 20 + size_t(compressed));
        // The index file lists the cached files by name, one to a line; the line end in the search
        // keeps a longer name from matching.
        CACHE_CHECK(ReadWholeFile(folder + "/__info").find("100.cache\n") != std::string::npos);
        CACHE_CHECK((material->GetData().m_Flags & kMaterialOutputsCached) != 0);
        CACHE_CHECK(IsCachedDataAvailable(material->GetData()));
        const std::vector<uint8_t> generated = uploads.back().firstLevel;

        uploads.clear();
        CACHE_CHECK(Run(archive, material) == 0);  // loaded from the cache: no computation
        CACHE_CHECK(uploads.size() == 4);          // two placeholders at awake, two loaded images
        for (const PPtr<ProceduralTexture>& texture : material->GetTextures())
            CACHE_CHECK(texture->HasBeenGenerated());

        // A file one byte short: deleted, its output generated and written again.
        WriteWholeFile(folder + "/100.cache", file.substr(0, file.size() - 1));
        // The check for available data has to notice the short file by itself, before any run has
        // touched it.
        CACHE_CHECK(!IsCachedDataAvailable(material->GetData()));
        // One computation and not two: output 101 still has a good file, so only output 100 is
        // generated again. The rewritten file must equal the first one byte for byte.
        CACHE_CHECK(Run(archive, material) == 1);
        CACHE_CHECK(ReadWholeFile(folder + "/100.cache") == file);

        // A forged header whose uncompressed size is short of the mip chain: refused, not uploaded.
        std::string forged = file;
        // 16 bytes are far below the 32 * 16 * 4 = 2048 that the top level alone needs. The
        // compressed size in the header is left as it was, so the file length still fits and the
        // mip chain check has to catch it.
        const uint32_t shortSize = 16;
        memcpy(&forged[16], &shortSize, 4);
        WriteWholeFile(folder + "/100.cache", forged);
        const int fd = open((folder + "/100.cache").c_str(), O_RDONLY);
        // The image starts zeroed, so a null buffer after the refused read shows that nothing was
        // allocated and left behind for the caller to free. The descriptor stays with the test,
        // which closes it.
        SubstanceTexture_ image{};
        CACHE_CHECK(!ReadCompressedCacheFile(fd, forged.size(), material->GetData().outputs[0].derivedTextureFormat, image));
        CACHE_CHECK(image.buffer == nullptr);
        close(fd);
        uploads.clear();
        // The same forged file now meets the whole load: again just its own output is recomputed,
        // and a good file takes its place.
        CACHE_CHECK(Run(archive, material) == 1);
        CACHE_CHECK(ReadWholeFile(folder + "/100.cache") == file);
        CACHE_CHECK(!generated.empty());
        GetCachingManager().Clear();  // joins the default cache's index thread
        return ok;
    });
}

namespace
{
// Materials of the Pair package (prototypes Checker and Stripes, UIDs distinct across the two)
// linked in one batch on the kit of our own.
class ProceduralLinkTest : public ProceduralGenerationTest
{
protected:
    void SetUp() override
    {
        ProceduralGenerationTest::SetUp();
        UsePackage("Pair.tsbp");
    }
    // Makes a new archive and points `archive` at it, so materials added afterwards use the new
    // package. The previous archive stays in m_Objects and is destroyed with the rest.
    void UsePackage(const char* file)
    {
        const std::vector<uint8_t> package = ReadPackageFile(file);
        ASSERT_FALSE(package.empty());
        archive = NewObject<SubstanceArchive>();
        m_Objects.push_back(archive);
        archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());
    }
    // Injected faults and the refusal switch are global. They are reset first, because a test that
    // stopped at a failed ASSERT may have left them on, and they would disturb the tests after it.
    void TearDown() override
    {
        substanceKitClearFaults();
        g_RefuseLinkedDataSaves = false;
        ProceduralGenerationTest::TearDown();
    }
    // The prototype name picks the graph inside the shared package; the material's own name is
    // free. The material is not awake yet, so a caller can add inputs and outputs before it joins
    // a batch.
    ProceduralMaterial* AddMaterial(const char* name, const char* prototype)
    {
        ProceduralMaterial* material = NewObject<ProceduralMaterial>();
        m_Objects.push_back(material);
        material->SetName(name);
        material->SetSubstancePackage(archive);
        material->GetDataForWriting().m_PrototypeName = prototype;
        return material;
    }
    // A 32 x 16 checker whose top-left tile shows the colour.
    ProceduralMaterial* AddChecker(const char* name, std::initializer_list<float> colour)
    {
        ProceduralMaterial* material = AddMaterial(name, "Checker");
        ProceduralMaterialData& data = material->GetDataForWriting();
        data.m_Inputs.push_back(Input("$outputsize", 8, 1, {5, 4}));
        data.m_Inputs.push_back(Input("tiles", 4, 3, {2}));
        data.m_Inputs.push_back(Input("colorA", 3, 4, colour));
        data.m_Inputs.push_back(Input("colorB", 3, 5, {0, 0, 0, 1}));
        AddOutput(*material, 100);
        return material;
    }
    // The size exponents 2 and 2 give a 4 x 4 image. The colour 0.2, 0.4, 0.6 comes out as 51,
    // 102, 153 in 8 bits, for instance 0.2 * 255 = 51. The ids 11, 13 and 200 do not clash with
    // those of the Checker.
    ProceduralMaterial* AddStripes()
    {
        ProceduralMaterial* material = AddMaterial("Stripes", "Stripes");
        ProceduralMaterialData& data = material->GetDataForWriting();
        data.m_Inputs.push_back(Input("$outputsize", 8, 11, {2, 2}));
        data.m_Inputs.push_back(Input("colour", 3, 13, {0.2f, 0.4f, 0.6f, 1}));
        AddOutput(*material, 200);
        return material;
    }
    // Wakes every material before the first Update, so that their requests are waiting together
    // and are linked in one batch. Waking and updating them one by one would give one link for
    // each.
    void LoadAndRun(std::initializer_list<ProceduralMaterial*> materials)
    {
        for (ProceduralMaterial* material : materials)
            material->AwakeFromLoad(kDefaultAwakeFromLoad);
        SubstanceSystem* system = GetSubstanceSystem();
        // Looks at the system and at every material, since a material's pending count is lowered
        // on delivery and may outlast the other work.
        auto busy = [&] {
            bool pending = system->IsProcessing();
            for (ProceduralMaterial* material : materials)
                pending |= material->GetPendingRebuildCount() != 0;
            return pending;
        };
        for (int frame = 0; frame < 20000 && busy(); ++frame)
        {
            system->Update(false);
            Thread::Sleep(0.0005);
        }
        // Reports a run that used up its frames without coming to rest; otherwise the checks in
        // the tests would fail with less telling messages.
        EXPECT_FALSE(busy());
    }
    // Counts the kit calls of one kind since the last substanceKitTraceReset, so a test has to
    // reset the trace right before the step it wants to measure.
    static uint32_t TraceCount(uint32_t operation)
    {
        uint32_t count = 0;
        for (uint32_t i = 0; i < substanceKitTraceCount(); ++i)
            count += substanceKitTraceEntry(i) == operation ? 1 : 0;
        return count;
    }
    // A pixel of the last image uploaded into one of the material's textures.
    std::vector<int> PixelOf(const ProceduralMaterial& material, size_t texture = 0, int x = 0, int y = 0) const
    {
        const ProceduralTexture& shown = *material.GetTextures()[texture];
        const TextureID id = shown.GetTextureID();
        // Four bytes to a pixel, rows from the first one stored. For pixel (16, 0) of a 32-wide
        // image the offset is (0 * 32 + 16) * 4 = 64.
        const size_t offset = (size_t(y) * size_t(shown.GetTextureParameters().width) + size_t(x)) * 4;
        // Goes from the newest upload to the oldest, so a generated image is found before the
        // placeholder of the same texture. Uploads too small to hold the pixel are passed over.
        // With no match the result is empty, which equals no expected pixel.
        for (size_t i = uploads.size(); i-- > 0;)
            if (uploads[i].id == id && uploads[i].firstLevel.size() >= offset + 4)
            {
                const std::vector<uint8_t>& level = uploads[i].firstLevel;
                return {level[offset], level[offset + 1], level[offset + 2], level[offset + 3]};
            }
        return {};
    }
    std::vector<int> FirstPixel(const ProceduralMaterial& material) const { return PixelOf(material); }
    // Two Checkers and one Stripes in one batch: the second prototype is found in the first push,
    // the second Checker needs its own copy; one link makes the one engine handle of them all.
    static void ExpectOneLinkSharedBy(std::initializer_list<ProceduralMaterial*> materials)
    {
        EXPECT_EQ(TraceCount(kKitOpPushAssembly), 2u);
        EXPECT_EQ(TraceCount(kKitOpLink), 1u);
        EXPECT_EQ(TraceCount(kKitOpHandleInit), 1u);
        // The first material's handle is the one the others are compared with, so the list must
        // not be empty.
        SubstanceEngineHandle* shared = (*materials.begin())->GetData().engineHandle;
        EXPECT_NE(shared, nullptr);
        for (ProceduralMaterial* material : materials)
            EXPECT_EQ(material->GetData().engineHandle, shared) << material->GetName();
    }

    SubstanceArchive* archive = nullptr;
};
} // namespace

// The two Checkers have the same input and output ids, which cannot stand side by side in one
// linked result. The first keeps its ids, and the copy made for the third gets new ones.
// linkedIdentifier records the id to use with the engine, while internalIdentifier stays as the
// package has it.
TEST_F(ProceduralLinkTest, ThreeMaterialsOfTwoPrototypesShareOneLinkAndOneEngineHandle)
{
    ProceduralMaterial* first = AddChecker("First", {0, 1, 0, 1});
    ProceduralMaterial* stripes = AddStripes();
    ProceduralMaterial* third = AddChecker("Third", {0, 0, 1, 1});
    uploads.clear();
    substanceKitTraceReset();
    LoadAndRun({first, stripes, third});

    ExpectOneLinkSharedBy({first, stripes, third});
    for (const SubstanceInput& input : third->GetData().m_Inputs)
        EXPECT_NE(input.linkedIdentifier, input.internalIdentifier) << input.name.c_str() << " is found under its renamed UID";
    for (const SubstanceInput& input : first->GetData().m_Inputs)
        EXPECT_EQ(input.linkedIdentifier, input.internalIdentifier);

    for (ProceduralMaterial* material : {first, stripes, third})
    {
        EXPECT_FALSE(material->IsBroken());
        EXPECT_TRUE(material->GetTextures()[0]->HasBeenGenerated());
    }
    EXPECT_EQ(first->GetTextures()[0]->GetTextureParameters().width, 32);
    EXPECT_EQ(stripes->GetTextures()[0]->GetTextureParameters().width, 4);
    // The pixels prove that the renaming holds through to the images: with mixed-up ids the two
    // Checkers would show each other's colour or their defaults.
    EXPECT_EQ(FirstPixel(*first), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(FirstPixel(*third), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(FirstPixel(*stripes), (std::vector<int>{51, 102, 153, 255}));
}

namespace
{
// The same three materials stored in one file with their package and textures, written by the
// independent writer and loaded as a resource load does: read on the preload thread, woken on
// the main thread, and done only once the generation they started has been delivered.
class ProceduralFileLoadTest : public ProceduralLinkTest
{
protected:
    static constexpr const char* kPath = "mem:/substance/linked-materials.assets";
    // Sets up the services a file load needs. The file system and the persistent manager may exist
    // already, so the two flags remember which of them were created here and have to be destroyed
    // here.
    void SetUp() override
    {
        ProceduralLinkTest::SetUp();
        m_OwnsFileSystem = !IsFileSystemCreated();
        if (m_OwnsFileSystem)
            CreateFileSystem();
        GetFileSystem()->AcquireMemoryFileSystem();
        CreateAsyncReadManager();
        m_OwnsPersistentManager = GetPersistentManagerPtr() == nullptr;
        if (m_OwnsPersistentManager)
            CreatePersistentManager();
        // What the player's wiring gives the loaders.
        InstallProceduralMaterialsInterface();
    }
    // Takes things down in the opposite direction. The preload manager is stopped and destroyed
    // first, so no load is under way when the loaded objects go; those go while the persistent
    // manager still exists. The lookup by id skips objects that were not loaded or are already
    // gone.
    void TearDown() override
    {
        RemoveProceduralMaterialsInterface();
        StopPreloadManager();
        DestroyPreloadManager();
        for (InstanceID id : m_Loaded)
            if (Object* object = FindObjectInIdMap(id))
                DestroySingleObject(object);
        if (m_OwnsPersistentManager)
            DestroyPersistentManager();
        DestroyAsyncReadManager();
        GetFileSystem()->ReleaseMemoryFileSystem();
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        ProceduralLinkTest::TearDown();
    }
    // Package 1; materials First (Checker, green), Stripes and Third (Checker, blue) at 2 to 4, each
    // with one texture at 10 + its id; every material generates at load.
    static std::string Description(const std::vector<uint8_t>& package)
    {
        // The package bytes as decimal numbers with commas between them, ready for a JSON array.
        std::string bytes;
        for (uint8_t b : package)
            bytes += (bytes.empty() ? "" : ",") + std::to_string(b);
        const std::string input = R"({"name": "m_Inputs", "type": "vector", "align": true, "array": {"type": "SubstanceInput", "fields": [
            {"name": "name", "type": "string"},
            {"name": "value", "type": "SubstanceValue", "fields": [{"name": "scalar[0]", "type": "float"}, {"name": "scalar[1]", "type": "float"},
                {"name": "scalar[2]", "type": "float"}, {"name": "scalar[3]", "type": "float"}]},
            {"name": "internalType", "type": "int"}, {"name": "internalIdentifier", "type": "unsigned int"}]}})";
        // Writes one input. Scalars that are left out read as zero: colorB names only its fourth
        // component and comes out as opaque black.
        auto value = [](const char* name, int type, int uid, const char* scalars) {
            return std::string(R"({"name": ")") + name + R"(", "internalType": )" + std::to_string(type) + R"(, "internalIdentifier": )" +
                   std::to_string(uid) + R"(, "value": )" + scalars + "}";
        };
        // A reference is written as a pair of file and local id, with file 0 for this same file.
        // [0, 1] is the package, and [0, 10 + id] is the texture that belongs to the material.
        auto checker = [&](int id, const char* name, const char* colour) {
            return R"({"id": )" + std::to_string(id) + R"(, "type": 1, "values": {"m_Name": ")" + name +
                   R"(", "m_Textures": [[0, )" + std::to_string(10 + id) + R"(]], "m_LoadingBehavior": 1, "m_SubstancePackage": [0, 1], "m_PrototypeName": "Checker", "m_Inputs": [)" +
                   value("$outputsize", 8, 1, R"({"scalar[0]": 5, "scalar[1]": 4})") + ", " + value("tiles", 4, 3, R"({"scalar[0]": 2})") + ", " +
                   value("colorA", 3, 4, colour) + ", " + value("colorB", 3, 5, R"({"scalar[3]": 1})") + "]}}";
        };
        // The texture points back to its material and carries its id in both halves of the 64-bit
        // value, as AddOutput does for textures made in memory.
        auto texture = [](int id, uint64_t uid) {
            return R"({"id": )" + std::to_string(10 + id) + R"(, "type": 2, "values": {"m_Name": "out", "m_SubstanceMaterial": [0, )" + std::to_string(id) +
                   R"(], "m_SubstanceTextureUID": )" + std::to_string((uid << 32) | uid) + R"(, "Format": 1, "AlphaSourceIsGrayscale": 0}})";
        };
        // Objects name their type by its place in this list: 0 is the archive, 1 the material and
        // 2 the texture. The order of the types must therefore not change without the "type"
        // numbers of the objects below.
        return R"({"types": [
            {"classID": 184, "className": "SubstanceArchive", "fields": [{"name": "m_Name", "type": "string"},
                {"name": "m_PackageData", "type": "vector", "element": "UInt8", "align": true}]},
            {"classID": 185, "className": "ProceduralMaterial", "version": 6, "fields": [{"name": "m_Name", "type": "string"},
                {"name": "m_Textures", "type": "vector", "align": true, "array": {"type": "PPtr<ProceduralTexture>"}},
                {"name": "m_LoadingBehavior", "type": "int"}, {"name": "m_SubstancePackage", "type": "PPtr<SubstanceArchive>"}, )" +
               input + R"(, {"name": "m_PrototypeName", "type": "string"}]},
            {"classID": 186, "className": "ProceduralTexture", "fields": [{"name": "m_Name", "type": "string"},
                {"name": "m_SubstanceMaterial", "type": "PPtr<ProceduralMaterial>"}, {"name": "m_SubstanceTextureUID", "type": "UInt64"},
                {"name": "Format", "type": "int"}, {"name": "AlphaSourceIsGrayscale", "type": "bool", "align": true}]}],
          "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Pair", "m_PackageData": [)" +
               bytes + "]}}, " + checker(2, "First", R"({"scalar[1]": 1, "scalar[3]": 1})") + ", " +
               R"({"id": 3, "type": 1, "values": {"m_Name": "Stripes", "m_Textures": [[0, 13]], "m_LoadingBehavior": 1, "m_SubstancePackage": [0, 1], "m_PrototypeName": "Stripes", "m_Inputs": [)" +
               value("$outputsize", 8, 11, R"({"scalar[0]": 2, "scalar[1]": 2})") + ", " +
               value("colour", 3, 13, R"({"scalar[0]": 0.2, "scalar[1]": 0.4, "scalar[2]": 0.6, "scalar[3]": 1})") + "]}}, " +
               checker(4, "Third", R"({"scalar[2]": 1, "scalar[3]": 1})") + ", " + texture(2, 100) + ", " + texture(3, 200) + ", " +
               texture(4, 100) + "]}";
    }
    // Writes the file above at kPath.
    void StoreThreeMaterialsFile()
    {
        // Writes the description to bytes and registers them under kPath. The bytes are copied
        // into a block of their own because `file` ends with this function, while the loads read
        // the stored file later.
        std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(ReadPackageFile("Pair.tsbp")));
        ASSERT_FALSE(file.empty());
        void* copy = TOVAN_MALLOC(kMemFile, file.size());
        memcpy(copy, file.data(), file.size());
        ASSERT_TRUE(GetFileSystem()->GetMemoryFileSystem()->SetFileData(kPath, copy, file.size(), true));
    }
    // Finds a loaded object by its id in the file. The result is null when the object is not in
    // memory or is of another class, so the cast is made only after the class has been checked.
    template<class T> T* Loaded(int64_t localIdentifier)
    {
        Object* object = FindObjectInIdMap(GetPersistentManager().GetInstanceIDFromPathAndLocalID(kPath, localIdentifier));
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    std::vector<InstanceID> m_Loaded;
    bool m_OwnsFileSystem = false;
    bool m_OwnsPersistentManager = false;
};
} // namespace

// Loads through the preload manager alone. This test never calls the system's Update, so driving
// the generation is up to the load, through the interface installed in SetUp. IsDone must not turn
// true before every texture has its generated image, which the states checked right after the loop
// show.
TEST_F(ProceduralFileLoadTest, AStoredFileOfThreeMaterialsIsDoneOnlyWithEveryTextureGenerated)
{
    // An ASSERT inside the helper leaves just the helper; this wrapper makes such a failure end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(StoreThreeMaterialsFile());

    LoadObjectsOperation* load = TOVAN_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
    // Local ids of the file: 1 is the package, 2 to 4 are the materials and 12 to 14 their
    // textures. The ids are kept in m_Loaded so that TearDown can destroy the objects.
    for (int64_t local : {1, 2, 3, 4, 12, 13, 14})
    {
        m_Loaded.push_back(GetPersistentManager().GetInstanceIDFromPathAndLocalID(kPath, local));
        load->GetIdsToLoad().push_back(m_Loaded.back());
    }
    uploads.clear();
    substanceKitTraceReset();
    GetPreloadManager().AddToQueue(load);
    for (int step = 0; step < 20000 && !load->IsDone(); ++step)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.0005);
    }
    ASSERT_TRUE(load->IsDone());
    // Gives up the test's hold on the operation, which must not be used after this.
    load->Release();

    ProceduralMaterial* first = Loaded<ProceduralMaterial>(2);
    ProceduralMaterial* stripes = Loaded<ProceduralMaterial>(3);
    ProceduralMaterial* third = Loaded<ProceduralMaterial>(4);
    ASSERT_TRUE(first != nullptr && stripes != nullptr && third != nullptr);
    for (ProceduralMaterial* material : {first, stripes, third})
    {
        SCOPED_TRACE(material->GetName());
        EXPECT_FALSE(material->IsBroken());
        ASSERT_EQ(material->GetTextures().size(), 1u);
        EXPECT_EQ(material->GetTextures()[0]->GetDescription().generationState, int32_t(kGenerationGenerated));
    }
    EXPECT_EQ(FirstPixel(*first), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(FirstPixel(*third), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(FirstPixel(*stripes), (std::vector<int>{51, 102, 153, 255}));
    EXPECT_EQ(PixelOf(*first, 0, 16, 0), (std::vector<int>{0, 0, 0, 255})) << "the tile to the right shows colorB";

    ExpectOneLinkSharedBy({first, stripes, third});
    // The loader wakes objects in its table's order, not the file's: whichever Checker is linked
    // second has every input under a renamed UID, the other keeps its own.
    auto renamedInputs = [](const ProceduralMaterial& material) {
        size_t renamed = 0;
        for (const SubstanceInput& input : material.GetData().m_Inputs)
            renamed += input.linkedIdentifier != input.internalIdentifier ? 1 : 0;
        return renamed;
    };
    // Each Checker has four inputs. With that settled, the counts 4 and 0 below mean that every
    // input of one material was renamed and none of the other.
    ASSERT_EQ(first->GetData().m_Inputs.size(), 4u);
    ASSERT_EQ(third->GetData().m_Inputs.size(), 4u);
    const size_t renamed[2] = {renamedInputs(*first), renamedInputs(*third)};
    EXPECT_TRUE((renamed[0] == 0 && renamed[1] == 4) || (renamed[0] == 4 && renamed[1] == 0)) << renamed[0] << " and " << renamed[1];
    EXPECT_EQ(renamedInputs(*stripes), 0u) << "the second prototype is found in the first push";
}

namespace
{
// The same file loaded as a level: its materials are assets the level shares, awakened before the
// level is activated, and each must find its package then.
class ProceduralLevelLoadTest : public ProceduralFileLoadTest
{
protected:
    // The scene manager comes after the services of the base fixture, and TearDown destroys it
    // before them.
    void SetUp() override
    {
        ProceduralFileLoadTest::SetUp();
        CreateSceneManager();
    }
    void TearDown() override
    {
        // The level's objects lose their file once it is loaded: they are found by class.
        for (const RTTI* type : {ProceduralMaterial::GetTypeStatic(), ProceduralTexture::GetTypeStatic(), SubstanceArchive::GetTypeStatic()})
        {
            // Collects the objects before destroying them and leaves out those listed in
            // m_Objects, such as the fixture's own archive. The base fixture destroys those, and
            // they must not go twice.
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(type, objects);
            for (Object* object : objects)
                if (std::find(m_Objects.begin(), m_Objects.end(), object) == m_Objects.end())
                    DestroySingleObject(object);
        }
        DestroySceneManager();
        ProceduralFileLoadTest::TearDown();
    }
};
} // namespace

// The materials hold the package as a reference to another object of the level. When a material
// wakes, that reference must already lead to the package; otherwise the material would be broken
// or hold no package data.
TEST_F(ProceduralLevelLoadTest, MaterialsInALevelFileFindTheirPackageWhenTheyWake)
{
    ASSERT_NO_FATAL_FAILURE(StoreThreeMaterialsFile());

    LogCapture log;
    ASSERT_NE(GetSceneManager().LoadSceneSync(core::string("Assets/Procedural.scene"), core::string(kPath), core::string(), GUID(), -1,
                  kSceneLoadAdditive),
        nullptr);

    // The fixture's own package aside, the level brought one.
    dynamic_array<Object*> archives(kMemTempAlloc);
    Object::FindObjectsOfType(SubstanceArchive::GetTypeStatic(), archives);
    archives.erase(std::remove(archives.begin(), archives.end(), static_cast<Object*>(archive)), archives.end());
    ASSERT_EQ(archives.size(), 1u);
    SubstanceArchive& levelArchive = *static_cast<SubstanceArchive*>(archives[0]);
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(ProceduralMaterial::GetTypeStatic(), materials);
    // The search covers every material in memory, so the count of three also relies on earlier
    // tests having destroyed theirs.
    ASSERT_EQ(materials.size(), 3u);
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        SCOPED_TRACE(material.GetName());
        EXPECT_FALSE(material.IsBroken());
        // Compares the shared record itself and not its contents, so a material that picked up the
        // fixture's archive, which was read from the same package, would fail here.
        EXPECT_EQ(material.GetData().packageData, levelArchive.GetPackageData());
    }
}

// Each case makes one call of the kit fail during a batch of three materials and checks how far
// the damage goes. A failure in a step for the whole batch breaks all three, while a failure tied
// to one material must leave the others linked and generated.
TEST_F(ProceduralLinkTest, LinkFaultsBreakTheMaterialsTheyConcern)
{
    struct Case
    {
        uint32_t operation;
        uint32_t skip;  // calls of the operation that succeed first
        const char* message;
        bool broken[3];  // first, stripes, third
    };
    const Case cases[] = {
        {kKitOpLinkerContextInit, 0, "Failed to initialize substance linker", {true, true, true}},
        {kKitOpShuffledOutput, 0, "Failed to pack substance (ShuffleOutputs, 99)", {true, false, false}},
        {kKitOpSelectOutputs, 0, "Failed to pack substances (substanceLinkerHandleSelectOutputs)", {true, true, true}},
        // Selection runs from the last material: the third leaves the batch, the others link.
        {kKitOpSelectOutputs, 1, "Failed to pack substance (Substance_Linker_Select_Select, 99)", {false, false, true}},
        {kKitOpInputDesc, 0, "Failed to pack substances (SubstanceInputDesc)", {true, false, false}},
    };
    for (const Case& fault : cases)
    {
        SCOPED_TRACE(fault.message);
        // New materials are made for each case, in the order that the `broken` array uses. Those
        // of earlier cases stay in memory until TearDown but are not woken again, so they do not
        // join the batch.
        ProceduralMaterial* materials[3] = {AddChecker("First", {0, 1, 0, 1}), AddStripes(), AddChecker("Third", {0, 0, 1, 1})};
        LogCapture log;
        // Lets `skip` calls of the operation succeed and then fails one. With skip 1 the fault on
        // selecting outputs meets the second call and so concerns a single material; with skip 0
        // the same operation fails for the whole batch.
        substanceKitInjectFaultAfter(fault.operation, fault.skip, kSubstanceKitErrorInjected, 1);
        LoadAndRun({materials[0], materials[1], materials[2]});
        substanceKitClearFaults();
        EXPECT_EQ(log.Count(fault.message), 1u) << log.All();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(materials[i]->IsBroken(), fault.broken[i]) << i;
            EXPECT_EQ(materials[i]->GetTextures()[0]->HasBeenGenerated(), !fault.broken[i]) << i;
        }
        // Only the case that breaks just the third material gets here. First and Stripes must then
        // come out of the same link, although a member left the batch midway.
        if (!fault.broken[0] && !fault.broken[1])
        {
            EXPECT_EQ(materials[0]->GetData().engineHandle, materials[1]->GetData().engineHandle) << "the rest still share one handle";
        }
        // The package's pass bookkeeping is cleared however the pass ended.
        EXPECT_FALSE(archive->GetPackageData()->m_Pushed);
        EXPECT_TRUE(archive->GetPackageData()->m_NamesLinkedInPass.empty());
    }
}

// Copies made at run time can take over the linked result of an earlier copy, kept in the package
// under the prototype's name. The three steps are a save that is refused, a save that works, and a
// copy that finds the saved data.
TEST_F(ProceduralLinkTest, RunTimeCopiesShareLinkedDataThroughTheirPackage)
{
    // The flag has to be set before the material wakes, since it marks the material as a copy when
    // its request is made. Each copy uses the Checker prototype, so all of them ask for the same
    // stored entry.
    auto copyOf = [&](const char* name) {
        ProceduralMaterial* copy = AddChecker(name, {0, 1, 0, 1});
        copy->GetDataForWriting().m_Flags |= kMaterialInstanceCopy;
        return copy;
    };
    // A store that cannot keep the data: a warning, and the record keeps a private copy.
    g_RefuseLinkedDataSaves = true;
    ProceduralMaterial* unsaved = copyOf("Unsaved");
    LogCapture log;
    LoadAndRun({unsaved});
    EXPECT_EQ(log.Count("Failed to save SBSBIN data for material Checker"), 1u) << log.All();
    ASSERT_NE(unsaved->GetData().engineHandle, nullptr);
    // 0 says that the handle has the linked data for itself; after a successful save it is 1, as
    // the package holds the data and the handle only points to it.
    EXPECT_EQ(unsaved->GetData().engineHandle->linkedDataNotOwned, 0);
    EXPECT_TRUE(unsaved->GetTextures()[0]->HasBeenGenerated());
    g_RefuseLinkedDataSaves = false;

    ProceduralMaterial* saved = copyOf("Saved");
    LoadAndRun({saved});
    ASSERT_NE(saved->GetData().engineHandle, nullptr);
    EXPECT_EQ(saved->GetData().engineHandle->linkedDataNotOwned, 1);
    EXPECT_TRUE(archive->GetPackageData()->HasLinkedData(core::string("Checker")));

    // The next copy is not linked again: its handle is made from the stored data.
    ProceduralMaterial* reused = copyOf("Reused");
    uploads.clear();
    substanceKitTraceReset();
    LoadAndRun({reused});
    // No link but one handle: the linked data can be shared, while the engine state of a new copy
    // still has to be made.
    EXPECT_EQ(TraceCount(kKitOpLink), 0u);
    EXPECT_EQ(TraceCount(kKitOpHandleInit), 1u);
    ASSERT_NE(reused->GetData().engineHandle, nullptr);
    // The pointers must be equal, not just the contents: the handle works on the package's storage
    // without a copy.
    EXPECT_EQ(reused->GetData().engineHandle->linkedData, archive->GetPackageData()->FindLinkedData(core::string("Checker")));
    EXPECT_EQ(FirstPixel(*reused), (std::vector<int>{0, 255, 0, 255}));
}

namespace
{
// Generated images filed for delivery as the worker's copy-back leaves them.
class ProceduralDeliveryTest : public ProceduralGenerationTest
{
protected:
    // The materials are never woken and have no package. A pending count of 1 set by hand stands
    // for the request whose images File puts in place, so a delivery has something to lower.
    ProceduralMaterial* NewMaterial(size_t textures)
    {
        ProceduralMaterial* material = NewObject<ProceduralMaterial>();
        m_Objects.push_back(material);
        for (size_t i = 0; i < textures; ++i)
        {
            ProceduralTexture* texture = NewProceduralTexture();
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
        }
        material->SetPendingRebuildCount(1);
        return material;
    }
    // One generation's images for every texture of the material.
    void File(ProceduralMaterial& material)
    {
        // The entry is created on first use, one for each material. Each call adds one generation,
        // which is the amount by which a delivery can lower the pending count.
        SubstanceDeliveryEntry& entry = GetSubstanceSystem()->pendingDeliveries[material.GetInstanceID()];
        entry.generations += 1;
        for (const PPtr<ProceduralTexture>& texture : material.GetTextures())
        {
            // The pixels are allocated under kMemSubstance and pass to the system with the entry.
            // The tests never free them; delivering or dropping the image does.
            SubstanceKitImage image{TOVAN_MALLOC(kMemSubstance, 2 * 2 * 4), 2, 2, 0, 0, 1};
            memset(image.buffer, 0x7F, 2 * 2 * 4);
            entry.outputs.push_back(SubstanceDelivery{texture.GetInstanceID(), image});
            // pendingOutputs counts images and not materials. It must match what is filed, as the
            // system uses it to tell whether outputs still wait.
            GetSubstanceSystem()->pendingOutputs.fetch_add(1);
        }
    }
};
} // namespace

// An Update delivers at most 40 materials, so that a large batch does not fall on one frame. 41
// are filed, which leaves exactly one for the second call.
TEST_F(ProceduralDeliveryTest, FortyMaterialsAreDeliveredPerUpdateInAscendingIdAndTheFenceFollowsTheLast)
{
    SubstanceSystem* system = GetSubstanceSystem();
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 41; ++i)
        materials.push_back(NewMaterial(1));
    // Sorted by instance id, since that is the order of delivery the test expects. Filing then
    // runs from the highest id to the lowest, so that delivering in the order of filing would be
    // noticed.
    std::sort(materials.begin(), materials.end(), [](const ProceduralMaterial* a, const ProceduralMaterial* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    for (size_t i = materials.size(); i-- > 0;)
        File(*materials[i]);
    uploads.clear();

    system->Update(false);
    ASSERT_EQ(uploads.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
    {
        EXPECT_EQ(uploads[i].id, materials[i]->GetTextures()[0]->GetTextureID()) << i;
        EXPECT_EQ(materials[i]->GetPendingRebuildCount(), 0u) << i;
    }
    // The last material is untouched by the first call: its count still stands at 1 and its one
    // image still waits.
    EXPECT_EQ(materials[40]->GetPendingRebuildCount(), 1u);
    EXPECT_EQ(system->pendingOutputs.load(), 1);
    EXPECT_EQ(system->pendingFences.load(), 0) << "no fence while outputs wait";

    system->Update(false);
    ASSERT_EQ(uploads.size(), 41u);
    EXPECT_EQ(uploads[40].id, materials[40]->GetTextures()[0]->GetTextureID());
    EXPECT_EQ(materials[40]->GetPendingRebuildCount(), 0u);
    // The fence is set once no outputs are left, and it keeps the system processing until it has
    // been passed. WaitForAll does that, so the system is idle afterwards.
    EXPECT_EQ(system->pendingFences.load(), 1);
    system->WaitForAll();
    EXPECT_FALSE(system->IsProcessing());
}

// Five images are filed, and then a material with three textures and one texture of the other
// material are destroyed. One image is left with a place to go. The other four have to be dropped,
// yet still be counted off, or pendingOutputs would never reach zero.
TEST_F(ProceduralDeliveryTest, OutputsOfDestroyedMaterialsAndTexturesAreDroppedAndFreed)
{
    SubstanceSystem* system = GetSubstanceSystem();
    ProceduralMaterial* gone = NewMaterial(3);
    ProceduralMaterial* kept = NewMaterial(2);
    File(*gone);
    File(*kept);
    // The pointers and ids are taken while the objects exist. Both objects also leave the
    // fixture's lists before they are destroyed, so TearDown does not meet them again.
    ProceduralTexture* lost = kept->GetTextures()[1];
    const TextureID shown = kept->GetTextures()[0]->GetTextureID();
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gone));
    DestroySingleObject(gone);
    m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), lost));
    DestroySingleObject(lost);
    // Destroying the objects does not touch what is filed: 3 + 2 = 5 images still wait, and it is
    // Update that finds their targets gone.
    ASSERT_EQ(system->pendingOutputs.load(), 5);
    uploads.clear();

    system->Update(false);
    EXPECT_EQ(system->pendingOutputs.load(), 0);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].id, shown);
    // A lost texture must not keep the material waiting. The generation counts as delivered even
    // though one of its two images was dropped.
    EXPECT_EQ(kept->GetPendingRebuildCount(), 0u);
    EXPECT_TRUE(system->pendingDeliveries.empty());
    system->WaitForAll();
}

// Follows texture inputs from a Texture2D to what the kit computes with them. The first input is
// white in each case and is wanted as 16-bit grey; the second changes between a normal map, a
// texture without readable pixels, and none.
TEST_F(ProceduralLinkTest, TextureInputsReachTheKitInTheFormatItAsksFor)
{
    UsePackage("Inputs.tsbp");
    // Makes a 2 x 2 RGBA32 texture from sixteen bytes, 2 * 2 * 4. A longer list would run past the
    // texture's data.
    auto texture = [&](std::initializer_list<uint8_t> rows) {
        Texture2D* made = NewTexture();
        EXPECT_TRUE(made->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<uint8_t> bytes(rows);
        std::copy(bytes.begin(), bytes.end(), made->GetWritableTextureData()->data.begin());
        return made;
    };
    Texture2D* white = texture({255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    // Two-channel normal map: x in alpha, y in green; the bottom row first.
    Texture2D* normalMap = texture({0, 100, 0, 200, 0, 100, 0, 200, 0, 30, 0, 60, 0, 30, 0, 60});
    // Usage 3 marks the texture as a two-channel normal map, which is what makes the conversion
    // expand it. Without the mark its bytes would be taken as plain colours.
    normalMap->SetUsageModeNoApply(3);
    Texture2D* unreadable = texture({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    // Drops the copy in main memory, after the bytes have been written. The input conversion has
    // nothing to read then, which is the case this texture stands for.
    unreadable->Apply(false, true);

    // What the kit should see of the normal map: expanded to three channels, then turned over.
    std::vector<uint8_t> unpacked(normalMap->GetTextureData()->data.begin(), normalMap->GetTextureData()->data.begin() + 16);
    // The expansion and the flip both work in place, so they are given a copy and the texture's
    // own data stays as it was. A row is 2 pixels * 4 bytes = 8 bytes.
    ImageReference expected(2, 2, 8, TextureFormat::RGBA32, unpacked.data());
    ExpandTwoChannelNormalMap(expected);
    expected.FlipImageY();
    auto expectedAt = [&](int x, int y) { const uint8_t* p = expected.GetRowPtr(y) + x * 4; return std::vector<int>{p[0], p[1], p[2], p[3]}; };

    struct Case
    {
        const char* name;
        Texture2D* colour;
        const char* message;
    };
    const Case cases[] = {
        {"normal map", normalMap, nullptr},
        {"unreadable", unreadable, "ProceduralMaterial(unreadable): Unexpected error (Texture input is not in RAM), try a reimport"},
        {"no texture", nullptr, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ProceduralMaterial* material = AddMaterial(test.name, "Inputs");
        ProceduralMaterialData& data = material->GetDataForWriting();
        data.m_Inputs.push_back(Input("$outputsize", 8, 1, {1, 1}));
        data.m_Inputs.push_back(Input("grey16", 5, 21, {}));
        data.m_Inputs.back().value.texture.SetInstanceID(white->GetInstanceID());
        data.m_Inputs.push_back(Input("colour", 5, 22, {}));
        // Instance id 0 stands for an input that has no texture assigned.
        data.m_Inputs.back().value.texture.SetInstanceID(test.colour != nullptr ? test.colour->GetInstanceID() : 0);
        // Output 300 shows the grey input and output 301 the colour input; they are textures 0 and
        // 1 of the material in the PixelOf calls below.
        AddOutput(*material, 300);
        AddOutput(*material, 301);
        uploads.clear();
        LogCapture log;
        LoadAndRun({material});
        ASSERT_FALSE(material->IsBroken());
        // White read as grey at 16 bits is 65280, one step short of the top: 254 in 8 bits.
        EXPECT_EQ(PixelOf(*material, 0, 1, 1), (std::vector<int>{254, 254, 254, 255}));
        for (int y = 0; y < 2; ++y)
        {
            const std::vector<int> shown = PixelOf(*material, 1, 0, y);
            if (test.colour == normalMap)
                EXPECT_EQ(shown, expectedAt(0, y)) << y;
            else if (test.colour == unreadable)
                EXPECT_EQ(shown, (std::vector<int>{255, 0, 0, 255})) << "opaque red stands for the unreadable texture";
            else
                EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 0})) << "an input without a texture is all zero";
        }
        if (test.message != nullptr)
            EXPECT_EQ(log.Count(test.message), 1u) << log.All();
        else
            EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
}

// Puts each possible sum of three 8-bit channels into one row, 0 to 765, and compares every result
// with the integer formula. This covers rounding for all values, which a few sample colours would
// not.
TEST(TextureInputSlotTest, GreyAtSixteenBitsIsTheChannelSumTimes256Over3ForEverySum)
{
    TextureInputSlot slot;
    Image& image = slot.GetOrCreateImage();
    image.ReformatImage(766, 1, TextureFormat::RGB24);
    for (int sum = 0; sum <= 765; ++sum)
    {
        // Fills red first, then green, then blue. A sum of 300 gives 255, 45, 0 and a sum of 600
        // gives 255, 255, 90, so pixel number and channel sum are the same.
        uint8_t* pixel = image.GetRowPtr(0) + sum * 3;
        pixel[0] = uint8_t(std::min(sum, 255));
        pixel[1] = uint8_t(std::min(std::max(sum - 255, 0), 255));
        pixel[2] = uint8_t(std::max(sum - 510, 0));
    }
    // Two bytes for each of the 766 pixels. The buffer is handed to the slot, and the test does
    // not free it.
    slot.SetWidenedBuffer(TOVAN_MALLOC(kMemSubstance, 766 * 2));
    slot.ConvertImage(true, true, 2);
    const uint16_t* wide = static_cast<const uint16_t*>(slot.widenedBuffer);
    for (uint32_t sum = 0; sum <= 765; ++sum)
        ASSERT_EQ(wide[sum], sum * 256 / 3) << sum;
}

// Rows of an odd width end inside the 8- and 16-pixel blocks: every pixel keeps its own place.
TEST(TextureInputSlotTest, GreyAtSixteenBitsKeepsEveryPixelAcrossRowEnds)
{
    // 37 is 4 * 8 + 5 and also 2 * 16 + 5, so each row leaves a rest of five pixels for either
    // block size. Several rows are needed to see whether the rest of one row spills into the next.
    const int width = 37, height = 5;
    TextureInputSlot slot;
    Image& image = slot.GetOrCreateImage();
    image.ReformatImage(width, height, TextureFormat::RGB24);
    // The factor 37 is odd, so 256 neighbouring bytes are all different. A pixel read from or
    // written to the wrong place is then very likely to give another sum.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            image.GetRowPtr(y)[x] = uint8_t((y * width * 3 + x) * 37 % 256);
    slot.SetWidenedBuffer(TOVAN_MALLOC(kMemSubstance, size_t(width) * height * 2));
    slot.ConvertImage(true, true, 2);
    const uint16_t* wide = static_cast<const uint16_t*>(slot.widenedBuffer);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* pixel = image.GetRowPtr(y) + x * 3;
            // The widened buffer has no gaps between rows, hence the index y * width + x, while
            // the source is reached through GetRowPtr for each row.
            ASSERT_EQ(wide[y * width + x], (uint32_t(pixel[0]) + pixel[1] + pixel[2]) * 256 / 3) << x << ", " << y;
        }
}

// Covers the four ways to convert: grey or colour, in 16 bits or in 8. The 16-bit results go to
// the widened buffer; the 8-bit grey replaces the slot's image.
TEST(TextureInputSlotTest, GreyAndWideConversionsOfAWhiteImage)
{
    struct Case
    {
        bool grey;
        bool sixteenBits;
        uint32_t bytesPerPixel;
        TextureFormat read;
        std::vector<uint16_t> firstPixel;  // 16-bit components, or the grey byte
    };
    // White channels widen to the full 65535, while 16-bit grey stops at 765 * 256 / 3 = 65280.
    // The sizes per pixel follow from the components: 2 for grey, 4 * 2 = 8 for RGBA, 3 * 2 = 6
    // for RGB, and 1 for 8-bit grey.
    const Case cases[] = {
        {true, true, 2, TextureFormat::RGB24, {65280}},
        {false, true, 8, TextureFormat::RGBA32, {65535, 65535, 65535, 65535}},
        {false, true, 6, TextureFormat::RGB24, {65535, 65535, 65535}},
        {true, false, 1, TextureFormat::RGB24, {255}},
    };
    for (const Case& test : cases)
    {
        TextureInputSlot slot;
        Image& image = slot.GetOrCreateImage();
        image.ReformatImage(3, 2, test.read);
        memset(image.GetImageData(), 255, size_t(CalculateImageSize(3, 2, test.read)));
        if (test.sixteenBits)
            slot.SetWidenedBuffer(TOVAN_MALLOC(kMemSubstance, 3 * 2 * test.bytesPerPixel));
        // The descriptor starts out at the buffer the kit would be given. For 8-bit grey the
        // conversion makes a new image, so it also has to move this pointer, which is checked
        // below.
        slot.descriptor.buffer = test.sixteenBits ? slot.widenedBuffer : image.GetImageData();
        slot.ConvertImage(test.grey, test.sixteenBits, test.bytesPerPixel);
        if (test.sixteenBits)
        {
            const uint16_t* wide = static_cast<const uint16_t*>(slot.widenedBuffer);
            EXPECT_EQ(std::vector<uint16_t>(wide, wide + test.firstPixel.size()), test.firstPixel);
            // The index is the number of 16-bit components less one: with 8 bytes per pixel, 3 * 2
            // * 8 / 2 - 1 = 23. It shows that the conversion reached the end of the image.
            EXPECT_EQ(wide[3 * 2 * test.bytesPerPixel / 2 - 1], test.firstPixel.back()) << "the last component too";
        }
        else
        {
            ASSERT_EQ(slot.image->GetFormat(), TextureFormat::Alpha8);
            EXPECT_EQ(slot.descriptor.buffer, slot.image->GetImageData());
            EXPECT_EQ(slot.image->GetImageData()[5], 255);
        }
    }
}

// The caller sizes its array from the stored width and height, while the bytes come from the copy
// itself. When the two do not agree, the read has to refuse and not go by either one alone.
TEST_F(ProceduralTextureTest, ReadbackNeverWritesPastACopyWhoseStoredSizeDisagrees)
{
    struct Case
    {
        const char* name;
        int32_t storedWidth, storedHeight;  // the baked parameters
        size_t bytes;                       // what the copy really holds
        bool read;
    };
    // The second case states 4 x 4, which needs 64 bytes, but holds 32, so it is refused. The
    // others hold exactly what their size needs, 32 and 4 bytes.
    const Case cases[] = {
        {"matching copy", 4, 2, 4 * 2 * 4, true},
        {"bytes short of the stored size", 4, 4, 4 * 2 * 4, false},
        {"stored size of a single pixel", 1, 1, 4, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ProceduralTexture* texture = NewProceduralTexture();
        texture->GetDescriptionForWriting().Format = 1;
        const std::vector<uint8_t> bytes(test.bytes, 0x5A);
        texture->SetBakedData(bytes.data(), bytes.size(), TextureParameters{test.storedWidth, test.storedHeight, 1, 4});
        int32_t width = 0, height = 0;
        texture->GetPixels32Size(width, height);
        EXPECT_EQ(width, test.storedWidth) << "the destination is sized from the stored parameters";
        EXPECT_EQ(height, test.storedHeight);
        // Exactly as large as the script's array: the sanitizer catches a write past it.
        std::vector<ColorRGBA32> destination(size_t(width) * size_t(height));
        EXPECT_EQ(texture->GetPixels32(destination.data(), width, height), test.read);
        if (test.read)
        {
            EXPECT_EQ(destination.back().r, 0x5A);
        }
    }
}

// The texture is not woken, because the awake would upload the baked bytes and drop them. The
// extraction reads those bytes: into an RGB24 image with a conversion, into an RGBA32 image
// unchanged.
TEST_F(ProceduralTextureTest, ExtractImageConvertsThroughATemporaryCopyAndWritesRGBA32Directly)
{
    ProceduralTexture* texture = NewProceduralTexture();
    texture->GetDescriptionForWriting().Format = 1;
    const uint8_t pixels[2 * 2 * 4] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
    texture->SetBakedData(pixels, sizeof(pixels), TextureParameters{2, 2, 1, 4});
    Image rgb(2, 2, TextureFormat::RGB24);
    ASSERT_TRUE(texture->ExtractImage(rgb, ImageBlitMode(0), false, 0));
    // Bytes 3 to 5 of row 1 are its second pixel, the last of the four: 13, 23, 33. Its alpha of
    // 43 has no place in RGB24 and is left out.
    EXPECT_EQ((std::vector<int>{rgb.GetRowPtr(1)[3], rgb.GetRowPtr(1)[4], rgb.GetRowPtr(1)[5]}), (std::vector<int>{13, 23, 33}));
    Image rgba(2, 2, TextureFormat::RGBA32);
    ASSERT_TRUE(texture->ExtractImage(rgba, ImageBlitMode(0), false, 0));
    EXPECT_EQ(memcmp(rgba.GetImageData(), pixels, sizeof(pixels)), 0);

    // A texture without baked data has nothing to extract, so the call returns false and logs the
    // reason once.
    ProceduralTexture* empty = NewProceduralTexture();
    empty->GetDescriptionForWriting().Format = 1;
    LogCapture log;
    EXPECT_FALSE(empty->ExtractImage(rgba, ImageBlitMode(0), false, 0));
    EXPECT_EQ(log.Count("Texture data not accessible."), 1u);
}

namespace
{
class ProceduralReplaceTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel();
    }
    // The base goes first here, unlike in the other fixtures: it takes the materials down while
    // the textures they refer to still exist.
    void TearDown() override
    {
        MaterialFixture::TearDown();
        for (Object* texture : m_Textures)
            DestroySingleObject(texture);
    }
    ProceduralTexture* NewTexture()
    {
        ProceduralTexture* texture = NewObject<ProceduralTexture>();
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Textures.push_back(texture);
        return texture;
    }
    // The texture id the runtime sheet binds under the name (what rendering uses).
    static int32_t BoundTextureId(Material& material, const char* name)
    {
        // The sheet may be out of date after SetTexture or a replacement, so it is built before it
        // is read. The search covers the texture entries of the sheet and gives -1 for a name that
        // is not bound.
        material.EnsureBuilt();
        const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->m_Properties;
        for (int32_t i = sheet.GetRangeBegin(kShaderPropTexture); i < sheet.GetRangeEnd(kShaderPropTexture); ++i)
            if (sheet.GetName(i) == materialtests::Name(name))
                return sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(i))))->textureId;
        return -1;
    }
    std::vector<Object*> m_Textures;
};
} // namespace

// A copy is made to take the place of its source, but only when it has a real image to show. Its
// first generated upload rebinds every property that held the source and leaves the others as they
// are; the request flag is then cleared.
TEST_F(ProceduralReplaceTest, TheFirstGeneratedUploadOfACopyTakesItsSourcesPlaceInItsMaterialOnce)
{
    Shader* shader = MakeShader("Procedural", materialtests::DeclaredProperties{{}, {}, {"_MainTex", "_BumpMap", "_Other"}});
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    Keep(material);
    material->SetShader(shader);
    ProceduralTexture* source = NewTexture();
    ProceduralTexture* other = NewTexture();
    material->SetTexture(materialtests::Name("_MainTex"), source);
    material->SetTexture(materialtests::Name("_BumpMap"), source);
    material->SetTexture(materialtests::Name("_Other"), other);
    ProceduralTexture* copy = ProceduralTexture::CreateCopyForMaterial(*source, material);
    m_Textures.push_back(copy);

    uint8_t pixels[2 * 2 * 4] = {};
    // The pixels are on the stack, so UploadGeneratedImage may only read them and must not keep or
    // free the buffer. The same image is used again further down.
    SubstanceKitImage image{pixels, 2, 2, 0, 0, 1};
    copy->UploadGeneratedImage(image);
    EXPECT_EQ(BoundTextureId(*material, "_MainTex"), copy->GetTextureID());
    EXPECT_EQ(BoundTextureId(*material, "_BumpMap"), copy->GetTextureID());
    EXPECT_EQ(BoundTextureId(*material, "_Other"), other->GetTextureID());
    EXPECT_EQ(copy->GetDescription().flags & kOutputReplaceInMaterial, 0u);

    // Puts the source back by hand, as a script might. The second upload must respect that, since
    // the copy's flag was used up by the first.
    material->SetTexture(materialtests::Name("_MainTex"), source);
    copy->UploadGeneratedImage(image);
    EXPECT_EQ(BoundTextureId(*material, "_MainTex"), source->GetTextureID()) << "only the first upload replaces";
}

// A readable material's copy keeps the generated image's top level and records its layout, the
// mip count of the whole chain included.
TEST_F(ProceduralReplaceTest, TheReadableCopyRecordsTheGeneratedMipCount)
{
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    Keep(material);
    // The flag is set before the copy is made, because the copy keeps its pixels on behalf of a
    // readable material.
    material->GetDataForWriting().m_Flags |= kMaterialReadable;
    ProceduralTexture* source = NewTexture();
    ProceduralTexture* copy = ProceduralTexture::CreateCopyForMaterial(*source, material);
    m_Textures.push_back(copy);
    // 4 x 4 with its whole chain: 64 + 16 + 4 bytes.
    std::vector<uint8_t> pixels(84, 0x5A);
    // The last field is the mip count, and 0 stands for the whole chain. For 4 x 4 that is the
    // levels 4, 2 and 1, so 3 is what the copy must record and not the 0 from the image.
    SubstanceKitImage image{pixels.data(), 4, 4, 0, 0, 0};
    copy->UploadGeneratedImage(image);
    // Only the top level stays in main memory, 4 * 4 * 4 = 64 of the 84 bytes, while the recorded
    // layout still names all three levels.
    EXPECT_EQ(copy->GetBakedData().size(), 64u);
    EXPECT_TRUE(copy->GetBakedParameters() == (TextureParameters{4, 4, 3, 4}));
    EXPECT_EQ(copy->GetTextureParameters().mipLevels, 3);
}

// A rebuild raises the pending count, and normally a delivered image lowers it. Two rebuilds here
// deliver nothing, one with no change and one whose computation fails. Both must lower the count
// themselves, or RebuildTexturesImmediately would wait for an image that does not come.
TEST_F(ProceduralLinkTest, RebuildsThatDeliverNothingEndTheirWaitWithoutTheStuckCountReset)
{
    ProceduralMaterial* material = AddChecker("Empty", {0, 1, 0, 1});
    // A first normal run links the material and generates its texture, so the rebuild after it
    // finds nothing left to do. The log capture starts only after this run.
    LoadAndRun({material});
    ASSERT_NE(material->GetData().engineHandle, nullptr);
    SubstanceSystem* system = GetSubstanceSystem();
    LogCapture log;
    // Nothing changed: no output is pushed, nothing computed.
    substanceKitTraceReset();
    RebuildTexturesImmediately(*material);
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
    EXPECT_EQ(TraceCount(kKitOpPushOutputs), 0u);
    // A changed input whose computation fails: started, but no output comes back.
    SubstanceInput& colour = material->GetDataForWriting().m_Inputs[2];
    // Input 2 is colorA, the third one AddChecker adds. The change is set by hand: the flag says
    // that the input was altered, and the set names output 100 as the one that depends on it. Both
    // are needed for the output to be pushed.
    colour.flags |= kInputAltered;
    colour.alteredTexturesUID.insert(100);
    // The budget switch starts the handle once before the computation does.
    substanceKitInjectFault(kKitOpStart, kSubstanceKitErrorInjected, 2);
    RebuildTexturesImmediately(*material);
    substanceKitClearFaults();
    EXPECT_EQ(material->GetPendingRebuildCount(), 0u);
    // The rebuild has returned, but the system may still have work to finish; it is brought to
    // rest before the log is read.
    for (int frame = 0; frame < 20000 && system->IsProcessing(); ++frame)
    {
        system->Update(false);
        Thread::Sleep(0.0005);
    }
    EXPECT_EQ(log.Count("Failed to start substance computation"), 1u) << log.All();
    EXPECT_EQ(log.Count("still counted"), 0u) << "each empty generation lowered the count itself: " << log.All();
}
