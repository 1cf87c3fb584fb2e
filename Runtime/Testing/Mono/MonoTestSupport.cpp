/*
 * Finds the scripting runtime's test data and starts the runtime from it, as far as a MonoManager
 * with its assembly names set. StartTestMonoManager readies the types, file system and current
 * directory before it calls StartTestScriptingRuntime; the two starters after it add a slot layout
 * or a reload. ScriptingRuntimeUnavailable should be asked first, since the path helpers do not
 * check for a missing data folder. A failed start comes back as false or null.
 */
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include <cstdlib>
#include <sys/stat.h>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Threads/ThreadId.h"

const char* MonoTestDataFolder()
{
    const char* folder = getenv("TOVAN_MONO_TEST_DATA");
    struct stat info;
    // The core library stands for the whole folder: a variable that names a folder without it
    // counts as no data.
    if (folder == nullptr || stat((std::string(folder) + "/Managed/mscorlib.dll").c_str(), &info) != 0)
        return nullptr;
    return folder;
}

const char* ScriptingRuntimeUnavailable(bool& fault)
{
    // Static so that the returned pointer outlives the call; the next call that finds a reason
    // overwrites the text.
    static std::string reason;
    const char* named = getenv("TOVAN_MONO_TEST_DATA");
    // Only an unset variable is a fault. An empty one, or one naming a folder without the core
    // library, gives a reason but leaves fault false, so the test skips.
    fault = named == nullptr;
    if (named == nullptr)
        reason = "TOVAN_MONO_TEST_DATA is not set: run through ctest, or set it to <build folder>/Runtime/Mono/TestData";
    else if (*named == '\0')
        reason = "The scripting runtime does not run in this build (TOVAN_MONO_TEST_DATA is empty)";
    else if (MonoTestDataFolder() == nullptr)
        reason = std::string("The scripting runtime is not installed in ") + named + " (tools/install-deps.sh)";
    else
        return nullptr;
    return reason.c_str();
}

std::string MonoTestDataPath(const char* relative)
{
    // Needs a data folder: a null one cannot be turned into a string.
    return std::string(MonoTestDataFolder()) + "/" + relative;
}

static core::string TestDataFolder()
{
    return core::string(MonoTestDataFolder());
}

bool StartTestScriptingRuntime(int version)
{
    SetMainThreadId();
    SetPlayerDataFolderGetter(TestDataFolder);
    SetScriptingRuntimeVersion(version);
    // The runtime writes its crash-state memory dumps into the working folder; test children
    // that end while a thread the runtime never knew is alive would leave one behind.
    setenv("MONO_CRASH_NOFILE", "1", 1);
    bool latest = version == kScriptingRuntimeVersionLatest;
    core::string runtime = latest ? "MonoBleedingEdge" : "Mono";
    // The latest version loads the library under MonoBleedingEdge/x86_64; any other version loads
    // the one under Mono/x86_64.
    core::string library = MonoTestDataPath(latest ? "MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so" : "Mono/x86_64/libmono.so").c_str();
    dynamic_array<core::string> assemblyFolders;
    assemblyFolders.push_back(core::string(MonoTestDataPath("Managed").c_str()));
    core::string config = core::string(MonoTestDataPath("MonoBleedingEdge").c_str()) + "/etc";
    return LoadScriptingRuntime(assemblyFolders, config, library, 0, nullptr, nullptr);
}

ScriptingImagePtr LoadTestAssembly(const char* fileName)
{
    std::string path = MonoTestDataPath("Managed/") + fileName;
    MonoAssembly* assembly = g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str());
    // An assembly that fails to open gives a null image, so callers have one value to check.
    return assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
}

ScriptingClassPtr FindTestClass(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return FindScriptingClassInImage(image, nameSpace, name);
}

ScriptingObjectPtr InvokeStaticMethod(ScriptingClassPtr klass, const char* method, void** arguments, bool* threw)
{
    ScriptingMethodPtr found = FindScriptingMethodByName(klass, method, -1);
    // A missing method is reported as a throw, so a caller that looks only at threw still notices
    // it.
    if (found == nullptr)
    {
        printf("no method %s\n", method);
        if (threw != nullptr)
            *threw = true;
        return nullptr;
    }
    // The runtime stores a managed exception here instead of passing it on. A null result alone
    // proves nothing, since a void method returns null too; threw tells the cases apart.
    MonoObject* exception = nullptr;
    ScriptingObjectPtr result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments, &exception);
    if (threw != nullptr)
        *threw = exception != nullptr;
    return result;
}

MonoManager* StartTestMonoManager(const char* folder, const char* const* assemblyNames, int count)
{
    InitializeObjectModel();
    RegisterMessageParameterTypes();
    TypeManager::Get()->RegisterAllLinkedClasses();
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        return nullptr;
    // The factory has to be in place when CreateFileSystem runs, and the current directory is set
    // on the file system that results.
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    SetCurrentDirectory(core::string(folder));
    if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
        return nullptr;
    MonoManager* manager = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
    dynamic_array<core::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(core::string(assemblyNames[i]));
    manager->SetAssemblyNames(names);
    return manager;
}

MonoManager* StartTestMonoManagerWithUserAssemblies(const char* const* engineAssemblies, int engineCount,
    const char* const* userAssemblies, int userCount)
{
    std::vector<std::string> names(engineAssemblies, engineAssemblies + engineCount);
    // Fills the unused engine slots so that user assemblies start at the right index. With
    // engineCount 3, slots 0 to 2 are real, Absent3.dll takes slot 3, and the first user assembly
    // lands on kFirstUserAssemblyIndex. An engineCount above that index would push the user
    // assemblies further along.
    for (int i = engineCount; i < kFirstUserAssemblyIndex; ++i)
        names.push_back("Absent" + std::to_string(i) + ".dll");
    names.insert(names.end(), userAssemblies, userAssemblies + userCount);
    // Pointers are taken only once names is complete, because growing the vector moves its
    // strings. They need to last just for the call, which copies each name.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    return StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
}

MonoManager* StartReloadedEngineDomain()
{
    static const char* const kEngineAssemblies[] = { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll" };
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), kEngineAssemblies, 3);
    if (manager == nullptr)
        return nullptr;
    manager->ReloadAssembly();
    // The size test comes first because it guards the index. Only the first image is checked for
    // null; the other two are merely counted.
    return manager->GetAssemblyImages().size() >= 3 && manager->GetAssemblyImages()[0] != nullptr ? manager : nullptr;
}
