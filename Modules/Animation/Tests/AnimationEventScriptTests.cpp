// Animation events reaching script methods: the argument each parameter kind receives, the
// refused shapes, the managed event record, coroutines, destruction from a handler, and names
// that must never be called.
#include <gtest/gtest.h>
#include <string>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationEventDispatch.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
ScriptingClassPtr ProbeClass()
{
    // Looked up again on each call, so no class pointer is kept between uses.
    return FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "EventProbe");
}

// Taking the log also empties it, so each check sees only the calls made since the previous one.
// The tests call it once after making a probe, to drop whatever was logged during setup.
std::string TakeProbeLog()
{
    ScriptingObjectPtr text = InvokeStaticMethod(ProbeClass(), "TakeLog", nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}

// Plain pointers without ownership: the tests leave both objects to the end of the child process.
struct ProbeScene
{
    GameObject* go = nullptr;
    MonoBehaviour* probe = nullptr;
};

ProbeScene MakeProbe(const char* name)
{
    MonoScript* script = NewObject<MonoScript>();
    // The class name, namespace and assembly together lead the script to the same EventProbe class
    // that ProbeClass finds. This has to be done before a behaviour is added from the script.
    script->Init(core::string(), core::string("EventProbe"), core::string("AnimationBindingTests"), core::string(animationscripts::kScriptAssembly), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ProbeScene scene;
    scene.go = MakeGameObject(name, true);
    scene.probe = AddScriptBehaviour(*scene.go, script);
    return scene;
}

// ReplaceClipEvents takes no arguments, so it finds its clip here. A test must set this before it
// fires an event whose handler calls that function.
AnimationClip* s_PlayingClip = nullptr;

// The handler's native side: the clip's events are replaced (and the old array freed) mid-call.
void ReplaceClipEvents()
{
    AnimationClip::Events fresh(kMemAnimation);
    AnimationEvent other;
    other.functionName = "Elsewhere";
    other.time = 0.9f;
    fresh.push_back(other);
    // After the swap the clip owns the one new event and the local holds the old array, which is
    // destroyed on return while the firing is still further up the stack.
    s_PlayingClip->GetEvents().swap(fresh);
}

// Each payload field gets a value that can be told apart in the log, so an entry shows which field
// the handler was given. The int is a whole 2 and the float 2.5, so a mix-up of the two would
// show.
AnimationEvent Event(const char* function)
{
    AnimationEvent event;
    event.functionName = function;
    event.data = "step";
    event.floatParameter = 2.5f;
    event.intParameter = 2;
    return event;
}
}

TEST(AnimationEventScripts, EachParameterKindReceivesItsFieldAndOtherShapesAreRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        ProbeScene scene = MakeProbe("Runner");
        (void)TakeProbeLog();
        Component& target = *scene.go->QueryTransform();
        // The result is true for Missing as well, so it does not tell whether a handler ran. Only
        // the probe's log does.
        for (const char* name : {"OnI", "OnF", "OnS", "OnEnum", "Missing"})
            CHILD_CHECK(FireAnimationEvent(Event(name), target, nullptr, nullptr, nullptr));
        // The enum handler is fed from the int field, so the 2 appears twice, as I2 and N2.
        // Missing adds no entry.
        CHILD_CHECK(TakeProbeLog() == "I2;F2.5;Sstep;N2;");

        // An object argument reaches a parameter of its class, null reaches any; another class is an
        // error and no call.
        AnimationEvent withTransform = Event("OnT");
        withTransform.objectReferenceParameter = PPtr<Object>(scene.go->QueryTransform());
        AnimationEvent withoutObject = Event("OnT");
        AnimationEvent withGameObject = Event("OnT");
        withGameObject.objectReferenceParameter = PPtr<Object>(scene.go);
        LogCapture log;
        CHILD_CHECK(FireAnimationEvent(withTransform, target, nullptr, nullptr, nullptr));
        CHILD_CHECK(FireAnimationEvent(withoutObject, target, nullptr, nullptr, nullptr));
        CHILD_CHECK(FireAnimationEvent(withGameObject, target, nullptr, nullptr, nullptr));
        CHILD_CHECK(FireAnimationEvent(Event("Two"), target, nullptr, nullptr, nullptr));
        // Four events leave two entries: the Transform, logged by its name Runner, and the null
        // argument. The GameObject argument and the method named Two add none.
        CHILD_CHECK(TakeProbeLog() == "TRunner;Tnull;");
        CHILD_CHECK(log.Count("Failed to call AnimationEvent OnT of class EventProbe.") == 1);
        CHILD_CHECK(log.Count("Failed to call AnimationEvent Two of class EventProbe.\nThe function must have either 0 or 1 parameters and the "
                              "parameter can only be: string, float, int, enum, Object and AnimationEvent.") == 1);

        // Constructors are no event targets: a name from clip data never reaches one.
        CHILD_CHECK(FireAnimationEvent(Event(".ctor"), target, nullptr, nullptr, nullptr));
        // Both constructor names still give true, like an unknown name, so the empty log is what
        // proves that neither ran.
        CHILD_CHECK(FireAnimationEvent(Event(".cctor"), target, nullptr, nullptr, nullptr));
        CHILD_CHECK(TakeProbeLog().empty());

        // An inactive GameObject receives nothing.
        scene.go->SetActive(false);
        // False here, where an unknown name gave true: the result separates a target that cannot
        // receive events from one that merely has no fitting handler.
        CHILD_CHECK(!FireAnimationEvent(Event("OnI"), target, nullptr, nullptr, nullptr));
        CHILD_CHECK(TakeProbeLog().empty());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A handler that replaces the clip's events frees the record being fired: every later receiver
// still gets the event it was fired with.
TEST(AnimationEventScripts, AHandlerReplacingTheClipsEventsLeavesTheFiringIntact)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        // Binds the probe's managed method to the native function above. It has to be registered
        // before the handler makes the call.
        RegisterInternalCall("AnimationBindingTests.EventProbe::ReplaceClipEvents", reinterpret_cast<const void*>(&ReplaceClipEvents));
        // The module's own interface carries the events to the scripts.
        OnAnimationEngineInitialized();
        ProbeScene scene = MakeProbe("Runner");
        // The same script is added to the GameObject a second time, which gives the event two
        // receivers. The second one is the case of interest, since it is called after the first
        // has already replaced the events.
        MonoScript* script = static_cast<MonoScript*>(PPtr<Object>::FromInstanceID(scene.probe->GetScriptInstanceID()).Get());
        CHILD_CHECK(script != nullptr);
        (void)AddScriptBehaviour(*scene.go, script);
        (void)TakeProbeLog();
        AnimationClip* clip = NewObject<AnimationClip>();
        s_PlayingClip = clip;
        AnimationEvent replace = Event("Replace");
        // Time 0.5 lies inside the requested span from 0 to 1, so this event is due once.
        replace.time = 0.5f;
        clip->GetEvents().push_back(replace);
        EventFireRequest request;
        request.clip = clip;
        request.fromTime = 0.0f;
        request.toTime = 1.0f;
        clip->FireAnimationEvents(request, scene.go->QueryTransform());
        // One R2 for each behaviour: the second still reads the int 2 of the original event, whose
        // array the first handler has freed by then.
        CHILD_CHECK(TakeProbeLog() == "R2;R2;");
        // Each of the two handler calls swaps in a fresh array of one event, so the clip ends with
        // one entry and not with two.
        CHILD_CHECK(clip->GetEvents().size() == 1 && clip->GetEvents()[0].functionName == core::string("Elsewhere"));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(AnimationEventScripts, HandlersSeeTheSenderRunAsCoroutinesAndMayOnlyDestroyLater)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        ProbeScene scene = MakeProbe("Runner");
        (void)TakeProbeLog();
        Component& target = *scene.go->QueryTransform();
        AnimatorStateInfo state;
        state.length = 1.5f;
        AnimatorClipInfo clip;
        clip.weight = 0.25f;
        CHILD_CHECK(FireAnimationEvent(Event("OnE"), target, nullptr, &state, &clip));
        CHILD_CHECK(FireAnimationEvent(Event("OnE"), target, nullptr, nullptr, nullptr));
        CHILD_CHECK(FireAnimationEvent(Event("Co"), target, nullptr, nullptr, nullptr));
        // The first record carries the weight 0.25 and length 1.5 that were passed in; the second
        // was given neither and reads 0 for both. C0 is already in the log, so the coroutine's
        // first step runs during the firing and does not wait for a later frame.
        CHILD_CHECK(TakeProbeLog() == "E2,OnE,2,0.25,1.5;E0,OnE,2,0,0;C0;");

        LogCapture log;
        CHILD_CHECK(FireAnimationEvent(Event("Now"), target, nullptr, nullptr, nullptr));
        CHILD_CHECK(log.Count("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or "
                              "OnValidate. You must use Destroy instead.") == 1);
        // The Transform and the probe are both still attached: the immediate destruction was
        // refused, not carried out with a warning.
        CHILD_CHECK(scene.go->GetComponentCount() == 2);
        // The probe survived the refusal, so it can still receive this event.
        CHILD_CHECK(FireAnimationEvent(Event("Later"), target, nullptr, nullptr, nullptr));
        CHILD_CHECK(TakeProbeLog() == "now;later;");

        // The managed record carries the stored fields both ways.
        AnimationEvent stored = Event("OnE");
        stored.time = 0.75f;
        stored.messageOptions = 1;
        stored.objectReferenceParameter = PPtr<Object>(scene.go);
        AnimationEvent back;
        // Goes to the managed record and back in one step. No sender, state or clip is passed,
        // because only the stored fields are compared.
        AnimationEventFromScripting(AnimationEventToScripting(stored, nullptr, nullptr, nullptr), back);
        CHILD_CHECK(back.time == 0.75f && back.functionName == core::string("OnE") && back.data == core::string("step"));
        CHILD_CHECK(back.floatParameter == 2.5f && back.intParameter == 2 && back.messageOptions == 1);
        CHILD_CHECK(back.objectReferenceParameter.GetInstanceID() == scene.go->GetInstanceID());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
