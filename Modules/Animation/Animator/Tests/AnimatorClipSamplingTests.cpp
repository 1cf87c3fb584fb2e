// Sampling one clip through an Animator: the pose lands on the hierarchy while the Animator's own
// bindings, graph and root state stay as they were; without a controller the legacy sampler takes
// over and reports that non-legacy clips need one; a second sampling replaces the first's data.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"

namespace animatorsamplingtest
{
// Looked up in the captured log, so it has to change together with the message the legacy sampler
// reports.
const char* const kNonLegacyError = "Non-Legacy animations cannot be sampled outside the Editor without an Animator";

// Builds a character with one child and an Animator that has no controller yet. Tests create clips
// and controllers through the helpers, which list them in `objects` for TearDown.
class AnimatorClipSamplingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        CreateDirectorManager();
        CreatePropertyBindingCache();
        OnAnimationEngineInitialized();
        character = CreateGameObject("Character", "Transform", nullptr);
        // The name matters: the clips from MoveClip address their curve by the path "Child".
        child = bindingtest::MakeNode("Child", character);
        animator = static_cast<Animator*>(AddComponentByName(*character, "Animator", nullptr));
    }
    void TearDown() override
    {
        // The hierarchy goes first because its Animator still refers to the clips and controllers
        // in `objects`; the managers go last, when nothing that uses them is left.
        DestroyGameObjectHierarchy(*character);
        for (Object* o : objects)
            DestroySingleObject(o);
        OnAnimationEngineCleanup();
        DestroyPropertyBindingCache();
        DestroyDirectorManager();
    }
    // Child.x from startX to startX + 1 over one second.
    AnimationClip* MoveClip(float startX)
    {
        // At time t the child stands at startX + t, so a clip starting at 10 and sampled at 0.5
        // puts it at 10.5.
        AnimationClip* clip = animatorscene::NewPositionClip("Child", {startX, 0.0f, 0.0f}, {startX + 1.0f, 0.0f, 0.0f});
        objects.push_back(clip);
        return clip;
    }
    // One layer whose looping state plays `clip`.
    AnimatorController* Controller(AnimationClip* clip)
    {
        using namespace controller_test;
        StateConstant* state = AnimationNew<StateConstant>(pool);
        state->m_Loop = true;
        state->m_BlendTreeCount = 1;
        state->m_BlendTreeConstantArray.Set(References<BlendTreeConstant>(1, pool));
        // The tree plays clip number 0, an index into the controller's clip list; `clip` is the
        // first and only entry pushed there below.
        state->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(0, pool));
        state->m_BlendTreeConstantIndexCount = 1;
        // Maps the machine's single motion set to blend tree 0 of this state.
        state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
        state->m_BlendTreeConstantIndexArray[0] = 0;
        StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
        machine->m_MotionSetCount = 1;
        machine->m_StateConstantCount = 1;
        machine->m_StateConstantArray.Set(References<StateConstant>(1, pool));
        machine->m_StateConstantArray[0].Set(state);
        LayerConstant* layer = CreateLayerConstant(0, 0, pool);
        // The same layout describes the controller's values and sizes the default values made from
        // it, so the two cannot disagree.
        ValueArrayConstant* layout = MakeLayout(pool);
        controllertest::StoredController stored;
        stored.m_Name = "Sampler";
        stored.constant = CreateControllerConstant(1, &layer, 1, &machine, layout, CreateValueArray(*layout, pool), pool);
        stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        // The controller is not filled in directly: its constants are written to the stored form
        // and read back, followed by AwakeFromLoad, which is the path of a loaded asset.
        const dynamic_array<uint8_t> bytes = controllertest::WriteStored(stored, pool);
        AnimatorController* controller = NewObject<AnimatorController>();
        objects.push_back(controller);
        EXPECT_TRUE(ReadObjectFromByteArray(*controller, bytes));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    float ChildX() const { return child->QueryTransform()->GetLocalPosition().x; }

    // Owns the constants from which Controller writes the stored form, so they need no deletion of
    // their own.
    ChainedBlockAllocator pool{kMemAnimation};
    GameObject* character = nullptr;
    GameObject* child = nullptr;
    Animator* animator = nullptr;
    std::vector<Object*> objects;
};

// What sampling must leave alone: the Animator's own records and their contents.
struct AnimatorSnapshot
{
    // Keeps the binding records, which are mostly pointers, and also copies the root state and
    // position values they point to. Sampling could change those contents in place while every
    // pointer stays the same.
    explicit AnimatorSnapshot(const Animator& a)
        : avatar(a.GetAvatarBinding()), controller(a.GetControllerBinding()), graph(a.GetGraphHandle()), output(a.GetOutputHandle()),
          flags(a.GetStateFlags())
    {
        if (avatar.rootState != nullptr)
            root = *avatar.rootState;
        // Without pose buffers `values` is null and the loop does not run, leaving `positions`
        // empty.
        const ValueArray* values = avatar.poseBuffers != nullptr ? avatar.poseBuffers->m_ValueArray : nullptr;
        for (uint32_t i = 0; values != nullptr && i < values->m_PositionCount; ++i)
            positions.push_back(values->m_PositionValues[i]);
    }
    // Compares the records first and their contents second. Call it for an Animator that was
    // initialised before the snapshot, as the pose buffers are read here without a null check.
    void ExpectSame(const Animator& a) const
    {
        const AvatarBindingData& nowAvatar = a.GetAvatarBinding();
        const ControllerBindingData& nowController = a.GetControllerBinding();
        EXPECT_EQ(nowAvatar.avatarConstant, avatar.avatarConstant);
        EXPECT_EQ(nowAvatar.poseBuffers, avatar.poseBuffers);
        EXPECT_EQ(nowAvatar.rootState, avatar.rootState);
        EXPECT_EQ(nowAvatar.transformBindings, avatar.transformBindings);
        EXPECT_EQ(nowAvatar.bound, avatar.bound);
        EXPECT_EQ(nowController.curveBindings, controller.curveBindings);
        EXPECT_EQ(nowController.clipSet, controller.clipSet);
        EXPECT_TRUE(a.GetGraphHandle() == graph);
        EXPECT_TRUE(a.GetOutputHandle() == output);
        EXPECT_EQ(a.GetStateFlags(), flags);
        ASSERT_NE(nowAvatar.rootState, nullptr);
        const xform& x = nowAvatar.rootState->m_AvatarX;
        EXPECT_EQ(x.t.x, root.m_AvatarX.t.x);
        EXPECT_EQ(x.q.w, root.m_AvatarX.q.w);
        EXPECT_EQ(nowAvatar.rootState->m_FirstEval, root.m_FirstEval);
        const ValueArray& values = *nowAvatar.poseBuffers->m_ValueArray;
        // The counts have to match before the loop, which indexes the copied positions by the
        // current count.
        ASSERT_EQ(values.m_PositionCount, positions.size());
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            EXPECT_EQ(values.m_PositionValues[i].x, positions[i].x);
    }

    AvatarBindingData avatar;
    ControllerBindingData controller;
    PlayableGraphHandle graph;
    PlayableOutputHandle output;
    uint32_t flags;
    AvatarMemory root;
    std::vector<float3> positions;
};

TEST_F(AnimatorClipSamplingTest, ANonLegacyClipIsPosedThroughTheAnimatorAndLeavesItsOwnDataAlone)
{
    AnimationClip* clip = MoveClip(0.0f);
    animator->SetRuntimeAnimatorController(Controller(clip));
    ASSERT_TRUE(animator->EnsureInitialized());
    // Taken after EnsureInitialized, because binding itself creates the records that are compared
    // later.
    const AnimatorSnapshot before(*animator);

    LogCapture log;
    SampleAnimation(*character, *clip, 0.25f, 0);
    EXPECT_NEAR(ChildX(), 0.25f, 1e-5f);
    // An empty log also shows that the Animator did the sampling: the legacy sampler would have
    // reported this clip.
    EXPECT_EQ(log.CountOfType(kLogTypeError) + log.CountOfType(kLogTypeWarning), 0u);
    // Sampling binds a record of its own, and this one remains bound after the call; the
    // Animator's regular binding is a separate one.
    EXPECT_EQ(animator->GetSamplingAvatarBinding().bound, 1);
    before.ExpectSame(*animator);
}

TEST_F(AnimatorClipSamplingTest, WithoutAControllerTheLegacySamplerReportsTheClip)
{
    AnimationClip* clip = MoveClip(0.0f);
    // SampleClip refuses without a controller and leaves the work to the caller. SampleAnimation
    // then falls back to the legacy sampler, which logs the error once because the clip is not a
    // legacy one.
    EXPECT_FALSE(animator->SampleClip(*clip, 0.5f));
    LogCapture log;
    SampleAnimation(*character, *clip, 0.5f, 0);
    EXPECT_EQ(log.Count(kNonLegacyError), 1u);
    EXPECT_EQ(animator->GetSamplingAvatarBinding().bound, 0);
}

TEST_F(AnimatorClipSamplingTest, ALegacyClipIsLeftToTheLegacySampler)
{
    AnimationClip* clip = MoveClip(0.0f);
    // With a controller in place, the legacy flag set next is the only reason left for SampleClip
    // to refuse.
    animator->SetRuntimeAnimatorController(Controller(clip));
    clip->SetLegacy(true);
    EXPECT_FALSE(animator->SampleClip(*clip, 0.5f));
    EXPECT_EQ(animator->GetSamplingAvatarBinding().bound, 0);
}

TEST_F(AnimatorClipSamplingTest, ASecondSamplingReplacesTheFirstOnesData)
{
    AnimationClip* first = MoveClip(0.0f);
    // Its range of 10 to 11 does not overlap the first clip's 0 to 1, so the child's position
    // tells which clip was applied. This clip is not in the controller, and sampling does not
    // require that it is.
    AnimationClip* second = MoveClip(10.0f);
    animator->SetRuntimeAnimatorController(Controller(first));
    ASSERT_TRUE(animator->SampleClip(*first, 0.5f));
    EXPECT_NEAR(ChildX(), 0.5f, 1e-5f);
    const AnimatorClipSet* firstSet = animator->GetSamplingControllerBinding().clipSet;
    ASSERT_NE(firstSet, nullptr);
    ASSERT_EQ(firstSet->clips[0], first);

    ASSERT_TRUE(animator->SampleClip(*second, 0.5f));
    EXPECT_NEAR(ChildX(), 10.5f, 1e-5f);
    const AnimatorClipSet* secondSet = animator->GetSamplingControllerBinding().clipSet;
    ASSERT_NE(secondSet, nullptr);
    // The check is on the clip inside the set, not on the set's address: a new set may be placed
    // where the old one was. `firstSet` must not be read any more at this point.
    EXPECT_EQ(secondSet->clips[0], second);
    // The flag marks a sampling in progress and has to be cleared again by the time SampleClip
    // returns.
    EXPECT_EQ(animator->GetStateFlags() & Animator::kSamplingClip, 0u);
}

TEST_F(AnimatorClipSamplingTest, AClipWithoutCompiledCurvesPosesNothing)
{
    AnimationClip* clip = MoveClip(0.0f);
    animator->SetRuntimeAnimatorController(Controller(clip));
    // A position outside the clip's range of 0 to 1, so any pose written to the child would be
    // visible.
    child->QueryTransform()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    AnimationClip* empty = NewObject<AnimationClip>();
    objects.push_back(empty);
    EXPECT_FALSE(animator->SampleClip(*empty, 0.5f));
    EXPECT_EQ(ChildX(), 3.0f);
}

// Returns the absolute dot product, not an angle: for unit quaternions it is the cosine of half
// the angle between them, so 1 means equal and smaller means further apart. Taking the absolute
// value makes q and -q count as the same rotation.
float AngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

TEST_F(AnimatorClipSamplingTest, AHumanClipBendsTheSkeletonAndOneWithoutCurvesGivesTheDefaultPose)
{
    // Local to the test, so the rig and its Animator are gone before TearDown destroys the avatar,
    // clips and controller they use.
    humanoidrig::Rig rig;
    Avatar* avatar = NewObject<Avatar>();
    objects.push_back(avatar);
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *rig.root, rig.Describe(), AvatarBuilderOptions{kHumanoidAvatar, true}), core::string());
    Animator* human = static_cast<Animator*>(AddComponentByName(*rig.root, "Animator", nullptr));
    human->SetAvatar(avatar);
    // The spine's front-back muscle at 1 over the whole clip.
    const float samples[2] = {1.0f, 1.0f};
    AnimationClip* clip = animatorscene::NewDenseClip(1, samples);
    objects.push_back(clip);
    ClipMuscleConstant& muscles = *clip->GetMuscleClip();
    const int32_t kSpineFrontBackSlot = 42;
    // Connects the muscle's slot to curve 0, the only curve in the clip; this link is what lets
    // the samples reach the spine.
    muscles.m_IndexArray[kSpineFrontBackSlot] = 0;
    human->SetRuntimeAnimatorController(Controller(clip));

    Transform& spine = rig.Find("Spine");
    const Quaternionf rest = spine.GetLocalRotation();
    LogCapture log;
    ASSERT_TRUE(human->SampleClip(*clip, 0.5f));
    // A cosine of 0.999 corresponds to a turn of about 5 degrees, so the spine must bend by more
    // than that.
    EXPECT_LT(AngleBetween(rest, spine.GetLocalRotation()), 0.999f) << "the spine bends";

    AnimationClip* empty = NewObject<AnimationClip>();
    objects.push_back(empty);
    // The call returns false as it does for a generic Animator, but the skeleton is not left as it
    // was: the bend from the first sampling is undone.
    EXPECT_FALSE(human->SampleClip(*empty, 0.5f));
    // Above 0.9999 the spine is within about 1.6 degrees of the rotation it had before the first
    // sampling.
    EXPECT_GT(AngleBetween(rest, spine.GetLocalRotation()), 0.9999f) << "back to the default pose";
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
}
}
