/*
 * Checks the engine's cached table of managed classes and methods against real assemblies, and the
 * name and method searches underneath it. Each scenario starts a runtime or domain in a child
 * process, because both the table and the runtime are process-wide, and reports through the exit
 * code and the captured log. One group compares the signature each typed invoker declares with the
 * method found for it, another calls through the invokers, and the rest load incomplete assemblies
 * or search nested classes and base classes. A domain has to be running before the table is read.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The runtime's element-type codes the invokers' argument kinds stand for.
const int kTypeBoolean = 0x02, kTypeI4 = 0x08, kTypeI8 = 0x0a, kTypeU8 = 0x0b, kTypeR4 = 0x0c, kTypeString = 0x0e;
const int kTypeValueType = 0x11, kTypeClass = 0x12, kTypeGenericInstance = 0x15, kTypeNativeInt = 0x18, kTypeObject = 0x1c;
const int kTypeSingleDimensionArray = 0x1d;

// Compares one declared argument kind with the managed parameter type. The element code does not
// show whether a parameter is passed by reference, so the trailing '&' of the type name decides
// that first. For example "System.Int32&" matches kArgumentOutReference and is refused for
// kArgumentInt, although its element code is still 0x08.
bool KindMatches(ScriptingArgumentKind kind, ScriptingTypePtr type)
{
    int code = g_ScriptingRuntime.mono_type_get_type(type);
    char* name = g_ScriptingRuntime.mono_type_get_name(type);
    bool byReference = name != nullptr && name[strlen(name) - 1] == '&';
    // The name belongs to this function and goes back through the runtime's own free, so the
    // by-reference answer is taken from it beforehand.
    g_ScriptingRuntime.mono_tovan_g_free(name);
    if (kind == kArgumentOutReference)
        return byReference;
    if (byReference)
        return false;
    ScriptingClassPtr klass = g_ScriptingRuntime.mono_class_from_mono_type(type);
    switch (kind)
    {
        case kArgumentBoolean: return code == kTypeBoolean;
        case kArgumentInt: return code == kTypeI4;
        case kArgumentInt64: return code == kTypeI8;
        case kArgumentUInt64: return code == kTypeU8;
        case kArgumentFloat: return code == kTypeR4;
        case kArgumentString: return code == kTypeString;
        // Enums and structs share code 0x11, so the class query is what tells an enum apart. The
        // struct case below looks at the code alone.
        case kArgumentEnum: return code == kTypeValueType && IsScriptingClassEnum(klass);
        case kArgumentStruct: return code == kTypeValueType;
        case kArgumentIntPtr: return code == kTypeNativeInt;
        case kArgumentArray: return code == kTypeSingleDimensionArray;
        // A reference parameter can carry any of three codes: an ordinary class, System.Object
        // itself, or a generic instance such as List<int>.
        case kArgumentObject: return code == kTypeClass || code == kTypeObject || code == kTypeGenericInstance;
        default: return false;
    }
}

// Compares an invoker's compile-time description (entry, parameter count, instance or static,
// argument kinds) with the method the table holds for it. It needs a loaded domain, and a mismatch
// is printed by name so that the parent's failure message shows it.
template<class Invoker>
bool InvokerMatchesMethod(const char* name)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(Invoker::kEntry);
    // The null test comes first, so a missing method is reported as a mismatch without being asked
    // for its parameters.
    bool ok = method != nullptr && GetScriptingMethodParamCount(method) == Invoker::kParameterCount &&
        IsScriptingMethodInstance(method) == Invoker::kInstance;
    // The loop relies on the counts being equal, which ok guarantees here, so index i is valid for
    // both the kinds and the method's parameters. It stops at the first kind that differs.
    for (int i = 0; ok && i < Invoker::kParameterCount; ++i)
        ok = KindMatches(Invoker::kKinds[i], GetScriptingMethodParamType(method, i));
    if (!ok)
        printf("invoker %s does not match its managed method\n", name);
    return ok;
}

TEST(CoreScriptingClasses, EveryTypedInvokerMatchesItsManagedMethod)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        LogCapture log;
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        CHILD_CHECK(!log.Contains("Unable to find"));
        int invokers = 0;
        bool all = true;
// The call stands to the left of "&& all" so that it still runs after an earlier failure, and one
// run prints every mismatching invoker. With the operands swapped, the first failure would hide
// the later ones. The expected total of 53 has to change along with the invoker list.
#define TOVAN_CHECK_INVOKER(identifier, ...) all = InvokerMatchesMethod<Core##identifier>(#identifier) && all; ++invokers;
        TOVAN_CORE_SCRIPTING_INVOKERS(TOVAN_CHECK_INVOKER)
#undef TOVAN_CHECK_INVOKER
        CHILD_CHECK(all && invokers == 53);
        // Two fetches without a reload: one table, one registration.
        uint32_t registrations = GetScriptingDomainSetupCallbackCount();
        // Fetching the table twice must give the same address and leave the setup callback count
        // as it was, so a fetch does not register the table again.
        CHILD_CHECK(&GetCoreScriptingClasses() == &GetCoreScriptingClasses());
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == registrations);
        // The engine's assemblies provide every entry, optional ones included.
        for (int i = 0; i < kCoreScriptingClassCount; ++i)
            if (GetCoreScriptingClasses().entries[i] == nullptr)
                printf("core class cache entry %d is missing\n", i);
        // The loop above has already printed the index of each missing entry, so the output is
        // complete before this check can fail.
        for (void* entry : GetCoreScriptingClasses().entries)
            CHILD_CHECK(entry != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(CoreScriptingClasses, TypedInvokersCallAndReport)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        LogCapture log;
        // These three calls must finish without an exception or a message. The capture is already
        // running, and the check for an empty log below covers them as well.
        CHILD_CHECK(CoreSpriteAtlasRequestAtlas::Invoke("tag") == false);
        CHILD_CHECK(CoreApplicationCallLowMemory::Invoke() == nullptr);
        CHILD_CHECK(CoreCreateEnumInfoFromNativeEnum::Invoke(nullptr, nullptr, nullptr, true) != nullptr);
        // An optional method a core module lacks is skipped without a call or a message.
        GetCoreScriptingClasses().entries[kCoreCreateEnumInfoFromNativeEnum] = nullptr;
        // The same arguments gave an object above. Just the table entry has changed, so a null
        // result shows that the emptied entry is what prevents the call.
        CHILD_CHECK(CoreCreateEnumInfoFromNativeEnum::Invoke(nullptr, nullptr, nullptr, true) == nullptr);
        CHILD_CHECK(log.Entries().empty());
        core::string processed;
        // A script frame with nothing to strip has to come back unchanged, including its final
        // newline.
        PostprocessStacktrace("Game.Player:Update() (at Assets/Player.cs:3)\n", processed);
        CHILD_CHECK(processed == "Game.Player:Update() (at Assets/Player.cs:3)\n");
        // The order query of a class object that is null throws inside: 0, logged.
        CHILD_CHECK(CoreGetDefaultExecutionOrderFor::Invoke(nullptr) == 0);
        CHILD_CHECK(log.CountOfType(kLogTypeException) == 1);
        ScriptingExceptionPtr exception = nullptr;
        // Passing an exception pointer moves the error to the caller: the result is still 0, the
        // exception is filled in, and the log count stays at the 1 left by the previous call.
        CHILD_CHECK(CoreGetDefaultExecutionOrderFor::Invoke(nullptr, &exception) == 0);
        CHILD_CHECK(exception != nullptr && log.CountOfType(kLogTypeException) == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(CoreScriptingClasses, MissingAssembliesAndClassesAreReportedOnce)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // The list leaves out the tilemap module, so the lookup of the Tile class is the one that
        // has to fail. The 2 passed below is the length of this list.
        static const char* const kWithoutTilemap[] = { "TovanEngine.dll", "TovanEngine.CoreModule.dll" };
        MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), kWithoutTilemap, 2);
        CHILD_CHECK(manager != nullptr);
        LogCapture log;
        manager->ReloadAssembly();
        CHILD_CHECK(log.Count("Unable to find type [TovanEngine.TilemapModule.dll]TovanEngine.Tilemaps.Tile") == 1);
        // The first count pins the exact message. This one shows that no other lookup failed
        // during the same reload.
        CHILD_CHECK(log.Count("Unable to find") == 1);
        CHILD_CHECK(GetCoreScriptingClasses().Class(kCoreTile) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;

    result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        // This child opens a core module lacking SetupCoroutine directly in the root domain,
        // without a manager, and then builds the table by hand. The capture starts after the load,
        // so the log covers the build.
        std::string path = MonoTestDataPath("NoCoroutine/TovanEngine.CoreModule.dll");
        CHILD_CHECK(g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str()) != nullptr);
        LogCapture log;
        BuildCoreScriptingClasses();
        CHILD_CHECK(log.Count("Unable to find type [TovanEngine.CoreModule.dll]TovanEngine.SetupCoroutine") == 1);
        // A missing class is reported for itself and again for the method looked up in it, each
        // once.
        CHILD_CHECK(log.Count("Unable to find method InvokeMember in [TovanEngine.CoreModule.dll]TovanEngine.SetupCoroutine") == 1);
        // A failed entry does not stop the build: other classes are still resolved.
        CHILD_CHECK(GetCoreScriptingClassesIfBuilt()->Class(kCoreObject) != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingDomainClasses, NestedNamesAndCallbackRegistration)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        CHILD_CHECK(LoadTestAssembly("MonoTestScripts.dll") != nullptr);
        const char* assembly = "MonoTestScripts.dll";
        // Each '/' goes one nesting level down, so the path walks Outer, Inner, Deep, while the
        // class found carries just its last part as its name.
        ScriptingClassPtr deep = FindScriptingClass(assembly, "Nesting", "Outer/Inner/Deep");
        CHILD_CHECK(deep != nullptr && strcmp(GetScriptingClassName(deep), "Deep") == 0);
        // A trailing '/' is ignored, but an empty part in the middle finds nothing, and a nested
        // class is not found by its bare name.
        CHILD_CHECK(FindScriptingClass(assembly, "Nesting", "Outer/") == FindScriptingClass(assembly, "Nesting", "Outer"));
        CHILD_CHECK(FindScriptingClass(assembly, "Nesting", "Outer//Inner") == nullptr);
        CHILD_CHECK(FindScriptingClass(assembly, "Nesting", "Inner") == nullptr);
        // Searches through the bases: flag 8 keeps to the class, the stop class is never searched.
        ScriptingClassPtr derived = FindScriptingClass(assembly, "MethodSearch", "Derived");
        ScriptingClassPtr systemObject = g_ScriptingRuntime.mono_get_object_class();
        // Derived does not declare ToString itself: the search with flags 0 finds it in a base,
        // and the one kept to the class does not.
        CHILD_CHECK(FindScriptingMethodWithFlags(derived, "ToString", 0) != nullptr);
        CHILD_CHECK(FindScriptingMethodWithFlags(derived, "ToString", kSearchThisClassOnly) == nullptr);
        CHILD_CHECK(FindScriptingMethodWithFlags(nullptr, "ToString", 0) == nullptr);
        // With System.Object as the stop class the inherited ToString is out of reach. A null stop
        // class lets the search run through to the root.
        CHILD_CHECK(FindScriptingMethodInHierarchy("ToString", derived, systemObject) == nullptr);
        CHILD_CHECK(FindScriptingMethodInHierarchy("ToString", derived, nullptr) != nullptr);
        CHILD_CHECK(GetScriptingMethodClass(FindScriptingMethodInHierarchy("Foo", derived, systemObject)) == derived);
        // Derived is not generic, so the search ends at the class it starts from.
        CHILD_CHECK(GetFirstNonGenericScriptingClass(derived, systemObject) == derived);

        LogCapture log;
        CHILD_CHECK(GetScriptingClass(assembly, "Nesting", "Missing") == nullptr);
        CHILD_CHECK(log.Count("Unable to find type [MonoTestScripts.dll]Nesting.Missing") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;

    result = RunInChild([] {
        struct Counters
        {
            static void SetupA() {}
            static void CleanupA() {}
            static void CleanupB() {}
        };
        // The counts are read first and compared as differences, so callbacks registered earlier
        // in the process do not matter.
        uint32_t setups = GetScriptingDomainSetupCallbackCount();
        uint32_t cleanups = GetScriptingDomainCleanupCallbackCount();
        RegisterScriptingDomainCallbacks(Counters::SetupA, Counters::CleanupA);
        RegisterScriptingDomainCallbacks(Counters::SetupA, Counters::CleanupA);
        // Registering the same pair twice adds one setup and one cleanup.
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == setups + 1 && GetScriptingDomainCleanupCallbackCount() == cleanups + 1);
        RegisterScriptingDomainCallbacks(Counters::SetupA, Counters::CleanupB);
        // Setup and cleanup are checked for duplicates separately: the known SetupA leaves its
        // count at +1, while the new CleanupB takes the other to +2.
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == setups + 1 && GetScriptingDomainCleanupCallbackCount() == cleanups + 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
