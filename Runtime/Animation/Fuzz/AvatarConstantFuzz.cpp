// libFuzzer target: an avatar constant as stored in an avatar asset, read by the plain binary
// read or by the type-tree-driven read (as the current or an older version, so that the upgrades
// run), in either byte order, into a chunk allocator. Nothing may crash or allocate by an
// unchecked count; a constant that reads cleanly passed the index check, so its poses convert,
// its human bones take and give muscle values and its legs roll-solve; it writes a stream that
// reads back to the same bytes.
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/LimbSolvers.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/Fuzz/BlobFuzzHelpers.h"

namespace
{
// Longer inputs are skipped whole, not cut to this size.
const size_t kLargestInput = 1 << 16;

// Takes a constant that has passed AvatarConstantIsValid. The poses made here are not destroyed
// one by one; their memory is left to the allocator.
void Exercise(const AvatarConstant& constant, AnimationAllocator& allocator)
{
    if (const Skeleton* rig = constant.m_AvatarSkeleton.Get())
    {
        SkeletonPose* local = CreateSkeletonPose(*rig, allocator);
        SkeletonPose* global = CreateSkeletonPose(*rig, allocator);
        FUZZ_CHECK(local != nullptr && global != nullptr);
        // The stored pose is optional. Without it the conversions run on the pose as
        // CreateSkeletonPose left it.
        if (const SkeletonPose* pose = constant.m_AvatarSkeletonPose.Get())
            SkeletonPoseCopy(*pose, *local);
        SkeletonPoseComputeGlobal(*rig, *local, *global);
        // Converts back into the same local pose, so both directions run on the rig.
        SkeletonPoseComputeLocal(*rig, *global, *local);
    }
    // Everything after this follows m_Human, its skeleton and its pose without null tests, so it
    // must stay behind this check.
    if (!AvatarConstantIsHuman(constant))
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& skeleton = *human.m_Skeleton;
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    FUZZ_CHECK(local != nullptr && global != nullptr);
    SkeletonPoseCopy(*human.m_SkeletonPose, *local);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        int32_t node = human.m_HumanBoneIndex[bone];
        // A negative index marks a human bone that has no node in the skeleton.
        if (node < 0)
            continue;
        // Reads the node's muscle values and writes them straight back, which changes the local
        // pose in place for the steps after the loop.
        SkeletonSetDoF(skeleton, *local, SkeletonGetDoF(skeleton, *local, node), node);
    }
    // The global pose has to be computed after the loop, since the roll solve takes both poses and
    // they must describe the same stance.
    SkeletonPoseComputeGlobal(skeleton, *local, *global);
    LimbRollSolve(human, *local, *global, kLeftUpperLeg, kLeftLowerLeg);
}

// Builds a small avatar: a rig that is a chain of five nodes with IDs 100 to 104, and a human
// skeleton of three nodes with IDs 101 to 103, matching rig nodes 1 to 3. In both, the parent of
// node i is i - 1, so node 0 gets -1 and is the root.
AvatarConstant* MakeHumanoid(AnimationAllocator& allocator)
{
    Skeleton* rig = CreateSkeleton(5, 0, allocator);
    Skeleton* humanSkeleton = CreateSkeleton(3, 3, allocator);
    for (int32_t i = 0; i < 5; ++i)
    {
        rig->m_Node[i].m_ParentId = i - 1;
        rig->m_ID[i] = 100 + uint32_t(i);
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        humanSkeleton->m_Node[i].m_ParentId = i - 1;
        humanSkeleton->m_Node[i].m_AxesId = i;
        humanSkeleton->m_ID[i] = 101 + uint32_t(i);
    }
    SkeletonPose* rigPose = CreateSkeletonPose(*rig, allocator);
    SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, allocator);
    // Starts at 1 to leave the root in place; the two child nodes get an offset, so the leg's
    // bones have length.
    for (uint32_t i = 1; i < 3; ++i)
        humanPose->m_X[i].t = float3(0.0f, -0.4f, 0.0f);
    Human* human = CreateHuman(humanSkeleton, humanPose, 1, 1, allocator);
    // These are node indices in the human skeleton, not in the rig: the upper leg's 1 is the node
    // with ID 102, which is rig node 2.
    human->m_HumanBoneIndex[kHips] = 0;
    human->m_HumanBoneIndex[kLeftUpperLeg] = 1;
    human->m_HumanBoneIndex[kLeftLowerLeg] = 2;
    human->m_LeftHand.Set(CreateHand(allocator));
    return CreateAvatarConstant(rig, rigPose, nullptr, human, nullptr, -1, xform(), allocator);
}

void WriteSeeds(const char* folder)
{
    ChainedBlockAllocator pool(kMemAnimation);
    AvatarConstant* humanoid = MakeHumanoid(pool);
    Skeleton* rig = humanoid->m_AvatarSkeleton.Get();
    // Shares the rig and its pose with the humanoid, which works because both constants are built
    // in the same pool.
    AvatarConstant* rootMotion = CreateAvatarConstant(rig, humanoid->m_AvatarSkeletonPose.Get(), nullptr, nullptr, rig, 2, xform(), pool);
    AvatarConstant empty;
    struct Seed { const char* name; AvatarConstant* constant; } seeds[] = {{"humanoid", humanoid}, {"root-motion", rootMotion}, {"empty", &empty}};
    // Writes 24 seeds: three constants, two byte orders and four control values. Control 0 takes
    // the plain read; 2, 6 and 10 take the type-tree read as version 3, 1 and 2. The bytes are
    // written alike for all four; only the control byte differs.
    for (const Seed& s : seeds)
        for (bool swap : {false, true})
            for (uint8_t control : {0, 2, 6, 10})
            {
                dynamic_array<uint8_t> bytes = Write(*s.constant, pool, swap);
                // The control byte goes first because the target takes it off the front; with
                // swapping, 10 becomes 11 and the seed is named, for example, humanoid-11.
                std::string seed(1, char(control | (swap ? 1 : 0)));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string(s.name) + "-" + std::to_string(int(seed[0])), seed);
            }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAnimationNameConversions();
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLargestInput)
        return 0;
    fuzzsupport::FuzzInput input(data, size);
    uint8_t control = input.Byte();
    bool swap = (control & 1) != 0;
    bool safe = (control & 2) != 0;
    // Bits 2 and 3 pick the stored version of the safe read: 3, 1, 2, 3.
    int version = (control >> 2 & 3) == 1 ? 1 : (control >> 2 & 3) == 2 ? 2 : 3;
    dynamic_array<uint8_t> bytes = RemainingBytes(input);

    // Declared before the constant so that it outlives it: the parts the read creates are
    // allocated here.
    ChainedBlockAllocator pool(kMemAnimation);
    AvatarConstant constant;
    bool ok;
    if (safe)
    {
        AvatarConstant layout;
        TypeTree tree;
        Describe(layout, tree);
        // Only the version in the tree's root changes; the described fields stay those of the
        // current layout.
        tree.GetNode(tree.Root()).m_Version = uint16_t(version);
        ok = SafeRead(tree, bytes, constant, pool, swap);
    }
    else
        ok = Read(bytes, constant, pool, swap);
    // A rejected input is a normal outcome, not a failure of the target.
    if (!ok)
        return 0;
    // Asserted rather than used as a filter: a read that reports success must already have refused
    // bad indices.
    FUZZ_CHECK(AvatarConstantIsValid(constant));
    Exercise(constant, pool);

    CheckRewritesAlike(constant, pool, swap);
    return 0;
}
