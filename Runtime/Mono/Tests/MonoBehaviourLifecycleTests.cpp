/*
 * Runs script behaviours through their lifecycle in child processes and compares what the scripts
 * log with the expected sequence. A body handed to RunWithGameScripts starts with the script
 * domain up, adds behaviours to game objects, drives frames with RunScriptFrame and checks a
 * LogCapture joined into one string. The child's exit code carries the verdict back, so a body
 * ends with return 0. For the module interplay, recorders replace the GUI, audio and animation
 * interfaces and write into the shared s_Modules, which the body reads. They have to be installed
 * before MonoBehaviour::InitializeClass, where the animation binding reaches them.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Testing/Player/FakeAudio.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/ScriptExecutionOrders.h"
#include <algorithm>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The plain log lines (the scripts' Debug.Log), in order, joined by "|".
std::vector<std::string> LogLines(const LogCapture& log)
{
    // Entries of another type, such as exceptions, are dropped here, so tests that expect one ask
    // the LogCapture itself through Count or CountOfType.
    std::vector<std::string> lines;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.type == kLogTypeLog)
            lines.push_back(entry.message);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string joined;
    // The bar is added only once joined holds text: {Awake, OnEnable} becomes "Awake|OnEnable",
    // and an empty list gives an empty string.
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "|") + line;
    return joined;
}

// Runs a body in a child with the test game's scripts loaded.
template<class Body>
void RunWithGameScripts(Body body)
{
    ChildResult result = RunInChild([&body] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        return body();
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}

TEST(MonoBehaviourLifecycle, MessagesRunInOrderOverThreeFrames)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Hero", true);
        MonoBehaviour* player = AddScriptBehaviour(*go, MakeGameScript("Player"));
        CHILD_CHECK(player->GetInstance() != nullptr && player->DidAwake());
        // Start belongs to the first frame alone, and LateUpdate follows Update within a frame;
        // three frames are enough to show that Start is not repeated.
        for (int frame = 0; frame < 3; ++frame)
            RunScriptFrame();
        std::string lines = JoinLines(LogLines(log));
        CHILD_CHECK(lines == "Awake|OnEnable|Start|Update 1|LateUpdate 1|Update 2|LateUpdate 2|Update 3|LateUpdate 3");
        log.Clear();
        DestroyObjectChecked(go);
        CHILD_CHECK(JoinLines(LogLines(log)) == "OnDisable|OnDestroy");
        return 0;
    });
}

// A behaviour bound to its class with no script object: the copy's data names no script, so the
// copy runs the class only when it is given the source's before its data is copied in.
TEST(MonoBehaviourLifecycle, ACopyOfABehaviourBoundByItsClassAloneRunsThatClass)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        ScriptingClassPtr klass = FindGameClass("", "Player");
        CHILD_CHECK(klass != nullptr);
        GameObject* go = MakeGameObject("Hero", true);
        MonoBehaviour* source = AddScriptBehaviour(*go, nullptr);
        // Setting the class with a null instance leaves the script ID at kInstanceIDNone. The
        // check below pins that down, since a source with a script would let the copy find its
        // class another way.
        source->SetClassAndInstance(klass, nullptr);
        CHILD_CHECK(source->GetClass() == klass && source->GetScriptInstanceID() == kInstanceIDNone);
        // Capture starts after the source is set up, so the single Awake and OnEnable expected
        // below belong to the copy.
        LogCapture log;
        Object* copy = CloneSingle(*go);
        CHILD_CHECK(copy != nullptr && copy->Is<GameObject>());
        MonoBehaviour* copied = static_cast<GameObject*>(copy)->QueryComponent<MonoBehaviour>();
        CHILD_CHECK(copied != nullptr && copied != source);
        CHILD_CHECK(copied->GetClass() == klass && copied->GetInstance() != nullptr);
        CHILD_CHECK(JoinLines(LogLines(log)) == "Awake|OnEnable");
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, ThrowingAwakeDisablesTheBehaviour)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Thrower", true);
        MonoBehaviour* behaviour = AddScriptBehaviour(*go, MakeGameScript("ThrowingAwake"));
        // Two frames give a repeated Awake, or a Start or Update on the failed behaviour, the
        // chance to show up as a second exception or a log line.
        RunScriptFrame();
        RunScriptFrame();
        CHILD_CHECK(log.CountOfType(kLogTypeException) == 1);
        // The count alone does not say who threw: the exception entry also has to carry this
        // behaviour's instance ID.
        bool againstBehaviour = false;
        for (const LogCapture::Entry& entry : log.Entries())
            againstBehaviour |= entry.type == kLogTypeException && entry.instanceId == behaviour->GetInstanceID();
        CHILD_CHECK(againstBehaviour);
        CHILD_CHECK(!behaviour->GetEnabled());
        CHILD_CHECK(LogLines(log).empty());
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, DisabledBehaviourGetsAwakeOnlyUntilEnabled)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Waiting", false);
        // The object starts inactive and the behaviour is added disabled, so the two conditions
        // can be lifted one at a time: activating brings Awake alone, enabling brings OnEnable,
        // and Start waits for the next frame.
        MonoBehaviour* player = AddScriptBehaviour(*go, MakeGameScript("Player"), false);
        go->Activate();
        RunScriptFrame();
        CHILD_CHECK(JoinLines(LogLines(log)) == "Awake");
        log.Clear();
        player->SetEnabled(true);
        RunScriptFrame();
        CHILD_CHECK(JoinLines(LogLines(log)) == "OnEnable|Start|Update 1|LateUpdate 1");
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, InactiveGameObjectAwakesWhenActivated)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Sleeping", false);
        MonoBehaviour* player = AddScriptBehaviour(*go, MakeGameScript("Player"));
        RunScriptFrame();
        CHILD_CHECK(LogLines(log).empty() && !player->DidAwake());
        go->Activate();
        CHILD_CHECK(JoinLines(LogLines(log)) == "Awake|OnEnable");
        // Disabled and enabled again before its delayed start: Start still comes first.
        player->SetEnabled(false);
        player->SetEnabled(true);
        RunScriptFrame();
        // The log is not cleared in between, so this is the whole history: Awake and OnEnable from
        // the activation, OnDisable and OnEnable from the toggle, and one Start although OnEnable
        // ran twice.
        CHILD_CHECK(JoinLines(LogLines(log)) == "Awake|OnEnable|OnDisable|OnEnable|Start|Update 1|LateUpdate 1");
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, OnDestroyDestroyingItsOwnGameObjectIsRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Doomed", true);
        MonoBehaviour* destroyer = AddScriptBehaviour(*go, MakeGameScript("SelfDestroyer"));
        // Removing the behaviour alone: its OnDestroy takes the whole game object with it.
        InstanceID goID = go->GetInstanceID();
        DestroyObjectChecked(destroyer);
        // Looked up by the ID saved beforehand, because go dangles once the object is destroyed.
        // The game object is gone even though the DestroyImmediate message was logged.
        CHILD_CHECK(FindObjectInIdMap(goID) == nullptr);
        CHILD_CHECK(log.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour") == 1);
        CHILD_CHECK(JoinLines(LogLines(log)) == "Awake|OnDestroy");
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, ScriptableObjectGetsAwakeAndOnEnableButNoUpdate)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        MonoScript* script = MakeGameScript("Settings");
        // There is no game object to awake this one, so the steps are done by hand and in this
        // order: create it, give it the script, which settles IsScriptableObjectType, and then
        // send it through AwakeFromLoad.
        MonoBehaviour* settings = NewObject<MonoBehaviour>();
        settings->SetScript(script->GetInstanceID());
        CHILD_CHECK(settings->IsScriptableObjectType());
        settings->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        RunScriptFrame();
        CHILD_CHECK(JoinLines(LogLines(log)) == "Settings Awake|Settings OnEnable");
        settings->SetName("Tuning");
        CHILD_CHECK(std::string(settings->GetName()) == "Tuning");
        log.Clear();
        // OnDisable and OnDestroy come from this call, so they are checked before
        // DestroySingleObject takes the object away.
        settings->WillDestroyComponent();
        CHILD_CHECK(JoinLines(LogLines(log)) == "Settings OnDisable|Settings OnDestroy");
        DestroySingleObject(settings);
        return 0;
    });
}

TEST(MonoBehaviourLifecycle, ModuleHooksSeeOnGUIAndImageFilters)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        // Static because the hook lambdas capture nothing and could not reach ordinary locals.
        static int s_Filters = 0;
        static int s_Removed = 0;
        MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
        hooks.addImageFilter = [](GameObject&, MonoBehaviour&, bool, bool) { ++s_Filters; return true; };
        hooks.removeImageFilter = [](GameObject&, MonoBehaviour&) { ++s_Removed; return true; };
        GameObject* go = MakeGameObject("Camera", true);
        MonoBehaviour* effect = AddScriptBehaviour(*go, MakeGameScript("ImageTextures"));
        CHILD_CHECK(s_Filters == 1);
        effect->SetEnabled(false);
        CHILD_CHECK(s_Removed == 1);
        // hooks is a reference to the shared table, so this assignment puts the default hooks back
        // for the whole child.
        hooks = MonoBehaviourModuleHooks();
        return 0;
    });
}

TEST(ScriptExecutionOrders, BehavioursRunAndSortByTheirScriptsOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Ordered", true);
        MonoBehaviour* player = AddScriptBehaviour(*go, MakeGameScript("Player"));
        MonoBehaviour* early = AddScriptBehaviour(*go, MakeGameScript("EarlyScript"));
        // Two behaviours of order 0 surround the early one, so neither the order of adding nor its
        // reverse would give the result expected below.
        MonoBehaviour* second = AddScriptBehaviour(*go, MakeGameScript("Player"));
        CHILD_CHECK(early->GetExecutionOrder() == -50 && player->GetExecutionOrder() == 0);
        CHILD_CHECK(GetExecutionOrder(early->GetInstanceID(), early->GetType()) == -50);
        log.Clear();
        RunScriptFrame();
        std::vector<std::string> lines = LogLines(log);
        // The emptiness and size tests guard the indexing that follows them. Early Update has to
        // be at index 2 although a Player was added first.
        CHILD_CHECK(!lines.empty() && lines[0] == "Start" && lines.size() > 2 && lines[2] == "Early Update");

        // Equal orders keep their incoming order; a gone id sorts as order 0.
        std::vector<InstanceID> ids = { player->GetInstanceID(), 123456, second->GetInstanceID(), early->GetInstanceID() };
        // The orders going in are 0, 0, 0 and -50, with the unknown 123456 counting as 0, so only
        // the last element moves, to the front. A plain std::sort could shuffle the three equal
        // ones.
        std::stable_sort(ids.begin(), ids.end(), CompareByScriptExecutionOrder);
        CHILD_CHECK(ids[0] == early->GetInstanceID() && ids[1] == player->GetInstanceID() && ids[2] == 123456 && ids[3] == second->GetInstanceID());
        return 0;
    });
}

namespace
{
// Recording stand-ins for the GUI, rendering, audio and animation modules.
struct ModuleRecord
{
    // The counters only go up: nothing lowers guiReceivers or renderReceivers when a behaviour
    // leaves, so they are totals for the child.
    int guiReceivers = 0;
    int renderReceivers = 0;
    int filtersCreated = 0;
    int filtersDestroyed = 0;
    // One entry per SetBypassOnDSP call, in order, so a test sees the history and not just the
    // last state.
    std::vector<bool> bypass;
    int guiCalls = 0;
    const RTTI* bindingType = nullptr;
    AnimatedPropertyHandler* binding = nullptr;
};
ModuleRecord s_Modules;
// Only the address is used, as a non-null filter handle; the recorders do not read the memory
// behind it as a filter.
int s_Filter = 0;

class RecordingGUI final : public IMGUIModuleInterface
{
public:
    bool DoBehaviourGUI(int32_t, ControlIDList* state, int32_t, int32_t, ScriptingMethodPtr onGUI, int32_t) override
    {
        // A call counts only if both the control ID state and the script's method came through, so
        // guiCalls checks the arguments too.
        s_Modules.guiCalls += state != nullptr && onGUI != nullptr ? 1 : 0;
        return true;
    }
    void AddGUIListener(BehaviourListNode&) override { ++s_Modules.guiReceivers; }
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return nullptr; }
    int32_t GetGUITargetDisplayMask(ScriptingClassPtr) override { return 3; }
};

class RecordingAudio final : public playertests::FakeAudio
{
public:
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) override
    {
        ++s_Modules.filtersCreated;
        return reinterpret_cast<AudioCustomFilter*>(&s_Filter);
    }
    // Hands the filter's own address back as the DSP, which saves a second dummy object.
    SoundKit::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override { return reinterpret_cast<SoundKit::DSP*>(filter); }
    SoundKit::Result SetBypassOnDSP(SoundKit::DSP*, bool bypass) override
    {
        s_Modules.bypass.push_back(bypass);
        return SoundKit::Result(0);
    }
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override { s_Modules.filtersDestroyed += filter != nullptr ? 1 : 0; }
};

class RecordingAnimation final : public AnimationInterface
{
public:
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        if (index == kMonoBehaviourAnimationBindingIndex)
            s_Modules.bindingType = &type, s_Modules.binding = handler;
    }
    void UnregisterCustomBinding(int32_t index) override
    {
        if (index == kMonoBehaviourAnimationBindingIndex)
            s_Modules.binding = nullptr;
    }
};

void InstallRecordingModules()
{
    // Function statics, because the setters receive bare pointers that are used after this
    // function has returned.
    static RecordingGUI s_GUI;
    static RecordingAudio s_Audio;
    static RecordingAnimation s_Animation;
    SetIMGUIInterface(&s_GUI);
    SetAudioInterface(&s_Audio);
    SetAnimationInterface(&s_Animation);
    MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    hooks.linkRenderObjectReceiver = [](BehaviourListNode&) { ++s_Modules.renderReceivers; };
}

bool ParsesEnabledCurve(const char* attribute, bool isReferenceCurve)
{
    PropertyCurveBinding parsed{0, isReferenceCurve};
    return s_Modules.binding->ParseAttribute(attribute, isReferenceCurve, parsed);
}

// Follows the path of an animated float: parsing fills a binding from the attribute, resolving
// turns that into a number, and SetFloatValue gets the number paired with the behaviour. The
// results of the first two steps are ignored, so check with ParsesEnabledCurve first that the
// attribute is accepted.
void SetEnabledCurve(MonoBehaviour& behaviour, float value)
{
    PropertyCurveBinding parsed{0, false};
    uint32_t resolved = 0;
    (void)s_Modules.binding->ParseAttribute("m_Enabled", false, parsed);
    (void)s_Modules.binding->ResolveAttribute(parsed, resolved);
    s_Modules.binding->SetFloatValue(ResolvedCurve{resolved, &behaviour}, value);
}

float GetEnabledCurve(MonoBehaviour& behaviour)
{
    return s_Modules.binding->GetFloatValue(ResolvedCurve{0, &behaviour});
}
}

TEST(MonoBehaviourLifecycle, ModulesReceiveTheirMessagesThroughTheirHooks)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithGameScripts([] {
        LogCapture log;
        InstallRecordingModules();
        // Has to run after the recorders are in place, because the binding is registered with the
        // animation interface here.
        MonoBehaviour::InitializeClass();
        CHILD_CHECK(s_Modules.binding != nullptr && s_Modules.bindingType == MonoBehaviour::GetTypeStatic() && ParsesEnabledCurve("m_Enabled", false));
        CHILD_CHECK(!ParsesEnabledCurve("m_Enabled", true) && !ParsesEnabledCurve("m_Other", false));

        GameObject* go = MakeGameObject("Modules", true);
        MonoBehaviour* user = AddScriptBehaviour(*go, MakeGameScript("ModuleUser"));
        CHILD_CHECK(s_Modules.guiReceivers == 1 && s_Modules.renderReceivers == 1 && user->GetGUITargetValue() == 3);
        CHILD_CHECK(s_Modules.filtersCreated == 1 && s_Modules.bypass == std::vector<bool>{ false });
        // DoGUI returns 1 because the recorder returned true. DidStart holds although no
        // RunScriptFrame has run, so the behaviour does not need a frame to be started.
        CHILD_CHECK(user->DoGUI(0, 0, 0) == 1 && s_Modules.guiCalls == 1 && user->DidStart());
        user->CallOnRenderObject();
        CHILD_CHECK(JoinLines(LogLines(log)) == "OnRenderObject");

        // The animation system drives the enabled flag through the binding.
        SetEnabledCurve(*user, 0.0f);
        CHILD_CHECK(!user->GetEnabled() && GetEnabledCurve(*user) == 0.0f);
        CHILD_CHECK(s_Modules.bypass == std::vector<bool>({ false, true }));
        // A negative value still enables: what counts is being different from zero, not being
        // positive.
        SetEnabledCurve(*user, -1.0f);
        CHILD_CHECK(user->GetEnabled());
        DestroyObjectChecked(go);
        CHILD_CHECK(s_Modules.filtersDestroyed == 1);

        // Without the GUI module an OnGUI script says so each time it is added.
        MonoBehaviour::CleanupClass();
        // CleanupClass unregisters through the animation interface, so it has to come before that
        // interface is set to null below.
        CHILD_CHECK(s_Modules.binding == nullptr);
        GetMonoBehaviourModuleHooks() = MonoBehaviourModuleHooks();
        SetIMGUIInterface(nullptr);
        SetAudioInterface(nullptr);
        SetAnimationInterface(nullptr);
        GameObject* stripped = MakeGameObject("Stripped", true);
        MonoBehaviour* lonely = AddScriptBehaviour(*stripped, MakeGameScript("ModuleUser"));
        CHILD_CHECK(lonely->GetInstance() != nullptr && lonely->DoGUI(0, 0, 0) == 0);
        return 0;
    });
}
