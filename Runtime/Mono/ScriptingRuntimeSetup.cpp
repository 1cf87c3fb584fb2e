#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Mono/ScriptComponentCreation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include <dlfcn.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CrashHandler.h"
#include "Runtime/Mono/RuntimeNativeLibraryCheck.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptImportLibraryCheck.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingManagedFrames.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeOutput.h"

namespace
{
int32_t* s_RuntimeInitializedRecord = nullptr;
dynamic_array<core::string>* s_PlatformAssemblyFolders = nullptr;
char* s_RuntimeNativeFolder = nullptr;
int32_t s_ScriptingClassUserDataOffset = -1;
NativePluginPathResolver s_NativePluginPathResolver = nullptr;

// The signals a native crash arrives with; the handler prints the stack and aborts. SIGABRT is
// among them because the runtime's fatal errors end in abort(): the runtime forwards an abort
// outside managed code to this handler, which puts the cause in the log (the runtime's own report
// goes only to the standard error).
const int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

void InstallCrashHandlers()
{
    for (int signalNumber : kCrashSignals)
    {
        struct sigaction action = {};
        action.sa_sigaction = HandleCrashSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (sigaction(signalNumber, &action, nullptr) != 0)
            PrintConsole("Error setting signal handler for signal %d\n", signalNumber);
    }
}

void ResetSignalToDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

bool StatFolder(const char* path, struct stat& out)
{
    return stat(path, &out) == 0;
}
}

core::string GetRuntimeNativeFolder()
{
    core::string mono = JoinPath(GetPlayerDataFolder(), core::string("Mono"));
    core::string withArchitecture = JoinPath(mono, core::string("x86_64"));
    // Asked before the engine's file system exists: a plain stat.
    struct stat info;
    bool exists = stat(withArchitecture.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return exists ? withArchitecture : mono;
}

void SetNativePluginPathResolver(NativePluginPathResolver resolver)
{
    s_NativePluginPathResolver = resolver;
}

const char* FindNativePluginForRuntime(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeVersionLatest)
    {
        const char* slash = strrchr(name, '/');
        if (slash != nullptr)
            name = slash + 1;
    }
    return s_NativePluginPathResolver != nullptr ? s_NativePluginPathResolver(name, nullptr) : name;
}

void* RuntimeLibraryFallbackOpen(const char* name, int flags, char** error, void* userData)
{
    // An absolute name is left to the runtime's own search.
    if (name == nullptr || name[0] == '/')
        return nullptr;
    // A game's plug-in is opened through the plug-in table, which registers it (its load entry
    // point and the device's start event) the first time and hands back the same library after.
    if (s_NativePluginPathResolver != nullptr && GetScriptingRuntimeVersion() == kScriptingRuntimeVersionLatest)
    {
        const char* slash = strrchr(name, '/');
        void* plugin = nullptr;
        s_NativePluginPathResolver(slash != nullptr ? slash + 1 : name, &plugin);
        if (plugin != nullptr)
            return plugin;
    }
    if (s_RuntimeNativeFolder == nullptr)
        return nullptr;
    core::string path = JoinPath(s_RuntimeNativeFolder, name);
    void* handle = OpenCheckedLibraryFile(path.c_str(), RTLD_NOW);
    if (handle == nullptr && error != nullptr)
        PrintConsole("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* RuntimeLibraryFallbackSymbol(void* handle, const char* name, char** error, void* userData)
{
    void* address = dlsym(handle, name);
    if (address == nullptr && error != nullptr)
        PrintConsole("Fallback handler could not load symbol %s\n", name);
    return address;
}

void* RuntimeLibraryFallbackClose(void* handle, void* userData)
{
    dlclose(handle);
    return nullptr;
}

bool IsPlatformAssemblyFolder(const core::string& folder)
{
    struct stat wanted;
    if (s_PlatformAssemblyFolders == nullptr || !StatFolder(folder.c_str(), wanted))
        return false;
    for (const core::string& platformFolder : *s_PlatformAssemblyFolders)
    {
        struct stat candidate;
        if (StatFolder(platformFolder.c_str(), candidate) && candidate.st_dev == wanted.st_dev && candidate.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

int IsPlatformAssembly(const char* assemblyPath)
{
    core::string path(assemblyPath);
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    size_t slash = path.rfind('/');
    core::string parent = slash == core::string::npos ? core::string() : path.substr(0, slash);
    return IsPlatformAssemblyFolder(parent) ? 1 : 0;
}

void ConfigureRuntimeSecurity()
{
    g_ScriptingRuntime.mono_security_set_core_clr_platform_callback(IsPlatformAssembly);
    g_ScriptingRuntime.mono_security_set_mode(0);
    g_ScriptingRuntime.mono_verifier_set_mode(0);
    g_ScriptingRuntime.mono_tovan_socket_security_enabled_set(0);
}

// The runtime reads its thread-suspend policy when it starts. The runtime we load defaults to
// hybrid suspend, under which every internal call copies the calling thread's stack into a buffer
// on the way in, for a collector that never reads it: the Boehm collector stops threads with
// signals of its own. Preemptive suspend has no cost per call. A policy the environment already
// names is kept.
namespace
{
void UsePreemptiveThreadSuspend()
{
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
}

// The Boehm collector marks with one thread per processor by default. A game's heap is a few
// megabytes, and at that size waking the other markers and handing work between them costs far
// more than the marking: the full collection after the assemblies load takes 1-7 ms with fifteen
// markers (much more on a busy machine, waiting for them to be scheduled) and about 0.1 ms with
// up to four. Four still share the marking of a heap that grows large. A count the environment
// already names is kept.
void CapCollectorMarkers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    const unsigned markers = processors == 0 ? 1u : std::min(processors, 4u);
    const char count[2] = {char('0' + markers), '\0'};
    setenv("GC_MARKERS", count, 0);
}
} // namespace

void PrepareScriptingRuntimeEnvironment()
{
    UsePreemptiveThreadSuspend();
    CapCollectorMarkers();
}

void BuildNullSeparatedAssemblyPaths(const dynamic_array<core::string>& folders, core::string& out)
{
    out.clear();
    for (size_t i = 0; i < folders.size(); ++i)
    {
        if (i != 0)
            out.push_back('\0');
        out.append(folders[i].c_str(), folders[i].size());
    }
    out.push_back('\0');
    out.push_back('\0');
}

bool InitializeScriptingRuntime(const dynamic_array<core::string>& assemblyDirectories, const core::string& configDirectory,
    int argc, const char** argv)
{
    if (assemblyDirectories.empty())
    {
        ErrorString("The scripting runtime needs at least one assembly folder");
        return false;
    }
    ScriptingRuntimeFunctions& mono = g_ScriptingRuntime;
    mono.mono_set_find_plugin_callback(FindNativePluginForRuntime);

    core::string nativeFolder = GetRuntimeNativeFolder();
    s_RuntimeNativeFolder = static_cast<char*>(TOVAN_MALLOC(kMemMono, nativeFolder.size() + 1));
    memcpy(s_RuntimeNativeFolder, nativeFolder.c_str(), nativeFolder.size() + 1);
    mono.mono_dl_fallback_register(RuntimeLibraryFallbackOpen, RuntimeLibraryFallbackSymbol, RuntimeLibraryFallbackClose, nullptr);
    InstallScriptImportLibraryCheck();
    s_ScriptingClassUserDataOffset = mono.mono_class_get_userdata_offset();

    s_RuntimeInitializedRecord = static_cast<int32_t*>(TOVAN_MALLOC_ALIGNED(kMemMono, sizeof(int32_t), 16));
    *s_RuntimeInitializedRecord = kMemMono;
    s_PlatformAssemblyFolders = TOVAN_NEW(dynamic_array<core::string>, kMemMono)(kMemMono);

    for (size_t i = 0; i < assemblyDirectories.size(); ++i)
        PrintConsole("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyDirectories[i].c_str());
    PrintConsole("Mono config path = '%s'\n", configDirectory.c_str());
    mono.mono_set_dirs(assemblyDirectories[0].c_str(), configDirectory.c_str());

    core::string paths;
    BuildNullSeparatedAssemblyPaths(assemblyDirectories, paths);
    mono.mono_set_assemblies_path_null_separated(paths.c_str());
    for (const core::string& folder : assemblyDirectories)
        s_PlatformAssemblyFolders->push_back(folder);
    mono.mono_config_parse(nullptr);
    CheckRuntimeNativeLibraries(configDirectory, assemblyDirectories[0]);

    InstallCrashHandlers();
    mono.mono_set_signal_chaining(1);
    mono.mono_set_defaults(0, mono.mono_parse_default_optimizations(nullptr));

    static const char* s_EmptyArgument[] = { "" };
    mono.mono_tovan_runtime_set_main_args(argc, argv != nullptr ? argv : s_EmptyArgument);

    PrepareScriptingRuntimeEnvironment();
    const char* version = GetScriptingRuntimeVersion() == kScriptingRuntimeVersionLatest ? "v4.0.30319" : "v2.0.50727";
    MonoDomain* domain = mono.mono_jit_init_version("Tovan Root Domain", version);
    if (domain == nullptr)
        return false;
    mono.mono_thread_set_main(mono.mono_thread_current());
    core::string configFile = GetApplicationPath() + ".config";
    mono.mono_tovan_domain_set_config(domain, GetApplicationFolder().c_str(), configFile.c_str());
    mono.mono_tovan_set_embeddinghostname("Tovan");
    // After the runtime set up its own logging: its messages then come through the engine.
    mono.mono_tovan_set_vprintf_func(reinterpret_cast<void*>(&PrintScriptingRuntimeOutput));
    mono.mono_runtime_unhandled_exception_policy_set(0);
    SetCrashHandlerManagedFrameLookup(mono.mono_pmip);
    InstallScriptingManagedFrameFunctions();
    InstallScriptingGCHandleHooks();
    InstallScriptingWrapperHooks();
    InstallScriptComponentCreation();
    InstallCoreInternalCallRegistration();
    RegisterAllInternalCalls();
    (void)ResolveScriptingListLayout();
    return true;
}

int32_t GetScriptingClassUserDataOffset()
{
    return s_ScriptingClassUserDataOffset;
}

void CleanupScriptingRuntime()
{
    // The runtime's own JIT clean-up is left out. The runtime we load (Debian's Boehm-collector
    // build) counts its finalizer thread, which ends inside that clean-up, among the threads still
    // to park on its joinable list, and this build never takes a thread off that count: the
    // clean-up then always waits its full 2 s and prints "Waiting on threads to park on joinable
    // thread list timed out.", in a bare embedding that starts no thread of its own just as in the
    // player (2.007 s in such a program). Nothing the runtime exports ends its finalizer thread
    // first: marking the runtime as shutting down still waits 2.008 s, `mono_thread_manage` never
    // returns (waited 60 s), `mono_domain_finalize` aborts on the thread's state and after
    // `mono_runtime_quit` the clean-up refuses the thread as unattached. At the process's end the
    // clean-up would only free what the exit frees anyway.
    // No script runs any more: the native records that managed objects still hold go now, then
    // whatever their finalizers queued for the main thread. The runtime's finalizer thread lives
    // on; what it finalizes from here finds its record gone and lets go of nothing.
    ReleaseAllScriptHeldRecords();
    ReleaseQueuedCoroutines();
    // Every signal the crash handler took goes back to the default action: the handler walks a
    // runtime that no longer exists.
    SetCrashHandlerManagedFrameLookup(nullptr);
    RemoveScriptingManagedFrameFunctions();
    ForgetScriptingListLayout();
    for (int signalNumber : kCrashSignals)
        ResetSignalToDefault(signalNumber);

    if (s_PlatformAssemblyFolders != nullptr)
    {
        TOVAN_DELETE(s_PlatformAssemblyFolders, kMemMono);
        s_PlatformAssemblyFolders = nullptr;
    }
    if (s_RuntimeInitializedRecord != nullptr)
    {
        TOVAN_FREE(kMemMono, s_RuntimeInitializedRecord);
        s_RuntimeInitializedRecord = nullptr;
    }
}

bool IsScriptingRuntimeInitialized()
{
    return s_RuntimeInitializedRecord != nullptr;
}
