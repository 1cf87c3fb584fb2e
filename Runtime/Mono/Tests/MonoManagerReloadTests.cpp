/*
 * Exercises how MonoManager loads script assemblies from a list of names. A typical test builds
 * the list, starts the manager on a folder in a child process, calls ReloadAssembly and inspects
 * the images, where a name's position in the list is the index of its image slot. Reports are read
 * in two places: load failures are looked up in a LogCapture inside the child, and the begin and
 * completion lines are counted in the child's output afterwards. The path functions at the end
 * need neither a child nor a scripting runtime.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
size_t CountOf(const std::string& text, const char* part)
{
    // The search resumes one character after a hit, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ClassLibraryInitializer's own count of its runs in this domain.
int ClassLibraryInitCount()
{
    // Gives -1 when the class or the field is not found, which keeps a missing initializer apart
    // from one that has run 0 times.
    ScriptingClassPtr klass = FindScriptingClassInAssembly("TovanEngine.CoreModule.dll", "TovanEngine", "ClassLibraryInitializer");
    ScriptingFieldPtr field = klass != nullptr ? FindScriptingField(klass, "s_InitCount") : nullptr;
    if (field == nullptr)
        return -1;
    int32_t count = 0;
    // Static fields live per domain, hence the vtable of the class in the current domain. The
    // runtime copies the value into count, which has to be as wide as the field.
    g_ScriptingRuntime.mono_field_static_get_value(g_ScriptingRuntime.mono_class_vtable(g_ScriptingRuntime.mono_domain_get(), klass), field, &count);
    return count;
}

// 47 names: engine assemblies 0-10 and game assembly 45 present, 11-43 and 46 absent.
std::vector<std::string> FortySevenNames()
{
    // Position decides the slot, so the counts matter: 3 names plus 8 (3 to 10) fill slots 0-10,
    // 33 absent ones fill 11-43, and the last three land on 44, 45 and 46.
    std::vector<std::string> names = { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll" };
    for (int i = 3; i <= 10; ++i)
        names.push_back("TestModule" + std::to_string(i) + ".dll");
    for (int i = 11; i <= 43; ++i)
        names.push_back("AbsentModule" + std::to_string(i) + ".dll");
    names.push_back("Unused.dll");
    names.push_back("GameScripts.dll");
    names.push_back("AbsentGame.dll");
    return names;
}

MonoManager* StartWithNames(const char* folder, const std::vector<std::string>& names)
{
    // The pointers borrow from names and are good only as long as it lives unchanged.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    return StartTestMonoManager(folder, pointers.data(), int(pointers.size()));
}

void CopyTestAssembly(const TemporaryFolder& folder, const char* name)
{
    std::ifstream in(MonoTestDataPath("Managed/") + name, std::ios::binary);
    folder.WriteFile(std::string("Managed/") + name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::string RandomBytes(size_t count)
{
    // The fixed seed makes the bytes the same in every run. The state wraps modulo 2^32, and bits
    // 16 to 23 are taken because the low bits of such a generator repeat quickly; the first state
    // is 3554416254, which gives the byte 220.
    std::string bytes;
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes.push_back(char(state >> 16));
    }
    return bytes;
}

TEST(MonoManagerReload, LoadsPresentAssembliesAndSkipsAbsentModulesSilently)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartWithNames(MonoTestDataFolder(), FortySevenNames());
        CHILD_CHECK(manager != nullptr);
        LogCapture log;
        manager->ReloadAssembly();
        const dynamic_array<ScriptingImagePtr>& images = manager->GetAssemblyImages();
        // An absent assembly keeps its slot with a null image, so later indices do not shift.
        CHILD_CHECK(images.size() == 47);
        for (int i = 0; i <= 10; ++i)
            CHILD_CHECK(images[i] != nullptr);
        for (int i = 11; i <= 44; ++i)
            CHILD_CHECK(images[i] == nullptr);
        CHILD_CHECK(images[45] != nullptr && images[46] == nullptr);
        CHILD_CHECK(!log.Contains("Loading script assembly"));
        CHILD_CHECK(!log.Contains("Unable to find"));
        // The begin loads the engine, the end finds the module slots 11-43 still empty.
        CHILD_CHECK(ClassLibraryInitCount() == 2);
        CHILD_CHECK(manager->GetAssemblyIndexFromImage(images[45]) == 45);
        CHILD_CHECK(GetCommonScriptingClasses().Class(kCommonString) == g_ScriptingRuntime.mono_get_string_class());
        CHILD_CHECK(manager->GetScriptingClassByAssembly("Player", "Game", "GameScripts.dll") != nullptr);
        // A class asked of the core assembly is found in its modules.
        CHILD_CHECK(manager->GetScriptingClassByAssembly("Marker", "TestModules", "TovanEngine.dll") != nullptr);
        CHILD_CHECK(manager->GetScriptingClassByAssembly("Marker", "TestModules", "GameScripts.dll") == nullptr);
        CHILD_CHECK(manager->GetScriptingClassByAssembly("String", "System", "mscorlib.dll") == g_ScriptingRuntime.mono_get_string_class());
        // A name outside the list is looked up among the loaded assemblies.
        CHILD_CHECK(manager->GetScriptingClassByAssembly("Player", "Game", "GameScripts") != nullptr);
        CHILD_CHECK(manager->GetScriptingClassByAssembly("Player", "Game", "Elsewhere.dll") == nullptr);

        CHILD_CHECK(manager->GetAssemblyIndexFromName("GameScripts.dll") == 45 && manager->GetAssemblyIndexFromName("gamescripts.dll") == -1);
        // Slot 46 has a name in the list, AbsentGame.dll, but with nothing loaded there the
        // manager gives an empty one.
        CHILD_CHECK(manager->GetAssemblyName(45) == "GameScripts.dll" && manager->GetAssemblyName(46).empty());
        CHILD_CHECK(manager->GetAssemblyPath(45) == "Managed/GameScripts.dll" && manager->GetAssemblyType(100) == 2);
        CHILD_CHECK(manager->IsUserAssemblyPath("Managed/GameScripts.dll") && !manager->IsUserAssemblyPath("Managed/TovanEngine.dll"));
        CHILD_CHECK(manager->GetAssembly(45) != nullptr && manager->GetAssembly(46) == nullptr);
        CHILD_CHECK(manager->FindEngineClass("Object", false) != nullptr);
        CHILD_CHECK(manager->FindEngineMethod("StackTraceUtility", "ExtractStackTrace") != nullptr);
        CHILD_CHECK(manager->FindMethodInAssemblies("System", "String", "Concat") != nullptr);
        // The true argument keeps a miss quiet, and the empty log also covers the reload and the
        // lookups above. With false the same miss is logged, so this check has to come first.
        CHILD_CHECK(manager->FindEngineClass("Missing", true) == nullptr && log.Entries().empty());
        CHILD_CHECK(manager->FindEngineClass("Missing", false) == nullptr);
        CHILD_CHECK(log.Count("Mono Class Missing couldn't be found! This might lead to random crashes later on!") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    // These lines go to the child's output and not to the LogCapture, which was still empty after
    // the reload.
    EXPECT_EQ(1u, CountOf(result.output, "Begin MonoManager ReloadAssembly")) << result.output;
    EXPECT_EQ(1u, CountOf(result.output, "- Completed reload, in ")) << result.output;
}

// The settings file the build writes; reading it awakes the manager, which reloads the domain.
TEST(MonoManagerReload, TheStoredManagerReloadsWhenLoaded)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    TemporaryFolder folder;
    std::string settings = folder.Join("globalgamemanagers");
    ChildResult result = RunInChild([&settings] {
        MonoManager* written = StartWithNames(MonoTestDataFolder(), FortySevenNames());
        CHILD_CHECK(written != nullptr);
        CreateAsyncReadManager();
        CreatePersistentManager();
        SerializedFileWriter writer;
        // Stored under local ID 1, the ID used to ask for it below.
        writer.AddObject(1, *written);
        CHILD_CHECK(writer.WriteToFile(settings.c_str()));

        LogCapture log;
        InstanceID id = GetPersistentManager().GetInstanceIDFromPathAndLocalID(settings.c_str(), 1);
        Object* loaded = GetPersistentManager().ReadObject(id);
        // The object read back is a new one and has taken over as the current manager, so
        // GetMonoManager below means loaded, with names that came from the file.
        CHILD_CHECK(loaded != nullptr && loaded != written && GetMonoManagerPtr() == loaded);
        CHILD_CHECK(GetMonoManager().GetAssemblyNames().size() == 47);
        CHILD_CHECK(GetMonoManager().GetAssemblyImages()[45] != nullptr);
        CHILD_CHECK(!log.Contains("Loading script assembly"));
        CHILD_CHECK(ClassLibraryInitCount() == 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    // ReloadAssembly is not called on written, so the one reload counted is the one set off by
    // loading.
    EXPECT_EQ(1u, CountOf(result.output, "Begin MonoManager ReloadAssembly")) << result.output;
    EXPECT_EQ(1u, CountOf(result.output, "- Completed reload, in ")) << result.output;
}

TEST(MonoManagerReload, ThreeNamesReloadAndASecondReloadIsReported)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // The first reload happens in here, and the call below is the second. It is reported but
        // still carried out: image 0 is loaded afterwards and two completion lines appear.
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        LogCapture log;
        GetMonoManager().ReloadAssembly();
        CHILD_CHECK(log.Count("Reload Assembly may not be called multiple times in the player") == 1);
        CHILD_CHECK(GetMonoManager().GetAssemblyImages()[0] != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(2u, CountOf(result.output, "- Completed reload, in ")) << result.output;
}

TEST(MonoManagerReload, AnUnloadableEngineAssemblyStopsTheReload)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    TemporaryFolder folder;
    folder.WriteFile("Managed/TovanEngine.dll", RandomBytes(100));
    // This one is an intact copy, so its empty slot afterwards comes from the reload stopping at
    // the broken engine assembly.
    CopyTestAssembly(folder, "TovanEngine.CoreModule.dll");
    ChildResult result = RunInChild([&folder] {
        MonoManager* manager = StartWithNames(folder.Path().c_str(), { "TovanEngine.dll", "TovanEngine.CoreModule.dll" });
        CHILD_CHECK(manager != nullptr);
        LogCapture log;
        manager->ReloadAssembly();
        CHILD_CHECK(log.Count("Loading script assembly \"Managed/TovanEngine.dll\" failed!") == 1);
        CHILD_CHECK(manager->GetAssemblyImages()[0] == nullptr && manager->GetAssemblyImages()[1] == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Failed loading assembly Managed/TovanEngine.dll")) << result.output;
    EXPECT_EQ(0u, CountOf(result.output, "- Completed reload")) << result.output;
}

TEST(MonoManagerReload, ABadGameAssemblyFailsAloneAndUnsafeNamesAreRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    TemporaryFolder folder;
    for (const char* name : { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "GameScripts.dll" })
        CopyTestAssembly(folder, name);
    folder.WriteFile("Managed/Broken.dll", RandomBytes(100));
    // Outside "Managed", where a name that climbs out would reach.
    CopyTestAssembly(folder, "MonoTestScripts.dll");
    // An intact assembly sits at the very place "Managed/../MonoTestScripts.dll" points to, so its
    // empty slot means the name was refused and not that the file was missing.
    folder.WriteFile("MonoTestScripts.dll", folder.ReadFile("Managed/MonoTestScripts.dll"));
    ChildResult result = RunInChild([&folder] {
        std::vector<std::string> names = { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll" };
        // Padding up to 45 names puts Broken.dll at 45, GameScripts.dll at 46 and the climbing
        // name at 47, past the engine slots, where a failure would stop the reload.
        while (names.size() < 45)
            names.push_back("Absent.dll");
        names.push_back("Broken.dll");
        names.push_back("GameScripts.dll");
        names.push_back("../MonoTestScripts.dll");
        MonoManager* manager = StartWithNames(folder.Path().c_str(), names);
        CHILD_CHECK(manager != nullptr);
        LogCapture log;
        manager->ReloadAssembly();
        const dynamic_array<ScriptingImagePtr>& images = manager->GetAssemblyImages();
        // Slot 46 being filled shows that loading goes on past the failure at 45.
        CHILD_CHECK(images[0] != nullptr && images[45] == nullptr && images[46] != nullptr && images[47] == nullptr);
        CHILD_CHECK(log.Count("Loading script assembly \"Managed/Broken.dll\" failed!") == 1);
        CHILD_CHECK(log.Count("Loading script assembly \"Managed/../MonoTestScripts.dll\" failed!") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Failed loading assembly Managed/Broken.dll")) << result.output;
    EXPECT_EQ(1u, CountOf(result.output, "- Completed reload")) << result.output;
}

TEST(MonoManagerReload, FewerThanFortyFiveNamesStillGetAWholeMask)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartWithNames(MonoTestDataFolder(), { "TovanEngine.dll" });
        CHILD_CHECK(manager != nullptr);
        // No reload is run: the mask is there right after the start. Its size does not follow the
        // single name, and bits past the end of the list, such as 43, are set while 44 is clear.
        AssemblyMask mask = manager->GetAvailableAssemblyMask();
        CHILD_CHECK(mask.GetBitCount() >= 45 && mask.GetWordCount() == 2);
        CHILD_CHECK(mask.Test(0) && mask.Test(43) && !mask.Test(44));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The mdb path appends to the whole file name, while the pdb path swaps the last extension, so the
// dot in My.Game_Data stays. A name with no extension simply gets .pdb added.
TEST(MonoManagerQueries, DebugSymbolPaths)
{
    EXPECT_EQ(core::string("Managed/Game.dll.mdb"), GetDebugSymbolPathMdb("Managed/Game.dll"));
    EXPECT_EQ(core::string("Managed/Game.pdb"), GetDebugSymbolPathPdb("Managed/Game.dll"));
    EXPECT_EQ(core::string("My.Game_Data/Managed/Game.pdb"), GetDebugSymbolPathPdb("My.Game_Data/Managed/Game.dll"));
    EXPECT_EQ(core::string("Managed/Game.pdb"), GetDebugSymbolPathPdb("Managed/Game"));
}
}
