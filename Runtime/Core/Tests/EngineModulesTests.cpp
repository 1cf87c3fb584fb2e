// Module registration touches process-wide registries, so those cases run in child processes.
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The registration order the engine depends on, written out independently of the list file.
const char* const kExpectedModuleOrder[42] = {
    "ClusterRenderer", "ClusterInput", "UI", "Director (early entry)", "VIVERE", "(empty)", "ClusterScreenBridge",
    "Grid", "Tilemap", "TovanWebRequest", "TovanWebRequestAudio", "TovanWebRequestTexture",
    "TovanWebRequestWWW", "Animation", "ParticleSystem", "ParticlesLegacy", "Terrain", "Wind", "AI",
    "TerrainPhysics", "Physics", "Physics2D", "SpriteMask", "TovanConnect", "CloudWebServices",
    "TovanAnalytics", "CrashReporting", "PerformanceReporting", "Audio", "Director", "TextRendering",
    "OcclusionCulling", "VR", "IMGUI", "JSONSerialize", "Video", "(empty)", "Vehicles", "Cloth",
    "ImageConversion", "ScreenCapture", "(empty)",
};

// Where each registration function was called: its name and how many modules had registered
// their callbacks before it.
std::vector<std::pair<std::string, uint32_t>> s_Registrations;

// Runs in place of a module's own registration. Each call adds one entry to every lifecycle array,
// even with null callbacks, so the array's count serves as the row number of the module being
// registered.
void RecordRegistration(const char* name)
{
    // The count has to be read before the registration below, which raises it. ClusterRenderer
    // records 0 this way and ClusterInput 1; read afterwards, each number would be one too high.
    s_Registrations.emplace_back(name, GetEngineLifecycleCallbacks().afterEngineInitialized.GetCount());
    RegisterEngineModuleCallbacks(nullptr, nullptr, nullptr);
}
}

// This executable links every module: each registration function records its call. The core's
// references to them are weak, so these definitions are the ones it calls.
#define ENGINE_MODULE(Name) void Register##Name##Module() { RecordRegistration(#Name); }
// An empty row has no function to define. It still takes a place in the arrays, which is why the
// recorded numbers jump from 4 for VIVERE to 6 for ClusterScreenBridge.
#define EMPTY_ENGINE_MODULE(Name)
// The early entry has a function name of its own, so Director can appear twice in the list, at row
// 3 and again at row 29, without a duplicate definition.
#define ENGINE_MODULE_EARLY_ENTRY(Name) void Register##Name##ModuleEarlyEntry() { RecordRegistration(#Name " (early entry)"); }
#include "Modules/ModuleList.inc"
#undef ENGINE_MODULE
#undef EMPTY_ENGINE_MODULE
#undef ENGINE_MODULE_EARLY_ENTRY

TEST(EngineModules, RegistrarsRunInTheFixedOrderOnce)
{
    // The parent sees only the child's exit code and printed text, so everything to be checked is
    // printed inside the child and compared outside.
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        InitializeEngineModulesOnce(registry);
        // The repeated call must leave the counts at 42 and not double them.
        InitializeEngineModulesOnce(registry);
        printf("count %u %u %u\n", registry.afterInternalCallsRegistered.GetCount(), registry.afterEngineInitialized.GetCount(),
               registry.engineCleanup.GetCount());
        for (const auto& registration : s_Registrations)
            printf("module %u %s\n", registration.second, registration.first.c_str());
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // Every row adds one entry to each array, the empty rows included; the second call adds none.
    EXPECT_NE(child.output.find("count 42 42 42\n"), std::string::npos) << child.output;
    // The expected lines are joined into one block, so the search succeeds only if they are
    // printed in this order with nothing in between. Empty rows print no line but still advance
    // the index.
    std::string expected;
    for (uint32_t i = 0; i < 42; ++i)
        if (std::string(kExpectedModuleOrder[i]) != "(empty)")
            expected += "module " + std::to_string(i) + " " + kExpectedModuleOrder[i] + "\n";
    EXPECT_NE(child.output.find(expected), std::string::npos) << child.output;
}

TEST(EngineModules, ModuleInitialisationRunsRuntimeInitialisersThenModuleInitialisers)
{
    ChildResult child = RunInChild([] {
        // Registered first here, though the order under test comes from
        // InitializeEngineModulesOnce: it runs the runtime initialisers before the module
        // initialisers.
        RegisterRuntimeInitializeAndCleanup::Register([](void*) { printf("runtime initialiser\n"); }, nullptr, 0, nullptr);
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        // Prints 1 only if the initialiser is handed the process-wide registry itself and not a
        // copy.
        registry.moduleInitializers.Register([](EngineLifecycleCallbacks& r) { printf("module initialiser %d\n", &r == &GetEngineLifecycleCallbacks()); });
        InitializeEngineModulesOnce(registry);
        printf("done %d\n", registry.modulesInitialized);
        InitializeEngineModulesOnce(registry);
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("runtime initialiser\nmodule initialiser 1\ndone 1\n"), std::string::npos) << child.output;
    // The search starts at "done 1", so it covers only what the second initialisation printed. The
    // check above has already made sure that this marker exists.
    EXPECT_EQ(child.output.find("module initialiser", child.output.find("done 1")), std::string::npos);
}

TEST(EngineModules, InternalCallsRegisterCoreFirstThenModulesThenTheirCallbacks)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        // Each callback prints how many modules have registered by the time it runs. The core
        // callback must see 0. The module callback must see 39, which is the 42 rows less the 3
        // empty ones.
        SetCoreInternalCallRegistration([] { printf("core internal calls, modules %zu\n", s_Registrations.size()); });
        registry.afterInternalCallsRegistered.Register([] { printf("module internal calls, modules %zu\n", s_Registrations.size()); });
        // Nothing here initialises the modules explicitly; RegisterAllInternalCalls does it
        // between the core registration and the module callbacks.
        RegisterAllInternalCalls();
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("core internal calls, modules 0\nmodule internal calls, modules 39\n"), std::string::npos) << child.output;
}

TEST(EngineModules, LifecycleArraysKeepOrderAndRefuseTheSixtySixthEntry)
{
    ChildResult child = RunInChild([] {
        // Static because the callbacks are plain function pointers, and a lambda converts to one
        // only if it captures nothing.
        static std::string s_Calls;
        CallbackArray<>& array = GetEngineLifecycleCallbacks().engineCleanup;
        void (*a)() = [] { s_Calls += "a"; };
        void (*b)() = [] { s_Calls += "b"; };
        void (*c)() = [] { s_Calls += "c"; };
        array.Register(a);
        array.Register(b);
        array.Register(c);
        // Removing the first entry must keep the other two in their order, so the calls read "bc"
        // and not "cb".
        array.Unregister(a);
        array.Invoke();
        printf("calls %s\n", s_Calls.c_str());
        LogCapture log;
        // Fills the array up to its limit of 65 entries; the same function may be registered many
        // times. The next registration is then the 66th, which must return false, log an error and
        // leave the count at 65.
        while (array.GetCount() < kMaxCallback)
            array.Register(c);
        bool refused = !array.Register(c);
        printf("refused %d count %u logged %d\n", refused, array.GetCount(), log.Contains("Callback registration failed. Increase kMaxCallback."));
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("calls bc\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("refused 1 count 65 logged 1\n"), std::string::npos) << child.output;
}

namespace
{
int s_BindingBlocksRegistered = 0;
// Each N makes a separate function, so the test can register many different blocks that all raise
// one counter.
template<int N>
void CountBindingBlock() { ++s_BindingBlocksRegistered; }
// The fold over the comma operator registers the blocks one after another, from the lowest N to
// the highest.
template<int... N>
void AddCountingBlocks(std::integer_sequence<int, N...>) { (AddBindingBlockRegistration(&CountBindingBlock<N>), ...); }
} // namespace

// More libraries own script calls than a callback array holds: none of them may be left out.
TEST(EngineModules, EveryLibrarysBindingBlocksRegisterBeyondACallbackArraysRoom)
{
    ChildResult child = RunInChild([] {
        LogCapture log;
        // 100 blocks are more than the 65 entries a callback array takes. If the blocks were kept
        // in such an array, 35 or more would be refused and the count would fall short.
        AddCountingBlocks(std::make_integer_sequence<int, 100>());
        RegisterAllInternalCalls();
        printf("registered %d refused %d\n", s_BindingBlocksRegistered, int(log.Contains("Callback registration failed")));
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("registered 100 refused 0\n"), std::string::npos) << child.output;
}

TEST(ModuleInterfaces, EveryInterfaceIsNullUntilSetAndAfterClearing)
{
    // Nothing in this executable starts a module, so every pointer starts null.
    int object = 0;
// The list is included with this macro, so an interface added to it is tested without a change
// here. The address of the int is only stored and compared, never used as an object. Each slot is
// set back to null so that later tests find it empty.
#define MODULE_INTERFACE(Name, Class) \
    EXPECT_EQ(Get##Name##Interface(), nullptr) << #Name; \
    Set##Name##Interface(reinterpret_cast<Class*>(&object)); \
    EXPECT_EQ(Get##Name##Interface(), reinterpret_cast<Class*>(&object)) << #Name; \
    Set##Name##Interface(nullptr); \
    EXPECT_EQ(Get##Name##Interface(), nullptr) << #Name;
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE
}

TEST(ModuleInterfaces, SlotsAreIndependent)
{
    int audio = 0;
    SetAudioInterface(reinterpret_cast<IAudio*>(&audio));
    // Setting one interface must not show up in another slot.
    EXPECT_EQ(GetVideoInterface(), nullptr);
    EXPECT_EQ(GetAuxiliaryModuleInterface(), nullptr);
    SetAudioInterface(nullptr);
}
