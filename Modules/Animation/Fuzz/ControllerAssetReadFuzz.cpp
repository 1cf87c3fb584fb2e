// libFuzzer target: an AnimatorController, an AnimatorOverrideController or an AvatarMask read
// from arbitrary object bytes, through the streamed reader or the type-tree reader against the
// class's own tree, in either byte order. Whatever the bytes, the read stays inside them and sizes
// no allocation by a stored size or count; what read cleanly awakens, answers its queries and
// writes a stream that reads back to the same bytes.
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 type-tree road, 2 other byte order, 4 and 8 the class (0 controller, 4 override
// controller, 8 mask).
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;
// The class sits in the two bits above the road and byte-order bits. A choice of 6 is 4 + 2: (6 >>
// 2) & 3 = 1 selects the override controller, bit 2 asks for the other byte order, and bit 1 is
// clear, so the streamed reader is used.
const uint8_t kClassShift = 2;
const uint8_t kOverrideController = 1 << kClassShift;
const uint8_t kMask = 2 << kClassShift;
// Shared by the writer and both readers, so that what one transfers the others expect; changing it
// for one side alone would break the round trip.
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

struct Trees
{
    TypeTree* controller;
    TypeTree* overrideController;
    TypeTree* mask;
};

// Built on the first call and kept for the life of the process. The controller tree doubles as the
// "already built" mark, so the set-up calls run once however many inputs follow.
Trees& ClassTrees()
{
    static Trees s_Trees = {};
    if (s_Trees.controller == nullptr)
    {
        // The module's library brings renderer classes, whose set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testclasses::EnsureObjectModel();
        RegisterAnimationNameConversions();
        s_Trees.controller = fuzzsupport::NewOwnTypeTree<AnimatorController>();
        s_Trees.overrideController = fuzzsupport::NewOwnTypeTree<AnimatorOverrideController>();
        s_Trees.mask = fuzzsupport::NewOwnTypeTree<AvatarMask>();
    }
    return s_Trees;
}

// Goes through the streamed writer whichever road the object was read by, so both roads are held
// to the same round trip.
template<class T>
dynamic_array<uint8_t> Write(T& object, bool otherByteOrder)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kFlags, otherByteOrder);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    // Checked before the bytes are handed back, so that a failed write is not mistaken for a short
    // but valid stream.
    FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads into a fresh object; answers it when the read was clean, else destroys it.
template<class T>
T* Read(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, bool treeRoad, bool otherByteOrder)
{
    // The caller owns the object answered and must destroy it; on a failed read it is destroyed
    // here and the caller gets null.
    T* object = NewObject<T>();
    bool ok;
    if (treeRoad)
    {
        SafeBinaryRead transfer;
        // This reader takes the byte order as a flag, where the streamed one below takes it as a
        // constructor argument. Both must follow otherByteOrder, or one road would ignore the
        // choice bit.
        CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(),
            kFlags | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : TransferInstructionFlags(0)), object->GetMemoryLabel());
        ByteArrayCacheReader source(bytes);
        reader.InitRead(source, 0, bytes.size());
        transfer.ReadObject(*object);
        ok = !transfer.HasReadError();
        (void)transfer.End();
    }
    else
    {
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer(kFlags, object->GetMemoryLabel(), otherByteOrder);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        object->TransferStreamedRead(transfer);
        ok = !transfer.HasReadError();
        (void)transfer.GetCachedReader().End();
    }
    // A failed read may leave the object half filled, so it goes without being awakened or
    // queried.
    if (!ok)
    {
        DestroySingleObject(object);
        return nullptr;
    }
    return object;
}

// What read cleanly writes a stream that reads back to the same bytes.
template<class T>
void CheckRoundTrip(T& object, const TypeTree& tree, bool otherByteOrder)
{
    dynamic_array<uint8_t> written = Write(object, otherByteOrder);
    // Passing false for the road reads the stream back in the layout Write produced; the tree is
    // then unused and is passed just to satisfy the signature.
    T* again = Read<T>(written, tree, false, otherByteOrder);
    // Null is a failure here, unlike in ReadAndCheck: these bytes come from our own writer, not
    // from the fuzzer.
    FUZZ_CHECK(again != nullptr);
    dynamic_array<uint8_t> rewritten = Write(*again, otherByteOrder);
    // Sizes are compared first, since memcmp over written.size() bytes would run past a shorter
    // second stream. Two writes are compared rather than a write and the input, because Exercise
    // runs in between and may change the object.
    FUZZ_CHECK(rewritten.size() == written.size() && memcmp(rewritten.data(), written.data(), written.size()) == 0);
    DestroySingleObject(again);
}

void Exercise(AnimatorController& controller)
{
    // The constant is checked as it was read, before awakening. A controller without one is
    // accepted and goes on to the remaining calls.
    if (const ControllerConstant* constant = controller.GetControllerConstant(false))
        FUZZ_CHECK(CheckControllerConstant(*constant));
    controller.AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)controller.StringFromID(0);
    (void)FindBehaviourRange(controller.GetBehaviourRanges(), 0, 0);
}

void Exercise(AnimatorOverrideController& controller)
{
    controller.AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)controller.GetAnimationClips();
    (void)controller.GetOriginalClip(0);
    // Comes after the clip queries, so they meet the overrides as they were stored. The round trip
    // that follows then writes the list as the purge left it.
    controller.PurgeInvalidOverrides();
    (void)GetEffectiveAnimatorController(&controller);
}

void Exercise(AvatarMask& mask)
{
    // Every stored length reads as 13 parts, so the last part answers without an error.
    (void)mask.GetHumanoidBodyPartActive(kBodyPartRightHandIK);
    (void)mask.GetHumanPoseMask();
    // The skeleton mask is built in this local pool, so its result must not be kept beyond this
    // function.
    ChainedBlockAllocator pool(kMemAnimation);
    (void)mask.GetSkeletonMask(pool);
}

// Overload resolution on T picks the matching Exercise, so a new class needs its own overload as
// well as a case in the entry point. Null from Read means rejected input, which is an ordinary
// outcome.
template<class T>
void ReadAndCheck(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, uint8_t choice)
{
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    T* object = Read<T>(bytes, tree, (choice & kTreeRoad) != 0, otherByteOrder);
    if (object == nullptr)
        return;
    Exercise(*object);
    CheckRoundTrip(*object, tree, otherByteOrder);
    DestroySingleObject(object);
}

void WriteSeeds(const char* folder)
{
    // Called for its set-up, not its result: seeds are written from LLVMFuzzerInitialize, before
    // any input has prepared the object model that NewObject needs.
    ClassTrees();
    ChainedBlockAllocator pool(kMemAnimation);
    AnimatorController* blankController = NewObject<AnimatorController>();
    fuzzsupport::WriteObjectSeeds(folder, "controller-blank", *blankController);
    // A controller with one layer over one empty state machine, names, clips and behaviour ranges.
    AnimatorController* layered = NewObject<AnimatorController>();
    {
        // Filled in as stored data, written to bytes and then read into the controller, so the
        // seed comes from an object that has passed through the real reader.
        controllertest::StoredController stored;
        stored.m_Name = "Layered";
        LayerConstant* layer = CreateLayerConstant(0, 0, pool);
        StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
        machine->m_MotionSetCount = 1;
        stored.constant = CreateControllerConstant(1, &layer, 1, &machine, nullptr, nullptr, pool);
        stored.m_ControllerSize = 256;
        stored.m_TOS.push_back({1u, core::string("Base Layer")});
        stored.m_AnimationClips.push_back(PPtr<AnimationClip>::FromInstanceID(2));
        stored.ranges = {1, 0, 0, 1};
        stored.m_StateMachineBehaviourIndices = {0};
        stored.m_StateMachineBehaviours.push_back(PPtr<MonoBehaviour>::FromInstanceID(4));
        const dynamic_array<uint8_t> bytes = controllertest::WriteStored(stored, pool);
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer(kFlags, layered->GetMemoryLabel(), false);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        layered->TransferStreamedRead(transfer);
        // Both halves matter: a clean read that yields no constant would leave a seed without the
        // layer and state machine built above.
        FUZZ_CHECK(!transfer.HasReadError() && layered->GetControllerConstant(false) != nullptr);
        (void)transfer.GetCachedReader().End();
        fuzzsupport::WriteObjectSeeds(folder, "controller-layered", *layered);
    }
    AnimatorOverrideController* overrideController = NewObject<AnimatorOverrideController>();
    // The override controller refers to the blank one by instance id, so all four objects are kept
    // until the last seed is written.
    overrideController->SetController(blankController->GetInstanceID());
    overrideController->SetOverrideClip(2, 4, false);
    // The last argument is the class part of the choice byte: (4 >> 2) & 3 = 1 leads to the
    // override controller case.
    fuzzsupport::WriteObjectSeeds(folder, "override", *overrideController, kOverrideController);
    AvatarMask* mask = NewObject<AvatarMask>();
    mask->SetName("seed");
    mask->SetHumanoidBodyPartActive(kBodyPartHead, false);
    // The count is set first so that transforms 0 and 1 exist when their paths are assigned.
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, core::string("Hips"));
    mask->SetTransformPath(1, core::string("Hips/Spine"));
    mask->SetTransformWeight(0, 1.0f);
    fuzzsupport::WriteObjectSeeds(folder, "mask", *mask, kMask);
    for (Object* o : std::initializer_list<Object*>{blankController, layered, overrideController, mask})
        DestroySingleObject(o);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

// The first byte is the choice and the rest are the object's bytes, so a mutation of the first
// byte sends the same object bytes down another road or to another class.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trees& trees = ClassTrees();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    switch ((choice >> kClassShift) & 3)
    {
    case 0:
        ReadAndCheck<AnimatorController>(bytes, *trees.controller, choice);
        break;
    case 1:
        ReadAndCheck<AnimatorOverrideController>(bytes, *trees.overrideController, choice);
        break;
    // Takes both 2 and 3, so choices 8 and 12 each read a mask and no class value goes unused.
    // Bits above these two are ignored.
    default:
        ReadAndCheck<AvatarMask>(bytes, *trees.mask, choice);
        break;
    }
    return 0;
}
