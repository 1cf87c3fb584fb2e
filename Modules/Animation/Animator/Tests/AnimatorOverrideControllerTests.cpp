// Override controllers: the nesting rule, the clip mapping and its caches, notifications, and
// stored data that must not hang or lose pairs (bases naming each other, a base loaded late).
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimatorControllerParameter.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/Tests/ControllerTestSupport.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

using namespace controllertest;

namespace
{
// The fixture owns what a test creates: `objects` holds the pointers and `pool` feeds the
// controller constants. Googletest builds a new fixture for each test, so both start empty, and
// TearDown runs before the members are destroyed.
class OverrideControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
    void TearDown() override
    {
        // Objects go in the order they were made, so a clip made before its controller goes first,
        // while the controller still refers to it. A null entry was already destroyed through
        // Destroy.
        for (Object* o : objects)
            if (o != nullptr)
                DestroySingleObject(o);
    }
    // Registers the new object for TearDown. Code that wants it gone earlier has to go through
    // Destroy, or the object would be destroyed twice.
    template<class T>
    T* Make(const char* name = "")
    {
        T* object = NewObject<T>();
        object->SetName(name);
        objects.push_back(object);
        return object;
    }
    AnimationClip* Clip(const char* name)
    {
        AnimationClip* clip = Make<AnimationClip>(name);
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);
        return clip;
    }
    // A base controller with a constant playing the clips, awakened.
    AnimatorController* Base(std::initializer_list<AnimationClip*> clips)
    {
        // The controller is built by way of its stored form: fill a StoredController, write it to
        // bytes, read those into a new object, then awaken it. Clips are stored as given, repeats
        // included, so Base({a, b, a}) stores three entries.
        StoredController stored;
        stored.m_Name = "Base";
        stored.constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, pool);
        for (AnimationClip* clip : clips)
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        AnimatorController* base = Make<AnimatorController>();
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
        // can't be used in a function that returns a pointer. A failed read is reported and the
        // test goes on with the controller as it is.
        EXPECT_TRUE(ReadObjectFromByteArray(*base, WriteStored(stored, pool)));
        base->AwakeFromLoad(kDefaultAwakeFromLoad);
        return base;
    }
    void Destroy(Object* o)
    {
        // The entry is cleared before the object dies and stays in the vector as null, which
        // TearDown skips.
        for (Object*& held : objects)
            if (held == o)
                held = nullptr;
        DestroySingleObject(o);
    }
    ChainedBlockAllocator pool{kMemAnimation};
    std::vector<Object*> objects;
};

TEST_F(OverrideControllerTest, AnOverrideControllerCannotBeABaseAndTheSameBaseChangesNothing)
{
    AnimatorController* base = Base({Clip("A")});
    AnimatorOverrideController* inner = Make<AnimatorOverrideController>("Inner");
    AnimatorOverrideController* outer = Make<AnimatorOverrideController>("Outer");
    MessageProbe* user = Make<MessageProbe>();
    // The probe is attached before the first SetController, so the counts below start from zero
    // and cover each change of base.
    outer->AddObjectUser(user->users);

    outer->SetController(base->GetInstanceID());
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);
    EXPECT_EQ(outer->GetBase(), base);
    // Setting the id that is already set sends no second message: the count stays at 1.
    outer->SetController(base->GetInstanceID());
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);

    LogCapture log;
    // The refusal leaves everything as it was: one log message naming inner first and outer
    // second, the old base id still in place, and no message to the users.
    outer->SetController(inner->GetInstanceID());
    EXPECT_EQ(log.Count("Cannot nest AnimatorOverrideController 'Inner' with 'Outer'."), 1u) << log.All();
    EXPECT_EQ(outer->GetControllerID(), base->GetInstanceID());
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);
}

TEST_F(OverrideControllerTest, OverridesMapTheBaseClipsInTheBaseOrder)
{
    AnimationClip* a = Clip("A");
    AnimationClip* b = Clip("B");
    AnimationClip* runner = Clip("Runner");
    AnimationClip* unused = Clip("Unused");
    // Clip `a` is listed twice on purpose: the original clips drop the repeat and have two
    // entries, while the effective list further down keeps all three slots.
    AnimatorController* base = Base({a, b, a});
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>("Override");
    controller->SetController(base->GetInstanceID());

    ASSERT_EQ(controller->GetOriginalClips().size(), 2u);
    // With two original clips the valid indices are 0 and 1. The ones just outside, -1 and 2,
    // answer with the none id.
    EXPECT_EQ(controller->GetOriginalClip(-1), kInstanceIDNone);
    EXPECT_EQ(controller->GetOriginalClip(2), kInstanceIDNone);
    EXPECT_EQ(controller->FindOriginalClipByName("B"), b->GetInstanceID());
    EXPECT_EQ(controller->FindOriginalClipByName(""), kInstanceIDNone);

    // One pair replaces the clip in each slot that plays it: {a, b, a} becomes {runner, b,
    // runner}, with the order and length of the base list kept.
    controller->SetClip(a->GetInstanceID(), runner->GetInstanceID(), true);
    const AnimationClipPPtrVector& effective = controller->GetAnimationClips();
    ASSERT_EQ(effective.size(), 3u);
    EXPECT_EQ(effective[0].Get(), runner);
    EXPECT_EQ(effective[1].Get(), b);
    EXPECT_EQ(effective[2].Get(), runner);
    // An original clip without an override maps to itself, so b answers b and not none. The lookup
    // by name takes the name of the original clip, "A", and returns its override.
    EXPECT_EQ(controller->GetClip(b->GetInstanceID(), true), b->GetInstanceID());
    EXPECT_EQ(controller->GetClipByName("A", false), runner->GetInstanceID());

    // A clip the base does not play: no mapping and no change, though a pair can still answer.
    controller->SetClip(unused->GetInstanceID(), runner->GetInstanceID(), true);
    // SetClip checks the clip against the base and drops the request, so the pair for `a` is still
    // the only one.
    EXPECT_EQ(controller->GetOverrides()->size(), 1u);
    // SetOverrideClip stores the pair even for a clip the base lacks. The two getters then differ:
    // GetClip answers none because the clip isn't an original, while GetOverrideClip looks at the
    // stored pair and returns runner.
    controller->SetOverrideClip(unused->GetInstanceID(), runner->GetInstanceID(), true);
    EXPECT_EQ(controller->GetClip(unused->GetInstanceID(), true), kInstanceIDNone);
    EXPECT_EQ(controller->GetOverrideClip(unused->GetInstanceID()), runner->GetInstanceID());
}

TEST_F(OverrideControllerTest, ChangesWithoutNotifyKeepTheOldListUntilTheNotification)
{
    AnimationClip* a = Clip("A");
    AnimationClip* runner = Clip("Runner");
    AnimatorController* base = Base({a});
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>();
    controller->SetController(base->GetInstanceID());
    MessageProbe* user = Make<MessageProbe>();
    controller->AddObjectUser(user->users);
    // Reading the list and the clip set here fills both caches before the change. Without that
    // there would be no old content for the next checks to find.
    ASSERT_EQ(controller->GetAnimationClips()[0].Get(), a);
    AnimatorClipSet* set = controller->GetClipSet();
    ASSERT_NE(set, nullptr);

    // With false as the last argument the user is still told once, but both caches stay: the list
    // still holds `a` and the clip set is the same object as before.
    controller->SetClip(a->GetInstanceID(), runner->GetInstanceID(), false);
    EXPECT_EQ(user->Count("OnDidModifyOverrideClip"), 1u);
    EXPECT_EQ(controller->GetAnimationClips()[0].Get(), a);
    EXPECT_EQ(controller->GetClipSet(), set);
    // This brings the second message and lets go of the cached list and clip set, so the next
    // getters build them from the current pairs.
    controller->SendNotification();
    EXPECT_EQ(user->Count("OnDidModifyOverrideClip"), 2u);
    EXPECT_EQ(controller->GetAnimationClips()[0].Get(), runner);
    ASSERT_NE(controller->GetClipSet(), nullptr);
    // The contents are compared, not the address: a rebuilt set could land at the address of the
    // old one.
    EXPECT_EQ(controller->GetClipSet()->clips[0], runner);
}

TEST_F(OverrideControllerTest, AnOverrideWhoseClipIsGoneFallsBackAndStalePairsArePurged)
{
    AnimationClip* a = Clip("A");
    AnimationClip* b = Clip("B");
    AnimationClip* runner = Clip("Runner");
    AnimationClip* jumper = Clip("Jumper");
    AnimatorController* base = Base({a, b});
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>();
    controller->SetController(base->GetInstanceID());
    controller->SetClip(a->GetInstanceID(), runner->GetInstanceID(), true);
    controller->SetClip(b->GetInstanceID(), jumper->GetInstanceID(), true);
    // The id has to be read before Destroy, as `runner` dangles afterwards.
    const InstanceID runnerID = runner->GetInstanceID();
    Destroy(runner);

    // The effective lookup resolves the override, finds no object and falls back to the original
    // clip. The stored pair is untouched, so GetOverrideClip still returns the id of the destroyed
    // clip until the purge.
    EXPECT_EQ(controller->GetClip(a->GetInstanceID(), true), a->GetInstanceID());
    EXPECT_EQ(controller->GetOverrideClip(a->GetInstanceID()), runnerID);
    // Only the stale pair goes, the valid one after it stays.
    controller->PurgeInvalidOverrides();
    ASSERT_EQ(controller->GetOverrides()->size(), 1u);
    EXPECT_EQ((*controller->GetOverrides())[0].m_OriginalClip.Get(), b);
}

// Stored override controllers that name each other as base (or themselves) load and answer without
// looping; the nesting is reported and each acts as one without a base.
TEST_F(OverrideControllerTest, OverrideControllersNamingEachOtherAsBaseDoNotLoop)
{
    // SetController refuses a nested base, so such a loop can't be set up through it. The test
    // writes each controller out, patches the base id in the bytes and reads them back.
    AnimatorOverrideController* first = Make<AnimatorOverrideController>("First");
    AnimatorOverrideController* second = Make<AnimatorOverrideController>("Second");
    AnimatorOverrideController* self = Make<AnimatorOverrideController>("Self");
    auto storeBase = [](AnimatorOverrideController& controller, const Object& base) {
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(controller, bytes);
        // After the name ("First", "Second", "Self" padded to 4) comes the base's instance id.
        const size_t at = 4 + ((strlen(controller.GetName()) + 3) & ~size_t(3));
        // The offset is a four-byte length plus the padded name. "First" has 5 characters, padded
        // to 8, so the id is at 12; "Second" has 6 and also gives 12; "Self" has 4, needs no
        // padding and gives 8. A field stored ahead of the base id would shift this.
        const InstanceID id = base.GetInstanceID();
        memcpy(bytes.data() + at, &id, sizeof(id));
        EXPECT_TRUE(ReadObjectFromByteArray(controller, bytes));
    };
    // All three are patched before any of them awakes, so the loops are complete when
    // AwakeFromLoad first follows a base id.
    storeBase(*first, *second);
    storeBase(*second, *first);
    storeBase(*self, *self);

    // Capture starts after the reads, so the count at the end covers just the awakes and queries
    // in the loop. Three messages for three controllers, each asked five questions, means the
    // queries don't repeat the report.
    LogCapture log;
    for (AnimatorOverrideController* controller : {first, second, self})
    {
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(controller->GetBase(), nullptr);
        EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
        EXPECT_TRUE(controller->GetAnimationClips().empty());
        EXPECT_FALSE(controller->IsMultiThreaded());
        EXPECT_EQ(GetEffectiveAnimatorController(controller), nullptr);
    }
    EXPECT_EQ(log.Count("Cannot nest AnimatorOverrideController"), 3u) << log.All();
}

// A base that arrives after the override controller's awake (another bundle) finds every pair.
TEST_F(OverrideControllerTest, PairsSurviveAnAwakeWithoutTheirBase)
{
    AnimationClip* a = Clip("A");
    AnimationClip* runner = Clip("Runner");
    AnimatorController* base = Base({a});
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>();
    // The pair is made on a working controller first, so that the written bytes hold both a base
    // id and the pair from `a` to `runner`.
    controller->SetController(base->GetInstanceID());
    controller->SetClip(a->GetInstanceID(), runner->GetInstanceID(), true);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*controller, bytes);

    // `late` is neither read from data nor awakened, so it exists as an object and has an id but
    // no constant.
    AnimatorController* late = Make<AnimatorController>();
    AnimatorOverrideController* loaded = Make<AnimatorOverrideController>();
    ASSERT_TRUE(ReadObjectFromByteArray(*loaded, bytes));
    // The base is not there at awake: the stored id names a controller without a constant yet.
    const InstanceID id = late->GetInstanceID();
    // Make got no name here, so by the rule in storeBase the id follows the four-byte length
    // directly, at offset 4.
    memcpy(bytes.data() + 4, &id, sizeof(id));
    ASSERT_TRUE(ReadObjectFromByteArray(*loaded, bytes));
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Without a constant in the base there is no clip set, and `a` can't be matched to an original
    // clip. The pair has to be kept all the same: dropping it at awake would lose the override for
    // good.
    EXPECT_EQ(loaded->GetClipSet(), nullptr);
    EXPECT_EQ(loaded->GetOverrides()->size(), 1u);

    // Once the base is there the pairs apply.
    loaded->SetController(base->GetInstanceID());
    // No SetClip is called on `loaded`, so the runner found here can only come from the pair that
    // was read from the bytes.
    ASSERT_NE(loaded->GetClipSet(), nullptr);
    EXPECT_EQ(loaded->GetAnimationClips()[0].Get(), runner);
}

TEST_F(OverrideControllerTest, TheEffectiveControllerIsTheFirstPlainOneAlongTheChain)
{
    AnimatorController* base = Base({Clip("A")});
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>();
    // Three plain cases before the chain: null gives null, a plain controller gives itself, and an
    // override controller without a base gives null.
    EXPECT_EQ(GetEffectiveAnimatorController(nullptr), nullptr);
    EXPECT_EQ(GetEffectiveAnimatorController(base), base);
    EXPECT_EQ(GetEffectiveAnimatorController(controller), nullptr);
    controller->SetController(base->GetInstanceID());
    EXPECT_EQ(GetEffectiveAnimatorController(controller), base);
}
}

// The clip set is built on first use and again after a base clip changed; names come from the base.
TEST_F(OverrideControllerTest, ABaseClipChangeRebuildsTheClipSetAndNamesComeFromTheBase)
{
    AnimationClip* a = Clip("A");
    // Base() leaves the name table empty, so this test fills the stored controller itself and adds
    // one entry.
    StoredController stored;
    stored.m_Name = "Base";
    stored.constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, pool);
    stored.m_AnimationClips.push_back(PPtr<AnimationClip>(a));
    stored.m_TOS.push_back({1234u, core::string("Base Layer.Idle")});
    AnimatorController* base = Make<AnimatorController>();
    ASSERT_TRUE(ReadObjectFromByteArray(*base, WriteStored(stored, pool)));
    base->AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimatorOverrideController* controller = Make<AnimatorOverrideController>();
    controller->SetController(base->GetInstanceID());
    // The name was put into the base's table alone, so the override controller has to pass the
    // question on to its base.
    EXPECT_EQ(controller->StringFromID(1234u), core::string("Base Layer.Idle"));
    MessageProbe* user = Make<MessageProbe>();
    controller->AddObjectUser(user->users);
    // The set is built before the clip reports its change, so that there is an existing one to be
    // replaced.
    ASSERT_NE(controller->GetClipSet(), nullptr);
    // The clip's message travels through the controllers and reaches the override controller's
    // user once, as a controller change and not as a motion change.
    a->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);
    ASSERT_NE(controller->GetClipSet(), nullptr);
    EXPECT_EQ(controller->GetClipSet()->clips[0], a);
}

TEST_F(OverrideControllerTest, AParameterDefaultTellsTheControllerUsersOnlyWhenItChanges)
{
    AnimatorController* base = Base({});
    MessageProbe* user = Make<MessageProbe>();
    // The probe listens on the base controller, since the parameter record reports its changes to
    // the users of the controller it was given.
    base->AddObjectUser(user->users);
    AnimatorControllerParameterRecord parameter;
    parameter.SetType(kParameterTypeInt);
    // The controller has to be set before the values below, or there would be nobody to tell.
    parameter.SetController(base);
    // The first call changes the default to 4 and sends the message. The second finds 4 already
    // there and sends none, so the total is 1, which also shows that setting the type and the
    // controller sent nothing.
    parameter.SetDefaultInt(4);
    parameter.SetDefaultInt(4);
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);
    // A new name counts as a change of the controller too and brings the total to 2.
    parameter.SetName(core::string("Speed"));
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 2u);
}
