/*
 * Checks how plug-in libraries are found, opened, registered and told of devices and render
 * events. Some tests open a library with dlopen and hand it to RegisterNativePlugin, while the
 * fixture's tests go through LoadNativePlugin with a temporary data folder. The plug-ins keep
 * counters of their own, read back through exported functions, so results are seen from inside the
 * library as well as in the registry. The registry is process-wide: tests that run in this process
 * reset it before use, and those that need a graphics device or an untouched renderer state run in
 * a child process and report by exit code.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// The data folder getter is a plain function pointer with no argument for context, so the path
// travels through this global. SetUp fills it before installing the getter.
std::string g_PluginDataFolder;

core::string PluginTestDataFolder()
{
    return core::string(g_PluginDataFolder.c_str());
}

typedef int (*CountFunction)();

// Answers -1 when the library does not export the name, so a missing export cannot pass for a
// count. In a before-and-after check both reads would then give -1, and the test compares -1 with
// -1 + 1 = 0 and fails.
int CallCounter(void* handle, const char* name)
{
    CountFunction function = reinterpret_cast<CountFunction>(dlsym(handle, name));
    return function != nullptr ? function() : -1;
}

// ASSERT_EQ needs a function that returns void. A failed copy is recorded as a test failure and
// ends this helper, but the caller's body goes on.
void CopyFile(const std::string& from, const std::string& to)
{
    ChildResult result = RunProgram("/bin/cp", {from, to});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// A data folder whose "Plugins" holds the counting plug-in as "libcounting.so" and a file that
// is no shared object as "libbroken.so".
class NativePluginFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The plug-in search looks at the disk through the engine's file system.
        if (!IsFileSystemCreated())
        {
            // The factory has to be in place before CreateFileSystem runs. Nothing in this fixture
            // destroys the file system, so later tests of the same process find it and skip this
            // step.
            SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
            CreateFileSystem();
        }
        // Tests of this fixture reuse the name "counting" with a new folder each time, so each one
        // has to start from an empty registry.
        ResetNativePluginRegistryForTests();
        SetNativePluginServices(NativePluginServices());
        g_PluginDataFolder = m_Folder.Path();
        SetPlayerDataFolderGetter(&PluginTestDataFolder);
        m_Folder.WriteFile("Plugins/libbroken.so", "not a shared object\n");
        // The file is only there to bring the architecture folder into being: cp creates no
        // missing parent folder when a test later copies a library into it.
        m_Folder.WriteFile("Plugins/x86_64/.keep", "");
        CopyFile(TOVAN_TEST_COUNTING_PLUGIN, m_Folder.Join("Plugins/libcounting.so"));
    }
    void TearDown() override
    {
        // The path behind the getter belongs to this test's folder, so the getter is taken down
        // before m_Folder is destroyed.
        SetPlayerDataFolderGetter(nullptr);
        ResetNativePluginRegistryForTests();
    }
    TemporaryFolder m_Folder;
};
} // namespace

TEST(NativePluginRegistry, RegistersALibraryOnceAndCallsItsLoadOnce)
{
    ResetNativePluginRegistryForTests();
    void* handle = dlopen(TOVAN_TEST_COUNTING_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The loader hands out the same instance of a library that is already open, counters included,
    // so earlier tests of this process may have raised them. The checks below therefore compare
    // differences, not totals.
    int loadsBefore = CallCounter(handle, "TestPluginLoadCount");
    int deviceCallsBefore = CallCounter(handle, "TestPluginDeviceCallCount");

    RegisterNativePlugin(handle);
    RegisterNativePlugin(handle);

    EXPECT_EQ(GetNativePluginCount(), 1u);
    EXPECT_EQ(CallCounter(handle, "TestPluginLoadCount"), loadsBefore + 1);
    EXPECT_EQ(CallCounter(handle, "TestPluginDeviceCallCount"), deviceCallsBefore) << "no device exists";
    NativePluginRecord record;
    ASSERT_TRUE(GetNativePluginRecord(0, record));
    EXPECT_EQ(record.handle, handle);
    EXPECT_NE(record.pluginLoad, nullptr);
    EXPECT_NE(record.pluginUnload, nullptr);
    EXPECT_NE(record.setGraphicsDevice, nullptr);
    EXPECT_NE(record.renderEvent, nullptr);
    EXPECT_NE(record.getAudioEffectDefinitions, nullptr);
    ResetNativePluginRegistryForTests();
}

TEST(NativePluginRegistry, APluginWithoutEntryPointsIsRegisteredAndNothingIsCalled)
{
    ResetNativePluginRegistryForTests();
    void* handle = dlopen(TOVAN_TEST_SILENT_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    RegisterNativePlugin(handle);
    NativePluginRecord record;
    ASSERT_TRUE(GetNativePluginRecord(0, record));
    EXPECT_EQ(record.handle, handle);
    // A missing export is no registration error: the handle gets its record and each of the eight
    // entry slots stays null.
    void* entries[] = {record.setGraphicsDevice, record.renderEvent, record.getAudioEffectDefinitions, record.pluginLoad,
                       record.pluginUnload, record.renderingExtEvent, record.renderingExtQuery, record.shaderCompilerExtEvent};
    for (void* entry : entries)
        EXPECT_EQ(entry, nullptr);
    ResetNativePluginRegistryForTests();
}

// The engine's device is process-wide: the null device is made in a fresh process, where no
// plug-in an earlier test loaded has counted calls yet.
TEST(NativePluginRegistry, AnExistingDeviceIsAnnouncedAtRegistration)
{
    ChildResult result = RunInFreshProcess([] {
        CreateGraphicsCapsInstance();
        // Forcing the renderer makes the kind announced to the plug-in known in advance, so it can
        // be compared below.
        SetForcedGfxRenderer(kGfxRendererNull);
        GfxDevice* device = CreateGfxDevice(0, GfxDeviceCreationSettings());
        if (device == nullptr)
            return 2;
        void* handle = dlopen(TOVAN_TEST_COUNTING_PLUGIN, RTLD_NOW);
        if (handle == nullptr)
            return 3;
        RegisterNativePlugin(handle);
        int calls = CallCounter(handle, "TestPluginDeviceCallCount");
        int kind = CallCounter(handle, "TestPluginLastDeviceKind");
        // The counters are read before the device is destroyed, so nothing announced during
        // destruction can change them.
        DestroyGfxDevice();
        // Codes 2 and 3 mean the setup failed. Otherwise the count is part of the code: two
        // announcements exit with 12, and one announcement with the wrong kind exits with 11.
        return calls == 1 && kind == kGfxRendererNull ? 0 : 10 + calls;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(NativePluginFolder, LoadsAPluginOfThePluginsFolderByNameAndResolvesTheNameOnce)
{
    void* handle = nullptr;
    core::string path = LoadNativePlugin("counting", &handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(path.c_str(), m_Folder.Join("Plugins/libcounting.so").c_str());
    // An absolute 1 is right here, not a difference: the library was copied to a new file, and the
    // dynamic loader treats a different file as a separate library with fresh counters.
    EXPECT_EQ(CallCounter(handle, "TestPluginLoadCount"), 1);

    // A fresh resolution would now prefer the architecture folder: the second request keeps the
    // path it remembered.
    CopyFile(TOVAN_TEST_COUNTING_PLUGIN, m_Folder.Join("Plugins/x86_64/libcounting.so"));
    void* again = nullptr;
    EXPECT_STREQ(LoadNativePlugin("counting", &again).c_str(), path.c_str());
    EXPECT_EQ(again, handle);
    EXPECT_EQ(GetNativePluginCount(), 1u);
    EXPECT_EQ(CallCounter(handle, "TestPluginLoadCount"), 1);
}

TEST_F(NativePluginFolder, ANameLeftForTheSystemSearchIsNeitherOpenedNorRegistered)
{
    // The handle starts as a non-null dummy, so the null found afterwards proves that the call
    // wrote the output on its way out instead of leaving it alone.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_STREQ(LoadNativePlugin("nosuchlibrary", &handle).c_str(), "nosuchlibrary");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 0u);
}

TEST_F(NativePluginFolder, AFileTheLoaderRejectsIsReportedWithTheLoadersText)
{
    LogCapture log;
    void* handle = reinterpret_cast<void*>(1);
    LoadNativePlugin("broken", &handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetNativePluginCount(), 0u);
    std::string expected = "Couldn't open " + m_Folder.Join("Plugins/libbroken.so") + ", error: ";
    ASSERT_TRUE(log.Contains(expected.c_str())) << log.All();
    // The loader's own words follow: it names the file it could not use.
    EXPECT_TRUE(log.Contains((expected + m_Folder.Join("Plugins/libbroken.so") + ":").c_str())) << log.All();
}

namespace
{
// The mapping hook receives just the requested name, so the path it should answer is kept here and
// changed for each case below.
std::string g_MappedName;
core::string MapToFixedName(const char*)
{
    return core::string(g_MappedName.c_str());
}
}

// Names and mappings that would reach a library outside the plug-ins tree are refused.
TEST_F(NativePluginFolder, RefusesEveryPathOutsideThePluginsTree)
{
    TemporaryFolder elsewhere;
    CopyFile(TOVAN_TEST_COUNTING_PLUGIN, elsewhere.Join("libcounting.so"));
    // The link's own path lies inside "Plugins" while its target does not, so a check of the
    // written path alone would accept it.
    ASSERT_EQ(symlink(elsewhere.Join("libcounting.so").c_str(), m_Folder.Join("Plugins/liblinked.so").c_str()), 0);
    // The first two names climb out by themselves, the second even ending in a folder called
    // "Plugins" again. "linked" goes through the symbolic link. The last two have harmless names
    // and leave through the mapping: one to an absolute path elsewhere, one from "Plugins" up
    // twice to the parent of the data folder.
    struct Case
    {
        const char* name;
        std::string mapping;  // empty: no mapping installed
    } cases[] = {
        {"../x", ""},
        {"../../Plugins/counting", ""},
        {"linked", ""},
        {"mapped", elsewhere.Join("libcounting.so")},
        {"mappedclimb", m_Folder.Join("Plugins/../../") + "libcounting.so"},
    };
    for (const Case& c : cases)
    {
        // Each case starts with an empty registry, so the count of 0 speaks for this case and not
        // for an earlier one.
        ResetNativePluginRegistryForTests();
        // Default services carry no mapping. Building them anew for each case keeps a mapping from
        // one case out of the next.
        NativePluginServices services;
        g_MappedName = c.mapping;
        if (!c.mapping.empty())
            services.mapNativeLibraryName = &MapToFixedName;
        SetNativePluginServices(services);
        // The capture lives for one round of the loop, so the error it must hold was logged for
        // this name.
        LogCapture log;
        void* handle = reinterpret_cast<void*>(1);
        LoadNativePlugin(c.name, &handle);
        EXPECT_EQ(handle, nullptr) << c.name;
        EXPECT_EQ(GetNativePluginCount(), 0u) << c.name;
        EXPECT_GE(log.CountOfType(kLogTypeError), 1u) << c.name;
    }
    // TearDown leaves the services alone, so the mapping hook is removed here.
    SetNativePluginServices(NativePluginServices());
}

// Four threads race to resolve, open and register one name. Each must come back with a handle,
// although just one of them may create the record and trigger the load call.
TEST_F(NativePluginFolder, ConcurrentLoadsOfOneLibraryLeaveOneRecord)
{
    const int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&opened] {
            void* handle = nullptr;
            LoadNativePlugin("counting", &handle);
            if (handle != nullptr)
                ++opened;
        });
    // Joining first means that no thread is still registering when the record and the plug-in's
    // counter are read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(opened.load(), kThreads);
    ASSERT_EQ(GetNativePluginCount(), 1u);
    NativePluginRecord record;
    ASSERT_TRUE(GetNativePluginRecord(0, record));
    EXPECT_EQ(CallCounter(record.handle, "TestPluginLoadCount"), 1);
}

namespace
{
int g_PluginDeviceEvents = 0;
// Counts event 0 alone, so other device events sent through the same callback list do not disturb
// the number.
void CountPluginDeviceEvent(int32_t event)
{
    if (event == 0)
        ++g_PluginDeviceEvents;
}
}

// Each name of the list is loaded, then every plug-in registered so far hears of the null
// device: the first plug-in once for its own name and once for the later one.
TEST_F(NativePluginFolder, PreloadedPluginsHearOfTheNullDeviceOncePerLaterName)
{
    playertests::EnsurePlayerObjectModel();
    CopyFile(TOVAN_TEST_SILENT_PLUGIN, m_Folder.Join("Plugins/libsilent.so"));
    BuildSettings* build = NewObject<BuildSettings>();
    build->preloadedPlugins.push_back(core::string("counting"));
    build->preloadedPlugins.push_back(core::string("silent"));
    // LoadPreloadedPlugins takes no argument and finds the list of names through this slot, so the
    // settings must be in place before the call.
    SetManagerInContext(kBuildSettingsSlot, build);
    g_PluginDeviceEvents = 0;
    GetGlobalCallbacks().gfxDeviceEvent.Register(&CountPluginDeviceEvent);

    LoadPreloadedPlugins();

    // Cleanup comes before the checks: an ASSERT that leaves the test early would otherwise leave
    // the callback registered and the slot pointing at a destroyed object.
    GetGlobalCallbacks().gfxDeviceEvent.Unregister(&CountPluginDeviceEvent);
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    // The silent library has no entry points but still takes a record, so two names give two
    // records.
    EXPECT_EQ(GetNativePluginCount(), 2u);
    EXPECT_EQ(g_PluginDeviceEvents, 2);
    NativePluginRecord counting;
    // Records keep the order of registration, so index 0 is the first name of the list.
    ASSERT_TRUE(GetNativePluginRecord(0, counting));
    EXPECT_EQ(CallCounter(counting.handle, "TestPluginLoadCount"), 1);
    EXPECT_EQ(CallCounter(counting.handle, "TestPluginDeviceCallCount"), 2);
    EXPECT_EQ(CallCounter(counting.handle, "TestPluginLastDeviceKind"), int(kGfxRendererNull));
}

TEST(NativePluginRegistry, NothingIsPreloadedWithoutBuildSettings)
{
    ResetNativePluginRegistryForTests();
    LoadPreloadedPlugins();
    EXPECT_EQ(GetNativePluginCount(), 0u);
}

namespace
{
int s_DeviceEvents = 0;
void CountDeviceEvent(int32_t)
{
    ++s_DeviceEvents;
}

// A perfectly callable function, but it is part of the test program, so its address lies in no
// registered library.
void NotPluginCode(int, void*) {}

// Written on the thread that runs device commands and read on the test's thread, hence atomic.
std::atomic<uint64_t> s_DeviceThread{0};
void NoteDeviceThread(int)
{
    s_DeviceThread = uint64_t(pthread_self());
}

// Gives null for a name the library does not export. The tests call the result at once, so they
// may ask just for names the plug-in is known to export.
template<class Function>
Function PluginFunction(void* handle, const char* name)
{
    return reinterpret_cast<Function>(dlsym(handle, name));
}
}

// The rendering plug-in finds the graphics interface at load, answers queries and hears of the
// device through the dispatch the GL device calls. Process-wide state: run in a fresh process,
// where no earlier test has told the plug-ins of another renderer.
TEST(NativePluginRegistry, ARenderingPluginSeesTheGraphicsInterfaceAndTheRenderer)
{
    ChildResult result = RunInFreshProcess([] {
        CHILD_CHECK_CODE(!QueryRenderingExtensions(16, 1), 20);
        void* handle = dlopen(TOVAN_TEST_RENDERING_PLUGIN, RTLD_NOW);
        CHILD_CHECK_CODE(handle != nullptr, 21);
        RegisterNativePlugin(handle);
        void* graphics = PluginFunction<void* (*)()>(handle, "TestGraphicsInterface")();
        CHILD_CHECK_CODE(graphics != nullptr, 22);
        // The pointer the plug-in picked up at load must be the very one the registry gives out
        // for this GUID, not a copy.
        CHILD_CHECK_CODE(graphics == GetPluginInterfaceRegistry()->GetInterfaceByGuid(kPluginGraphicsGuid), 23);
        const PluginGraphicsInterface& interface = *static_cast<const PluginGraphicsInterface*>(graphics);

        // Registering the plug-in does not change the answer by itself. It turns true only after
        // the plug-in is told to say yes, which shows that the query really reaches the plug-in.
        CHILD_CHECK_CODE(!QueryRenderingExtensions(16, 1), 24);
        PluginFunction<void (*)(bool)>(handle, "TestSetQueryAnswer")(true);
        CHILD_CHECK_CODE(QueryRenderingExtensions(16, 1), 25);

        interface.AddDeviceEventCallback(&CountDeviceEvent);
        // The interface answers 4 until a device event names a renderer. The event (0, 17) then
        // changes the answer to 17 and runs the added callback once.
        CHILD_CHECK_CODE(interface.GetRendererForPlugins() == 4, 26);
        DispatchGfxDeviceEventToPlugins(0, 17);
        CHILD_CHECK_CODE(interface.GetRendererForPlugins() == 17 && s_DeviceEvents == 1, 27);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A plug-in event queued on the threaded client reaches the plug-in once, on the render worker;
// a callback address outside every plug-in is refused.
TEST(NativePluginRegistry, PluginEventsRunOnTheRenderWorkerAndForeignCallbacksAreRefused)
{
    ChildResult result = RunInFreshProcess([] {
        CreateGraphicsCapsInstance();
        void* handle = dlopen(TOVAN_TEST_RENDERING_PLUGIN, RTLD_NOW);
        CHILD_CHECK_CODE(handle != nullptr, 20);
        RegisterNativePlugin(handle);
        // The device code reaches the registry through these two hooks, one to pass events on and
        // one to judge a callback's address. They are set before the client and its worker exist,
        // so no command can run without them.
        GetGfxDeviceHooks().forEachPluginRenderEvent = &ForEachNativePluginRenderEvent;
        GetGfxDeviceHooks().isNativePluginAddress = &IsAddressInNativePlugin;
        GfxDevice* client = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        CHILD_CHECK_CODE(client != nullptr, 21);
        SetGfxDevice(client);

        client->IssuePluginEvent(5);
        client->FinishRendering();
        // Commands are queued, not run at once. Waiting on a fence inserted after them makes sure
        // the worker has passed the event before the counters are read.
        client->WaitOnCpuFence(client->InsertCpuFence());
        CHILD_CHECK_CODE(PluginFunction<int (*)()>(handle, "TestRenderEventCount")() == 1, 22);
        CHILD_CHECK_CODE(PluginFunction<int (*)()>(handle, "TestLastRenderEventId")() == 5, 23);
        // On the thread that runs the device's commands, the worker's.
        client->InsertCustomEventCallback(&NoteDeviceThread, 0);
        client->WaitOnCpuFence(client->InsertCpuFence());
        const uint64_t pluginThread = PluginFunction<uint64_t (*)()>(handle, "TestRenderEventThread")();
        // Equality with the noted thread shows where the event ran. The second half rules out that
        // both simply ran on the calling thread.
        CHILD_CHECK_CODE(pluginThread == s_DeviceThread && pluginThread != uint64_t(pthread_self()), 24);
        CHILD_CHECK_CODE(strcmp(static_cast<GfxDeviceClient*>(client)->GetWorker().GetThreadName(), "TovanGfxDeviceWorker") == 0, 28);

        LogCapture log;
        client->IssuePluginEventAndData(&NotPluginCode, 3, nullptr);
        // The refusal is looked for after the fence, when the queued command has been dealt with.
        client->WaitOnCpuFence(client->InsertCpuFence());
        CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) == 1, 25);
        CHILD_CHECK_CODE(log.Contains("is not in a loaded native plug-in"), 26);

        // The current device is cleared before the client is deleted, so the global pointer never
        // refers to a destroyed object.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(client, kMemGfxDevice);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(NativePluginRegistry, ADeviceEventReachesEveryPluginWithItsRenderer)
{
    ResetNativePluginRegistryForTests();
    void* handle = dlopen(TOVAN_TEST_COUNTING_PLUGIN, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    RegisterNativePlugin(handle);
    const int before = CallCounter(handle, "TestPluginDeviceCallCount");
    // No device is needed for this: both numbers are passed on as given, so the plug-in records
    // event 0 and kind 21.
    DispatchGfxDeviceEventToPlugins(0, 21);
    EXPECT_EQ(CallCounter(handle, "TestPluginDeviceCallCount"), before + 1);
    EXPECT_EQ(CallCounter(handle, "TestPluginLastDeviceKind"), 21);
    EXPECT_EQ(CallCounter(handle, "TestPluginLastDeviceEvent"), 0);
    ResetNativePluginRegistryForTests();
}

TEST(NativePluginRegistry, AudioEffectDefinitionsComeFromPluginsThatExportThem)
{
    ResetNativePluginRegistryForTests();
    void* counting = dlopen(TOVAN_TEST_COUNTING_PLUGIN, RTLD_NOW);
    void* silent = dlopen(TOVAN_TEST_SILENT_PLUGIN, RTLD_NOW);
    ASSERT_NE(counting, nullptr) << dlerror();
    ASSERT_NE(silent, nullptr) << dlerror();
    RegisterNativePlugin(counting);
    RegisterNativePlugin(silent);
    void** definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &definitions), 3);
    ASSERT_NE(definitions, nullptr);
    // The counting plug-in stores its array's own address in the first entry, so this equality
    // shows that the caller got the plug-in's array itself.
    EXPECT_EQ(definitions[0], &definitions[0]);
    // Cleared so that the pointer from plug-in 0 cannot be taken for an answer of the silent one.
    definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(1, &definitions), 0);
    EXPECT_EQ(definitions, nullptr);
    // Index = count, and far past it.
    EXPECT_EQ(GetPluginAudioEffectDefinitions(GetNativePluginCount(), &definitions), 0);
    // The largest index there is: a bounds check that added 1 to it would wrap to 0 and let it
    // through.
    EXPECT_EQ(GetPluginAudioEffectDefinitions(size_t(-1), &definitions), 0);
    EXPECT_EQ(LookupPluginSymbol(counting, "TovanRenderEvent"), dlsym(counting, "TovanRenderEvent"));
    EXPECT_EQ(LookupPluginSymbol(counting, "NoSuchSymbol"), nullptr);
    ResetNativePluginRegistryForTests();
}

TEST(NativePluginRegistry, RenderEventsReachPluginsOnlyWhileADeviceExists)
{
    ChildResult result = RunInFreshProcess([] {
        ResetNativePluginRegistryForTests();
        void* handle = dlopen(TOVAN_TEST_COUNTING_PLUGIN, RTLD_NOW);
        if (handle == nullptr)
            return 2;
        RegisterNativePlugin(handle);
        // Sent without a device, this event must be dropped, not kept for later. Had it been held
        // back, the final count would be 2 instead of 1.
        DispatchPluginRenderEvent(5);
        if (CallCounter(handle, "TestPluginRenderEventCount") != 0)
            return 3;
        CreateGraphicsCapsInstance();
        SetForcedGfxRenderer(kGfxRendererNull);
        if (CreateGfxDevice(0, GfxDeviceCreationSettings()) == nullptr)
            return 4;
        DispatchPluginRenderEvent(7);
        const int count = CallCounter(handle, "TestPluginRenderEventCount");
        const int last = CallCounter(handle, "TestPluginLastRenderEvent");
        DestroyGfxDevice();
        return count == 1 && last == 7 ? 0 : 10 + count;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(NativePluginFolder, ALibraryOfTheEmbeddedRuntimeFolderResolvesToItsPath)
{
    m_Folder.WriteFile("Mono/MonoEmbedRuntime/x86_64/libembedded.so", "bytes\n");
    EXPECT_EQ(std::string(ResolvePluginLibraryPath("libembedded.so").c_str()), m_Folder.Join("Mono/MonoEmbedRuntime/x86_64/libembedded.so"));
    // A name found in no folder comes back unchanged, which leaves it to the system's own library
    // search.
    EXPECT_STREQ(ResolvePluginLibraryPath("libabsent.so").c_str(), "libabsent.so");
    // Names with folders of their own are never joined to the data folder.
    EXPECT_STREQ(ResolvePluginLibraryPath("../x86_64/libembedded.so").c_str(), "../x86_64/libembedded.so");
    // This name holds no slash, so a check for separators alone would join it and end up at a
    // folder that exists.
    EXPECT_STREQ(ResolvePluginLibraryPath("..").c_str(), "..");
}
