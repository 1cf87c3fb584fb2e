/*
 * Moves poses between skeletons and body terms in both directions, on one human and from one human
 * to another of different build. Converter holds a humanoid, with limbs and arm roll changed if
 * asked, and the buffers its conversions need. Write leaves its skeleton pose in poses.L() and the
 * human pose it worked with in work; Read takes a local skeleton pose and fills a HumanPose. Tests
 * chain the two and compare muscles, goals or translation freedoms.
 */
#include "Runtime/Testing/Animation/HumanRigPoses.h"
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include <gtest/gtest.h>

namespace
{
// A humanoid and the work poses its conversions need.
struct Converter
{
    // The comma expression runs Reshape, and with it SetUp, before the buffers are built from the
    // skeleton. That works because humanoid is declared ahead of poses and is already constructed
    // by then.
    Converter(AnimationAllocator& heap, const SyntheticHumanoidOptions& options = {}, float limbScale = 1.0f, float armRoll = 0.0f)
        : humanoid(heap, options), poses((Reshape(limbScale, armRoll), *humanoid.skeleton), heap)
    {
    }

    // Limbs lengthened from their top bone and the upper arms' rest roll turned before set-up.
    void Reshape(float limbScale, float armRoll)
    {
        SkeletonPose& global = *humanoid.global;
        const Skeleton& skeleton = *humanoid.skeleton;
        for (int32_t top : {kLeftUpperArm, kRightUpperArm, kLeftUpperLeg, kRightUpperLeg})
        {
            int32_t topNode = humanoid.Node(top);
            const float3 origin = global.m_X[topNode].t;
            // Walks up from each node to learn whether it hangs below the top bone. The walk
            // starts at the parent, so the top bone itself stays put, and a negative parent ends
            // it at the root.
            for (uint32_t node = 0; node < skeleton.m_Count; ++node)
                for (int32_t up = skeleton.m_Node[node].m_ParentId; up >= 0; up = skeleton.m_Node[up].m_ParentId)
                    if (up == topNode)
                    {
                        // Scaled about the top bone's position: with a factor of 1.3, a joint 0.5
                        // away along an axis ends up 0.65 away.
                        float3& p = global.m_X[node].t;
                        p = float3(origin.x + limbScale * (p.x - origin.x), origin.y + limbScale * (p.y - origin.y), origin.z + limbScale * (p.z - origin.z));
                        break;
                    }
        }
        for (int32_t arm : {kLeftUpperArm, kRightUpperArm})
            global.m_X[humanoid.Node(arm)].q = AxisAngle(float3(1, 0, 0), armRoll);
        // The edits were made in global space; local transforms have to be derived again before
        // SetUp, or the two poses would describe different rigs.
        SkeletonPoseComputeLocal(skeleton, global, *humanoid.local);
        humanoid.SetUp();
    }

    // Is not handed poses.L(), where Write leaves its result, so that result can be passed
    // straight in. The other four buffers may be overwritten.
    bool Read(const SkeletonPose& local, HumanPose& out, const float4* reference = nullptr)
    {
        return Human::SkeletonPoseToHumanPose(*humanoid.human, local, out, poses.G(), poses.G2(), poses.L2(), poses.W(), reference);
    }
    // A second pose b, when given, supplies the goals and the muscles, while a still places the
    // body.
    bool Write(const HumanPose& pose, const HumanPose* b = nullptr, const xform& x = xform())
    {
        return Human::HumanPoseToSkeletonPose(*humanoid.human, pose, b, x, work, poses.L(), poses.W2());
    }

    // Must stay ahead of poses, because members are constructed in the order they are declared.
    SyntheticHumanoid humanoid;
    RigPoses poses;
    HumanPose work;
};

float MaxMuscleDifference(const HumanPose& a, const HumanPose& b)
{
    float worst = 0.0f;
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        worst = std::fmax(worst, std::fabs(a.m_DoFArray[i] - b.m_DoFArray[i]));
    return worst;
}

// Muscles drawn within each muscle's limits; the hands stay neutral.
void SetBodyMuscles(HumanPose& pose, std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> unit(-range, range);
    pose.Clear();
    for (float& value : pose.m_DoFArray)
        value = unit(random);
}
}

TEST(HumanRetarget, ReferencePoseReadsAsItsOwnMusclesWithGoalsRelativeToTheRoot)
{
    LabelAllocator heap(kMemAnimation);
    Converter c(heap);
    const Human& human = *c.humanoid.human;
    HumanPose out, direct;
    out.Clear();
    direct.Clear();
    ASSERT_TRUE(c.Read(*c.humanoid.reference, out));
    // The muscle frames carry the relaxed pose as zero, so the T-pose reads as its own muscles
    // (stretched forearms, lowered arms): the conversion must add nothing to them.
    Human::SkeletonPoseToMuscles(human, *c.humanoid.reference, direct);
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(out.m_DoFArray[i], direct.m_DoFArray[i], 1e-4f) << GetMuscleName(int32_t(i));
    const SkeletonPose& global = *c.humanoid.global;
    xform root = out.m_RootX;
    // The root position is stored divided by the human's scale, so it is multiplied back before it
    // is compared with bone positions.
    root.t = float3(root.t.x * human.m_Scale, root.t.y * human.m_Scale, root.t.z * human.m_Scale);
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        const xform& x = out.m_GoalArray[goal].m_X;
        EXPECT_TRUE(x.s == float3(1, 1, 1) && x.s.w == 0.0f) << goal;
        // Back to the avatar's space: the goal bone's position, a foot one foot length ahead.
        float3 world = math::QuatRotate(root.q, float3(x.t.x * human.m_Scale, x.t.y * human.m_Scale, x.t.z * human.m_Scale));
        world = float3(world.x + root.t.x, world.y + root.t.y, world.z + root.t.z);
        float4 q = math::QuatMul(root.q, x.q);
        int32_t bone = humanpose::kGoalLimbs[goal].end;
        float3 bonePosition = global.m_X[c.humanoid.Node(bone)].t;
        Axes axes;
        Human::GetBoneAxes(axes, human, bone);
        // Goals 0 and 1 are the feet: their goal lies one foot length along the goal's own x axis,
        // while the hand goals sit on the bone.
        float3 ahead = goal < 2 ? math::QuatRotate(q, float3(axes.m_Length, 0, 0)) : float3();
        EXPECT_LE(MaxDifference(world, float3(bonePosition.x + ahead.x, bonePosition.y + ahead.y, bonePosition.z + ahead.z)), 1e-4f) << goal;
    }
    // The way back takes the foot offset out again; goals stay relative to the root.
    ASSERT_TRUE(c.Write(out));
    for (int32_t goal = 0; goal < 2; ++goal)
    {
        float3 bonePosition = global.m_X[c.humanoid.Node(humanpose::kGoalLimbs[goal].end)].t;
        // The expected value undoes the root: subtract its position, then turn by the inverse
        // rotation. It isn't divided by the scale, since Write leaves the goals in skeleton units.
        float3 relative = math::QuatRotate(math::Conjugate(root.q), Sub3(bonePosition, root.t));
        EXPECT_LE(MaxDifference(c.work.m_GoalArray[goal].m_X.t, relative), 1e-4f) << goal;
    }
}

TEST(HumanRetarget, RootGoesToNodeZeroAndASecondPoseGivesGoalsAndMuscles)
{
    LabelAllocator heap(kMemAnimation);
    Converter c(heap);
    // With a scale of 1 the root passes through unchanged, which allows the comparison bit by bit
    // below.
    c.humanoid.human->m_Scale = 1.0f;
    HumanPose a = MakeFilledPose(11), b = MakeFilledPose(12);
    std::mt19937 random(5);
    SetBodyMuscles(a, random, 0.5f);
    SetBodyMuscles(b, random, 0.5f);
    a.m_RootX = RandomXform(random);
    b.m_GoalArray[2].m_X = RandomXform(random);
    ASSERT_TRUE(c.Write(a));
    EXPECT_TRUE(SameBits(c.poses.L().m_X[0], a.m_RootX));
    // The next Write reuses poses.L(), so each single result is set aside first: a's in L2 and b's
    // in G2. Write is handed neither of those two, so both survive the combined call.
    SkeletonPoseCopy(c.poses.L(), c.poses.L2());
    ASSERT_TRUE(c.Write(b));
    SkeletonPoseCopy(c.poses.L(), c.poses.G2());

    ASSERT_TRUE(c.Write(a, &b));
    EXPECT_TRUE(c.work.m_GoalArray[2].m_X.t == b.m_GoalArray[2].m_X.t);
    int32_t hips = c.humanoid.Node(kHips);
    EXPECT_TRUE(SameBits(c.poses.L().m_X[hips], c.poses.L2().m_X[hips]));
    // Node 0 is left out because it carries the root, and the hips because they follow a; the
    // rotations of the other nodes must match those from b alone.
    for (uint32_t node = 1; node < c.humanoid.skeleton->m_Count; ++node)
    {
        if (int32_t(node) != hips)
        {
            EXPECT_LE(MaxDifference(c.poses.L().m_X[node].q, c.poses.G2().m_X[node].q), 1e-6f) << node;
        }
    }
}

TEST(HumanRetarget, RandomMusclesRoundTripOnOneHuman)
{
    LabelAllocator heap(kMemAnimation);
    Converter c(heap);
    std::mt19937 random(1);
    HumanPose in, out;
    for (int i = 0; i < 200; ++i)
    {
        SetBodyMuscles(in, random, 1.0f);
        // A missing bone can't give its muscles back, so they are folded into their neighbours
        // first; otherwise the input could not be expected to return.
        HumanPose::AdjustMusclesForMissingBones(*c.humanoid.human, in);
        ASSERT_TRUE(c.Write(in));
        out.Clear();
        ASSERT_TRUE(c.Read(c.poses.L(), out));
        ASSERT_LE(MaxMuscleDifference(in, out), 1e-4f) << "vector " << i;
    }
}

TEST(HumanRetarget, MusclesCarryOverToLongerLimbsAndAnotherArmRoll)
{
    LabelAllocator heap(kMemAnimation);
    Converter a(heap);
    // The second human has limbs 1.3 times as long and upper arms rolled by 0.6 radians.
    Converter b(heap, {}, 1.3f, 0.6f);
    HumanPose neutral;
    neutral.Clear();
    ASSERT_TRUE(b.Read(*b.humanoid.reference, neutral));
    // Both references are the same T-pose in body terms, whatever B's proportions and arm roll.
    HumanPose reference;
    reference.Clear();
    ASSERT_TRUE(a.Read(*a.humanoid.reference, reference));
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(neutral.m_DoFArray[i], reference.m_DoFArray[i], 1e-4f) << GetMuscleName(int32_t(i));

    std::mt19937 random(2);
    HumanPose in, middle, out;
    for (int i = 0; i < 200; ++i)
    {
        SetBodyMuscles(in, random, 1.0f);
        ASSERT_TRUE(a.Write(in));
        middle.Clear();
        ASSERT_TRUE(a.Read(a.poses.L(), middle));
        ASSERT_TRUE(b.Write(middle));
        out.Clear();
        ASSERT_TRUE(b.Read(b.poses.L(), out));
        // Compares what was read from A's skeleton with what came back from B's, so the first leg
        // of the trip, from in to middle, doesn't count towards the error.
        ASSERT_LE(MaxMuscleDifference(middle, out), 1e-3f) << "vector " << i;
    }
}

TEST(HumanRetarget, TranslationFreedoms)
{
    LabelAllocator heap(kMemAnimation);
    Converter c(heap);
    c.humanoid.human->m_HasTDoF = true;
    HumanPose out;
    out.Clear();
    // Recognisable values that no conversion would produce here, so a write to any of them shows.
    for (float3& value : out.m_TDoFArray)
        value = float3(7, 8, 9);
    // No reference offsets: the caller's values stay.
    ASSERT_TRUE(c.Read(*c.humanoid.reference, out));
    for (const float3& value : out.m_TDoFArray)
        EXPECT_TRUE(value == float3(7, 8, 9));

    // Offsets of the reference pose read back as zero freedoms.
    float4 reference[kHumanTDoFCount];
    // Stores the offsets of the rest pose; later reads measure freedoms against them, which is why
    // the unmoved reference then gives zero.
    Human::ComputeTDoFReference(*c.humanoid.human, c.poses.W(), reference);
    out.Clear();
    ASSERT_TRUE(c.Read(*c.humanoid.reference, out, reference));
    for (const float3& value : out.m_TDoFArray)
        EXPECT_LE(MaxDifference(value, float3()), 1e-5f);

    // Freedoms written onto the skeleton read back.
    HumanPose moved;
    moved.Clear();
    std::mt19937 random(8);
    std::uniform_real_distribution<float> small(-0.05f, 0.05f);
    for (float3& value : moved.m_TDoFArray)
        value = float3(small(random), small(random), small(random));
    ASSERT_TRUE(c.Write(moved));
    out.Clear();
    // Uses the same reference offsets, so just the displacement added by Write comes back.
    ASSERT_TRUE(c.Read(c.poses.L(), out, reference));
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
        EXPECT_LE(MaxDifference(out.m_TDoFArray[i], moved.m_TDoFArray[i]), 1e-4f) << i;

    // A reference bone flat on one axis gives no freedom on that axis.
    SkeletonPoseCopy(*c.humanoid.reference, c.poses.L());
    int32_t hips = c.humanoid.Node(kHips);
    // Zero scale on y flattens everything below the hips, so converting an offset back into that
    // space would divide by zero on this axis.
    c.poses.L().m_X[hips].s = float3(1, 0, 1);
    SkeletonPoseComputeGlobal(*c.humanoid.skeleton, c.poses.L(), c.poses.G());
    SkeletonPoseCopy(c.poses.L(), c.poses.L2());
    float4 zero[kHumanTDoFCount];
    HumanPose flat;
    flat.Clear();
    Human::ComputeTDoF(*c.humanoid.human, c.poses.G(), zero, flat, c.poses.L2(), c.poses.G2());
    // Sums the other two axes, so the test can't pass merely because the computation returned zero
    // everywhere.
    float elsewhere = 0.0f;
    for (int32_t pair : {0, 4, 5})
    {
        EXPECT_EQ(flat.m_TDoFArray[pair].y, 0.0f) << pair;
        elsewhere += std::fabs(flat.m_TDoFArray[pair].x) + std::fabs(flat.m_TDoFArray[pair].z);
    }
    EXPECT_GT(elsewhere, 1e-3f);
}
