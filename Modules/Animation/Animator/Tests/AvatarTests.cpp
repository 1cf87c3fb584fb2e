// The avatar asset: its name table, its stored form (both writers, damaged sizes and counts), the
// repair of a human skeleton map and the messages to its users.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/AvatarTestSupport.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace avatartest
{
// The list is a local static, so it exists from the first call on, whichever code calls first. All
// tests share it, and SetUp clears it.
std::vector<std::string>& Received()
{
    static std::vector<std::string> messages;
    return messages;
}

// Records "<name>:<message>" for every avatar message it receives.
class AvatarUserProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(AvatarUserProbe, NamedObject)
public:
    // The user list is tied to this object, which makes the probe the receiver of messages sent
    // through it.
    AvatarUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), users(*this) {}
    // Static because it is registered as a callback for the class. The receiving object comes in
    // as an argument, and its name tells the probes apart in the list.
    static void Record(Object* receiver, int32_t messageIndex, MessageData&)
    {
        Received().push_back(std::string(receiver->GetName()) + ":" + GetMessageIdentifier(size_t(messageIndex)).messageName);
    }
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidModifyAvatar, &Record, nullptr); }
    UserList users;
};
// The type ID has to differ from that of every other registered class, including those of other
// tests.
IMPLEMENT_OBJECT_CLASS(AvatarUserProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16901,
                                         .callbacks = {.initialize = AvatarUserProbe::InitializeClass}})
}

using namespace avatartest;

namespace avatarassettest
{
// Overwrites part of a stored object to damage it. memcpy is used because the offset need not be
// aligned for T. The caller must keep offset + sizeof(T) within the array, as nothing is checked
// here.
template<class T>
void Put(dynamic_array<uint8_t>& bytes, size_t offset, T value)
{
    memcpy(bytes.data() + offset, &value, sizeof(T));
}

size_t ErrorCount(const LogCapture& log) { return log.CountOfType(kLogTypeError); }

// Creates avatars and remembers them in objects, so that TearDown destroys whatever a test made,
// even after a failed ASSERT. A test that destroys an object itself must take it out of the list.
// The constants that the tests build come from pool.
class AvatarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        Received().clear();
    }
    void TearDown() override
    {
        // Destroys in list order, so what a test puts at the front goes before its avatars.
        for (Object* o : objects)
            DestroySingleObject(o);
    }
    Avatar* NewAvatar(const char* name)
    {
        Avatar* a = NewObject<Avatar>();
        a->SetName(name);
        objects.push_back(a);
        return a;
    }
    // A humanoid avatar with a name table of the given paths.
    Avatar* Humanoid(const char* name, std::initializer_list<const char*> paths = {"", "Hips", "Hips/Spine"})
    {
        Avatar* a = NewAvatar(name);
        AvatarTOS tos;
        // The keys are made as AddToTOS makes them, with the CRC32 of the full path.
        for (const char* p : paths)
            tos.emplace(ComputeCRC32(p, strlen(p)), core::string(p));
        a->SetAvatarConstant(*MakeHumanoidConstant(pool), tos);
        return a;
    }
    ChainedBlockAllocator pool{kMemAnimation};
    std::vector<Object*> objects;
};

TEST_F(AvatarTest, NameTableIdsAreThePathHashesAndTheFirstPathStays)
{
    Avatar* a = NewAvatar("Rig");
    // The CRC32 of no bytes is 0. The empty path is still a real entry, which is why the table
    // below has two.
    EXPECT_EQ(a->AddToTOS(""), 0u);
    EXPECT_EQ(a->AddToTOS("Hips/Spine"), 0x8C21C2CEu);
    EXPECT_EQ(a->AddToTOS("Hips/Spine"), 0x8C21C2CEu);
    ASSERT_EQ(a->GetTOS().size(), 2u);
    EXPECT_EQ(a->GetTOS().at(0x8C21C2CEu), "Hips/Spine");
}

TEST_F(AvatarTest, ANewAvatarWritesADefaultConstantAndAnEmptyTable)
{
    Avatar* blank = NewAvatar("Blank");
    // An avatar is valid only once it has a constant. Writing one without a constant still has to
    // give bytes that can be read.
    EXPECT_FALSE(blank->IsValid());
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*blank, bytes);
    // Name "Blank" (4 + 5 + 3 padding), the size, the constant, then a table count of 0.
    uint32_t storedSize = 1;
    // storedSize and tosCount both start at 1, so the zeros can only come from the bytes.
    memcpy(&storedSize, bytes.data() + 12, 4);
    EXPECT_EQ(storedSize, 0u);
    uint32_t tosCount = 1;
    // An empty table is nothing but its count, so the count is the last four bytes.
    memcpy(&tosCount, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(tosCount, 0u);

    Avatar* read = NewAvatar("");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    // The reader builds a constant from the defaults that were written, so the copy is valid
    // although its source was not.
    ASSERT_TRUE(read->IsValid());
    EXPECT_EQ(read->GetAsset()->m_RootMotionBoneIndex, -1);
    // A missing skeleton and one with no nodes both count as empty here.
    EXPECT_TRUE(read->GetAsset()->m_AvatarSkeleton.IsNull() || read->GetAsset()->m_AvatarSkeleton->m_Count == 0);
    EXPECT_TRUE(read->GetTOS().empty());
    EXPECT_STREQ(read->GetName(), "Blank");
}

TEST_F(AvatarTest, AnEngineWrittenAvatarRoundTripsThroughBothReaders)
{
    Avatar* a = Humanoid("Human");
    ASSERT_TRUE(a->IsValid());
    EXPECT_GT(a->GetAvatarSize(), 0u);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*a, bytes);

    Avatar* plain = NewAvatar("");
    ASSERT_TRUE(ReadObjectFromByteArray(*plain, bytes));
    EXPECT_EQ(plain->GetAvatarSize(), a->GetAvatarSize());
    EXPECT_EQ(plain->GetTOS(), a->GetTOS());
    ASSERT_TRUE(AvatarConstantIsHuman(*plain->GetAsset()));
    EXPECT_EQ(plain->GetAsset()->m_HumanSkeletonIndexArray[1], 2);
    // The stored size reserved one chunk that the whole constant fits in.
    EXPECT_EQ(plain->GetAvatarMemory().GetChunkCount(), 1u);
    // Compares the complete stored data, which covers the fields that have no check of their own
    // above.
    EXPECT_TRUE(SerializedDataEqual(*a, *plain));

    storedlayout::StoredObject stored;
    // The second route hands the stored object to the reader that copes with differing layouts. It
    // must end with the same data as the plain one.
    storedlayout::Store(*a, stored);
    Avatar* safe = NewAvatar("");
    ASSERT_TRUE(storedlayout::SafeRead(stored, *safe));
    EXPECT_TRUE(SerializedDataEqual(*a, *safe));
}

TEST_F(AvatarTest, AStoredSizeOfZeroReadsIntoOrdinaryChunks)
{
    Avatar* a = Humanoid("Human");
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*a, bytes);
    // Offset 12 is the stored size: the name "Human" takes 4 bytes of length, 5 letters and 3
    // bytes of padding.
    Put<uint32_t>(bytes, 12, 0);
    Avatar* read = NewAvatar("");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_TRUE(AvatarConstantIsHuman(*read->GetAsset()));
    // With a size of 0 nothing is reserved up front, so the allocator starts with a chunk of its
    // usual minimum size.
    EXPECT_EQ(read->GetAvatarMemory().GetCurrentChunkCapacity(), size_t(ChainedBlockAllocator::kDefaultMinimumChunkSize));
}

TEST_F(AvatarTest, AStoredTableWithAKeyTwiceKeepsTheFirstPath)
{
    Avatar* a = Humanoid("Human", {"A", "B"});
    dynamic_array<uint8_t> bytes;
    // Both one-letter paths take 12 bytes per entry: 4 for the key, 4 for the length, 4 for the
    // letter and its padding.
    WriteObjectToByteArray(*a, bytes);
    // The last entry: key, length 1, "B" and three bytes of padding.
    const uint32_t firstKey = a->GetTOS().begin()->first;
    // Puts the key of the first entry into the last one. The key is taken from begin(), so the
    // test does not depend on which of the two paths sorts first.
    Put<uint32_t>(bytes, bytes.size() - 12, firstKey);
    Avatar* read = NewAvatar("");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    // The second entry is dropped without failing the read, and the path stored first keeps the
    // key.
    ASSERT_EQ(read->GetTOS().size(), 1u);
    EXPECT_EQ(read->GetTOS().at(firstKey), a->GetTOS().at(firstKey));
}

// A stored size no object can hold must not size an allocation: the reader reserves nothing and
// lets the chunks grow. A table count beyond the bytes left fails the read with one error.
TEST_F(AvatarTest, DamagedSizesAllocateNothingBeyondTheData)
{
    Avatar* a = Humanoid("Human");
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*a, bytes);

    // Values at the edges of 32-bit arithmetic: 0xFFFFFFFF becomes 0 when one is added, 0xFFFFFFF0
    // becomes 0 when 16 is added, and 0x80000000 is negative as a signed number.
    for (uint32_t size : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u})
    {
        dynamic_array<uint8_t> damaged = bytes;
        Put<uint32_t>(damaged, 12, size);
        LogCapture log;
        Avatar* read = NewAvatar("");
        // The size is only a hint for reserving memory, so a senseless value must neither fail the
        // read nor log an error.
        EXPECT_TRUE(ReadObjectFromByteArray(*read, damaged)) << size;
        EXPECT_EQ(ErrorCount(log), 0u) << log.All();
        EXPECT_EQ(read->GetAvatarMemory().GetCurrentChunkCapacity(), size_t(ChainedBlockAllocator::kDefaultMinimumChunkSize));
        EXPECT_TRUE(AvatarConstantIsHuman(*read->GetAsset()));
    }

    Avatar* empty = NewAvatar("Empty");
    dynamic_array<uint8_t> table;
    WriteObjectToByteArray(*empty, table);
    // The table is empty, so its count is the last four bytes. It now claims 2147483647 entries.
    Put<uint32_t>(table, table.size() - 4, 0x7FFFFFFFu);
    // Leaves 100 zero bytes behind the count. An entry takes at least 8 bytes for its key and
    // length, so no more than 12 could fit, and the count must be refused although there is data
    // left to read.
    table.resize_initialized(table.size() + 100, 0);
    LogCapture log;
    Avatar* read = NewAvatar("");
    EXPECT_FALSE(ReadObjectFromByteArray(*read, table));
    // The name comes before the table, so it has already been read and can appear in the message.
    EXPECT_EQ(log.Count("Avatar 'Empty' is damaged"), 1u) << log.All();
    EXPECT_EQ(ErrorCount(log), 1u) << log.All();
    EXPECT_TRUE(read->GetTOS().empty());
}

TEST_F(AvatarTest, ConsistencyCheckRepairsTheHumanSkeletonMap)
{
    Avatar* a = NewAvatar("Human");
    a->SetAvatarConstant(*MakeHumanoidConstant(pool, 999), AvatarTOS());
    AvatarConstant& constant = const_cast<AvatarConstant&>(*a->GetAsset());
    // The count no longer fits the three nodes of the human skeleton, and this mismatch is what
    // the check has to notice.
    constant.m_HumanSkeletonIndexCount = 1;
    a->CheckConsistency();
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, 3u);
    // The map leads from human skeleton nodes to rig nodes: 0 to 1 and 1 to 2. Node 2 has no
    // counterpart in the rig and gets -1.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], 1);
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[1], 2);
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[2], -1);

    // Nothing to repair without a constant or without a human.
    Avatar* blank = NewAvatar("Blank");
    blank->CheckConsistency();
    EXPECT_FALSE(blank->IsValid());
    AvatarConstant noHuman;
    Avatar* generic = NewAvatar("Generic");
    generic->SetAvatarConstant(noHuman, AvatarTOS());
    generic->CheckConsistency();
    EXPECT_EQ(generic->GetAsset()->m_HumanSkeletonIndexCount, 0u);
}

TEST_F(AvatarTest, UsersHearOfChangesLastLinkedFirst)
{
    Avatar* a = NewAvatar("Human");
    for (const char* name : {"First", "Second"})
    {
        AvatarUserProbe* probe = NewObject<AvatarUserProbe>();
        probe->SetName(name);
        // Putting the probes in front keeps the avatar last in the list, so the pop_back below
        // removes the avatar. TearDown then destroys the probes.
        objects.insert(objects.begin(), probe);
        a->AddObjectUser(probe->users);
    }
    AvatarConstant empty;
    a->SetAvatarConstant(empty, AvatarTOS());
    a->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Two rounds of messages, one from SetAvatarConstant and one from AwakeFromLoad. In each, the
    // user linked last hears first.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Second:OnDidModifyAvatar", "First:OnDidModifyAvatar",
                                                     "Second:OnDidModifyAvatar", "First:OnDidModifyAvatar"}));
    Received().clear();
    // The probes are still linked, so destroying the avatar tells them once more, in the same
    // order.
    DestroySingleObject(a);
    // The avatar is gone, so it has to leave the list or TearDown would destroy it a second time.
    objects.pop_back();
    EXPECT_EQ(Received(), (std::vector<std::string>{"Second:OnDidModifyAvatar", "First:OnDidModifyAvatar"}));
}
}

// ---- The independent writer ---------------------------------------------------------------------

namespace avatarassettest
{
// An avatar written by avatar_fixture.py: its type tree and object bytes in the chosen byte order.
struct IndependentAvatar
{
    // The tree describes the fields that bytes holds, so the two belong together and must come
    // from the same run of the script.
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// Runs the Python script, which writes a file of a type tree blob followed directly by the
// object's bytes, and splits that file into the two members. The layout strings go to the script
// unchanged as further options. It returns false when the source folder is unknown, the script
// fails or the tree can't be read; avatar is then not fit for use.
bool WriteIndependentAvatar(IndependentAvatar& avatar, bool bigEndian, bool duplicateKey, const std::vector<std::string>& layout = {})
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    // EXPECT does not leave the function, so this return is what keeps a null pointer from being
    // made into a string below.
    if (root == nullptr)
        return false;
    // Must stay alive until the file has been read, since the script writes into this folder.
    TemporaryFolder folder;
    std::vector<std::string> options = {std::string(root) + "/Modules/Animation/Animator/Tests/avatar_fixture.py", folder.Join("avatar.bin")};
    if (bigEndian)
        options.push_back("--big-endian");
    if (duplicateKey)
        options.push_back("--duplicate-key");
    options.insert(options.end(), layout.begin(), layout.end());
    ChildResult result = RunProgram("/usr/bin/python3", options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string file = folder.ReadFile("avatar.bin");
    const uint8_t* position = reinterpret_cast<const uint8_t*>(file.data());
    const uint8_t* end = position + file.size();
    // The exit code is tested first, so the output of a failed run is never parsed. ReadBlob moves
    // position past the tree, and the rest up to end is the object.
    if (result.exitCode != 0 || !avatar.tree.ReadBlob(position, end, bigEndian))
        return false;
    avatar.bytes.resize_uninitialized(size_t(end - position));
    memcpy(avatar.bytes.data(), position, avatar.bytes.size());
    return true;
}

// Reads the bytes in one of two ways. With the tree, SafeBinaryRead finds the fields by the stored
// layout, so that layout may differ from the current one. Without it, StreamedBinaryRead takes the
// bytes in the current field order, so they must match it exactly.
bool ReadIndependent(const IndependentAvatar& stored, Avatar& target, bool bigEndian, bool withTree)
{
    ByteArrayCacheReader source(stored.bytes);
    const uint64_t size = stored.bytes.size();
    if (withTree)
    {
        SafeBinaryRead transfer;
        // This reader learns of big-endian data through the swap flag, while the streamed reader
        // below takes it as a constructor argument.
        CachedReader& reader = transfer.Init(stored.tree.Root(), 0, size, TransferInstructionFlags(kIgnoreHierarchyLinks | (bigEndian ? uint32_t(kSwapEndianess) : 0u)), target.GetMemoryLabel());
        reader.InitRead(source, 0, size);
        transfer.ReadObject(target);
        // The error state is fetched before End() closes the transfer. The streamed branch keeps
        // to the same order.
        const bool ok = !transfer.HasReadError();
        transfer.End();
        return ok;
    }
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, target.GetMemoryLabel(), bigEndian);
    transfer.GetCachedReader().InitRead(source, 0, size);
    target.TransferStreamedRead(transfer);
    const bool ok = !transfer.HasReadError();
    (void)transfer.GetCachedReader().End();
    return ok;
}

// Writes the avatar in the chosen byte order, so the result can be compared with the script's
// bytes for that order.
dynamic_array<uint8_t> WriteInOrder(Avatar& avatar, bool bigEndian)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
    transfer.GetCachedWriter().InitWrite(target);
    // The writer is cached, so the array counts as complete only after CompleteWriting, which has
    // to run before the return.
    avatar.TransferStreamedWrite(transfer);
    (void)transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

TEST_F(AvatarTest, AnIndependentlyWrittenAvatarReadsAndWritesTheSameBytes)
{
    for (bool bigEndian : {false, true})
    {
        IndependentAvatar independent;
        ASSERT_TRUE(WriteIndependentAvatar(independent, bigEndian, false));
        // The field layout does not depend on the byte order, so comparing it once is enough. It
        // is the engine's own generated tree against the script's.
        if (!bigEndian)
        {
            TypeTree own;
            GenerateObjectTypeTree(*NewAvatar("Layout"), own);
            EXPECT_TRUE(storedlayout::SameFields(own, independent.tree))
                << storedlayout::DescribeTree(own) << "\nversus\n" << storedlayout::DescribeTree(independent.tree);
        }
        for (bool withTree : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (withTree ? ", with its tree" : ", plain"));
            Avatar* read = NewAvatar("");
            ASSERT_TRUE(ReadIndependent(independent, *read, bigEndian, withTree));
            EXPECT_STREQ(read->GetName(), "Walker");
            ASSERT_EQ(read->GetTOS().size(), 3u);
            EXPECT_EQ(read->GetTOS().at(0x8C21C2CEu), "Hips/Spine");
            const Skeleton* rig = read->GetAsset()->m_AvatarSkeleton.Get();
            ASSERT_NE(rig, nullptr);
            ASSERT_EQ(rig->m_Count, 3u);
            EXPECT_EQ(rig->m_ID[2], 0x8C21C2CEu);
            EXPECT_EQ(read->GetAsset()->m_RootMotionBoneIndex, -1);
            EXPECT_FALSE(AvatarConstantIsHuman(*read->GetAsset()));
            // Writing what was read must give back the script's bytes exactly. The sizes are
            // compared first, so memcmp never runs past the shorter array.
            dynamic_array<uint8_t> again = WriteInOrder(*read, bigEndian);
            EXPECT_TRUE(again.size() == independent.bytes.size() && memcmp(again.data(), independent.bytes.data(), again.size()) == 0);
        }
    }

    IndependentAvatar duplicated;
    // Now with a key stored twice. Both readers must keep three entries, with the path "Hips"
    // still under its own hash.
    ASSERT_TRUE(WriteIndependentAvatar(duplicated, false, true));
    for (bool withTree : {false, true})
    {
        Avatar* read = NewAvatar("");
        ASSERT_TRUE(ReadIndependent(duplicated, *read, false, withTree));
        ASSERT_EQ(read->GetTOS().size(), 3u);
        EXPECT_EQ(read->GetTOS().at(ComputeCRC32("Hips", 4)), "Hips") << withTree;
    }
}
// Older layouts from the independent writer, read through their type trees: a human stored before
// "UpperChest" existed moves every later bone one place up and leaves UpperChest unmapped; an
// avatar of the second version rebuilds its rig-to-human map, one of the first also its root-motion
// skeleton from the rig; the rig under its older names reads as the rig.
TEST_F(AvatarTest, OlderIndependentlyWrittenLayoutsReadAsTheCurrentOne)
{
    struct Case
    {
        // Shown as the trace of every check for this case, so a failure names the layout it came
        // from.
        const char* name;
        std::vector<std::string> layout;
        bool human;
        // True when the stored data has no root-motion skeleton, so that the reader has to make
        // one from the rig.
        bool rootMotionFromRig;
    };
    const Case cases[] = {
        {"current human", {"--human"}, true, false},
        {"human before UpperChest", {"--human", "--human-version", "1"}, true, false},
        {"no reverse map", {"--human", "--avatar-version", "2"}, true, false},
        {"no root-motion skeleton", {"--avatar-version", "1"}, false, true},
        {"older rig names", {"--old-names"}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndependentAvatar independent;
        ASSERT_TRUE(WriteIndependentAvatar(independent, false, false, c.layout));
        LogCapture log;
        Avatar* read = NewAvatar("");
        // Older layouts can only be read through their tree, since the plain reader would take the
        // bytes in the current field order.
        ASSERT_TRUE(ReadIndependent(independent, *read, false, true)) << log.All();
        const AvatarConstant& constant = *read->GetAsset();
        ASSERT_FALSE(constant.m_AvatarSkeleton.IsNull());
        ASSERT_EQ(constant.m_AvatarSkeleton->m_Count, 3u);
        EXPECT_EQ(constant.m_AvatarSkeleton->m_ID[2], 0x8C21C2CEu);
        ASSERT_FALSE(constant.m_AvatarSkeletonPose.IsNull());
        // Node 2 of the pose is checked as well as the ids, so a pose that was lost or read under
        // the wrong name would show.
        EXPECT_EQ(constant.m_AvatarSkeletonPose->m_X[2].t.y, 2.0f);
        ASSERT_EQ(AvatarConstantIsHuman(constant), c.human);
        if (c.human)
        {
            const Human& human = *constant.m_Human;
            // Expected nodes: 1 for the hips, 2 for the neck and -1 for every other bone. In the
            // layout without UpperChest the neck was stored one place lower, so the 2 arrives at
            // kNeck only if the later bones were moved up.
            for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
                EXPECT_EQ(human.m_HumanBoneIndex[bone], bone == kHips ? 1 : bone == kNeck ? 2 : -1) << "bone " << bone;
            ASSERT_EQ(constant.m_HumanSkeletonReverseIndexCount, 3u);
            // The human skeleton has the same three nodes as the rig, so the map from rig to human
            // gives each node itself, whether it was stored or rebuilt.
            for (int32_t node = 0; node < 3; ++node)
                EXPECT_EQ(constant.m_HumanSkeletonReverseIndexArray[node], node);
        }
        if (c.rootMotionFromRig)
        {
            // The root-motion skeleton is taken over from the rig node by node: same count, ids
            // and poses, and an index map in which each node stands for itself.
            EXPECT_EQ(constant.m_RootMotionBoneIndex, 1);
            ASSERT_FALSE(constant.m_RootMotionSkeleton.IsNull());
            ASSERT_EQ(constant.m_RootMotionSkeleton->m_Count, 3u);
            EXPECT_EQ(constant.m_RootMotionSkeleton->m_ID[1], constant.m_AvatarSkeleton->m_ID[1]);
            EXPECT_EQ(constant.m_RootMotionSkeletonPose->m_X[1].t.y, 1.0f);
            ASSERT_EQ(constant.m_RootMotionSkeletonIndexCount, 3u);
            for (int32_t node = 0; node < 3; ++node)
                EXPECT_EQ(constant.m_RootMotionSkeletonIndexArray[node], node);
        }
        ASSERT_EQ(read->GetTOS().size(), 3u);
        EXPECT_EQ(read->GetTOS().at(0x8C21C2CEu), "Hips/Spine");
        // Bringing an old layout up to date is ordinary work for the reader and must not log an
        // error.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
}
}
