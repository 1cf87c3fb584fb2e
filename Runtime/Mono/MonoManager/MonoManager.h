#pragma once
// The global manager of the game's script assemblies (manager-context slot 5): the assembly file
// names written by the build, the loaded images indexed like them, and the script tables of its
// base. Its awake after load reloads the script domain: the engine assemblies first, then the
// game's, and then every module that waits for scripts is told.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingManager.h"

// Assembly indices: 0 the engine's core assembly, 1-43 its optional modules, 44 a slot the player
// never loads, 45 and up the game's own assemblies.
const int32_t kEngineAssemblyIndex = 0;
const int32_t kLastEngineModuleAssemblyIndex = 43;
const int32_t kUnusedAssemblyIndex = 44;
const int32_t kFirstUserAssemblyIndex = 45;

// A growable bit set over assembly indices; new words are zero.
class AssemblyMask
{
public:
    explicit AssemblyMask(uint32_t bitCount);
    void Set(uint32_t index);
    bool Test(uint32_t index) const;
    uint32_t GetBitCount() const { return m_BitCount; }
    uint32_t GetWordCount() const { return uint32_t(m_Words.size()); }

private:
    dynamic_array<uint32_t> m_Words;
    uint32_t m_BitCount;
};

struct AssemblyReloadState
{
    dynamic_array<int32_t> behaviourInstanceIds;
    int64_t startNanoseconds = 0;
};

enum AssemblyLoadResult : int32_t
{
    kAssemblyLoadSucceeded,
    // At least one selected assembly failed to load; the others are loaded.
    kAssemblyLoadFailed,
};

enum BeginReloadResult : int32_t
{
    kBeginReloadEngineLoaded = 0,
    kBeginReloadFailed = 2,
};

class MonoScript;
struct MonoScriptCache;

class MonoManager : public ScriptingManager
{
    DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
public:
    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const dynamic_array<core::string>& names) { m_AssemblyNames = names; }
    const dynamic_array<ScriptingImagePtr>& GetAssemblyImages() const { return m_AssemblyImages; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    // True when the named assembly (a module's, say) is among those the domain loaded: a game that
    // ships no scripts of a module has nothing of it to call.
    bool IsAssemblyLoaded(const char* name) const;

    // Domain reload.
    void ReloadAssembly();
    [[nodiscard]] BeginReloadResult BeginReloadAssembly(AssemblyReloadState& state);
    virtual void SetupLoadedDomain();
    // Failed when a game assembly failed to load.
    [[nodiscard]] AssemblyLoadResult EndReloadAssembly(const AssemblyReloadState& state, const AssemblyMask& mask);
    [[nodiscard]] AssemblyLoadResult LoadAssemblies(const AssemblyMask& mask);
    AssemblyMask GetAvailableAssemblyMask() const;
    // Whether an assembly's load failed (its error logged) since the manager was made.
    bool DidAnAssemblyLoadFail() const { return m_AssemblyLoadFailed; }
    // The paths of the game assemblies the build names whose files are absent (loaded by no one,
    // and reported by nothing, as a build may leave them out).
    void CollectAbsentGameAssemblies(dynamic_array<core::string>& paths) const;
    // The engine module assemblies that a loaded game assembly refers to but that did not load
    // (the build's names, as "TovanEngine.AnimationModule.dll"): the game's scripts cannot run
    // without them. Read from the game assemblies' own reference lists.
    void CollectMissingModuleReferences(dynamic_array<core::string>& names) const;

    // Queries over the loaded assemblies.
    ScriptingClassPtr GetScriptingClassByAssembly(const core::string& className, const core::string& nameSpace, const core::string& assemblyName);
    int32_t GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    int32_t GetAssemblyIndexFromName(const core::string& name) const;
    core::string GetAssemblyNameFromImage(ScriptingImagePtr image) const;
    core::string GetAssemblyName(int32_t index) const;
    core::string GetAssemblyPath(int32_t index) const;
    MonoAssembly* GetAssembly(int32_t index) const;
    int32_t GetAssemblyType(int32_t index) const;
    bool IsUserAssemblyPath(const core::string& path) const;
    ScriptingClassPtr FindClassInLoadedImages(const char* className, const char* nameSpace) const;
    ScriptingMethodPtr FindMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName) const;
    ScriptingMethodPtr FindEngineMethod(const char* className, const char* methodName) const;
    ScriptingClassPtr FindEngineClass(const char* className, bool quiet) const;
    ScriptingClassPtr FindEngineClass(const char* nameSpace, const char* className, bool quiet) const;

    // The script set: ids of every MonoScript, ascending; ids whose scripts died are skipped.
    void InsertScript(MonoScript* script);
    MonoScript* FindScriptByClass(ScriptingClassPtr klass);
    // "Namespace.Class" or a bare class name (any namespace).
    MonoScript* FindScriptByClassName(const core::string& name);
    void CollectLoadedScripts(dynamic_array<Object*>& out);
    void PurgeAndSortScripts();

    // The script-cache registry, shared by every holder of a script cache.
    MonoScriptCache* FindScriptCache(uint64_t key);
    void RegisterScriptCache(MonoScriptCache* cache);
    void ReleaseScriptCacheIfUnused(uint64_t key);

private:
    ScriptingImagePtr GetLoadedImage(int32_t index) const;

    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    bool m_AssemblyLoadFailed = false;
};

MonoManager& GetMonoManager();
MonoManager& GetMonoManagerInstance();
// Null before the manager exists.
MonoManager* GetMonoManagerPtr();

// Loads an assembly from memory (the whole file read first); null on failure.
MonoAssembly* LoadAssemblyFromPath(const char* path);
// "Managed" joined with the name; false for a name that would leave that folder.
[[nodiscard]] bool MakeManagedAssemblyPath(const core::string& name, core::string& out);
core::string GetDebugSymbolPathMdb(const core::string& path);
core::string GetDebugSymbolPathPdb(const core::string& path);

// A service of a higher layer that the reload uses; skipped until installed.
typedef void (*MonoManagerHook)();
// Drains the background loads: no load may run while the domain changes.
void SetWaitForAllAsyncOperationsHook(MonoManagerHook hook);
