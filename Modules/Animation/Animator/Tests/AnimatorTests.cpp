// The Animator component: its defaults and reset, its own graph and output, the outputs of other
// graphs that target it, lazy avatar and clip binding, and the messages it handles.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/Tests/TestAnimatorController.h"
#include "Modules/Animation/Animator/Tests/TestAnimationPlayable.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Bindings/SharedAnimatorClipSets.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animatortest
{
// The message callback is a static function registered without user data, so what it hears goes to
// this one shared list. SetUp empties it, which keeps the messages of one test out of the next.
std::vector<std::string>& GraphUserMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Stands for an object that binds Animators (a director): it hears what they forward.
class GraphUserProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GraphUserProbe, NamedObject)
public:
    GraphUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), users(*this) {}
    static void Record(Object*, int32_t messageIndex, MessageData&)
    {
        // Stores the name instead of the index, so a test can compare against readable strings in
        // order of arrival.
        GraphUserMessages().push_back(GetMessageIdentifier(size_t(messageIndex)).messageName);
    }
    static void InitializeClass()
    {
        // Both motion messages go to the same recorder. A change forwarded under its own name
        // would therefore show up as a different string, and the test can tell which of the two
        // the Animator sent on.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidDeleteMotion, &Record, nullptr);
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMotion, &Record, nullptr);
    }
    // A test passes this list to Animator::AddObjectUser. That link is the road by which the
    // Animator's messages reach the probe.
    UserList users;
};
// The initialize callback is what registers the two message handlers. Without it the probe would
// record nothing, and a check of the recorded names would fail.
IMPLEMENT_OBJECT_CLASS(GraphUserProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16904,
                                        .callbacks = {.initialize = GraphUserProbe::InitializeClass}})
}

using namespace animatortest;

namespace animatorcomponenttest
{
class AnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        CreateDirectorManager();
        // Curves bind through the cache the module starts with the engine.
        CreatePropertyBindingCache();
        GraphUserMessages().clear();
    }
    // Order matters: the Animators go first, while the graphs whose outputs target them and the
    // clips they listen to still exist. The loose objects and the graphs follow, and the director
    // manager and the binding cache go last, after everything that was made under them.
    void TearDown() override
    {
        for (GameObject* go : gameObjects)
            DestroyGameObjectHierarchy(*go);
        for (Object* o : objects)
            DestroySingleObject(o);
        for (PlayableGraph* g : graphs)
            TOVAN_DELETE(g, kMemDirector);
        DestroyDirectorManager();
        DestroyPropertyBindingCache();
    }
    // Returns null when the component can't be added, so callers that care check for it. The new
    // GameObject becomes gameObjects.back(), which the tests use to reach the Animator's own
    // Transform and to hang bones below it. Such bones need no entry of their own, since TearDown
    // destroys the whole hierarchy.
    Animator* NewAnimator(int32_t updateMode = 0)
    {
        GameObject* go = CreateGameObject("Character", "Transform", nullptr);
        gameObjects.push_back(go);
        Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
        if (animator != nullptr && updateMode != 0)
        {
            // The mode is changed between disabling and enabling, so that the graph that plays
            // afterwards is started with the new mode already in place. Mode 0 skips this and
            // leaves the Animator as it was added.
            animator->SetEnabled(false);
            animator->SetUpdateMode(updateMode);
            animator->SetEnabled(true);
        }
        return animator;
    }
    // The fixture owns the graph: TearDown deletes it with the same memory label it is allocated
    // with here. A test must not delete it itself.
    PlayableGraph& OtherGraph()
    {
        PlayableGraph* g = TOVAN_NEW(PlayableGraph, kMemDirector)();
        graphs.push_back(g);
        return *g;
    }
    // The fixture keeps no list of playables. Once added, a playable is left to its graph, and the
    // returned pointer is for use while that graph exists.
    TestAnimationPlayable* PlayableIn(PlayableGraph& g)
    {
        TestAnimationPlayable* p = TOVAN_NEW(TestAnimationPlayable, kMemDirector)();
        g.AddPlayable(*p);
        return p;
    }
    AnimationClip* NewClip(const char* name)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName(name);
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
        objects.push_back(clip);
        return clip;
    }
    // A compiled clip animating the position of each path with three dense curves of zeros over
    // two frames.
    AnimationClip* NewPositionClip(const char* name, std::initializer_list<const char*> paths)
    {
        AnimationClip* clip = NewClip(name);
        // Six samples per path: three curves times two frames. Two paths give 12 samples and 6
        // curves.
        std::vector<float> samples(paths.size() * 6, 0.0f);
        TestClipDefinition definition;
        definition.denseSamples = samples.data();
        definition.denseFrameCount = 2;
        definition.denseCurveCount = uint32_t(paths.size() * 3);
        definition.denseSampleCount = uint32_t(samples.size());
        // The compiled clip is allocated from the clip's own runtime pool. GetMuscleClip() is
        // dereferenced here, so the default compiled form made by NewClip has to exist before this
        // line.
        clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
        // One binding per path, pushed in the order of the paths, each standing for three of the
        // curves above. Paths are stored as hashes, and the empty path names the Animator's own
        // Transform.
        for (const char* path : paths)
        {
            GenericBinding binding;
            binding.path = ComputeCRC32(path, std::strlen(path));
            binding.attribute = kBindTransformPosition;
            binding.typeID = 4;
            clip->GetBindingConstant().genericBindings.push_back(binding);
        }
        return clip;
    }
    // A playable of `graph` reporting `clips`, bound to the animator through a new output.
    TestAnimationPlayable* PlayThroughOutput(Animator* animator, PlayableGraph& graph, const char* outputName, std::vector<AnimationClip*> clips)
    {
        // The source and its clips are in place before the target is set, so the Animator gets a
        // complete entry at once. Its curves and clip set are made later, when the test calls
        // EnsureInitialized. The source is returned so that a test can change reportedClips and
        // rebind.
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph, outputName);
        TestAnimationPlayable* source = PlayableIn(graph);
        source->reportedClips = std::move(clips);
        // An EXPECT and not an ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(output->SetSourcePlayable(source));
        output->SetTarget(animator);
        return source;
    }
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> objects;
    std::vector<PlayableGraph*> graphs;
};

TEST_F(AnimatorTest, ANewAnimatorHasItsDefaultsAndResetKeepsTheReferences)
{
    // Made without a GameObject, so the fixture has to destroy it through the list of loose
    // objects and not with a hierarchy.
    Animator* animator = NewObject<Animator>();
    objects.push_back(animator);
    EXPECT_EQ(animator->GetSpeed(), 1.0f);
    EXPECT_TRUE(animator->GetFireEvents());
    EXPECT_TRUE(animator->GetLogWarnings());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(animator->GetMatchStartTime(), -1.0f);
    EXPECT_TRUE(animator->GetDeltaRotation() == Quaternionf::Identity());
    EXPECT_TRUE(animator->GetTargetRotation() == Quaternionf::Identity());

    Avatar* avatar = NewObject<Avatar>();
    objects.push_back(avatar);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorControllerID(1234);
    animator->SetLinearVelocityBlending(true);
    animator->SetAllowConstantClipSamplingOptimization(false);
    animator->SetCullingMode(2);
    animator->SetApplyRootMotion(true);
    animator->SetHasTransformHierarchy(false);
    // Each setting checked below was first moved off its default. Reset must keep the avatar, the
    // velocity blending and the sampling flag, and must put the culling mode, root motion and the
    // hierarchy flag back.
    animator->Reset();
    EXPECT_EQ(animator->GetAvatar(), avatar);
    EXPECT_TRUE(animator->GetLinearVelocityBlending());
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(animator->GetCullingMode(), 0);
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
}

TEST_F(AnimatorTest, TheOwnGraphRunsAtTheStageOfItsUpdateMode)
{
    struct Case
    {
        int32_t updateMode;
        int32_t pass;
        // Both values are needed to tell the modes apart: modes 0 and 2 share pass 3 and differ
        // only in their clock, while modes 0 and 1 share the clock and differ in the pass.
        int32_t timeUpdateMode;
    } cases[] = {{0, 3, kDirectorUpdateGameTime}, {1, 0, kDirectorUpdateGameTime}, {2, 3, kDirectorUpdateUnscaledGameTime}};
    for (const Case& c : cases)
    {
        Animator* animator = NewAnimator(c.updateMode);
        ASSERT_NE(animator, nullptr);
        PlayableGraph* graph = static_cast<PlayableGraph*>(animator->GetGraphHandle().Target());
        ASSERT_NE(graph, nullptr) << c.updateMode;
        EXPECT_EQ(graph->GetUpdatePass(), c.pass) << c.updateMode;
        EXPECT_EQ(graph->GetTimeUpdateMode(), c.timeUpdateMode) << c.updateMode;
        PlayableOutput* output = static_cast<PlayableOutput*>(animator->GetOutputHandle().Target());
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetId(), 0x2E09C37Cu);
        // Ties the number above to the string it comes from. The hash covers exactly these 13
        // characters as they are spelled, so changing a single letter changes the output's ID.
        EXPECT_EQ(output->GetId(), ComputeCRC32("AnimatorOuput", 13));
        EXPECT_EQ(static_cast<AnimationPlayableOutput*>(output)->GetTarget(), animator);
    }
}

TEST_F(AnimatorTest, DisablingStopsTheGraphAndEnablingPlaysTheSameOne)
{
    Animator* animator = NewAnimator();
    // The handle is kept to compare identity later. The raw pointer below stays usable across the
    // disable only because disabling stops the graph and does not destroy it.
    const PlayableGraphHandle handle = animator->GetGraphHandle();
    PlayableGraph* graph = static_cast<PlayableGraph*>(handle.Target());
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->IsPlaying());
    animator->SetEnabled(false);
    EXPECT_FALSE(graph->IsPlaying());
    animator->SetEnabled(true);
    EXPECT_TRUE(animator->GetGraphHandle() == handle);
    EXPECT_TRUE(graph->IsPlaying());
}

TEST_F(AnimatorTest, OutputsOfOtherGraphsBindOnceAndOutliveTheAnimator)
{
    Animator* animator = NewAnimator();
    PlayableGraph& other = OtherGraph();
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, "Timeline");
    TestAnimationPlayable* source = PlayableIn(other);
    ASSERT_TRUE(output->SetSourcePlayable(source));
    output->SetTarget(animator);
    // Setting the same target again must not add a second entry, hence the size of 1 below.
    output->SetTarget(animator);
    ASSERT_EQ(animator->GetBoundPlayables().size(), 1u);
    EXPECT_TRUE(animator->GetBoundPlayables()[0].output == output->GetHandle());
    EXPECT_TRUE(animator->GetBoundPlayables()[0].source == source->GetHandle());

    // A new source (or port) rebinds: the entry holds the current one.
    TestAnimationPlayable* second = PlayableIn(other);
    ASSERT_TRUE(output->SetSourcePlayable(second));
    ASSERT_EQ(animator->GetBoundPlayables().size(), 1u);
    EXPECT_TRUE(animator->GetBoundPlayables()[0].source == second->GetHandle());

    // The link has two ends: dropping the target must remove the entry from the Animator as well
    // as unbind the output.
    output->SetTarget(nullptr);
    EXPECT_TRUE(animator->GetBoundPlayables().empty());
    EXPECT_FALSE(output->IsBound());

    output->SetTarget(animator);
    ASSERT_EQ(animator->GetBoundPlayables().size(), 1u);
    // Destroys the Animator while an output of a foreign graph still targets it. The output must
    // lose its target and survive, or it would be left pointing at freed memory.
    DestroyGameObjectHierarchy(*gameObjects.back());
    // Already destroyed, so it must leave the list before TearDown walks it.
    gameObjects.pop_back();
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_FALSE(output->IsBound());

    // The surviving output can still be used: it binds to another Animator as if it were new.
    Animator* next = NewAnimator();
    output->SetTarget(next);
    EXPECT_EQ(next->GetBoundPlayables().size(), 1u);
}

TEST_F(AnimatorTest, ASourceOfAnotherKindIsRefused)
{
    Animator* animator = NewAnimator();
    PlayableGraph& other = OtherGraph();
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, "Sound");
    Playable* audio = TOVAN_NEW(Playable, kMemDirector)(1);
    other.AddPlayable(*audio);
    // The target is set first, so the refused source is the only thing that keeps the output
    // unbound.
    output->SetTarget(animator);
    EXPECT_FALSE(output->SetSourcePlayable(audio));
    EXPECT_FALSE(output->IsBound());
    EXPECT_TRUE(animator->GetBoundPlayables().empty());
}

TEST_F(AnimatorTest, AnAnimatorWithoutAvatarBindsOnlyWithItsHierarchy)
{
    Animator* animator = NewAnimator();
    // With neither an avatar nor a hierarchy to build one from, binding has no source for an
    // avatar constant and must fail without leaving a partial binding.
    animator->SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator->EnsureInitialized());
    EXPECT_FALSE(animator->IsAvatarBound());

    // With the hierarchy allowed, an avatar constant is built from it. The result of
    // EnsureInitialized is ignored because this Animator has no controller or clips, and only the
    // avatar part is checked.
    animator->SetHasTransformHierarchy(true);
    (void)animator->EnsureInitialized();
    ASSERT_TRUE(animator->IsAvatarBound());
    const AvatarConstant* constant = animator->GetAvatarBinding().avatarConstant;
    ASSERT_NE(constant, nullptr);
    // An index of -1 means that no bone is chosen for root motion.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, -1);
    // The constant was built for this binding and not taken from an Avatar, so the binding owns
    // it. The evaluation constant holds the same pointer, which is valid only until the bindings
    // are cleared.
    EXPECT_EQ(animator->GetAvatarBinding().ownsAvatarConstant, 1);
    EXPECT_EQ(animator->GetEvaluationConstant().avatarConstant, constant);

    animator->ClearBindings();
    EXPECT_FALSE(animator->IsAvatarBound());
}

TEST_F(AnimatorTest, GenericCurvesBindToTheHierarchyThroughADefaultAvatar)
{
    Animator* animator = NewAnimator();
    GameObject* hips = bindingtest::MakeNode("Hips", gameObjects.back());
    // A compiled clip of one animated position curve of "Hips".
    AnimationClip* walk = NewPositionClip("Walk", {"Hips"});
    PlayThroughOutput(animator, OtherGraph(), "Walk", {walk});

    ASSERT_TRUE(animator->EnsureInitialized());
    EXPECT_EQ(animator->GetAvatarBinding().avatarConstant->m_RootMotionBoneIndex, -1);
    const AnimationSetBindings* bindings = animator->GetControllerBinding().curveBindings;
    ASSERT_NE(bindings, nullptr);
    // One path gives one transform, although its position is made of three curves.
    ASSERT_EQ(bindings->transformCount, 1u);
    EXPECT_EQ(bindings->transforms[0].targetObject, hips->QueryTransform());
    EXPECT_EQ(animator->GetEvaluationConstant().curveBindings, bindings);
    EXPECT_NE(animator->GetEvaluationConstant().valueConstant, nullptr);
}

// Rebinding with defaults puts back what the bindings read from the scene when they were made;
// under root motion the Animator's own Transform is left where root motion put it.
TEST_F(AnimatorTest, RebindWithDefaultsRestoresTheBoundValuesAndLeavesTheRootToRootMotion)
{
    // Both passes run the same steps, and only the final position of the root may differ between
    // them.
    for (const bool rootMotion : {false, true})
    {
        Animator* animator = NewAnimator();
        animator->SetApplyRootMotion(rootMotion);
        Transform& root = *gameObjects.back()->QueryTransform();
        Transform& hips = *bindingtest::MakeNode("Hips", gameObjects.back())->QueryTransform();
        hips.SetLocalPosition(Vector3f(1, 2, 3));
        // The empty path gives the root a position curve of its own. Without it the root would
        // have no bound value to restore, and the two passes could not differ.
        AnimationClip* walk = NewPositionClip("Walk", {"", "Hips"});
        PlayThroughOutput(animator, OtherGraph(), "Walk", {walk});
        ASSERT_TRUE(animator->EnsureInitialized());

        hips.SetLocalPosition(Vector3f(9, 9, 9));
        root.SetLocalPosition(Vector3f(7, 7, 7));
        // Rebinding without defaults writes nothing to the scene, so the hips stay at 9. It does
        // read new defaults: 9 for the hips and 7 for the root replace the values of the first
        // bind, such as (1, 2, 3).
        animator->Rebind(false);
        EXPECT_EQ(hips.GetLocalPosition(), Vector3f(9, 9, 9)) << rootMotion;

        // The rebind above read the moved values: move again and restore those.
        hips.SetLocalPosition(Vector3f(4, 4, 4));
        root.SetLocalPosition(Vector3f(5, 5, 5));
        // Restores before binding again: the hips go from 4 back to 9. The root goes from 5 back
        // to 7 without root motion, and stays at 5 with it.
        animator->Rebind(true);
        EXPECT_EQ(hips.GetLocalPosition(), Vector3f(9, 9, 9)) << rootMotion;
        EXPECT_EQ(root.GetLocalPosition(), rootMotion ? Vector3f(5, 5, 5) : Vector3f(7, 7, 7)) << rootMotion;
        EXPECT_TRUE(animator->EnsureInitialized());
    }
}

// A rebind binds what the hierarchy holds now: bones renamed, moved or destroyed since the last
// bind change what the clip's paths reach, also when nothing else about the Animator changed.
TEST_F(AnimatorTest, ARebindFollowsRenamedMovedAndDestroyedBones)
{
    Animator* animator = NewAnimator();
    GameObject* character = gameObjects.back();
    GameObject* hips = bindingtest::MakeNode("Hips", character);
    GameObject* other = bindingtest::MakeNode("Other", character);
    // "Spine" names no bone yet. Its path still takes an entry in the bindings, with a null
    // target, so the set holds two transforms at every step.
    AnimationClip* walk = NewPositionClip("Walk", {"Hips", "Spine"});
    PlayThroughOutput(animator, OtherGraph(), "Walk", {walk});
    ASSERT_TRUE(animator->EnsureInitialized());

    // The target of each of the clip's two paths, in the set's order of paths.
    auto targets = [&]() {
        std::vector<const Object*> found;
        const AnimationSetBindings* bindings = animator->GetControllerBinding().curveBindings;
        for (uint64_t i = 0; bindings != nullptr && i < bindings->transformCount; ++i)
            found.push_back(bindings->transforms[i].targetObject);
        std::sort(found.begin(), found.end());
        return found;
    };
    auto sorted = [](std::vector<const Object*> objects) {
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    EXPECT_EQ(targets(), sorted({hips->QueryTransform(), nullptr}));

    struct Step
    {
        const char* name;
        std::function<void()> change;
        // A function and not a ready list, so that the expected targets are looked up after the
        // change has been made.
        std::function<std::vector<const Object*>()> expected;
    };
    // The steps build on each other. Renaming "Other" to "Spine" makes the second path reach it.
    // Under the hips its path is "Hips/Spine", so the target is null again until it moves back.
    // The hips are destroyed last, since earlier steps need them, and by then the other bone is no
    // longer their child and survives.
    const Step steps[] = {
        {"nothing", [] {}, [&] { return sorted({hips->QueryTransform(), nullptr}); }},
        {"renamed", [&] { other->SetName("Spine"); }, [&] { return sorted({hips->QueryTransform(), other->QueryTransform()}); }},
        {"moved", [&] { other->QueryTransform()->SetParent(hips->QueryTransform()); }, [&] { return sorted({hips->QueryTransform(), nullptr}); }},
        {"moved back", [&] { other->QueryTransform()->SetParent(character->QueryTransform()); },
            [&] { return sorted({hips->QueryTransform(), other->QueryTransform()}); }},
        {"destroyed", [&] { DestroyGameObjectHierarchy(*hips); }, [&] { return sorted({nullptr, other->QueryTransform()}); }},
    };
    for (const Step& step : steps)
    {
        step.change();
        animator->Rebind(false);
        EXPECT_EQ(targets(), step.expected()) << step.name;
    }
}

// The root-motion pass evaluates the root's own curves and the pose pass every other value,
// whether the root has curves of its own or none, and after each rebind.
TEST_F(AnimatorTest, ThePassMasksSplitTheRootsCurvesFromTheRest)
{
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> paths;
    };
    // The empty path has to come first in its list, because the slot check below looks only at the
    // first path to decide whether the root has a curve.
    const Case cases[] = {{"root without curves", {"Hips", "Spine"}}, {"root with a position curve", {"", "Hips", "Spine"}}};
    for (const Case& test : cases)
    {
        Animator* animator = NewAnimator();
        (void)bindingtest::MakeNode("Hips", gameObjects.back());
        (void)bindingtest::MakeNode("Spine", gameObjects.back());
        PlayThroughOutput(animator, OtherGraph(), test.name, {NewPositionClip(test.name, test.paths)});
        // Checks the masks after the first bind and again after a rebind, which has to build them
        // anew.
        for (int bind = 0; bind < 2; ++bind)
        {
            if (bind == 1)
                animator->Rebind(false);
            ASSERT_TRUE(animator->EnsureInitialized()) << test.name;
            const ControllerBindingData& binding = animator->GetControllerBinding();
            ASSERT_NE(binding.rootPassMask, nullptr) << test.name;
            ASSERT_NE(binding.posePassMask, nullptr) << test.name;
            // The slot is read from the bindings and not assumed to be 0, since the set orders its
            // paths itself. It is -1 when the root has no position curve.
            const int32_t rootSlot = binding.curveBindings->rootPositionSlot;
            EXPECT_EQ(rootSlot != -1, std::strlen(*test.paths.begin()) == 0) << test.name;
            ASSERT_EQ(binding.rootPassMask->m_PositionCount, uint32_t(test.paths.size())) << test.name;
            ASSERT_EQ(binding.posePassMask->m_PositionCount, uint32_t(test.paths.size())) << test.name;
            // The two masks are complements over the position slots. With slot -1 no index
            // matches, so the root mask is empty and the pose mask full. With three paths exactly
            // one slot belongs to the root pass and the other two to the pose pass.
            for (int32_t i = 0; i < int32_t(test.paths.size()); ++i)
            {
                EXPECT_EQ(binding.rootPassMask->m_PositionValues[i], i == rootSlot) << test.name << " " << i;
                EXPECT_EQ(binding.posePassMask->m_PositionValues[i], i != rootSlot) << test.name << " " << i;
            }
        }
    }
}

// The avatar constant is bound on request, and a cleared Animator waits for the work that reads
// its pose before it frees anything.
TEST_F(AnimatorTest, TheAvatarConstantIsBoundOnRequest)
{
    Animator* animator = NewAnimator();
    // Starts from a known unbound state, whatever adding the component may have bound.
    animator->ClearBindings();
    EXPECT_FALSE(animator->IsAvatarBound());
    const AvatarConstant* constant = animator->GetAvatarConstantBinding();
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(animator->IsAvatarBound());
    // The second request must hand back the constant that is already bound and not build another.
    EXPECT_EQ(animator->GetAvatarConstantBinding(), constant);
    animator->ClearBindings();
    // A null group means there is no job left to wait for once the bindings are gone.
    EXPECT_EQ(animator->GetPoseJobFence().group, nullptr);
}

// The same controller again changes nothing; an override controller with nothing to override is
// refused and the old controller stays.
TEST_F(AnimatorTest, AnOverrideControllerWithoutABaseIsRefused)
{
    Animator* animator = NewAnimator();
    TestAnimatorController* controller = NewObject<TestAnimatorController>();
    AnimatorOverrideController* empty = NewObject<AnimatorOverrideController>();
    empty->SetName("Empty");
    objects.push_back(controller);
    objects.push_back(empty);
    animator->SetRuntimeAnimatorController(controller);
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), controller);
    (void)animator->EnsureInitialized();
    ASSERT_TRUE(animator->IsAvatarBound());
    const AvatarConstant* bound = animator->GetAvatarBinding().avatarConstant;
    // Setting the controller that is already set must leave the bindings alone. The unchanged
    // avatar constant shows that they were not cleared.
    animator->SetRuntimeAnimatorController(controller);
    EXPECT_EQ(animator->GetAvatarBinding().avatarConstant, bound);

    // Created only now, so that it counts what the refused call logs and nothing from the steps
    // before.
    LogCapture log;
    animator->SetRuntimeAnimatorController(empty);
    EXPECT_EQ(log.Count("Could not set Runtime Animator Controller. The controller Empty is an AnimatorOverrideController with no AnimatorController to override."), 1u) << log.All();
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), controller);
    // Null is a valid request and removes the controller, unlike the empty override controller,
    // which leaves the old one in place.
    animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), nullptr);
}

TEST_F(AnimatorTest, ABoundPlayableReportingClipsGetsAClipSetOverThem)
{
    Animator* animator = NewAnimator();
    // These clips have the default compiled form without any test curves, so the clip set has to
    // come from the reported list alone.
    AnimationClip* a = NewClip("A");
    AnimationClip* b = NewClip("B");
    TestAnimationPlayable* source = PlayThroughOutput(animator, OtherGraph(), "Clips", {a, b});
    (void)animator->EnsureInitialized();
    const AnimatorClipSet* set = animator->GetControllerBinding().clipSet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->clips[0], a);
    EXPECT_EQ(set->clips[1], b);
    EXPECT_EQ(animator->GetEvaluationConstant().clipSet, set);
    // At least one, and not exactly one, because the test does not fix how often the Animator
    // binds.
    EXPECT_GE(source->allocations, 1);
    EXPECT_GE(source->commits, 1);
    // The Animator hears of the clips' changes.
    EXPECT_EQ(a->GetUserList().GetSize(), 1u);
}

// A rebind links each clip of the bound playables once, however often it runs, and follows a
// changed clip list; a clip's change still reaches the rebound Animator.
TEST_F(AnimatorTest, RebindsKeepOneLinkPerListedClipAndFollowTheList)
{
    Animator* animator = NewAnimator();
    AnimationClip* a = NewClip("A");
    AnimationClip* b = NewClip("B");
    AnimationClip* c = NewClip("C");
    // The clip b is listed twice on purpose: links are counted per entry in the list and not per
    // distinct clip.
    TestAnimationPlayable* source = PlayThroughOutput(animator, OtherGraph(), "Clips", {a, b, b});
    ASSERT_TRUE(animator->EnsureInitialized());
    struct Step
    {
        std::vector<AnimationClip*> clips;
        size_t usersOfA, usersOfB, usersOfC;
    };
    // The repeated first list shows that links do not pile up: b stays at 2 users. The next lists
    // drop a and add c, then swap the order. The empty list must remove every link, and the last
    // one shows that links can be made again after that.
    const Step steps[] = {
        {{a, b, b}, 1, 2, 0},
        {{a, b, b}, 1, 2, 0},
        {{b, c}, 0, 1, 1},
        {{c, b}, 0, 1, 1},
        {{}, 0, 0, 0},
        {{a}, 1, 0, 0},
    };
    for (const Step& step : steps)
    {
        source->reportedClips = step.clips;
        animator->Rebind(false);
        EXPECT_EQ(a->GetUserList().GetSize(), step.usersOfA) << step.clips.size();
        EXPECT_EQ(b->GetUserList().GetSize(), step.usersOfB) << step.clips.size();
        EXPECT_EQ(c->GetUserList().GetSize(), step.usersOfC) << step.clips.size();
        ASSERT_EQ(animator->GetClipUsers().GetSize(), step.clips.size());
        // Entry i has to link to the clip at position i. This tells {b, c} from {c, b}, for which
        // the user counts are the same.
        for (size_t i = 0; i < step.clips.size(); ++i)
            EXPECT_EQ(animator->GetClipUsers().GetEntry(i).list, &step.clips[i]->GetUserList()) << i;
    }
    ASSERT_TRUE(animator->IsAvatarBound());
    // After the last step only a is listed, so its message is the one that must still reach the
    // Animator and clear the bindings.
    a->NotifyUsers(kOnDidModifyMotion);
    EXPECT_FALSE(animator->IsAvatarBound());
}

TEST_F(AnimatorTest, StatsListTheClipsOfTheBoundPlayablesEachTimeTheyAreListed)
{
    // An Animator with nothing bound must still give the full text, with 0.0% where the total of
    // curves is zero.
    Animator* lone = NewAnimator();
    EXPECT_EQ(lone->GetStats(),
        "Clip Count: 0\nCurves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
        "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");

    Animator* animator = NewAnimator();
    AnimationClip* a = NewClip("A");
    // The same clip listed twice counts as two. Only the first line is compared, up to its line
    // break.
    PlayThroughOutput(animator, OtherGraph(), "Clips", {a, a});
    (void)animator->EnsureInitialized();
    const core::string stats = animator->GetStats();
    EXPECT_EQ(stats.substr(0, stats.find('\n')), "Clip Count: 2");
}

// Animators bound to the same clips in the same order share one clip set; another order, or a
// list with an uncompiled clip, gets its own. A changed clip stops the set from being handed out
// even to an Animator that binds while the set is still in use by another.
TEST_F(AnimatorTest, AnimatorsPlayingTheSameClipsShareOneClipSetUntilAClipChanges)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* b = NewClip("B");
    // Created without NewClip, which would have compiled it by writing it out.
    AnimationClip* uncompiled = NewObject<AnimationClip>();
    objects.push_back(uncompiled);
    PlayableGraph& other = OtherGraph();
    // Gives each call its own Animator, output and source in one common graph. Sharing can
    // therefore come only from the clip lists being equal.
    auto bound = [&](std::vector<AnimationClip*> clips) {
        Animator* animator = NewAnimator();
        PlayThroughOutput(animator, other, "Clips", std::move(clips));
        EXPECT_TRUE(animator->EnsureInitialized());
        return animator;
    };
    // The count covers the whole program, so the test compares against its value before the first
    // bind.
    const size_t before = GetSharedAnimatorClipSetCount();
    Animator* first = bound({a, b});
    Animator* second = bound({a, b});
    Animator* reordered = bound({b, a});
    const AnimatorClipSet* shared = first->GetControllerBinding().clipSet;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->GetControllerBinding().clipSet, shared);
    EXPECT_NE(reordered->GetControllerBinding().clipSet, shared);
    // Three Animators, but two new sets: one for {a, b}, held by two of them, and one for {b, a}.
    EXPECT_EQ(GetSharedAnimatorClipSetCount(), before + 2);
    // Each holder still hears of every clip's changes.
    EXPECT_EQ(a->GetUserList().GetSize(), 3u);

    Animator* withUncompiled = bound({a, uncompiled});
    Animator* alsoWithUncompiled = bound({a, uncompiled});
    EXPECT_NE(withUncompiled->GetControllerBinding().clipSet, alsoWithUncompiled->GetControllerBinding().clipSet);

    // The first keeps its bindings while they are in use; the second rebinds after the change.
    first->SetStateFlag(Animator::kBindingsInUse, true);
    // The second Animator drops its bindings on this message, while the first still holds the old
    // set. The set is therefore alive when the second binds again, and must still not be handed
    // out, since it was built from b before the change.
    b->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ(first->GetControllerBinding().clipSet, shared);
    EXPECT_TRUE(second->EnsureInitialized());
    const AnimatorClipSet* rebuilt = second->GetControllerBinding().clipSet;
    EXPECT_NE(rebuilt, shared);
    first->SetStateFlag(Animator::kBindingsInUse, false);
    // Once released, the first Animator binds again and finds the new set that the second made, so
    // both share one again.
    first->Rebind(false);
    EXPECT_EQ(first->GetControllerBinding().clipSet, rebuilt);
    EXPECT_EQ(rebuilt->clips[0], a);
    EXPECT_EQ(rebuilt->clips[1], b);
}

TEST_F(AnimatorTest, MotionMessagesReachWhoeverBindsTheAnimator)
{
    Animator* animator = NewAnimator();
    GraphUserProbe* director = NewObject<GraphUserProbe>();
    objects.push_back(director);
    // Links the probe to the Animator, so that it is told what the Animator forwards.
    animator->AddObjectUser(director->users);
    // The Animator is bound anew in each round, because the message of the round before cleared
    // its bindings. Otherwise the second round would prove nothing.
    for (const MessageIdentifier* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
    {
        (void)animator->EnsureInitialized();
        ASSERT_TRUE(animator->IsAvatarBound());
        MessageData data;
        SendMessageDirect(*animator, *message, data);
        EXPECT_FALSE(animator->IsAvatarBound()) << message->messageName;
    }
    // Both messages are forwarded as a deletion: a modified motion is also reported as
    // OnDidDeleteMotion, so whoever binds the Animator has one case to handle.
    EXPECT_EQ(GraphUserMessages(), (std::vector<std::string>{"OnDidDeleteMotion", "OnDidDeleteMotion"}));

    // While the bindings are in use a clear request is ignored.
    (void)animator->EnsureInitialized();
    animator->SetStateFlag(Animator::kBindingsInUse, true);
    MessageData data;
    SendMessageDirect(*animator, kOnDidModifyAvatar, data);
    EXPECT_TRUE(animator->IsAvatarBound());
    // Cleared again so that the Animator is not destroyed in TearDown with its bindings still
    // marked as in use.
    animator->SetStateFlag(Animator::kBindingsInUse, false);
}

TEST_F(AnimatorTest, AFullCallbackArrayLeavesTheAnimatorWorkingWithoutItsRebindEntry)
{
    CallbackArray<>& array = GetGlobalCallbacks().unraised25;
    // Takes the Animator's own entry out first, then fills the array with empty callbacks until
    // Register returns false. That leaves no slot for RegisterRebindAll, which must report the
    // failure and log it once.
    array.Unregister(&Animator::RebindAll);
    while (array.Register([] {}))
        ;
    LogCapture log;
    EXPECT_FALSE(Animator::RegisterRebindAll());
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1u) << log.All();
    // Binding does not depend on the global entry, so an Animator made now must still work.
    Animator* animator = NewAnimator();
    (void)animator->EnsureInitialized();
    EXPECT_TRUE(animator->IsAvatarBound());
    // The array is global and outlives the test. The fillers have to go and the rebind entry has
    // to come back, or later tests would run with a full array.
    array.Clear();
    EXPECT_TRUE(Animator::RegisterRebindAll());
}
}
