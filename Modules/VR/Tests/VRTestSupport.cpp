/*
 * Builds and removes the environment the VR tests run in, and supplies the provider they talk to.
 * Device definitions carry plain function pointers, so the provider's functions and the tests meet
 * in one shared record, s_Provider: tests set its answers and fill before a device is initialized,
 * and Record appends notifications to its call list. Console capture likewise goes through a
 * static line list and a log hook. VRTest::SetUp registers the interface before tests can register
 * devices, and TearDown removes the hooks and the manager before the settings objects.
 * VRProviderPlugin adds a data folder for native libraries.
 */
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRFrameHooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/ChildProcess.h"

namespace vrtests
{
namespace
{
RecordingProvider s_Provider;
std::vector<std::string> s_ConsoleLines;
std::mutex s_ConsoleMutex;
// The parsed command line keeps pointing into these until the next parse.
std::vector<std::string> s_Arguments;
std::vector<const char*> s_Argv;

// Render-thread events arrive on the render worker when the device is threaded.
std::mutex s_ProviderMutex;

// Takes the mutex because callers may be on different threads, and stores the calling thread's id
// so that a test can tell them apart.
void Record(const char* kind, int32_t code, intptr_t value)
{
    std::lock_guard<std::mutex> lock(s_ProviderMutex);
    s_Provider.calls.push_back(ProviderCall{kind, code, value, std::this_thread::get_id()});
}

void OnEvent(int32_t code, intptr_t value) { Record("event", code, value); }
void OnRenderThreadEvent(int32_t code, intptr_t value) { Record("render", code, value); }
void RefreshInfo(VRDeviceCallbacks*) { Record("refresh", 0, 0); }

bool Initialize(VRDeviceCallbacks* callbacks, bool enable)
{
    ++s_Provider.initializations;
    Record("init", enable ? 1 : 0, 0);
    // Replaces the whole callback record with the test's fill, so a field the test left alone
    // arrives as zero or null. The three notification callbacks below then get recording defaults
    // only where the test gave none.
    std::memcpy(callbacks, &s_Provider.fill, sizeof(VRDeviceCallbacks));
    if (callbacks->onEvent == nullptr)
        callbacks->onEvent = &OnEvent;
    if (callbacks->onRenderThreadEvent == nullptr)
        callbacks->onRenderThreadEvent = &OnRenderThreadEvent;
    if (callbacks->refreshDeviceInfo == nullptr)
        callbacks->refreshDeviceInfo = &RefreshInfo;
    // The callbacks are filled in even when the answer is false.
    return s_Provider.initializeAnswer;
}

// Leaves the callback record untouched and does not raise the initialization count; the attempt
// shows up as an "init-failed" call.
bool FailInitialize(VRDeviceCallbacks*, bool)
{
    Record("init-failed", 0, 0);
    return false;
}

bool IsPresent() { return s_Provider.present; }

bool CaptureConsole(int32_t type, const char* format, va_list args)
{
    if (type != kLogOutputConsole)
        return true;
    char text[1024];
    va_list copy;
    // Formatting consumes an argument list, so it works on a copy and the caller's list stays
    // usable. Text beyond 1023 characters is cut off.
    va_copy(copy, args);
    vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_ConsoleLines.push_back(text);
    return false;
}
} // namespace

RecordingProvider& Provider()
{
    return s_Provider;
}

void ResetProvider()
{
    // Assigning a fresh record drops calls, counters, answers and fill together, so nothing
    // carries over from the previous test.
    s_Provider = RecordingProvider();
    s_Provider.fill.frameSyncMode = 2;
}

TovanVRTrackedObjectInfo TrackedNodeRecord(uint64_t id, int32_t type, bool tracked, const Vector3f& position, const Quaternionf& rotation)
{
    TovanVRTrackedObjectInfo node;
    // Zeroes the fields that are not set below, so records with equal arguments hold equal values.
    std::memset(&node, 0, sizeof(node));
    std::snprintf(node.name, sizeof(node.name), "node %llu", static_cast<unsigned long long>(id));
    node.uniqueID = id;
    node.nodeType = type;
    node.isTracked = tracked;
    node.position[0] = position.x;
    node.position[1] = position.y;
    node.position[2] = position.z;
    // The rotation is stored in x, y, z, w order.
    node.rotation[0] = rotation.x;
    node.rotation[1] = rotation.y;
    node.rotation[2] = rotation.z;
    node.rotation[3] = rotation.w;
    return node;
}

TovanVRDeviceDefinition RecordingDefinition(const char* name)
{
    TovanVRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    // Copies at most one byte less than the field holds, so the last zero from the memset always
    // ends the name; a longer name is shortened.
    std::memcpy(definition.deviceName, name, strnlen(name, sizeof(definition.deviceName) - 1));
    definition.initializeDevice = &Initialize;
    definition.isDevicePresent = &IsPresent;
    return definition;
}

TovanVRDeviceDefinition FailingDefinition(const char* name)
{
    // Only the initialize function is exchanged, so the device still reports itself present and
    // fails later, when it is started.
    TovanVRDeviceDefinition definition = RecordingDefinition(name);
    definition.initializeDevice = &FailInitialize;
    return definition;
}

std::vector<std::pair<int32_t, intptr_t>> CallsOfKind(const char* kind)
{
    std::vector<std::pair<int32_t, intptr_t>> out;
    // Keeps call order and compares the kind by its text. The thread id is left out of the result.
    for (const ProviderCall& call : s_Provider.calls)
        if (call.kind == kind)
            out.emplace_back(call.code, call.value);
    return out;
}

ConsoleCapture::ConsoleCapture()
{
    // The line list and the hook are shared, so captures must not overlap: a second one would
    // empty the first one's lines, and the end of either removes the hook.
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_ConsoleLines.clear();
    SetLogOutputHook(&CaptureConsole);
}

ConsoleCapture::~ConsoleCapture()
{
    SetLogOutputHook(nullptr);
}

size_t ConsoleCapture::Count(const char* text) const
{
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    size_t count = 0;
    // Counts lines, not occurrences: a line containing the text twice adds one.
    for (const std::string& line : s_ConsoleLines)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

std::string ConsoleCapture::All() const
{
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    std::string all;
    // Lines are joined exactly as captured, with no separator added.
    for (const std::string& line : s_ConsoleLines)
        all += line;
    return all;
}

void VRTest::SetUp()
{
    // The base comes first because it provides the graphics device used further down.
    cameratest::CameraTest::SetUp();
    playertests::EnsurePlayerObjectModel();
    ResetProvider();
    build = NewObject<BuildSettings>();
    SetManagerInContext(kBuildSettingsSlot, build);
    player = NewObject<PlayerSettings>();
    player->Reset();
    SetManagerInContext(kPlayerSettingsSlot, player);
    device->SetRenderer(17);
    // The recording device stands for a desktop GL: eye textures of headset sizes fit.
    GetGraphicsCaps().maxTextureSize = 16384;
    GetGraphicsCaps().maxRenderTextureSize = 16384;
    SetCommandLine({});
    // Register looks this interface up, so it has to be in the registry before a test adds a
    // definition.
    RegisterVRInterface();
    // As the module's start does.
    CreateVRDeviceManager();
    InstallVRFrameHooks();
    InstallVRRenderingHooks();
}

void VRTest::TearDown()
{
    // Hooks go before the manager they work with, and the manager goes before the definitions it
    // was loaded from.
    ClearVRRenderingHooks();
    ClearVRFrameHooks();
    DestroyVRDeviceManager();
    ClearVRDeviceDefinitions();
    // The slots are emptied before the objects are destroyed, so no lookup through the context can
    // return a dead object.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(build);
    DestroySingleObject(player);
    SetCommandLine({});
    cameratest::CameraTest::TearDown();
}

void VRTest::SetBuildList(std::vector<const char*> names)
{
    // Replaces the list instead of adding to it; the order of the names is kept.
    build->enabledVRDevices.clear();
    for (const char* name : names)
        build->enabledVRDevices.push_back(core::string(name));
}

void VRTest::SetCommandLine(std::vector<const char*> arguments)
{
    // The first entry stands for the program name, as in a real argv, so an empty list still
    // parses as one argument.
    s_Arguments.assign(1, "player");
    for (const char* argument : arguments)
        s_Arguments.push_back(argument);
    s_Argv.clear();
    // Pointers are taken only after the last string has been added, because a growing vector moves
    // its strings and would leave earlier pointers dangling.
    for (const std::string& argument : s_Arguments)
        s_Argv.push_back(argument.c_str());
    ParseCommandLine(int(s_Argv.size()), s_Argv.data());
}

void VRTest::Register(const TovanVRDeviceDefinition& definition)
{
    auto* vr = static_cast<TovanVRInterface*>(GetPluginInterfaceRegistry()->GetInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW));
    // A fatal assertion returns from this helper only, so the calling test continues and has to
    // check its device itself.
    ASSERT_NE(vr, nullptr);
    vr->registerDevice(definition);
}

namespace
{
// The data folder getter takes no argument, so the current test's path is kept here for it.
std::string s_PluginFolder;
core::string PluginDataFolder()
{
    return core::string(s_PluginFolder.c_str());
}
}

void VRProviderPlugin::SetUp()
{
    VRTest::SetUp();
    // The file system is created by the first test that needs it and stays for later ones;
    // TearDown does not remove it.
    if (!IsFileSystemCreated())
    {
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
    }
    ResetNativePluginRegistryForTests();
    s_PluginFolder = m_Folder.Path();
    SetPlayerDataFolderGetter(&PluginDataFolder);
    // Writing an empty file is what brings the Plugins folder into being, so libraries can be
    // copied into it.
    m_Folder.WriteFile("Plugins/.keep", "");
}

void VRProviderPlugin::TearDown()
{
    // The getter is withdrawn while m_Folder still exists; the member is destroyed only after
    // TearDown, together with the fixture.
    SetPlayerDataFolderGetter(nullptr);
    ResetNativePluginRegistryForTests();
    VRTest::TearDown();
}

void VRProviderPlugin::CopyLibraryTo(const char* library, const std::string& path)
{
    // Runs the system's cp and waits for its exit code; the program's output goes into the failure
    // message. The target folder has to exist already.
    ChildResult result = RunProgram("/bin/cp", {library, path});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

void VRProviderPlugin::CopyProviderTo(const std::string& path)
{
    CopyLibraryTo(TOVAN_TEST_VR_PROVIDER, path);
}
}
