// The core binding blocks called through the functions they register, with the runtime's
// registration recorded instead of reaching a runtime. Runs in children: the table is process-wide.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Testing/Mono/FakeScriptingWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace core_binding_blocks_tests
{
// Holds the function registered last under each name, while s_Registrations counts how often it
// came. Each test fills them in its own child, so nothing carries over between tests.
std::map<std::string, const void*> s_Bound;
std::map<std::string, int> s_Registrations;

void RecordInternalCall(const char* name, const void* function)
{
    s_Bound[name] = function;
    ++s_Registrations[name];
}

void RecordCoreTable()
{
    // The recorder has to be in place before the table registers, as registration goes through
    // this pointer.
    g_ScriptingRuntime.mono_add_internal_call = RecordInternalCall;
    RegisterCoreInternalCalls();
}

// Null if the name was never registered. The type is not checked, so Function has to repeat the
// registered signature exactly. The const_cast is needed because reinterpret_cast cannot drop
// const.
template<class Function>
Function Bound(const char* name)
{
    auto found = s_Bound.find(name);
    return found != s_Bound.end() ? reinterpret_cast<Function>(const_cast<void*>(found->second)) : nullptr;
}

struct LoggedEntry
{
    // A copy, so the entry does not depend on how long the logger keeps its buffer.
    std::string text;
    int32_t mode;
    int32_t instanceId;
};
std::vector<LoggedEntry> s_Logged;
void RecordLogEntry(const char* text, int32_t, const char*, int32_t, int32_t mode, int32_t instanceId, int32_t, int64_t)
{
    s_Logged.push_back({ text, mode, instanceId });
}


TEST(CoreBindingBlocks, RegisteringTheTableTwiceBindsEveryNameToTheSameFunction)
{
    ChildResult result = RunInChild([] {
        RecordCoreTable();
        // Copied before the second round, which overwrites the functions in s_Bound.
        std::map<std::string, const void*> first = s_Bound;
        RegisterCoreInternalCalls();
        // Two rounds must give exactly two registrations per name. A name listed twice in the
        // table would reach four and fail, even with the same function both times.
        for (const auto& [name, count] : s_Registrations)
            if (count != 2 || s_Bound[name] != first[name])
            {
                printf("%s registered %d times\n", name.c_str(), count);
                return 1;
            }
        // An empty table would pass the loop without checking anything, so it gets its own exit
        // code.
        return first.empty() ? 2 : 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreBindingBlocks, ScriptLogTypesReachTheLogWithTheirModeAndNoContextOffTheMainThread)
{
    ChildResult result = RunInChild([] {
        RecordCoreTable();
        auto log = Bound<void (*)(int32_t, ScriptingStringPtr, ScriptingObjectPtr)>("TovanEngine.DebugLogHandler::Internal_Log");
        if (log == nullptr)
            return 1;
        SetLogEntryCallback(RecordLogEntry);
        struct Case { int32_t type; int32_t mode; };
        // Unlisted types count as asserts.
        const Case cases[] = {
            { 0, kLogScriptingError }, { 1, kLogScriptingAssertion }, { 2, kLogScriptingWarning },
            { 3, kLogScriptingLog }, { 4, kLogScriptingException }, { 9, kLogScriptingAssertion },
        };
        for (const Case& c : cases)
        {
            s_Logged.clear();
            // Null text and null context must still produce exactly one entry.
            log(c.type, nullptr, nullptr);
            // Compared for equality, not by mask: the entry must carry the type's mode plus 0x4000
            // and no other bit. Type 9, for example, has to give kLogScriptingAssertion | 0x4000.
            if (s_Logged.size() != 1 || s_Logged[0].mode != (c.mode | 0x4000))
            {
                printf("type %d: %zu entries, mode %#x\n", c.type, s_Logged.size(), s_Logged.empty() ? 0 : s_Logged[0].mode);
                return 2;
            }
        }

        // A worker thread must not read the context: its object may be going away on the main thread.
        FakeScriptingWrapper context;
        // Points at no real object, so code that followed it would be expected to crash the child
        // rather than pass unnoticed.
        context.native = reinterpret_cast<void*>(uintptr_t(0x10));
        s_Logged.clear();
        std::thread worker([&] { log(3, nullptr, reinterpret_cast<ScriptingObjectPtr>(&context)); });
        // The join comes before s_Logged is read. The vector has no lock, and context must outlive
        // the thread that holds its address.
        worker.join();
        if (s_Logged.size() != 1 || s_Logged[0].instanceId != 0 || s_Logged[0].mode != (kLogScriptingLog | 0x4000))
            return 3;

        s_Logged.clear();
        // A null string is dropped here, unlike in Internal_Log above, which logs an entry for
        // null text.
        Bound<void (*)(ScriptingStringPtr)>("TovanEngine.TovanLogWriter::WriteStringToTovanLog")(nullptr);
        ClearLogEntryCallback(RecordLogEntry);
        return s_Logged.empty() ? 0 : 4;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreBindingBlocks, ProfilerReportsSupportRefusesSettingsAndAnswersRealMemoryTotals)
{
    ChildResult result = RunInChild([] {
        // The main thread's temporary allocator, as the player's start-up makes it.
        GetMemoryManager().InitializeMainThread();
        RecordCoreTable();
        const char* const prefix = "TovanEngine.Profiling.Profiler::";
        // Indexing the map yields null for a name the table lacks; the call through it then takes
        // the child down, which fails the test too.
        auto call = [&](const char* name) { return const_cast<void*>(s_Bound[std::string(prefix) + name]); };
        if (!reinterpret_cast<bool (*)()>(call("get_supported"))())
            return 1;
        SetLogEntryCallback(RecordLogEntry);
        reinterpret_cast<void (*)(bool)>(call("set_enabled"))(true);
        ClearLogEntryCallback(RecordLogEntry);
        // rfind with position 0 matches only at the start, so this is a prefix test and text may
        // follow. The error flag is tested by mask, since other mode bits may be set beside it.
        if (s_Logged.size() != 1 || s_Logged[0].text.rfind("Profiler is not supported in this build", 0) != 0 || !(s_Logged[0].mode & kLogError))
        {
            for (const LoggedEntry& entry : s_Logged)
                printf("logged \"%s\" mode %#x\n", entry.text.c_str(), entry.mode);
            return 2;
        }
        // The refused set_enabled(true) must leave the state off as well as log.
        if (reinterpret_cast<bool (*)()>(call("get_enabled"))())
            return 3;

        auto setTempSize = reinterpret_cast<bool (*)(uint32_t)>(call("SetTempAllocatorRequestedSize"));
        // The smallest accepted size is 1024 * 1024 = 1048576 bytes; one byte less is refused.
        if (setTempSize(1048575) || !setTempSize(1048576))
            return 4;

        // The three totals are read back to back, before anything is printed, because an
        // allocation in between could break the exact sum checked below.
        int64_t reserved = reinterpret_cast<int64_t (*)()>(call("GetTotalReservedMemoryLong"))();
        int64_t allocated = reinterpret_cast<int64_t (*)()>(call("GetTotalAllocatedMemoryLong"))();
        int64_t unused = reinterpret_cast<int64_t (*)()>(call("GetTotalUnusedReservedMemoryLong"))();
        printf("reserved %lld allocated %lld unused %lld\n", (long long)reserved, (long long)allocated, (long long)unused);
        return unused == reserved - allocated && allocated > 0 ? 0 : 5;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreBindingBlocks, GizmosReadWhiteAndTheIdentityWhateverWasAssigned)
{
    ChildResult result = RunInChild([] {
        RecordCoreTable();
        ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
        Bound<void (*)(ColorRGBAf*)>("TovanEngine.Gizmos::INTERNAL_set_color")(&red);
        ColorRGBAf color;
        Bound<void (*)(ColorRGBAf*)>("TovanEngine.Gizmos::INTERNAL_get_color")(&color);
        if (!(color == ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)))
            return 1;
        Matrix4x4f matrix;
        // Filled with a pattern that is not the identity, so a getter that writes nothing, or only
        // part of the matrix, fails the comparison.
        std::memset(&matrix, 0x7f, sizeof(matrix));
        Bound<void (*)(Matrix4x4f*)>("TovanEngine.Gizmos::INTERNAL_get_matrix")(&matrix);
        Matrix4x4f identity;
        identity.SetIdentity();
        return std::memcmp(&matrix, &identity, sizeof(matrix)) == 0 ? 0 : 2;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The managed method a registered name stands for: "Namespace.Class::Method".
bool HasManagedMethod(ScriptingImagePtr image, const std::string& name)
{
    size_t separator = name.find("::");
    // Searches backwards from the "::", so the last dot before it splits namespace from class:
    // "TovanEngine.Profiling.Profiler::get_enabled" gives "TovanEngine.Profiling" and "Profiler".
    // A name without a namespace has no dot there and is turned down.
    size_t classStart = name.rfind('.', separator);
    if (separator == std::string::npos || classStart == std::string::npos)
        return false;
    std::string nameSpace = name.substr(0, classStart);
    std::string className = name.substr(classStart + 1, separator - classStart - 1);
    ScriptingClassPtr klass = FindTestClass(image, nameSpace.c_str(), className.c_str());
    // A registered name carries no parameter list, so -1 is passed where a parameter count would
    // go and the method is looked up by name alone.
    return klass != nullptr && FindScriptingMethodByName(klass, name.c_str() + separator + 2, -1) != nullptr;
}

// A registered name that matches no declaration binds nothing: the script's call would fail to
// resolve at run time instead.
TEST(CoreBindingBlocks, EveryNameOfTheCoreTableHasItsManagedDeclaration)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        ScriptingImagePtr image = LoadTestAssembly("TovanEngine.CoreModule.dll");
        CHILD_CHECK(image != nullptr);
        // Saved after the domain is up and put back as soon as the table is recorded, so the
        // recorder stands in for the runtime's own function during that one call only.
        auto addInternalCall = g_ScriptingRuntime.mono_add_internal_call;
        RecordCoreTable();
        g_ScriptingRuntime.mono_add_internal_call = addInternalCall;
        int failures = 0;
        for (const auto& [name, function] : s_Bound)
        {
            if (!HasManagedMethod(image, name))
            {
                printf("%s: no managed declaration\n", name.c_str());
                // Counts on instead of returning, so one run prints every name that lacks a
                // declaration.
                ++failures;
            }
        }
        // The count itself is not returned: an exit code may keep only its low 8 bits, and 256
        // failures would then read as 0.
        return failures == 0 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace core_binding_blocks_tests
