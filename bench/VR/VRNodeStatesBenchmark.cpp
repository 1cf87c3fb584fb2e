// The node states scripts read from a device that tracks 20 nodes (InputTracking.GetNodeStates)
// against a script loop that copies the same 20 records into the list from a managed array.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/VR/Bindings/XRDeviceBindings.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Each managed call repeats the work this many times, so the cost of entering the runtime is
// spread over 100000 script calls and hardly shows in the result.
const int32_t kCalls = 100000;
const int32_t kTrackedNodes = 20;
ScriptingClassPtr s_BenchClass = nullptr;
TovanVRDeviceDefinition s_Definition;
VRDevice* s_Device = nullptr;

// Fills the first min(capacity, 20) records and reports no count: with a capacity of 8, records 0
// to 7 are written and nothing past them is touched.
void TwentyNodes(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    for (uint32_t i = 0; i < capacity && i < uint32_t(kTrackedNodes); ++i)
    {
        // Cleared first, so that the position and rotation components not set below are zero and
        // not left over from an earlier fill.
        std::memset(&nodes[i], 0, sizeof(nodes[i]));
        std::snprintf(nodes[i].name, sizeof(nodes[i].name), "tracked %u", i);
        nodes[i].uniqueID = 1000 + i;
        // Types run from 0 to 8 and start again: nodes 0, 9 and 18 share type 0. The uniqueID,
        // 1000 to 1019, is what tells such nodes apart.
        nodes[i].nodeType = int32_t(i % 9);
        nodes[i].availableFields = 3;
        nodes[i].position[1] = float(i);
        nodes[i].rotation[3] = 1.0f;
        nodes[i].isTracked = true;
    }
}

bool InitializeTrackingDevice(VRDeviceCallbacks* callbacks, bool)
{
    callbacks->hasTrackingNodes = 1;
    callbacks->getNodeStates = &TwentyNodes;
    return true;
}

// The arguments hold the address of count, so count has to live as long as the timed loop. No
// exception flag is passed here, because SetUp has already run both loops once and checked them.
void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptNodeStates(benchmark::State& state) { RunLoop(state, "LoopNodeStates"); }
void BM_ScriptManagedCopy(benchmark::State& state) { RunLoop(state, "LoopManagedCopy"); }

bool SetUp()
{
    if (MonoTestDataFolder() == nullptr)
        return false;
    // The engine's assemblies with the VR module in its slot, and the bench scripts as the user
    // assembly.
    std::vector<std::string> engine = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    // Eleven filler names take indices 3 to 13, which puts the VR module at index 14. Adding or
    // dropping a name above has to be balanced here.
    for (int i = 3; i < 14; ++i)
        engine.push_back("AbsentModule" + std::to_string(i) + ".dll");
    engine.push_back("TovanEngine.VRModule.dll");
    // The pointers are taken only once the list of names is complete: a later push_back could move
    // the strings and leave them dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : engine)
        pointers.push_back(name.c_str());
    const char* const user[] = {"VRBenchScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(pointers.data(), int(pointers.size()), user, 1);
    if (manager == nullptr)
        return false;
    // Mono finds internal calls by their registered names, so both sets are added before a script
    // method first runs.
    RegisterCoreInternalCalls();
    RegisterXRDeviceBindings();
    manager->ReloadAssembly();
    s_BenchClass = manager->GetScriptingClassByAssembly("VRNodeStatesBench", "", "VRBenchScripts.dll");
    std::memset(&s_Definition, 0, sizeof(s_Definition));
    std::strncpy(s_Definition.deviceName, "Bench", sizeof(s_Definition.deviceName) - 1);
    s_Definition.initializeDevice = &InitializeTrackingDevice;
    s_Device = new VRDevice(&s_Definition);
    if (s_BenchClass == nullptr)
    {
        printf("VRNodeStatesBench is not in VRBenchScripts.dll\n");
        return false;
    }
    if (!s_Device->Initialize(false) || s_Device->GetTrackingNodes() == nullptr)
        return false;
    SetVRDeviceInterface(s_Device);
    // One update before the loops run; neither benchmark asks for another.
    s_Device->GetTrackingNodes()->UpdateTrackedNodes();
    // A trial of each loop with a count of 1, which has to return 20. It keeps a loop that throws
    // or reads nothing from being timed, and gets the methods compiled before the timing.
    for (const char* loop : { "LoopNodeStates", "LoopManagedCopy" })
    {
        int32_t one = 1;
        void* arguments[] = { &one };
        bool threw = false;
        ScriptingObjectPtr result = InvokeStaticMethod(s_BenchClass, loop, arguments, &threw);
        // The order of the tests matters: the result is unboxed only when nothing was thrown and
        // an object came back.
        if (threw || result == nullptr || *static_cast<int32_t*>(UnboxScriptingObject(result)) != kTrackedNodes)
        {
            printf("%s threw or read the wrong count\n", loop);
            return false;
        }
    }
    return true;
}
}

BENCHMARK(BM_ScriptNodeStates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptManagedCopy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to come before SetUp, which starts by asking for the test data folder. The last argument
    // replaces a value already in the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the tracking device could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal is a ratio: if the managed copy takes 10 ms, the node states may take up to 30 ms.
    reporter.TimeRatio("BM_ScriptNodeStates", "BM_ScriptManagedCopy", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
