// The wiring list connects the layers; a row left out shows up in the start-up check by the
// slots it fills, and a second writer into a wired slot is refused by name. Process-wide hooks,
// hence the children.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Player/EngineWiring.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
double NoTime() { return 0.0; }

// A slot (or module interface) that each row fills, as the start-up check names it when the row is
// left out.
struct RowSlot
{
    const char* library;
    const char* report;
};
const RowSlot kRowSlots[] = {
    {"PlayerGfxBackEnds", "Hook slot GfxBackEndCreators.createGLES is empty after start-up"},
    {"PlayerGfxBackEnds", "Hook slot SceneLoadingServices.waitForGraphicsJobs is empty after start-up"},
    {"Graphics", "Hook slot SavedTextureHooks.resolve is empty after start-up"},
    {"PlayerWindow", "Hook slot PlayerFocusHooks.setPlayerFocus is empty after start-up"},
    {"Scene", "Hook slot CoroutineOperationHooks.isDone is empty after start-up"},
    {"PlayerScene", "Hook slot SceneLoadingServices.afterSceneIntegrated is empty after start-up"},
    {"CameraRendering", "Hook slot GrabPassHooks.apply is empty after start-up"},
    {"Enlighten", "Module interface RealtimeGI is not set after start-up"},
    {"PlayerFrame", "Hook slot PlayerExecutableHooks.initDisplayList is empty after start-up"},
};

// Runs the wiring without skippedLibrary (null: the whole list) and the start-up check; 0 when
// the check named exactly the slot of the left-out row among the rows' slots.
int CheckReportsSlotOfSkippedRow(const char* skippedLibrary)
{
    playertests::EnsurePlayerObjectModel();
    InstallEngineWiring(skippedLibrary);
    LogCapture log;
    ReportEmptyHookSlots();
    ReportUnsetModuleInterfaces();
    for (const RowSlot& row : kRowSlots)
    {
        bool expectNamed = skippedLibrary != nullptr && strcmp(row.library, skippedLibrary) == 0;
        if (log.Contains(row.report) != expectNamed)
        {
            fprintf(stderr, "%s: %s\n%s", row.library, expectNamed ? "not named" : "named", log.All().c_str());
            return 10;
        }
    }
    return 0;
}

// A name each row's binding blocks register.
const RowSlot kBindingRows[] = {
    {"Input", "TovanEngine.Input::GetKeyInt"},
    {"PlatformLinux", "TovanEngine.PlayerPrefs::DeleteAll"},
    {"PlayerSettingsCore", "TovanEngine.Time::get_deltaTime"},
    {"PlayerSettingsCore", "TovanEngine.SystemInfo::get_supportsStencil"},
    {"PlatformLinuxWindow", "TovanEngine.Screen::get_width"},
    {"Scene", "TovanEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal"},
    {"MeshScripting", "TovanEngine.Mesh::SetArrayForChannelImpl"},
    {"RendererScripting", "TovanEngine.MaterialPropertyBlock::InitBlock"},
    {"TextureScripting", "TovanEngine.Texture2D::GetPixels32"},
    {"Skinning", "TovanEngine.SkinnedMeshRenderer::get_quality"},
    {"Lines", "TovanEngine.TrailRenderer::get_widthMultiplier"},
    {"CameraRendering", "TovanEngine.RenderSettings::set_fogDensity"},
    {"CameraRendering", "TovanEngine.GUITexture::set_border"},
    {"Enlighten", "TovanEngine.DynamicGI::get_isConverged"},
    {"Enlighten", "TovanEngineInternal.GIDebugVisualisation::PlayCycleMode"},
    {"Enlighten", "TovanEngine.RendererExtensions::UpdateGIMaterialsForRenderer"},
    {"Graphics", "TovanEngine.Graphics::get_activeColorGamut"},
    {"Player", "TovanEngine.Application::Quit"},
    {"Player", "TovanEngine.Rendering.SplashScreen::Begin"},
};

std::map<std::string, int> s_RegisteredNames;
void RecordName(const char* name, const void*) { ++s_RegisteredNames[name]; }

// Runs the wiring without skippedLibrary and the runtime's block registration; 0 when exactly
// the left-out row's names are missing, and none are left after the wiring is removed.
int CheckBindingRowsRegister(const char* skippedLibrary)
{
    playertests::EnsurePlayerObjectModel();
    g_ScriptingRuntime.mono_add_internal_call = RecordName;
    InstallEngineWiring(skippedLibrary);
    // A library's blocks added a second time still register once.
    if (skippedLibrary == nullptr)
        AddBindingBlockRegistration(&RegisterCameraBindingBlocks);
    GetEngineLifecycleCallbacks().afterInternalCallsRegistered.Invoke();
    GetEngineLifecycleCallbacks().bindingBlockRegistrations.Invoke();
    GetEngineLifecycleCallbacks().moduleInitializers.Invoke(GetEngineLifecycleCallbacks());
    for (const RowSlot& row : kBindingRows)
    {
        bool expectRegistered = skippedLibrary == nullptr || strcmp(row.library, skippedLibrary) != 0;
        if (s_RegisteredNames[row.report] != (expectRegistered ? 1 : 0))
        {
            fprintf(stderr, "%s: %s %s\n", row.library, row.report, expectRegistered ? "missing" : "registered");
            return 20;
        }
    }
    RemoveEngineWiring();
    s_RegisteredNames.clear();
    GetEngineLifecycleCallbacks().afterInternalCallsRegistered.Invoke();
    GetEngineLifecycleCallbacks().bindingBlockRegistrations.Invoke();
    GetEngineLifecycleCallbacks().moduleInitializers.Invoke(GetEngineLifecycleCallbacks());
    for (const RowSlot& row : kBindingRows)
    {
        if (s_RegisteredNames[row.report] != 0)
        {
            fprintf(stderr, "%s: %s still registered after removal\n", row.library, row.report);
            return 21;
        }
    }
    return 0;
}
}

TEST(EngineWiring, StartupCheckNamesTheSlotOfALeftOutRow)
{
    std::vector<const char*> skipped = {nullptr};
    for (const RowSlot& row : kRowSlots)
        skipped.push_back(row.library);
    for (const char* library : skipped)
    {
        ChildResult result = RunInChild([library] { return CheckReportsSlotOfSkippedRow(library); });
        EXPECT_EQ(result.exitCode, 0) << (library != nullptr ? library : "whole list") << "\n" << result.output;
    }
}

namespace
{
// The start-up check's lines: every hook slot still empty and every module interface still unset.
std::set<std::string> StartupCheckLines()
{
    LogCapture log;
    ReportEmptyHookSlots();
    ReportUnsetModuleInterfaces();
    std::set<std::string> lines;
    for (const LogCapture::Entry& entry : log.Entries())
        lines.insert(entry.message);
    return lines;
}

// What the rows have written so far, as the start-up check would name each if it were missing:
// every slot that holds a writer's function (and may not stay empty), every interface set.
std::set<std::string> WrittenAsCheckLines()
{
    std::set<std::string> lines;
    ForEachWrittenHookSlot(
        [](const char* table, const char* slot, bool mayStayEmpty, void* context) {
            if (!mayStayEmpty)
                static_cast<std::set<std::string>*>(context)->insert(std::string("Hook slot ") + table + "." + slot + " is empty after start-up");
        },
        &lines);
#define MODULE_INTERFACE(Name, Class) \
    if (Get##Name##Interface() != nullptr) \
        lines.insert("Module interface " #Name " is not set after start-up");
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE
    return lines;
}

// Slots a row writes that still start with a null object, which the check cannot tell from a
// writer's function: the lower libraries' own tests run through them without the wiring. Each goes
// once those tests install what they need; the list may only shrink.
const char* const kWrittenSlotsStartingWithANullObject[] = {
    "GfxBackEndCreators.createVulkan",
    "GfxBackEndCreators.detectVulkanSupport",
    "GfxDeviceHooks.depthAndStencilDisabled",
    "GfxDeviceHooks.dispatchDeviceEvent",
    "GfxDeviceHooks.forEachPluginRenderEvent",
    "GfxDeviceHooks.isNativePluginAddress",
    "GfxDeviceHooks.setGlobalTexture",
    "Polygon2DSpriteHooks.copyPhysicsShape",
    "Polygon2DSpriteHooks.generateOutline",
    "QualitySettingsHooks.setLODLimits",
    "RendererHooks.refreshSortingGroup",
    "SpriteTextureHooks.refreshSpriteTextureData",
};

std::string EmptySlotLine(const char* slot)
{
    return std::string("Hook slot ") + slot + " is empty after start-up";
}

// The child's report; the check's own log lines reach its output too, so each report line is marked.
const char* const kRowBegins = "[row] ";
const char* const kRowWrites = "[writes] ";

// Installs the rows one by one and prints, for each, what its install wrote.
int PrintWhatEachRowWrites()
{
    playertests::EnsurePlayerObjectModel();
    size_t count = 0;
    const EngineWiringEntry* rows = GetEngineWiring(count);
    std::set<std::string> before = WrittenAsCheckLines();
    for (size_t i = 0; i < count; ++i)
    {
        rows[i].install();
        std::set<std::string> after = WrittenAsCheckLines();
        printf("%s%s\n", kRowBegins, rows[i].library);
        for (const std::string& line : after)
        {
            if (before.count(line) == 0)
                printf("%s%s\n", kRowWrites, line.c_str());
        }
        before = after;
    }
    fflush(stdout);
    return 0;
}

std::map<std::string, std::vector<std::string>> ParseRowWrites(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> writes;
    std::string row;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        if (line.rfind(kRowBegins, 0) == 0)
            row = line.substr(strlen(kRowBegins));
        else if (line.rfind(kRowWrites, 0) == 0)
            writes[row].push_back(line.substr(strlen(kRowWrites)));
    }
    return writes;
}
}

// Every row of the wiring list, left out, makes the start-up check name each slot and module
// interface that the row writes when it is installed: none of them keeps a default that would
// hide its absence, apart from the listed slots that still start with a null object.
TEST(EngineWiring, EveryLeftOutRowHasTheCheckNameEverythingItWrites)
{
    ChildResult written = RunInChild(&PrintWhatEachRowWrites);
    ASSERT_EQ(written.exitCode, 0) << written.output;
    std::map<std::string, std::vector<std::string>> writes = ParseRowWrites(written.output);
    ASSERT_FALSE(writes.empty()) << written.output;
    // A listed slot must still be written by a row; the check is not asked to name it.
    for (const char* slot : kWrittenSlotsStartingWithANullObject)
    {
        const std::string line = EmptySlotLine(slot);
        bool writtenByARow = false;
        for (auto& row : writes)
        {
            std::vector<std::string>& lines = row.second;
            for (size_t i = lines.size(); i-- > 0;)
            {
                if (lines[i] == line)
                {
                    writtenByARow = true;
                    lines.erase(lines.begin() + i);
                }
            }
        }
        EXPECT_TRUE(writtenByARow) << slot << " is listed as starting with a null object but no row writes it";
    }
    size_t count = 0;
    const EngineWiringEntry* rows = GetEngineWiring(count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = writes.find(rows[i].library);
        if (found == writes.end())
            continue;
        const std::vector<std::string>& expected = found->second;
        const char* library = rows[i].library;
        ChildResult result = RunInChild([library, &expected] {
            playertests::EnsurePlayerObjectModel();
            InstallEngineWiring(library);
            std::set<std::string> lines = StartupCheckLines();
            int missing = 0;
            for (const std::string& line : expected)
            {
                if (lines.count(line) == 0)
                {
                    fprintf(stderr, "not named: %s\n", line.c_str());
                    ++missing;
                }
            }
            return missing == 0 ? 0 : 10;
        });
        EXPECT_EQ(result.exitCode, 0) << library << "\n" << result.output;
    }
}

// Grab passes and texture blits once had a null object in every slot; now that the camera library
// is their owner the tables have none, so leaving out the camera library's row names every slot
// it fills, not one.
TEST(EngineWiring, ALeftOutRowNamesEverySlotOfATableItsLibraryOwns)
{
    static const char* const kCameraSlots[] = {
        "GrabPassHooks.apply", "GrabPassHooks.applyFromCommandBuffer",
        "TextureBlitHooks.blitTexture", "TextureBlitHooks.blitTextureWithMaterial", "TextureBlitHooks.blitMaterial"};
    for (const char* skipped : {static_cast<const char*>(nullptr), "CameraRendering"})
    {
        ChildResult result = RunInChild([skipped] {
            playertests::EnsurePlayerObjectModel();
            InstallEngineWiring(skipped);
            LogCapture log;
            ReportEmptyHookSlots();
            for (const char* slot : kCameraSlots)
            {
                const std::string line = std::string("Hook slot ") + slot + " is empty after start-up";
                if (log.Contains(line.c_str()) != (skipped != nullptr))
                {
                    fprintf(stderr, "%s: %s\n%s", slot, skipped != nullptr ? "not named" : "named", log.All().c_str());
                    return 10;
                }
            }
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0) << (skipped != nullptr ? skipped : "whole list") << "\n" << result.output;
    }
}

TEST(EngineWiring, ASecondWriterIntoAWiredSlotIsRefused)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        double (*wired)() = GetAdvertisingIdentifierHooks().timeSinceStartup;
        LogCapture log;
        CHILD_CHECK_CODE(!InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, &NoTime), 10);
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup == wired, 11);
        CHILD_CHECK_CODE(log.Contains("Hook slot AdvertisingIdentifierHooks.timeSinceStartup already has a writer"), 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The animation module sets its interface when it starts, not from a row: the check names it until
// then, so that clip events and change notices are never dropped unseen.
TEST(EngineWiring, StartupCheckNamesTheAnimationInterfaceUntilTheModuleSetsIt)
{
    ChildResult result = RunInChild([] {
        const char* report = "Module interface Animation is not set after start-up";
        LogCapture log;
        ReportUnsetModuleInterfaces();
        CHILD_CHECK_CODE(log.Contains(report), 10);
        AnimationInterface started;
        SetAnimationInterface(&started);
        log.Clear();
        ReportUnsetModuleInterfaces();
        SetAnimationInterface(nullptr);
        CHILD_CHECK_CODE(!log.Contains(report), 11);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

void NoFrameWork() {}

// Once start-up has ended, a hook slot, a player-loop slot and a module interface each refuse a
// write by name and keep their state; clearing stays possible, a loaded XR device is still
// published, and the scoped window lets a test wire again.
TEST(EngineWiring, WritesAfterStartUpAreRefusedByName)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        const int32_t kUnusedLoopSlot = 109;
        ClearHook(GetAdvertisingIdentifierHooks().timeSinceStartup);
        EndStartupWiring();
        LogCapture log;
        CHILD_CHECK_CODE(!InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, &NoTime), 10);
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup == nullptr, 11);
        CHILD_CHECK_CODE(log.Contains("Hook slot AdvertisingIdentifierHooks.timeSinceStartup is written after start-up; the write is refused"), 12);
        CHILD_CHECK_CODE(!INSTALL_PLAYER_LOOP_SLOT(kUnusedLoopSlot, &NoFrameWork, "Test"), 20);
        CHILD_CHECK_CODE(GetPlayerLoopCallbacks().slots[kUnusedLoopSlot] == nullptr, 21);
        CHILD_CHECK_CODE(log.Contains("Hook slot PlayerLoopCallbacks.109 is written after start-up; the write is refused"), 22);
        AnimationInterface late;
        SetAnimationInterface(&late);
        CHILD_CHECK_CODE(GetAnimationInterface() == nullptr, 30);
        CHILD_CHECK_CODE(log.Contains("Module interface Animation is written after start-up; the write is refused"), 31);
        CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) == 3, 32);
        {
            ScopedStartupWiring window;
            CHILD_CHECK_CODE(InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, &NoTime), 40);
            SetAnimationInterface(&late);
            CHILD_CHECK_CODE(GetAnimationInterface() == &late, 41);
        }
        SetAnimationInterface(nullptr);
        CHILD_CHECK_CODE(GetAnimationInterface() == nullptr, 50);
        CHILD_CHECK_CODE(!IsStartupWiringOpen() && log.CountOfType(kLogTypeError) == 3, 51);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
// The libraries that connect in a module's start instead (an early entry is the same module's).
const char* const kModuleListRows[] = {
#define ENGINE_MODULE(Name) #Name,
#define EMPTY_ENGINE_MODULE(Name) #Name,
#define ENGINE_MODULE_EARLY_ENTRY(Name)
#include "Modules/ModuleList.inc"
#undef ENGINE_MODULE
#undef EMPTY_ENGINE_MODULE
#undef ENGINE_MODULE_EARLY_ENTRY
};
}

// A library connects in one place: one wiring row, or its module's start. A row named
// Player<Library> is the executable's part of that library's wiring and counts as a second one.
TEST(EngineWiring, EachLibraryConnectsThroughOneRowAcrossBothLists)
{
    size_t count = 0;
    const EngineWiringEntry* rows = GetEngineWiring(count);
    std::map<std::string, std::string> seen;
    for (const char* module : kModuleListRows)
        seen.emplace(module, "Modules/ModuleList.inc");
    for (size_t i = 0; i < count; ++i)
    {
        std::string library = rows[i].library;
        EXPECT_TRUE(seen.emplace(library, "Player/EngineWiring.inc").second) << library << " already has a row in " << seen[library];
        if (library.rfind("Player", 0) == 0 && library.size() > 6)
        {
            const auto owner = seen.find(library.substr(6));
            EXPECT_FALSE(owner != seen.end() && owner->second == "Modules/ModuleList.inc") << library << " is a second row of the module " << owner->first;
        }
    }
}

TEST(EngineWiring, RemovalTakesTheRowsDownAgain)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup != nullptr, 10);
        RemoveEngineWiring();
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup == nullptr, 11);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(EngineWiring, EachLibraryRowRegistersItsOwnBindingBlocks)
{
    std::vector<const char*> skipped = {nullptr};
    for (const RowSlot& row : kBindingRows)
        skipped.push_back(row.library);
    for (const char* library : skipped)
    {
        ChildResult result = RunInChild([library] { return CheckBindingRowsRegister(library); });
        EXPECT_EQ(result.exitCode, 0) << (library != nullptr ? library : "whole list") << "\n" << result.output;
    }
}
