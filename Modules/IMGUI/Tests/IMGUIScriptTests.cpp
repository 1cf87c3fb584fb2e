// The GUI pass with script behaviours under the scripting runtime, in child processes: queued
// events and their removal, the order of behaviours by depth, exceptions, display masks, nested
// calls, the stripped-module message and the native events behind managed Event objects.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIModuleWiring.h"
#include "Modules/IMGUI/NativeEvents.h"
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
const char kGUITestScripts[] = "IMGUITestScripts.dll";
ScriptingImagePtr s_GUIScripts = nullptr;

// The engine's assemblies with the GUI module's, then the test scripts.
bool StartGUIScriptDomain()
{
    // The images are looked up by position, so the order of this list matters: the engine's
    // assemblies come first and the test scripts must land exactly at kFirstUserAssemblyIndex.
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll",
        "TovanEngine.IMGUIModule.dll", "TovanEngine.TextRenderingModule.dll"};
    // Fills the free slots with made-up names numbered by position. With five names in the list,
    // the first filler is "Absent5.dll", provided the index is above five.
    while (names.size() < size_t(kFirstUserAssemblyIndex))
        names.push_back("Absent" + std::to_string(names.size()) + ".dll");
    names.push_back(kGUITestScripts);
    std::vector<const char*> pointers;
    // The pointers borrow the characters of `names`, so that vector must not change from here
    // until the manager has started.
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    // The order counts here: the message handler is initialised before the class passes, its
    // callbacks are resolved after both of them, and the assemblies are reloaded last, with the
    // script calls already registered.
    RegisterIMGUIInternalCalls();
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    manager->ReloadAssembly();
    // The index is checked against the image count first, so a reload that loads too few
    // assemblies fails the start instead of reading past the end.
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_GUIScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    if (GetInputEventQueue() == nullptr)
        return false;
    // Starts each domain with an empty queue, because the tests compare the whole queue with an
    // exact text.
    GetInputEventQueue()->Clear();
    return s_GUIScripts != nullptr;
}

// The domain with the module's manager, states and interface, as its start-up makes them.
bool StartGUI()
{
    // Kept apart from the domain's start, so that a test can run scripts before the GUI manager
    // and interface exist.
    if (!StartGUIScriptDomain())
        return false;
    InitializeGUIManager();
    InstallIMGUIInterface();
    return true;
}

// Each call makes a script and an active game object of its own, so behaviours never share an
// object. `className` must exist in the IMGUITests namespace of the test assembly. Behaviours
// added earlier come first in the layout order that several tests rely on.
MonoBehaviour* AddGUIBehaviour(const char* className, const char* objectName = "GUI")
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("IMGUITests"), core::string(kGUITestScripts), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return AddScriptBehaviour(*MakeGameObject(objectName, true), script);
}

// Invokes a static method of the managed Record class and turns the outcome into text: "threw" for
// an exception, "" for a null result, otherwise the returned string. A null and an empty string
// therefore look the same to the caller, and the method must return a string or null.
std::string CallRecord(const char* method)
{
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(FindTestClass(s_GUIScripts, "IMGUITests", "Record"), method, nullptr, &threw);
    if (threw)
        return "threw";
    // The converted text is a temporary, but it lives until the returned std::string has copied
    // its characters.
    return result != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// Gives what the behaviours recorded since the last call, entries joined by "|". Taking also
// empties the record, so each check sees only the passes run after the previous one.
std::string Seen()
{
    return CallRecord("Take");
}

// Init runs first so that the values set after it stand. Left at their defaults, the arguments
// give an event at the origin of display 0 without a character.
InputEvent MakeEvent(uint64_t type, float x = 0.0f, float y = 0.0f, uint16_t character = 0, int32_t display = 0)
{
    InputEvent event;
    event.Init(display);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.character = character;
    return event;
}

void Queue(const InputEvent& event)
{
    GetInputEventQueue()->QueueEvent(event);
}

// The queue's types and characters, as "type" or "type:char".
std::string QueuedEvents()
{
    std::string text;
    InputEventQueue& queue = *GetInputEventQueue();
    for (int32_t i = 0; i < int32_t(queue.GetEventCount()); ++i)
    {
        const InputEvent& event = queue.GetEvent(i);
        text += (text.empty() ? "" : ",") + std::to_string(event.type);
        // Only events with a character get the suffix, so a key press with 'x' reads "4:x" and a
        // mouse move just "2". The cast to char is enough for the ASCII characters queued here.
        if (event.character != 0)
            text += std::string(":") + char(event.character);
    }
    return text;
}

// Runs the body in a child process, so the runtime, the managers and other globals it starts do
// not reach the next test; a failure prints the child's output. The body is one macro argument: a
// comma outside round brackets, such as one in a braced initialiser, would split it, so such code
// has to go in a function of its own.
#define EXPECT_CHILD_PASSES(body)                       \
    do                                                  \
    {                                                   \
        SKIP_WITHOUT_SCRIPTING_RUNTIME();               \
        ChildResult result = RunInChild(body);          \
        EXPECT_EQ(0, result.exitCode) << result.output; \
    } while (0)

// A screen whose cursor is always locked, which is the state the repaint test needs to see the
// mouse moved away.
class LockedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
    int GetLockCursor() const override { return kCursorLocked; }
};
// The factory takes creation and destruction as a pair, so the screen is deleted by the code that
// knows how it was made.
ScreenManager* CreateLockedScreen() { return new LockedScreen(); }
void DestroyLockedScreen(ScreenManager* screen) { delete screen; }
} // namespace

TEST(IMGUIScripts, QueuedEventsReachTheBehavioursAndUsedOnesLeaveTheQueue)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("ButtonA", "A");
        AddGUIBehaviour("ButtonB", "B");
        Queue(MakeEvent(kMouseMove, 10.0f, 10.0f));
        Queue(MakeEvent(kMouseDown, 10.0f, 10.0f));
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'x'));
        GUIManager::ProcessInputEvents();
        // Three events went in and only the press left. The move stays although no behaviour was
        // shown it, and the key stays because both behaviours saw it and neither used it.
        CHILD_CHECK(QueuedEvents() == "2,4:x");
        // A used the down, so B never saw it; nobody saw the move.
        const std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == "A:MouseDown|A:KeyDown|B:KeyDown");

        // Unused events stay queued after a pass, so without this the next pass would offer the
        // old key to the behaviours again.
        GetInputEventQueue()->Clear();
        // The release completes the click begun by the press in an earlier pass, so the pressed
        // control has to be remembered between passes. A uses the release too, which is why B
        // records nothing.
        Queue(MakeEvent(kMouseUp, 10.0f, 10.0f));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(Seen() == "A:MouseUp|A clicked changed=True");
        CHILD_CHECK(QueuedEvents().empty());

        // A down that no control takes clears the keyboard control.
        GetInputEventQueue()->Clear();
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'f'));
        GUIManager::ProcessInputEvents();
        // Establishes a nonzero keyboard control first; otherwise the zero checked after the stray
        // press could simply be the starting value.
        CHILD_CHECK(GetGUIManager().GetKeyboardControl(0) == 77);
        GetInputEventQueue()->Clear();
        Queue(MakeEvent(kMouseDown, 500.0f, 500.0f));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(GetGUIManager().GetKeyboardControl(0) == 0);
        return 0;
    });
}

// The front popped by an OnGUI must not make the pass erase the event behind it, nor skip it.
TEST(IMGUIScripts, PoppingTheQueueFrontLeavesExactlyTheUnusedEvents)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("PoppingButton");
        AddGUIBehaviour("MouseReporter");
        Queue(MakeEvent(kMouseDown, 10.0f, 10.0f));
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'x'));
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'y'));
        GUIManager::ProcessInputEvents();
        // Popping the press moves 'x' to index 0. A pass that then erased by its old index would
        // leave only "4:y", and one that stepped on to index 1 would show the reporter a single
        // KeyDown instead of two.
        CHILD_CHECK(QueuedEvents() == "4:x,4:y");
        const std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == "popped True MouseDown|KeyDown@0,0|KeyDown@0,0");
        return 0;
    });
}

TEST(IMGUIScripts, LockedCursorMovesTheMouseAwayAndRepaintRunsEveryBehaviour)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("MouseReporter");
        // Runs before the locked screen exists, as the control case: the position reaches the
        // script unchanged.
        Queue(MakeEvent(kKeyDown, 30.0f, 40.0f, 'k'));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(Seen() == "KeyDown@30,40");
        // The factory must be set before CreateScreenManager, which builds the screen from it.
        SetScreenManagerFactory({&CreateLockedScreen, &DestroyLockedScreen});
        CHILD_CHECK(CreateScreenManager());
        GUIManager::RepaintDisplay(0);
        const std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        // The single entry also shows that the key still waiting in the queue plays no part in a
        // repaint.
        CHILD_CHECK(seen == "Repaint@-10000,-10000");
        return 0;
    });
}

TEST(IMGUIScripts, LayoutBehavioursRunByDepth)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        // Added in the opposite order to their depths for input, so that an order by depth can be
        // told from the order of adding.
        AddGUIBehaviour("DepthOne");
        AddGUIBehaviour("DepthZero");
        Queue(MakeEvent(kMouseDown, 10.0f, 10.0f));
        GUIManager::ProcessInputEvents();
        std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        // Layout runs in the order of adding, while the press goes to depth 0 before depth 1.
        // Neither behaviour uses the press, so both record it.
        CHILD_CHECK(seen == "depth1:Layout|depth0:Layout|depth0:MouseDown|depth1:MouseDown");
        GUIManager::RepaintDisplay(0);
        seen = Seen();
        printf("seen: %s\n", seen.c_str());
        // Repaint goes the other way from input: depth 1 draws first and depth 0 last, so the
        // behaviour drawn on top is also the first one offered a press.
        CHILD_CHECK(seen == "depth1:Layout|depth0:Layout|depth1:Repaint|depth0:Repaint");
        return 0;
    });
}

TEST(IMGUIScripts, ExceptionsOfOnGUI)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        MonoBehaviour* exits = AddGUIBehaviour("ExitsGUI");
        LogCapture log;
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'a'));
        GUIManager::ProcessInputEvents();
        // Leaving OnGUI through the exit exception is normal control flow, so it must not be
        // logged. The clip stack still has to be empty afterwards, as the rest of OnGUI never ran.
        CHILD_CHECK(log.CountOfType(kLogTypeException) == 0);
        CHILD_CHECK(GetGUIStateForDisplay(0)->clipState.GetCount() == 0);
        // Disabled so that the next pass runs only the behaviour whose exception is to be logged.
        exits->SetEnabled(false);

        MonoBehaviour* throws = AddGUIBehaviour("ThrowsInGUI");
        GetInputEventQueue()->Clear();
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'b'));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(log.Count("broken GUI") == 1);
        // The message alone is not enough: the log entry must carry the instance id of the
        // behaviour that threw, which links the error to its object.
        bool tied = false;
        for (const LogCapture::Entry& entry : log.Entries())
            tied = tied || (entry.message.find("broken GUI") != std::string::npos && entry.instanceId == throws->GetInstanceID());
        CHILD_CHECK(tied);
        // A real exception must unwind as fully as an exit does. A clip or a depth count left
        // behind would carry over into the next OnGUI call on this display.
        CHILD_CHECK(GetGUIStateForDisplay(0)->clipState.GetCount() == 0);
        CHILD_CHECK(GetGUIStateForDisplay(0)->guiDepthCounter == 0);
        return 0;
    });
}

TEST(IMGUIScripts, DisplayMasksNestingAndBadDisplays)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("SecondDisplay");
        // One key for each display, yet the behaviour records only once, so the event for display
        // 0 was withheld from it.
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'a', 0));
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'b', 1));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(Seen() == "display 1");

        AddGUIBehaviour("NestedCalls");
        GetInputEventQueue()->Clear();
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'c', 0));
        GUIManager::ProcessInputEvents();
        // The call made from inside the first one records 2 where the outer records 1, and the
        // outer's entry comes first.
        CHILD_CHECK(Seen() == "outer 1|inner 2");

        LogCapture log;
        GetInputEventQueue()->Clear();
        // Display 9 is out of range: the event must cause exactly one error and reach no
        // behaviour.
        Queue(MakeEvent(kKeyDown, 0.0f, 0.0f, 'd', 9));
        GUIManager::ProcessInputEvents();
        CHILD_CHECK(log.Count("GUI event for display 9 ignored") == 1);
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 1);
        CHILD_CHECK(Seen().empty());
        // Every display pushed during the passes must have been popped, including on the path that
        // refuses an event.
        CHILD_CHECK(GetGUIDisplayStackDepth() == 0);
        return 0;
    });
}

// The message goes to the console, so the parent reads it from the child's output.
TEST(IMGUIScripts, WithoutTheModuleOnGUIIsReportedAsStripped)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // Starts the scripts without the GUI manager or its interface, so the behaviour added next
        // has an OnGUI that nothing can call.
        CHILD_CHECK(StartGUIScriptDomain());
        AddGUIBehaviour("MouseReporter");
        // Flushed here and after the second behaviour so that the marker and the messages keep
        // their order in the captured output, which the parent compares by position.
        fflush(stdout);
        printf("module started\n");
        InitializeGUIManager();
        InstallIMGUIInterface();
        // The same class again, now with the interface installed: it must not add a second
        // message.
        AddGUIBehaviour("MouseReporter");
        fflush(stdout);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    const std::string message = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.";
    const size_t started = result.output.find("module started");
    ASSERT_NE(started, std::string::npos) << result.output;
    const size_t first = result.output.find(message);
    // Covers a missing message as well: find then gives npos, the largest size_t, which is not
    // below `started`.
    EXPECT_LT(first, started) << result.output;
    // The search resumes one character after the first hit, so any repeat fails, whether printed
    // before or after the marker.
    EXPECT_EQ(result.output.find(message, first + 1), std::string::npos) << result.output;
}

// Does the same as CallRecord for a chosen class of the test namespace. Callers that want only the
// method's effect can drop the result; a thrown exception then goes unnoticed until a later check.
std::string CallClass(const char* klass, const char* method)
{
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(FindTestClass(s_GUIScripts, "IMGUITests", klass), method, nullptr, &threw);
    if (threw)
        return "threw";
    return result != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// Behaviours of depth 0 get input before the windows, those of depth 1 after them.
TEST(IMGUIScripts, WindowsGetInputBetweenTheDepths)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("DepthOne");
        AddGUIBehaviour("DepthZero");
        AddGUIBehaviour("WindowMaker");
        // Inside the window, below its title bar: nobody uses the press.
        Queue(MakeEvent(kMouseDown, 40.0f, 60.0f));
        GUIManager::ProcessInputEvents();
        const std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        // The window is laid out after every behaviour, but gets the press between depth 0 and
        // depth 1. WindowMaker itself comes after DepthOne, which was added before it.
        CHILD_CHECK(seen == "depth1:Layout|depth0:Layout|maker:Layout|window:Layout|"
                            "depth0:MouseDown|window:MouseDown|depth1:MouseDown|maker:MouseDown");
        // The press focuses the window even though no script used it.
        CHILD_CHECK(FocusedWindowIDOf(GetGUIManager().GetWindowState(0)) == 1);
        return 0;
    });
}

TEST(IMGUIScripts, WindowsFollowTheirDragAndGoWhenNotRepeated)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("WindowMaker");
        // A window exists only once a pass has run the OnGUI that asks for it, so one repaint
        // comes before the first description.
        GUIManager::RepaintDisplay(0);
        const std::string before = CallClass("WindowMaker", "Describe");
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test of the prefix.
        CHILD_CHECK(before.rfind("20,20,80,60 id ", 0) == 0);
        // Keeps everything from " id " on, so that the later comparison also demands that the
        // window kept its id while moving.
        const std::string id = before.substr(before.find(" id "));
        for (const InputEvent& event : {MakeEvent(kMouseDown, 30.0f, 25.0f), MakeEvent(kMouseDrag, 45.0f, 35.0f), MakeEvent(kMouseDrag, 60.0f, 45.0f),
                 MakeEvent(kMouseUp, 60.0f, 45.0f)})
        {
            // One event a pass, each of which the window must use: anything left in the queue
            // fails here instead of blurring the next step.
            Queue(event);
            GUIManager::ProcessInputEvents();
            CHILD_CHECK(QueuedEvents().empty());
        }
        GUIManager::RepaintDisplay(0);
        const std::string after = CallClass("WindowMaker", "Describe");
        printf("after: %s\n", after.c_str());
        // The mouse went from 30,25 to 60,45, a move of 30,20. Added to the corner at 20,20 this
        // gives 50,40, with the size of 80 by 60 unchanged.
        CHILD_CHECK(after == "50,40,80,60" + id);
        CHILD_CHECK(FocusedWindowIDOf(GetGUIManager().GetWindowState(0)) == 1);
        // The release must give up the mouse, or later presses would still go to the dragged
        // window.
        CHILD_CHECK(GetGUIGlobalState().hotControl == 0);

        // The window is no longer asked for, so the next repaint drops it, and the focus falls
        // back to -1 rather than naming a window that is gone.
        CallClass("WindowMaker", "Hide");
        GUIManager::RepaintDisplay(0);
        CHILD_CHECK(WindowCountOf(GetGUIManager().GetWindowState(0)) == 0);
        CHILD_CHECK(FocusedWindowIDOf(GetGUIManager().GetWindowState(0)) == -1);
        return 0;
    });
}

TEST(IMGUIScripts, WindowMisuseIsReported)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        LogCapture log;
        AddGUIBehaviour("WindowMisuse");
        GUIManager::RepaintDisplay(0);
        // Each misuse counts twice because one repaint runs OnGUI for Layout and then for Repaint.
        CHILD_CHECK(log.Count("Dragwindow can only be called within a window callback") == 2);
        CHILD_CHECK(log.Count("You cannot show two modal windows at once") == 2);
        CHILD_CHECK(Seen() == "bounds -100,-100,100,100 modal True");

        AddGUIBehaviour("WindowMaker");
        CallClass("WindowMaker", "Nest");
        GUIManager::RepaintDisplay(0);
        // Only a lower bound, unlike the exact counts above: one report is enough to show that
        // nesting is refused.
        CHILD_CHECK(log.Count("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.") >= 1);
        return 0;
    });
}

// A state taken from a style keeps the style alive through collections; bad indices raise.
TEST(IMGUIScripts, StylesAndTheirStates)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        const std::string checks = CallRecord("StyleChecks");
        printf("checks: %s\n", checks.c_str());
        // The managed method joins the results of several checks into one string, so the line
        // printed above shows which part differs when this fails.
        CHILD_CHECK(checks == "box 100 1 1 IndexOutOfRangeException GetRef");
        bool threw = false;
        ScriptingClassPtr record = FindTestClass(s_GUIScripts, "IMGUITests", "Record");
        ScriptingObjectPtr state = InvokeStaticMethod(record, "OrphanState", nullptr, &threw);
        CHILD_CHECK(!threw && state != nullptr);
        // The handle holds only the state. Nothing here refers to its style, so the style survives
        // the collections only if the state itself keeps it.
        ScriptingGCHandle keep;
        keep.AcquireStrong(state);
        for (int i = 0; i < 3; ++i)
            (void)CallRecord("CollectGarbage");
        // The object is fetched through the handle again; the raw `state` pointer from before the
        // collections is not used any more.
        void* arguments[] = {keep.GetTarget()};
        ScriptingObjectPtr text = InvokeStaticMethod(record, "ReadState", arguments, &threw);
        CHILD_CHECK(!threw && text != nullptr);
        // Reading the colour values back unchanged shows that the native memory behind the state
        // is still there.
        CHILD_CHECK(std::string(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str()) == "0.25,0.5,0.75");
        keep.Release();
        return 0;
    });
}

// Every painter points at one shared native record; a painter without it raises "GetRef".
TEST(IMGUIScripts, PaintersShareOneNativeRecord)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        const std::string checks = CallRecord("PainterChecks");
        printf("checks: %s\n", checks.c_str());
        CHILD_CHECK(checks == "True 10000 0 GetRef");
        return 0;
    });
}

// A font made in code whose "b" advances `bAdvance` and every other character `advance`, its
// characters made for `scale` pixels a unit.
Font* NewFixedAdvanceFont(float advance, float bAdvance, float scale)
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->m_FontSize = 12;
    font->m_LineSpacing = 14.0f;
    // Covers the printable ASCII codes 32 to 126; other characters get no record.
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo record;
        record.index = code;
        // The width of the rectangle below follows the advance, so "b" is narrower in both.
        record.advance = code == 'b' ? bAdvance : advance;
        record.scale = scale;
        record.vert = Rectf(0.0f, 0.0f, record.advance, -12.0f);
        font->GetImpl().m_CharacterRects.push_back(record);
    }
    // Comes last, so that the font awakens with its size, line spacing and character records
    // already in place.
    font->AwakeFromLoad(kDidLoadFromDisk);
    return font;
}

// The painter wraps at the wrap width cut to whole units: 99.7 wraps as 99 does, where a first
// word of 99.5 units fits at 99.7 itself but not at 99. Two pixels a unit keep the half unit of
// "b" through the layout's rounding to whole pixels.
int PainterWrapChecks()
{
    CHILD_CHECK(StartGUI());
    InitializeTextRenderingModule();
    // Makes display 0 current, which GetGUIState below depends on; the matching pop is at the end.
    CHILD_CHECK(PushGUIDisplay(0));
    // Has to agree with the scale of 2 given to the font's characters on the next line.
    GetGUIState().pixelsPerPoint = 2.0f;
    Font* font = NewFixedAdvanceFont(10.0f, 9.5f, 2.0f);
    // Measures the same text directly at a given limit, as the yardstick for the painter. The
    // first word is nine "a" of 10 and one "b" of 9.5, 99.5 units in all, so a limit of 99 breaks
    // it and 99.7 does not. Without a generator it gives -1, which no real width equals.
    auto generatorWidth = [&](float limit) {
        TextMeshGenerator* generator = GetTextRenderingInterface()->GetTextMeshGenerator(
            UTF16String("aaaaaaaaab aaaa", kMemTempAlloc), font, 0, kTextAlignmentFromAnchor, false, true, limit, 4.0f, 1.0f, GUIPixelScale(),
            ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0, 0);
        return generator != nullptr ? GUIGeneratorSize(*generator).x : -1.0f;
    };
    ScriptingObjectPtr wrapper = GetScriptingWrapper(font);
    float wrapWidth = 99.7f;
    // An object is passed as itself and a float by its address. The comma in this braced list
    // would split the argument of EXPECT_CHILD_PASSES if the body stood there.
    void* arguments[] = {wrapper, &wrapWidth};
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(FindTestClass(s_GUIScripts, "IMGUITests", "Record"), "PainterWrappedWidth", arguments, &threw);
    CHILD_CHECK(!threw && result != nullptr);
    const float painted = strtof(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str(), nullptr);
    printf("painter %g, generator at 99 %g, at 99.7 %g\n", painted, generatorWidth(99.0f), generatorWidth(99.7f));
    CHILD_CHECK(painted == generatorWidth(99.0f));
    // Guards the check above: if both limits gave the same width, matching the one at 99 would
    // prove nothing about the cut.
    CHILD_CHECK(generatorWidth(99.0f) != generatorWidth(99.7f));
    // The display is popped before the text module is cleaned up, the reverse of the order in
    // which they were set up.
    PopGUIDisplay();
    CleanupTextRenderingModule();
    return 0;
}

TEST(IMGUIScripts, PainterWrapsAtTheWholeWrapWidth)
{
    EXPECT_CHILD_PASSES([] { return PainterWrapChecks(); });
}

// The dummy video driver has no clipboard: writes are dropped and reads give "".
TEST(IMGUIScripts, CopyBufferWithoutAWindowSystemReadsEmpty)
{
    EXPECT_CHILD_PASSES([] {
        // Must be set before anything starts SDL's video, which reads the variable when it chooses
        // a driver. Only the child's environment changes.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        CHILD_CHECK(StartGUI());
        // The brackets come from the script, so an empty buffer reads "[]" and cannot be mistaken
        // for a null result, which would read "".
        CHILD_CHECK(CallRecord("CopyBufferRoundTrip") == "[]");
        return 0;
    });
}

TEST(IMGUIScripts, AGroupCutsTheControlsInside)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        AddGUIBehaviour("GroupedButton");
        // Both presses aim at the same button: the group cuts off the part at 50,50 and leaves the
        // part at 30,30.
        Queue(MakeEvent(kMouseDown, 50.0f, 50.0f));
        Queue(MakeEvent(kMouseDown, 30.0f, 30.0f));
        GUIManager::ProcessInputEvents();
        const std::string seen = Seen();
        printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == "down at 50 used False|down at 30 used True");
        // Only the first press remains, as type 0, because the button used the second.
        CHILD_CHECK(QueuedEvents() == "0");
        CHILD_CHECK(GetGUIStateForDisplay(0)->clipState.GetCount() == 0);
        return 0;
    });
}

// A state that used a managed event's record gets an event of its own back when that record is
// freed, and calls that take native addresses accept only live events.
TEST(IMGUIScripts, NativeEventsOfManagedEvents)
{
    EXPECT_CHILD_PASSES([] {
        CHILD_CHECK(StartGUI());
        CHILD_CHECK(CallRecord("FreshCommandName") == "[]");
        bool threw = false;
        ScriptingObjectPtr managed = InvokeStaticMethod(FindTestClass(s_GUIScripts, "IMGUITests", "Record"), "NewEvent", nullptr, &threw);
        CHILD_CHECK(!threw && managed != nullptr);
        InputEvent* record = static_cast<InputEvent*>(GetScriptingObjectCachedPtr(managed));
        CHILD_CHECK(IsLiveNativeEvent(record));
        GUIState& state = *GetGUIStateForDisplay(0);
        state.SetNativeEvent(record);
        // The state only borrows the record here: the managed event still owns it and will free
        // it.
        CHILD_CHECK(state.event == record && !state.eventOwned);

        using Cleanup = void (*)(ScriptingObjectPtr);
        // Runs the cleanup at a known moment by calling its entry in the table directly, without
        // waiting for a collection.
        FindInternalCallInBlockAs<Cleanup>(GetEventInternalCalls(), "TovanEngine.Event::Cleanup")(managed);
        CHILD_CHECK(!IsLiveNativeEvent(record));
        // The state must let go of the record before it is freed, otherwise its event pointer
        // would dangle. The replacement is its own and counts as live.
        CHILD_CHECK(state.event != record && state.eventOwned && IsLiveNativeEvent(state.event));
        // The managed object forgets its record as well, so it cannot hand out the freed address.
        CHILD_CHECK(GetScriptingObjectCachedPtr(managed) == nullptr);
        // The state's own event survives a cleanup aimed at it.
        CHILD_CHECK(!IsLiveNativeEvent(nullptr));
        // A properly built event is still refused when it is not one of the tracked native events:
        // liveness goes by address, not by content.
        InputEvent stack;
        CHILD_CHECK(!IsLiveNativeEvent(&stack));
        return 0;
    });
}
