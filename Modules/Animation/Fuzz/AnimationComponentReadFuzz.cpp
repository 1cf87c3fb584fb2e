// libFuzzer target: a legacy Animation component read from arbitrary object bytes, through the
// streamed reader or the type-tree reader against the class's own tree, in either byte order.
// Whatever the bytes, the read stays inside them; what read cleanly keeps its culling type in
// range, builds its states (its clip references name nothing) and writes a stream that reads
// back to the same bytes.
#include "Modules/Animation/Legacy/Animation.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
// The first input byte picks the reader and the byte order, and the rest is the object. A failed
// read ends the run; an object that read cleanly is checked, written, read again and written once
// more, and the two written streams are compared. ClassTree has to run before any object is made,
// because it also sets up the object model, so seeding and fuzzing both call it first.
const uint8_t kTreeRoad = 1;
// The two bits combine: a choice byte of 3 means the type-tree reader with the other byte order, 0
// the streamed reader with the usual one. Higher bits are ignored.
const uint8_t kOtherByteOrder = 2;
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

// Built on the first call and kept for the life of the process, so later inputs pay nothing for
// it.
TypeTree& ClassTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        // The module's library brings renderer classes, whose set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testclasses::EnsureObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<Animation>();
    }
    return *s_Tree;
}

dynamic_array<uint8_t> Write(Animation& animation, bool otherByteOrder)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kFlags, otherByteOrder);
    transfer.GetCachedWriter().InitWrite(target);
    animation.TransferStreamedWrite(transfer);
    // Completing the write comes before `bytes` is returned, so that nothing is left behind in the
    // writer's cache.
    FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// The caller owns the result and must destroy it. Null means a read error, in which case the
// half-read object has already been destroyed here.
Animation* Read(const dynamic_array<uint8_t>& bytes, bool treeRoad, bool otherByteOrder)
{
    Animation* animation = NewObject<Animation>();
    bool ok;
    if (treeRoad)
    {
        SafeBinaryRead transfer;
        // This road takes the byte order as a flag, where the streamed reader takes it as a
        // constructor argument.
        CachedReader& reader = transfer.Init(ClassTree().Root(), 0, bytes.size(),
            kFlags | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : TransferInstructionFlags(0)), animation->GetMemoryLabel());
        ByteArrayCacheReader source(bytes);
        reader.InitRead(source, 0, bytes.size());
        transfer.ReadObject(*animation);
        ok = !transfer.HasReadError();
        (void)transfer.End();
    }
    else
    {
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer(kFlags, animation->GetMemoryLabel(), otherByteOrder);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        animation->TransferStreamedRead(transfer);
        ok = !transfer.HasReadError();
        (void)transfer.GetCachedReader().End();
    }
    if (!ok)
    {
        DestroySingleObject(animation);
        return nullptr;
    }
    return animation;
}

void WriteSeeds(const char* folder)
{
    // Called for its set-up alone; the tree itself is not used here.
    ClassTree();
    Animation* animation = NewObject<Animation>();
    animation->SetWrapMode(2);
    animation->SetCullingType(1);
    animation->SetAnimatePhysics(true);
    Animation::Clips clips;
    clips.push_back(PPtr<AnimationClip>::FromInstanceID(2));
    clips.push_back(PPtr<AnimationClip>::FromInstanceID(4));
    animation->SetClips(clips);
    fuzzsupport::WriteObjectSeeds(folder, "animation", *animation);
    DestroySingleObject(animation);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClassTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    Animation* animation = Read(bytes, (choice & kTreeRoad) != 0, otherByteOrder);
    if (animation == nullptr)
        return 0;
    // Tested after either reader, so both must keep the stored values 2 and 3 from reaching the
    // component.
    FUZZ_CHECK(animation->GetCullingType() != 2 && animation->GetCullingType() != 3);
    (void)animation->GetStateCount();
    dynamic_array<uint8_t> written = Write(*animation, otherByteOrder);
    // Write produces the streamed form, so the second read takes that road even when the input
    // came through the type tree. The byte order must match the one just written.
    Animation* again = Read(written, false, otherByteOrder);
    FUZZ_CHECK(again != nullptr);
    dynamic_array<uint8_t> rewritten = Write(*again, otherByteOrder);
    // The comparison is with the first written stream, not the input, whose bytes may differ once
    // values are brought into range. Sizes are compared first, so memcmp stays inside both arrays.
    FUZZ_CHECK(rewritten.size() == written.size() && memcmp(rewritten.data(), written.data(), written.size()) == 0);
    DestroySingleObject(again);
    DestroySingleObject(animation);
    return 0;
}
