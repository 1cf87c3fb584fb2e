// libFuzzer target: an Avatar read from arbitrary object bytes, through the streamed reader or the
// type-tree reader against the class's own tree, in either byte order. Whatever the bytes, the
// read stays inside them and sizes no allocation by the stored constant size or table count; an
// avatar that read cleanly passes the constant's index check, survives its consistency repair and
// writes a stream that reads back to the same bytes.
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/AvatarTestSupport.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 type-tree road, 2 other byte order.
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

TypeTree& AvatarTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        // The module's library brings renderer classes, whose set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testclasses::EnsureObjectModel();
        RegisterAnimationNameConversions();
        s_Tree = fuzzsupport::NewOwnTypeTree<Avatar>();
    }
    return *s_Tree;
}

dynamic_array<uint8_t> Write(Avatar& avatar, bool otherByteOrder)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kFlags, otherByteOrder);
    transfer.GetCachedWriter().InitWrite(target);
    avatar.TransferStreamedWrite(transfer);
    FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

void WriteSeeds(const char* folder)
{
    AvatarTree();
    ChainedBlockAllocator pool(kMemAnimation);
    Avatar* humanoid = NewObject<Avatar>();
    humanoid->SetName("seed");
    AvatarTOS tos;
    tos.emplace(0u, core::string(""));
    humanoid->SetAvatarConstant(*avatartest::MakeHumanoidConstant(pool), tos);
    humanoid->AddToTOS("Hips");
    humanoid->AddToTOS("Hips/Spine");
    fuzzsupport::WriteObjectSeeds(folder, "humanoid", *humanoid);
    Avatar* blank = NewObject<Avatar>();
    fuzzsupport::WriteObjectSeeds(folder, "blank", *blank);
    DestroySingleObject(humanoid);
    DestroySingleObject(blank);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree& tree = AvatarTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    Avatar* avatar = NewObject<Avatar>();
    bool ok;
    if ((choice & kTreeRoad) != 0)
    {
        SafeBinaryRead transfer;
        CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), kFlags | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : TransferInstructionFlags(0)), avatar->GetMemoryLabel());
        ByteArrayCacheReader source(bytes);
        reader.InitRead(source, 0, bytes.size());
        transfer.ReadObject(*avatar);
        ok = !transfer.HasReadError();
        (void)transfer.End();
    }
    else
    {
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer(kFlags, avatar->GetMemoryLabel(), otherByteOrder);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        avatar->TransferStreamedRead(transfer);
        ok = !transfer.HasReadError();
        (void)transfer.GetCachedReader().End();
    }
    if (ok)
    {
        FUZZ_CHECK(avatar->IsValid());
        FUZZ_CHECK(AvatarConstantIsValid(*avatar->GetAsset()));
        avatar->CheckConsistency();
        dynamic_array<uint8_t> written = Write(*avatar, otherByteOrder);
        Avatar* again = NewObject<Avatar>();
        ByteArrayCacheReader source(written);
        StreamedBinaryRead transfer(kFlags, again->GetMemoryLabel(), otherByteOrder);
        transfer.GetCachedReader().InitRead(source, 0, written.size());
        again->TransferStreamedRead(transfer);
        FUZZ_CHECK(!transfer.HasReadError());
        (void)transfer.GetCachedReader().End();
        dynamic_array<uint8_t> rewritten = Write(*again, otherByteOrder);
        FUZZ_CHECK(rewritten.size() == written.size() && memcmp(rewritten.data(), written.data(), written.size()) == 0);
        DestroySingleObject(again);
    }
    DestroySingleObject(avatar);
    return 0;
}
