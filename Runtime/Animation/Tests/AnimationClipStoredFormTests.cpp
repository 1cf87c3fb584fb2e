// The stored clip: byte-exact round trips, the stored sizes of its records, compressed rotation
// curves, class ids, the upgrades of older stored versions, and damaged data (one error and a
// failed load each).
#include <gtest/gtest.h>
#include <bit>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Tests/AnimatorStandIn.h"
#include "Runtime/Animation/Tests/IndependentWriterHelpers.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

using cliptests::AnimatorStandIn;
using cliptests::AnimatorStandInModule;

namespace
{
// Fixture for the stored-form tests. SetUp prepares the manager context before the first object
// exists and makes the clip "Walk". The tests fill a clip, write it to bytes, and read those bytes
// into further clips from NewClip, either with the streamed reader or with the reader driven by a
// type tree. The four-letter name matters: its length and characters take 8 bytes, and the fixed
// offsets used below start from that.
class AnimationClipStoredForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        clip = NewClip("Walk");
    }
    void TearDown() override
    {
        // The list also holds the fixture's own clip and the ones made inside a test, so a test
        // that takes its clips from NewClip must not destroy them itself.
        for (AnimationClip* c : clips)
            DestroySingleObject(c);
    }
    AnimationClip* NewClip(const char* name)
    {
        AnimationClip* c = NewObject<AnimationClip>();
        c->SetName(name);
        clips.push_back(c);
        return c;
    }
    AnimationClip* clip = nullptr;
    std::vector<AnimationClip*> clips;
};

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // The sizes are compared first, so memcmp does not run past the end of the shorter array.
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size()) == 0;
}

// Reads a value in the host's byte order at a byte offset. The copy through memcpy makes the
// offset free of alignment rules, but there is no bounds check: offset plus sizeof(T) must lie
// within the array.
template<class T>
T At(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Overwrites bytes in place and leaves the size alone, so the offsets of the fields behind the
// patched one stay valid. As with At, the caller answers for the range.
template<class T>
void Put(dynamic_array<uint8_t>& bytes, size_t offset, T value)
{
    memcpy(bytes.data() + offset, &value, sizeof(T));
}

KeyframeTpl<Quaternionf> RotationKey(float time)
{
    // The rotation has unit length (0.36 + 0.64 = 1) and is the same for each key, so only the
    // time tells two keys apart. Its w of 0.8 is what the byte-order test looks for after a read.
    KeyframeTpl<Quaternionf> key(time, Quaternionf(0, 0.6f, 0, 0.8f));
    key.inSlope = Quaternionf(0.25f, 0, 0, 0);
    key.outSlope = key.inSlope;
    return key;
}

// Every index entry names its own curve: the compiled clip gets one constant curve per entry,
// with its start and stop values, so that the loaded constant passes the evaluation's checks.
void MapEveryIndexEntry(AnimationClip& clip)
{
    // The clip must already have a compiled constant, because the pointer is used unchecked;
    // callers write the clip once beforehand to get one. The new arrays come from the clip's own
    // runtime pool, which owns their memory, so nothing here frees them.
    ClipMuscleConstant& constant = *clip.GetMuscleClip();
    ChainedBlockAllocator& pool = clip.GetRuntimePool();
    Clip& data = *constant.m_Clip.Get();
    data.m_ConstantClip.dataSize = kClipIndexArrayCount;
    data.m_ConstantClip.data.Set(AnimationNewArray<float>(pool, kClipIndexArrayCount));
    constant.m_ValueArrayDeltaCount = kClipIndexArrayCount;
    constant.m_ValueArrayDelta.Set(AnimationNewArray<ValueDelta>(pool, kClipIndexArrayCount));
    // An entry holding its own index shows where a value came from: when an upgrade moves entries,
    // slot 160 reading 157 means that it took the value stored at slot 157.
    for (int32_t i = 0; i < kClipIndexArrayCount; ++i)
        constant.m_IndexArray[i] = i;
}

// The clip clip_fixture.py writes, built through the engine.
void FillLikeTheIndependentWriter(AnimationClip& clip)
{
    AnimationCurveQuat rotation;
    // The keys, strings and ids here must agree with what the script writes, since the two byte
    // arrays are compared whole. A change on one side needs the same change on the other.
    rotation.AddKey(RotationKey(0.0f));
    rotation.AddKey(RotationKey(0.5f));
    clip.AddRotationCurve(rotation, "Hips");
    AnimationCurve value;
    value.AddKey(Keyframe(0.0f, 1.0f));
    value.AddKey(Keyframe(1.0f, 2.0f));
    // An empty path, the animator class and a "MotionQ" attribute together make the curve that the
    // version 4 upgrade renames to "RootQ.w".
    clip.AddFloatCurve(value, "", AnimatorStandIn::GetTypeStatic(), "MotionQ.w");
    PPtrCurve& references = clip.GetPPtrCurves().emplace_back();
    references.path = "Body";
    references.attribute = "m_Sprite";
    references.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>::FromInstanceID(InstanceID(42))});
    AnimationEvent& event = clip.GetEvents().emplace_back();
    event.time = 0.5f;
    event.functionName = "Step";
    event.data = "left";
    event.intParameter = 3;
    GenericBinding& binding = clip.GetBindingConstant().genericBindings.emplace_back();
    binding.path = 7;
    binding.attribute = kBindTransformRotation;
    binding.typeID = 4;
    // The mapping names the same object id, 42, as the key of the reference curve above.
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>::FromInstanceID(InstanceID(42)));
    dynamic_array<uint8_t> unused;
    // The write is done for its side effect, not for the bytes: it gives the clip a default
    // compiled constant. It has to come before MapEveryIndexEntry, which dereferences that
    // constant.
    WriteObjectToByteArray(clip, unused);
    MapEveryIndexEntry(clip);
    // Loop blend is set while loop time stays false, so the two can be told apart after a read.
    // Only a version 1 constant, which takes loop time from loop blend, then reads back with loop
    // time true.
    clip.GetMuscleClip()->m_LoopBlend = true;
}

// Every curve kind, events, bindings and a compiled clip with data in every array.
void FillClip(AnimationClip& clip)
{
    // Starts from the smaller clip because that call also creates the compiled constant, its index
    // mapping and the value deltas that the lines below change.
    FillLikeTheIndependentWriter(clip);
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3)));
    clip.AddPositionCurve(position, "Hips/Spine");
    clip.AddEulerCurve(position, "Hips");
    clip.AddScaleCurve(position, "Hips");
    // This is the second float curve, after "MotionQ.w", so readers find it at index 1. Its class
    // id 9999 has to survive the round trip.
    clip.AddFloatCurve(AnimationCurve(), "Body", TypeFromPersistentID(9999), "m_Weight");
    ClipMuscleConstant& constant = *clip.GetMuscleClip();
    ChainedBlockAllocator& pool = clip.GetRuntimePool();
    constant.m_StopTime = 2.0f;
    constant.m_LoopTime = true;
    // Entry 1 exists because MapEveryIndexEntry has allocated one delta for each index entry.
    constant.m_ValueArrayDelta.Get()[1].m_Stop = 5.0f;
    Clip& data = *constant.m_Clip.Get();
    // A stream of one frame without keys at 77 s and the final frame at +infinity.
    const uint32_t stream[] = {std::bit_cast<uint32_t>(77.0f), 0, std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()), 0};
    // The size counts 32-bit words, not bytes: two frames of two words, a time and a key count of
    // 0. The memcpy below moves the same data as 16 bytes.
    data.m_StreamedClip.dataSize = 4;
    data.m_StreamedClip.data.Set(AnimationNewArray<uint32_t>(pool, 4));
    memcpy(data.m_StreamedClip.data.Get(), stream, sizeof(stream));
    // Size and array are set as a pair, here 2 and 2 floats, and likewise the binding count below
    // with its one entry. A count above the allocated length would make the writer read past the
    // array.
    data.m_DenseClip.m_SampleArraySize = 2;
    data.m_DenseClip.m_SampleArray.Set(AnimationNewArray<float>(pool, 2));
    data.m_Binding.Get()->m_Count = 1;
    data.m_Binding.Get()->m_ValueArray.Set(AnimationNewArray<ValueConstant>(pool, 1));
}
}

TEST_F(AnimationClipStoredForm, AFullClipRoundTripsByteForByteThroughBothReaders)
{
    FillClip(*clip);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);

    // The target starts under another name, so equal bytes at the end also show that the stored
    // name "Walk" replaced "Copy".
    AnimationClip* streamed = NewClip("Copy");
    ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(*streamed, again);
    EXPECT_TRUE(SameBytes(again, bytes));
    // Equal bytes alone could hide a value that is lost on both sides, so a few fields are also
    // checked directly in the loaded clip.
    EXPECT_EQ(streamed->GetMuscleClip()->m_Clip.Get()->m_StreamedClip.data.Get()[0], std::bit_cast<uint32_t>(77.0f));
    EXPECT_EQ(streamed->GetFloatCurves()[1].classID->persistentTypeID, 9999);
    EXPECT_EQ(streamed->GetMuscleClipSize(), clip->GetMuscleClipSize());

    // The stored object keeps the type tree beside the bytes. The second read finds its fields
    // through that tree, and its result must write out to the same bytes as the first.
    storedlayout::StoredObject stored;
    storedlayout::Store(*clip, stored);
    AnimationClip* safe = NewClip("Safe");
    ASSERT_TRUE(storedlayout::SafeRead(stored, *safe));
    WriteObjectToByteArray(*safe, again);
    EXPECT_TRUE(SameBytes(again, bytes));
}

TEST_F(AnimationClipStoredForm, RecordsTakeTheirFixedStoredSizes)
{
    GenericBinding binding;
    // The 28 bytes are path and attribute (8), the script reference (12), the type id (4), two
    // single bytes and 2 bytes of padding.
    EXPECT_EQ(WriteBinary(binding).size(), 28u);
    HumanPose pose;
    EXPECT_EQ(WriteBinary(pose).size(), 932u);

    // Everything before the compiled clip's curve data takes 1104 bytes; a default curve record
    // takes 36, so the start time follows at 1140.
    // The write gives the constant's empty records defaults from the pool, which frees them.
    ChainedBlockAllocator pool(kMemAnimation);
    // The constant is declared after the pool and so is destroyed before it, which keeps the
    // pool's memory valid for as long as the constant points into it.
    ClipMuscleConstant constant;
    // The value differs from a default and marks the field, so finding 7.5 at offset 1140 proves
    // the total size of what is stored in front of it.
    constant.m_StartTime = 7.5f;
    dynamic_array<uint8_t> bytes;
    {
        // The inner scope ends the transfer and its target before the bytes are examined, and
        // CompleteWriting is checked as the last step of the write.
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(0, false);
        transfer.SetUserData(static_cast<AnimationAllocator*>(&pool));
        transfer.GetCachedWriter().InitWrite(target);
        transfer.Transfer(constant, "m_MuscleClip");
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    EXPECT_EQ(At<float>(bytes, 1104 + 36), 7.5f);
}

TEST_F(AnimationClipStoredForm, AClipWithoutCompiledDataWritesAndKeepsADefaultConstant)
{
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    // name (8), flags (4), seven empty arrays (28), rate, wrap mode and bounds (32)
    EXPECT_EQ(At<uint32_t>(bytes, 72), 0u);
    // The constant is fetched only after the write, which is what creates it. Its index entries
    // are -1, meaning that no slot is mapped to a curve.
    const ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    for (int32_t entry : constant->m_IndexArray)
        EXPECT_EQ(entry, -1);
    // The size stays 0 although a constant now exists, so the default constant is not counted as
    // compiled data.
    EXPECT_EQ(clip->GetMuscleClipSize(), 0u);
}

TEST_F(AnimationClipStoredForm, CompressedClipsStoreRotationCurvesAsCompressedRecords)
{
    AnimationCurveQuat rotation;
    // The last time lies off the hundredths grid on purpose: 1.004 s is 100.4 hundredths, which is
    // stored as 100 and comes back as 1.0.
    for (float t : {0.0f, 0.5f, 1.004f})
        rotation.AddKey(RotationKey(t));
    clip->AddRotationCurve(rotation, "A");
    clip->SetCompressed(true);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    // Name and flags take 12 bytes, so the first two array counts lie at 12 and 16. Setting the
    // compressed flag moves the one curve from the first array to the second.
    EXPECT_EQ(At<int32_t>(bytes, 12), 0);  // "m_RotationCurves"
    EXPECT_EQ(At<int32_t>(bytes, 16), 1);  // "m_CompressedRotationCurves"
    AnimationClip* back = NewClip("Back");
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes));
    // The stream held no plain rotation curve, so the one found here was unpacked from its
    // compressed record during the read.
    ASSERT_EQ(back->GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& keys = back->GetRotationCurves()[0].curve;
    ASSERT_EQ(keys.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(keys.GetKey(1).time, 0.5f);
    EXPECT_FLOAT_EQ(keys.GetKey(2).time, 1.0f);

    // With the flag the compressed records are left out of the stream and of the tree, and a
    // read keeps whatever rotation curves the clip held.
    const TransferInstructionFlags skip = kIgnoreHierarchyLinks | kDontReadObjectsFromDiskBeforeWriting;
    // Tree and stream are checked under the same flags because they have to agree. A tree that
    // lists a field the bytes leave out would shift everything read after it.
    TypeTree tree;
    GenerateObjectTypeTree(*clip, tree, skip);
    EXPECT_TRUE(tree.Root().FindChild("m_CompressedRotationCurves").IsNull());
    GenerateObjectTypeTree(*clip, tree);
    EXPECT_FALSE(tree.Root().FindChild("m_CompressedRotationCurves").IsNull());
    WriteObjectToByteArray(*clip, bytes, skip);
    EXPECT_EQ(At<int32_t>(bytes, 16), 0);  // already "m_EulerCurves"
}

// A registered class reads back as its own record (curves bind by it), an unknown id as a
// placeholder that keeps the id.
TEST_F(AnimationClipStoredForm, ClassIdsReadBackAsTheRegisteredClassOrAPlaceholderAndMinusOneIsNoClass)
{
    // The three curves cover the three outcomes in order: an id without a registered class, no
    // class at all, and a registered class.
    clip->AddFloatCurve(AnimationCurve(), "a", TypeFromPersistentID(9999), "x");
    clip->AddFloatCurve(AnimationCurve(), "b", nullptr, "x");
    clip->AddFloatCurve(AnimationCurve(), "c", AnimatorStandIn::GetTypeStatic(), "x");
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    AnimationClip* back = NewClip("Back");
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes));
    ASSERT_NE(back->GetFloatCurves()[0].classID, nullptr);
    EXPECT_EQ(back->GetFloatCurves()[0].classID->persistentTypeID, 9999);
    EXPECT_EQ(back->GetFloatCurves()[1].classID, nullptr);
    EXPECT_EQ(back->GetFloatCurves()[2].classID, AnimatorStandIn::GetTypeStatic());
    // Looking up a registered id gives the registered record itself rather than a placeholder, so
    // comparing type pointers is valid for such classes.
    EXPECT_EQ(TypeFromPersistentID(AnimatorStandIn::GetTypeStatic()->persistentTypeID), AnimatorStandIn::GetTypeStatic());
}

// The statistics count the compiled clip's bindings by kind, once a stored size describes it.
TEST_F(AnimationClipStoredForm, StatisticsCountTheCompiledBindingsByKind)
{
    AnimatorStandInModule animatorModule;
    struct Binding { int32_t typeID; uint32_t attribute; uint8_t customType; uint8_t isPPtrCurve; };
    const int32_t animator = AnimatorStandIn::GetTypeStatic()->persistentTypeID;
    for (const Binding& b : {Binding{4, kBindTransformRotation, 0, 0}, Binding{4, kBindTransformPosition, 0, 0}, Binding{4, 9, 0, 0},
                             Binding{animator, 0, kBindMuscleCustomType, 0}, Binding{animator, 0, 0, 0}, Binding{114, 0, 0, 1}})
    {
        GenericBinding& binding = clip->GetBindingConstant().genericBindings.emplace_back();
        binding.typeID = b.typeID;
        binding.attribute = b.attribute;
        binding.customType = b.customType;
        binding.isPPtrCurve = b.isPPtrCurve;
    }
    AnimationClipStats stats;
    clip->GetClipStats(stats);
    // The clip has bindings at this point but no stored size for a compiled clip, so they do not
    // count yet.
    EXPECT_EQ(stats.totalCurves, 0);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    // Offset 72 holds the size of the compiled clip, which the write stored as 0. Patching it to
    // 3072 makes the loaded clip report compiled data of that size and reserve its memory in one
    // block.
    Put<uint32_t>(bytes, 72, 3072);
    AnimationClip* back = NewClip("Back");
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes));
    back->GetClipStats(stats);
    EXPECT_EQ(stats.size, 3072);
    EXPECT_EQ(stats.quaternionCurves, 1);
    EXPECT_EQ(stats.positionCurves, 1);
    EXPECT_EQ(stats.muscleCurves, 1);
    EXPECT_EQ(stats.genericCurves, 1);
    EXPECT_EQ(stats.pptrCurves, 1);
    // A rotation counts as four curves, a position as three and the other kinds as one, which
    // gives 10. Six bindings went in, so the total also shows that one of them adds nothing.
    EXPECT_EQ(stats.totalCurves, 4 + 3 + 1 + 1 + 1);
    // The whole compiled clip lies in the one block the stored size reserved.
    EXPECT_EQ(back->GetRuntimePool().GetChunkCount(), 1u);
}

// ---- Older stored versions (type-tree-driven read) ---------------------------------------------

namespace
{
// Changes only the version number in the tree. The nodes and the bytes keep the current layout, so
// the reader runs the upgrade steps of an older version on data whose values are known.
void SetVersion(TypeTree& tree, TypeTreeIterator node, uint16_t version)
{
    tree.GetNode(node).m_Version = version;
}
}

TEST_F(AnimationClipStoredForm, VersionFourRenamesAnimatorRootCurvesAndVersionFiveReadsTheAnimationType)
{
    AnimatorStandInModule animatorModule;
    clip->AddFloatCurve(AnimationCurve(), "", AnimatorStandIn::GetTypeStatic(), "MotionQ.w");
    clip->AddFloatCurve(AnimationCurve(), "", nullptr, "MotionQ.x");
    storedlayout::StoredObject stored;
    storedlayout::Store(*clip, stored);

    struct Case { uint16_t version; const char* attribute; bool legacy; };
    // Version 6 is the baseline without an upgrade, version 5 adds the legacy flag, and version 4
    // goes through both steps and also renames the attribute.
    for (const Case& c : {Case{6, "MotionQ.w", false}, Case{5, "MotionQ.w", true}, Case{4, "RootQ.w", true}})
    {
        SetVersion(stored.tree, stored.tree.Root(), c.version);
        AnimationClip* back = NewClip("Back");
        ASSERT_TRUE(storedlayout::SafeRead(stored, *back));
        EXPECT_EQ(back->GetFloatCurves()[0].attribute, c.attribute) << c.version;
        // The second curve has the same empty path and a similar attribute but no class, so it
        // must keep its name: the rename depends on the animator class.
        EXPECT_EQ(back->GetFloatCurves()[1].attribute, "MotionQ.x") << c.version;
        // Without "m_AnimationType" a version-5 clip was played by the legacy component.
        EXPECT_EQ(back->IsLegacy(), c.legacy) << c.version;
    }
}

TEST_F(AnimationClipStoredForm, OlderMuscleConstantsMoveIndexEntriesAndTakeLoopTimeFromLoopBlend)
{
    dynamic_array<uint8_t> unused;
    // Creates the default constant, as in FillLikeTheIndependentWriter, so that the mapping and
    // the loop blend below have something to write to.
    WriteObjectToByteArray(*clip, unused);
    MapEveryIndexEntry(*clip);
    clip->GetMuscleClip()->m_LoopBlend = true;
    storedlayout::StoredObject stored;
    storedlayout::Store(*clip, stored);
    TypeTreeIterator node = stored.tree.Root().FindChild("m_MuscleClip");
    ASSERT_FALSE(node.IsNull());

    struct Case { uint16_t version; int32_t entry160; int32_t entry51; bool loopTime; };
    // Version 3 moves nothing. In version 2, slots 51 and 160 take the values stored three places
    // lower, 48 and 157, while slots 48 and 50 keep theirs. Version 1 does the same and also
    // copies loop blend into loop time.
    for (const Case& c : {Case{3, 160, 51, false}, Case{2, 157, 48, false}, Case{1, 157, 48, true}})
    {
        // Only the constant's node gets the older number; the clip around it stays at its current
        // version, so no upgrade of the clip interferes.
        SetVersion(stored.tree, node, c.version);
        AnimationClip* back = NewClip("Back");
        ASSERT_TRUE(storedlayout::SafeRead(stored, *back));
        const ClipMuscleConstant& read = *back->GetMuscleClip();
        EXPECT_EQ(read.m_IndexArray[160], c.entry160) << c.version;
        EXPECT_EQ(read.m_IndexArray[51], c.entry51) << c.version;
        EXPECT_EQ(read.m_IndexArray[50], 50) << c.version;
        EXPECT_EQ(read.m_IndexArray[48], 48) << c.version;
        EXPECT_EQ(read.m_LoopTime, c.loopTime) << c.version;
    }
}

namespace
{
// A class id as version 1 of a binding stored it.
struct OldClassID
{
    int32_t id = -1;
};
// The first binding layout: the bound class as "classID".
struct GenericBindingVersion1
{
    uint32_t path = 7;
    uint32_t attribute = 2;
    PPtr<Object> script;
    OldClassID classID;
    uint8_t customType = 8;
    uint8_t isPPtrCurve = 0;
    // A switch for the test, not a stored field: Transfer does not pass it on but uses it to
    // decide whether the class is written at all.
    bool storesClassID = true;
    DECLARE_SERIALIZE(GenericBinding)
};
}

template<>
struct SerializeTraits<OldClassID>
{
    static const char* GetTypeString(const OldClassID*) { return "Type*"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    // Matches the single 32-bit id that Transfer passes on; the two must change together.
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(OldClassID& data, TransferFunction& transfer) { transfer.TransferBasicData(data.id); }
};

template<class TransferFunction>
void GenericBindingVersion1::Transfer(TransferFunction& transfer)
{
    // Marks the record as the first layout. The reader of the current binding goes by this number
    // when it takes the type id from "classID".
    transfer.SetVersion(1);
    TRANSFER(path);
    TRANSFER(attribute);
    TRANSFER(script);
    // With the switch off, the field is left out of the tree as well as out of the bytes, so the
    // reader sees a record that has no such member.
    if (storesClassID)
        TRANSFER(classID);
    TRANSFER(customType);
    TRANSFER(isPPtrCurve);
    // The two single bytes end at offset 26, or at 22 without the class id; aligning pads the
    // record to 28 or 24.
    transfer.Align();
}

TEST_F(AnimationClipStoredForm, VersionOneBindingsTakeTheirTypeIdFromTheStoredClass)
{
    GenericBindingVersion1 stored;
    stored.classID.id = 9998;
    GenericBinding binding;
    ASSERT_TRUE(SafeReadInto(stored, binding, "GenericBinding"));
    EXPECT_EQ(binding.typeID, 9998);
    EXPECT_EQ(binding.customType, 8);
    EXPECT_EQ(binding.path, 7u);

    stored.storesClassID = false;
    GenericBinding withoutClass;
    // The 5 is there to be overwritten. Without a stored class the upgrade must set -1, and a
    // target still holding its default could not show that it did.
    withoutClass.typeID = 5;
    ASSERT_TRUE(SafeReadInto(stored, withoutClass, "GenericBinding"));
    EXPECT_EQ(withoutClass.typeID, -1);
}

TEST_F(AnimationClipStoredForm, RenamedCompressionFlagAndMissingCompressedRecords)
{
    clip->SetCompressed(true);
    storedlayout::StoredObject stored;
    storedlayout::Store(*clip, stored);
    // Only the node's name changes, not its place or its bytes, so the read succeeds only if the
    // older name leads to the same flag.
    stored.tree.SetNodeName(stored.tree.Root().FindChild("m_Compressed"), "m_UseCompression");
    AnimationClip* back = NewClip("Back");
    ASSERT_TRUE(storedlayout::SafeRead(stored, *back));
    EXPECT_TRUE(back->IsCompressed());

    // Stored without the compressed records: the rotation curves the clip holds stay.
    const TransferInstructionFlags skip = kIgnoreHierarchyLinks | kDontReadObjectsFromDiskBeforeWriting;
    // Tree and bytes are both made anew with the same flags. Replacing only one of them would
    // leave a tree that no longer describes the bytes.
    GenerateObjectTypeTree(*clip, stored.tree, skip);
    WriteObjectToByteArray(*clip, stored.bytes, skip);
    AnimationClip* keeps = NewClip("Keeps");
    // The target holds a curve before the read. An empty result would mean that the absent records
    // were taken for an empty list.
    keeps->AddRotationCurve(AnimationCurveQuat(), "Kept");
    ASSERT_TRUE(storedlayout::SafeRead(stored, *keeps));
    ASSERT_EQ(keeps->GetRotationCurves().size(), 1u);
    EXPECT_EQ(keeps->GetRotationCurves()[0].path, "Kept");
}

// ---- The independent writer ---------------------------------------------------------------------

namespace
{
// A clip written by clip_fixture.py: its type tree and object bytes in the chosen byte order.
bool WriteIndependentClip(IndependentObject& clip, bool bigEndian, std::vector<std::string> options)
{
    // The animator's class id is passed in, so the script and the engine agree on it. The options
    // are taken by value, so this insertion does not reach the caller's list.
    options.insert(options.begin(), {"--animator-class", std::to_string(AnimatorStandIn::GetTypeStatic()->persistentTypeID)});
    return RunIndependentWriter("clip_fixture.py", options, bigEndian, clip);
}

bool SafeReadIndependent(const IndependentObject& stored, AnimationClip& target, bool bigEndian)
{
    SafeBinaryRead transfer;
    const uint64_t size = stored.bytes.size();
    // The swap flag is set only for big-endian data; little-endian bytes are read as they are.
    CachedReader& reader = transfer.Init(stored.tree.Root(), 0, size, kIgnoreHierarchyLinks | (bigEndian ? uint32_t(kSwapEndianess) : 0u), target.GetMemoryLabel());
    ByteArrayCacheReader source(stored.bytes);
    reader.InitRead(source, 0, size);
    transfer.ReadObject(target);
    // The error state is taken before End closes the transfer. End also runs while the byte source
    // still exists, since the source is declared after the transfer and destroyed first.
    const bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}

}

TEST_F(AnimationClipStoredForm, TheIndependentWriterWritesTheEngineBytes)
{
    FillLikeTheIndependentWriter(*clip);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    IndependentObject independent;
    // No options means the current layout, and little-endian matches what the engine writes here.
    // Any difference in order, padding or defaults between the two writers shows up as unequal
    // bytes.
    ASSERT_TRUE(WriteIndependentClip(independent, false, {}));
    EXPECT_TRUE(SameBytes(independent.bytes, bytes));

    AnimationClip* read = NewClip("Read");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, independent.bytes));
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(*read, again);
    EXPECT_TRUE(SameBytes(again, bytes));
}

// Older layouts from the independent writer, with their type trees, in both byte orders.
TEST_F(AnimationClipStoredForm, OlderIndependentLayoutsReadAlikeInBothByteOrders)
{
    AnimatorStandInModule animatorModule;
    struct Case
    {
        std::vector<std::string> options;
        const char* attribute;
        int32_t typeID;
        int32_t entry160;
        int32_t entry51;
        bool loopTime;
    };
    // The first row is the current layout. The others age one record each, so a changed
    // expectation belongs to that record alone: for instance, only the version 1 binding gets its
    // type id, 9997, from the stored class.
    const Case cases[] = {
        {{}, "MotionQ.w", 4, 160, 51, false},
        {{"--clip-version", "6"}, "MotionQ.w", 4, 160, 51, false},
        {{"--clip-version", "5"}, "MotionQ.w", 4, 160, 51, false},
        {{"--clip-version", "4"}, "RootQ.w", 4, 160, 51, false},
        {{"--muscle-version", "2"}, "MotionQ.w", 4, 157, 48, false},
        {{"--muscle-version", "1"}, "MotionQ.w", 4, 157, 48, true},
        {{"--binding-version", "1"}, "MotionQ.w", 9997, 160, 51, false},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
        {
            // Names the options and byte order in the failure messages, since the same checks run
            // for 14 combinations.
            const std::string what = ::testing::PrintToString(c.options) + (bigEndian ? " big-endian" : "");
            IndependentObject stored;
            ASSERT_TRUE(WriteIndependentClip(stored, bigEndian, c.options)) << what;
            AnimationClip* back = NewClip("Back");
            ASSERT_TRUE(SafeReadIndependent(stored, *back, bigEndian)) << what;
            ASSERT_EQ(back->GetFloatCurves().size(), 1u) << what;
            EXPECT_EQ(back->GetFloatCurves()[0].attribute, c.attribute) << what;
            // "m_AnimationType" 2 of the older layouts is not legacy.
            EXPECT_FALSE(back->IsLegacy()) << what;
            ASSERT_EQ(back->GetBindingConstant().genericBindings.size(), 1u) << what;
            EXPECT_EQ(back->GetBindingConstant().genericBindings[0].typeID, c.typeID) << what;
            const ClipMuscleConstant& constant = *back->GetMuscleClip();
            EXPECT_EQ(constant.m_IndexArray[160], c.entry160) << what;
            EXPECT_EQ(constant.m_IndexArray[51], c.entry51) << what;
            EXPECT_EQ(constant.m_IndexArray[50], 50) << what;
            EXPECT_EQ(constant.m_LoopTime, c.loopTime) << what;
            ASSERT_EQ(back->GetRotationCurves().size(), 1u) << what;
            EXPECT_EQ(back->GetRotationCurves()[0].curve.GetKey(1).value.w, 0.8f) << what;
            EXPECT_EQ(back->GetEvents()[0].functionName, "Step") << what;
            EXPECT_EQ(back->GetPPtrCurves()[0].curve[0].value.GetInstanceID(), InstanceID(42)) << what;
        }
}

// A binding entry stored without "m_Type" keeps the type of an entry not filled in yet.
TEST_F(AnimationClipStoredForm, ValueConstantsStoredWithoutTheirTypeKeepTheUnfilledType)
{
    struct Case { const char* kind; uint32_t type; };
    // The typed row shows that a stored type is used. The untyped row leaves the field out and
    // expects kLastType, the value of an entry not filled in.
    for (const Case& c : {Case{"typed", kIntType}, Case{"untyped", kLastType}})
        for (bool bigEndian : {false, true})
        {
            const std::string what = std::string(c.kind) + (bigEndian ? " big-endian" : "");
            IndependentObject stored;
            ASSERT_TRUE(WriteIndependentClip(stored, bigEndian, {"--value-constant", c.kind})) << what;
            AnimationClip* back = NewClip("Back");
            ASSERT_TRUE(SafeReadIndependent(stored, *back, bigEndian)) << what;
            const ValueArrayConstant& binding = *back->GetMuscleClip()->m_Clip.Get()->m_Binding.Get();
            ASSERT_EQ(binding.m_Count, 1u) << what;
            const ValueConstant& entry = binding.m_ValueArray.Get()[0];
            // Id and index must come through in both rows, so leaving out the type does not shift
            // its neighbours.
            EXPECT_EQ(entry.m_ID, 5u) << what;
            EXPECT_EQ(entry.m_Type, c.type) << what;
            EXPECT_EQ(entry.m_Index, 2u) << what;
        }
}

// ---- Damaged data --------------------------------------------------------------------------------

TEST_F(AnimationClipStoredForm, DamagedClipsFailTheLoadWithOneError)
{
    AnimationCurveVec3 euler;
    euler.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    // The clips here are also called "Walk", which keeps the 8-byte name that the offsets below
    // are counted from.
    AnimationClip* plain = NewClip("Walk");
    plain->AddEulerCurve(euler, "Hips");
    storedlayout::StoredObject plainStored;
    storedlayout::Store(*plain, plainStored);
    const dynamic_array<uint8_t>& plainBytes = plainStored.bytes;

    AnimationCurveQuat rotation;
    for (float t : {0.0f, 0.5f, 1.0f})
        rotation.AddKey(RotationKey(t));
    AnimationClip* compressed = NewClip("Walk");
    compressed->AddRotationCurve(rotation, "A");
    compressed->SetCompressed(true);
    storedlayout::StoredObject compressedStored;
    storedlayout::Store(*compressed, compressedStored);
    const dynamic_array<uint8_t>& compressedBytes = compressedStored.bytes;

    // Offsets: name (8), flags (4), "m_RotationCurves" count at 12, compressed count at 16, the
    // Euler count at 20 and its key count at 24; the first compressed record's path takes 8 bytes
    // from 20, its times 16 from 28, so its value count lies at 44. The Euler curve takes 64
    // bytes, so the sample rate lies at 104 and "m_MuscleClipSize" at 136.
    ASSERT_EQ(At<int32_t>(plainBytes, 24), 1);
    // The Euler curve ends at 24 + 64 = 88, four empty arrays add 16, which gives 104. Rate, wrap
    // mode and bounds take 32 more, up to the size at 136. These checks come before the damage, so
    // a changed layout fails here instead of a wrong field being overwritten.
    ASSERT_EQ(At<float>(plainBytes, 104), 60.0f);
    ASSERT_EQ(At<int32_t>(plainBytes, 140 + 68), 4);
    ASSERT_EQ(At<uint32_t>(compressedBytes, 28), 3u);
    ASSERT_EQ(At<uint32_t>(compressedBytes, 44), 3u);
    // The type-tree reader clamps a fixed array stored above its capacity (older writers may have
    // stored more); only the streamed reader, whose data comes from the current writer, refuses it.
    struct Case { const char* what; const storedlayout::StoredObject* source; void (*damage)(dynamic_array<uint8_t>&); bool treeRefuses; };
    // Except for the truncated one, each case keeps the length of the bytes and changes one
    // number, so the reader has to notice the contradiction itself. Both huge counts ask for far
    // more than the data holds, and the last leaves 3 times beside 2 values.
    const Case cases[] = {
        {"truncated", &plainStored, [](dynamic_array<uint8_t>& b) { b.resize(b.size() / 2); }, true},
        {"key count 0x7FFFFFFF", &plainStored, [](dynamic_array<uint8_t>& b) { Put<int32_t>(b, 24, 0x7FFFFFFF); }, true},
        {"muscle clip size 0xFFFFFFF0", &plainStored, [](dynamic_array<uint8_t>& b) { Put<uint32_t>(b, 136, 0xFFFFFFF0u); }, true},
        // The delta pose starts at 140; its goal count follows the root, look-at position and weight.
        {"goal count above the capacity", &plainStored, [](dynamic_array<uint8_t>& b) { Put<int32_t>(b, 140 + 68, 5); }, false},
        {"3 times and 2 values", &compressedStored, [](dynamic_array<uint8_t>& b) { Put<uint32_t>(b, 44, 2); }, true},
    };
    for (const Case& c : cases)
    {
        // The damage is done to a copy, because several cases share one source and must each start
        // from intact bytes.
        storedlayout::StoredObject damaged;
        damaged.tree = c.source->tree;
        damaged.bytes = c.source->bytes;
        c.damage(damaged.bytes);
        {
            AnimationClip* target = NewClip("Target");
            // The capture starts after the target has been made and ends with this block, so it
            // counts the errors of this one read only.
            LogCapture log;
            EXPECT_FALSE(ReadObjectFromByteArray(*target, damaged.bytes)) << c.what;
            EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what << "\n" << log.All();
        }
        if (!c.treeRefuses)
            continue;
        AnimationClip* target = NewClip("Target");
        LogCapture log;
        EXPECT_FALSE(storedlayout::SafeRead(damaged, *target)) << c.what << " (type tree)";
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what << " (type tree)\n" << log.All();
    }
}

TEST_F(AnimationClipStoredForm, ACompiledClipTheSamplersCannotReadIsDroppedWithOneError)
{
    const uint32_t kInfinityBits = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
    struct Case { const char* what; dynamic_array<uint32_t> stream; uint32_t curves; };
    // A frame is a time, a key count and the keys, each a curve index with four more words. The
    // first stream ends with a frame at 5 s. The second has a key for curve 3 although only one
    // curve is declared: 2 + 5 words, then 2 for the final frame.
    const Case cases[] = {
        {"last frame before +infinity", {0, 0, std::bit_cast<uint32_t>(5.0f), 0}, 0},
        {"key curve beyond the count", {0, 1, 3, 0, 0, 0, 0, kInfinityBits, 0}, 1},
    };
    for (const Case& c : cases)
    {
        AnimationClip* source = NewClip("Walk");
        // The rest of the clip is filled in validly, so the error can only come from the stream
        // that replaces the one FillClip made. The replaced array stays in the pool that owns it.
        FillClip(*source);
        StreamedClip& stream = source->GetMuscleClip()->m_Clip.Get()->m_StreamedClip;
        uint32_t* words = AnimationNewArray<uint32_t>(source->GetRuntimePool(), c.stream.size());
        memcpy(words, c.stream.data(), c.stream.size() * sizeof(uint32_t));
        stream.data.Set(words);
        stream.dataSize = uint32_t(c.stream.size());
        stream.curveCount = c.curves;
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*source, bytes);
        AnimationClip* target = NewClip("Target");
        LogCapture log;
        // The stored bytes are well formed, so the load succeeds, unlike in the test above. Only
        // the compiled clip is given up, and the error is reported once.
        EXPECT_TRUE(ReadObjectFromByteArray(*target, bytes)) << c.what;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what << "\n" << log.All();
        EXPECT_FALSE(target->HasMuscleClip()) << c.what;
    }
}
