/*
 * Tests the manager that runs scripting methods at load points, using a fake scripting runtime in
 * place of a real one. The fixture fills the manager's tables, in which methods point to classes,
 * and classes to assembly and namespace names, by index. Running a list resolves each class and
 * method through the bridge functions and then invokes it; they record what happens in
 * s_Recording. Tests compare the recorded calls and the logged errors, and also store the tables
 * and read them back whole and cut short.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A scripting runtime that knows some classes, records every lookup and call, and throws from
// methods named "Throws" (logging the exception as the runtime would).
struct RecordingBridge
{
    std::vector<std::string> knownClasses;
    std::vector<std::string> calls;
    std::vector<int32_t> parameterCounts;
    // The method handles given to the manager are pointers to these strings, so the vector must
    // not reallocate while a handle is in use.
    std::vector<std::string> methods;
};
// The bridge functions get no context argument, so they reach the recording of the running test
// through this pointer. It must be set before the manager makes a lookup.
RecordingBridge* s_Recording = nullptr;

void* FindClass(const char* assembly, const char* namespaceName, const char* className)
{
    // An empty namespace still leaves its dot, so class "Missing" is looked up as
    // "Game.dll:.Missing".
    std::string full = std::string(assembly) + ":" + namespaceName + "." + className;
    for (const std::string& known : s_Recording->knownClasses)
        if (known == full)
            return (void*)&known;
    return nullptr;
}

// The class handle must come from FindClass, as it is read back as a string. Any method name is
// found, so a failed lookup can come only from the class.
void* FindMethod(void* scriptingClass, const char* methodName, int32_t parameterCount)
{
    s_Recording->parameterCounts.push_back(parameterCount);
    s_Recording->methods.push_back(*static_cast<std::string*>(scriptingClass) + "::" + methodName);
    return &s_Recording->methods.back();
}

void Invoke(void* method)
{
    std::string name = *static_cast<std::string*>(method);
    // A throwing method leaves an error in the log and nothing in calls, which lets tests tell it
    // from one that ran.
    if (name.find("::Throws") != std::string::npos)
    {
        ErrorString("Exception: thrown by a run-on-load method");
        return;
    }
    s_Recording->calls.push_back(name);
}

const RuntimeInitializeScriptingBridge kBridge = {&FindClass, &FindMethod, &Invoke};

class RuntimeInitializeOnLoadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        s_Recording = &recording;
        // Keeps FindMethod's pointers valid: up to 64 lookups fit in one test before the vector
        // could move its strings.
        recording.methods.reserve(64);
        SetRuntimeInitializeScriptingBridge(&kBridge);
        manager = NewObject<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames.push_back(core::string("Game.dll"));
        manager->m_NamespaceNames.push_back(core::string(""));
        manager->m_NamespaceNames.push_back(core::string("Startup"));
        // Assembly 0 and namespace 1 give "Game.dll:Startup.Boot", the one name listed as known
        // below.
        AddClass(0, 1, "Boot");
        AddClass(0, 0, "Missing");
        // Tests refer to methods by the order of these calls: 0 First, 1 Second, 2 Engine, 3
        // Never, 4 Throws. Never belongs to class 1, which the runtime does not know. New entries
        // must go at the end.
        AddMethod(0, "First");
        AddMethod(0, "Second");
        AddMethod(0, "Engine");
        AddMethod(1, "Never");
        AddMethod(0, "Throws");
        recording.knownClasses = {"Game.dll:Startup.Boot"};
    }
    void TearDown() override
    {
        // The slot is cleared before the manager is destroyed, so a later scene callback cannot
        // reach a dead object. The recording pointer goes only after the bridge that uses it is
        // removed.
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        DestroySingleObject(manager);
        SetRuntimeInitializeScriptingBridge(nullptr);
        s_Recording = nullptr;
    }
    void AddClass(int32_t assembly, int32_t namespaceIndex, const char* name)
    {
        RuntimeInitializeClassInfo& info = manager->m_ClassInfos.emplace_back();
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = namespaceIndex;
        info.m_ClassName = name;
    }
    void AddMethod(int32_t classIndex, const char* name)
    {
        RuntimeInitializeMethodInfo& info = manager->m_ClassMethodInfos.emplace_back();
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
    }
    RecordingBridge recording;
    RuntimeInitializeOnLoadManager* manager = nullptr;
};

TEST_F(RuntimeInitializeOnLoadManagerTest, EngineListRunsBeforeTheGameList)
{
    // Method 2 is in the engine's list and must run before 0 and 1 of the game's list. The entry
    // in the after list must not run at this load point.
    manager->m_BeforeTovanMethodExecutionOrders.push_back(2);
    manager->m_BeforeMethodExecutionOrders.push_back(0);
    manager->m_BeforeMethodExecutionOrders.push_back(1);
    manager->m_AfterMethodExecutionOrders.push_back(1);
    manager->ExecuteAtLoadPoint(kBeforeSceneAwake);
    std::vector<std::string> expected = {"Game.dll:Startup.Boot::Engine", "Game.dll:Startup.Boot::First", "Game.dll:Startup.Boot::Second"};
    EXPECT_EQ(expected, recording.calls);
    for (int32_t count : recording.parameterCounts)
        EXPECT_EQ(0, count);
    recording.calls.clear();
    manager->ExecuteAtLoadPoint(kAfterSceneLoaded);
    EXPECT_EQ(std::vector<std::string>{"Game.dll:Startup.Boot::Second"}, recording.calls);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, MissingClassIsSkippedAndAThrowingMethodDoesNotStopTheList)
{
    LogCapture log;
    dynamic_array<int32_t> list;
    // Method 3 has an unknown class, 4 throws and 0 is fine. Just one error is expected, from the
    // throw, so skipping an unknown class is silent.
    for (int32_t index : {3, 4, 0})
        list.push_back(index);
    manager->ExecuteMethodList(list);
    EXPECT_EQ(std::vector<std::string>{"Game.dll:Startup.Boot::First"}, recording.calls);
    EXPECT_EQ(1u, log.CountOfType(kLogTypeError));
    EXPECT_TRUE(log.Contains("thrown by a run-on-load method"));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, IndexesOutsideTheTablesAreSkippedWithAnError)
{
    // Becomes method 5, whose class 7 does not exist. Methods 6 and 7 use classes 2 and 3, which
    // have a bad assembly index and a bad namespace index.
    AddMethod(7, "BadClass");
    AddClass(3, 0, "BadAssembly");
    AddMethod(2, "BadAssemblyMethod");
    AddClass(0, -1, "BadNamespace");
    AddMethod(3, "BadNamespaceMethod");
    dynamic_array<int32_t> list;
    // The first two values lie outside the method table itself. With the three bad entries that
    // makes five errors, and the valid 1 at the end shows that the list goes on after them.
    for (int32_t index : {-1, 99, 5, 6, 7, 1})
        list.push_back(index);
    LogCapture log;
    manager->ExecuteMethodList(list);
    EXPECT_EQ(5u, log.CountOfType(kLogTypeError));
    EXPECT_EQ(std::vector<std::string>{"Game.dll:Startup.Boot::Second"}, recording.calls);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, CallbackRunsOnlyForTheFirstSceneLoad)
{
    manager->m_BeforeMethodExecutionOrders.push_back(0);
    // No manager is in the context yet, so the callback has to return without calling anything.
    RuntimeInitializeOnLoadManager::BeforeSceneAwakeCallback(0, nullptr, kFirstSceneLoadMode);
    EXPECT_TRUE(recording.calls.empty());
    SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, manager);
    // Goes through the global callback list, not the function directly, so this also depends on
    // the callback being registered there. Other load modes must run nothing.
    for (int32_t mode : {0, 1, 3})
        GetGlobalCallbacks().beforeLoadedSceneAwake.Invoke(0, nullptr, mode);
    EXPECT_TRUE(recording.calls.empty());
    GetGlobalCallbacks().beforeLoadedSceneAwake.Invoke(0, nullptr, kFirstSceneLoadMode);
    EXPECT_EQ(std::vector<std::string>{"Game.dll:Startup.Boot::First"}, recording.calls);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TablesSurviveBothReads)
{
    // These fields get values that differ from what the fixture leaves in them, so losing one in
    // storage would show.
    manager->m_ClassInfos[0].m_IsTovanClass = true;
    manager->m_ClassMethodInfos[1].m_OrderNumber = -4;
    manager->m_AfterTovanMethodExecutionOrders.push_back(4);
    manager->m_AfterMethodExecutionOrders.push_back(2);
    RuntimeInitializeOnLoadManager* copy = NewObject<RuntimeInitializeOnLoadManager>();
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*manager);
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes));
    // Writing the copy again and comparing bytes also covers the stored fields that are not
    // checked by name.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(*copy), bytes));
    EXPECT_STREQ("Startup", copy->m_NamespaceNames[1].c_str());
    EXPECT_TRUE(copy->m_ClassInfos[0].m_IsTovanClass);
    EXPECT_EQ(-4, copy->m_ClassMethodInfos[1].m_OrderNumber);

    RuntimeInitializeOnLoadManager* safeCopy = NewObject<RuntimeInitializeOnLoadManager>();
    storedlayout::StoredObject layout;
    storedlayout::Store(*manager, layout);
    ASSERT_TRUE(storedlayout::SafeRead(layout, *safeCopy));
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(*safeCopy), bytes));
    DestroySingleObject(copy);
    DestroySingleObject(safeCopy);
}
}

namespace
{
// Cut short anywhere, the stored tables read as far as they go and the read reports the loss.
TEST_F(RuntimeInitializeOnLoadManagerTest, TruncatedDataFailsCleanly)
{
    manager->m_BeforeMethodExecutionOrders.push_back(1);
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*manager);
    // The cuts range from no data at all to a single missing byte, and each is read into a fresh
    // object.
    for (size_t keep : {size_t(0), size_t(3), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    {
        dynamic_array<uint8_t> cut;
        cut.assign(bytes.begin(), bytes.begin() + keep);
        RuntimeInitializeOnLoadManager* reader = NewObject<RuntimeInitializeOnLoadManager>();
        LogCapture log;
        EXPECT_FALSE(playertests::ReadStreamed(*reader, cut)) << keep;
        // Has no expectation of its own: it must simply get through tables that may be partly
        // filled, where an index can point to an entry that was never read.
        reader->ExecuteAtLoadPoint(kBeforeSceneAwake);
        DestroySingleObject(reader);
    }
}
}
