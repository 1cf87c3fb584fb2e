// Loading the script assemblies and the domain reload that MonoManager's awake runs.
#include <sys/time.h>
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
struct MonoManagerReloadHooks
{
    MonoManagerHook waitForAllAsyncOperations;
};
MonoManagerReloadHooks s_MonoManagerReloadHooks = {};
// The scene library fills waitForAllAsyncOperations with its preload manager's wait.
const HookSlotName kMonoManagerReloadHooksSlots[] = {
    HOOK_SLOT(MonoManagerReloadHooks, waitForAllAsyncOperations)
};
RegisterHookTable s_MonoManagerReloadHooksRegistration("MonoManagerReloadHooks", s_MonoManagerReloadHooks, kMonoManagerReloadHooksSlots);

const char kManagedFolder[] = "Managed";

// Widening to 64 bits before multiplying keeps the seconds from overflowing: 2 s and 500000 us
// give 2500000000. This is the system clock, so setting the clock during a reload distorts the
// printed duration.
int64_t WallClockNanoseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_usec) * 1000;
}

void RunHook(MonoManagerHook hook)
{
    if (hook != nullptr)
        hook();
}

// Script types belong to the script layer above; without them there is nothing to find.
void CollectInstanceIdsOfTypes(const char* const* typeNames, size_t count, dynamic_array<int32_t>& out)
{
    for (size_t i = 0; i < count; ++i)
    {
        const RTTI* type = FindTypeByName(typeNames[i]);
        // An unregistered type name is skipped; the ids of the others are appended to the same
        // list.
        if (type == nullptr)
            continue;
        dynamic_array<InstanceID, 16> ids(kMemTempAlloc);
        Object::FindInstanceIDsOfType(type, ids);
        for (InstanceID id : ids)
            out.push_back(id);
    }
}

// The engine assemblies only: indices 0 to 43 of a 45-bit mask.
AssemblyMask EngineAssemblyMask()
{
    // The mask ends just before the first game assembly, so LoadAssemblies called with it does not
    // reach a game slot. Bit 44 stays clear, which makes LoadAssemblies null that slot.
    AssemblyMask mask(kFirstUserAssemblyIndex);
    for (int32_t i = 0; i <= kLastEngineModuleAssemblyIndex; ++i)
        mask.Set(uint32_t(i));
    return mask;
}

// Nulls the slots from 'from' up to but not including 'to', clamped to the array. The length is
// kept, so BeginReloadAssembly can still tell that an earlier load took place.
void ClearImages(dynamic_array<ScriptingImagePtr>& images, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < images.size(); ++i)
        images[i] = nullptr;
}
}

void SetWaitForAllAsyncOperationsHook(MonoManagerHook hook)
{
    InstallOrClearHook(s_MonoManagerReloadHooks.waitForAllAsyncOperations, hook);
}

AssemblyMask::AssemblyMask(uint32_t bitCount)
    : m_Words(kMemDefault)
    , m_BitCount(bitCount)
{
    // Rounds up to whole 32-bit words: 45 bits give (45 + 31) / 32 = 2 words.
    m_Words.resize_initialized((bitCount + 31) / 32, 0);
}

void AssemblyMask::Set(uint32_t index)
{
    // Setting a bit past the end grows the mask: index 64 in a 45-bit mask makes it 65 bits in 3
    // words.
    if (index >= m_BitCount)
    {
        m_BitCount = index + 1;
        m_Words.resize_initialized((m_BitCount + 31) / 32, 0);
    }
    m_Words[index / 32] |= 1u << (index % 32);
}

bool AssemblyMask::Test(uint32_t index) const
{
    // The bound is tested first, so an index past the end counts as clear instead of reading
    // outside m_Words. Index 44 is bit 12 of word 1.
    return index < m_BitCount && (m_Words[index / 32] & (1u << (index % 32))) != 0;
}

bool MakeManagedAssemblyPath(const core::string& name, core::string& out)
{
    // The names come from the data file: one that names a folder or climbs out of "Managed"
    // would load code from elsewhere.
    if (name.empty() || name.find('/') != core::string::npos || name.find('\\') != core::string::npos ||
        name.find("..") != core::string::npos)
        return false;
    out = JoinPath(core::string(kManagedFolder), name);
    return true;
}

MonoAssembly* LoadAssemblyFromPath(const char* path)
{
    core::string absolute = ToAbsolutePath(core::string(path));
    core::string bytes(kMemTempAlloc);
    // An unreadable file gives null without a message here; LoadAssemblies reports it.
    if (!ReadStringFromFile(bytes, absolute))
        return nullptr;

    int status = 0;
    // The 1 asks Mono to copy the data, which is needed because 'bytes' is freed on return while
    // the image lives on.
    MonoImage* image = g_ScriptingRuntime.mono_image_open_from_data_with_name(const_cast<char*>(bytes.c_str()), uint32_t(bytes.size()), 1, &status, 0,
        absolute.c_str());
    if (status != 0 || image == nullptr)
    {
        PrintConsole("Failed loading assembly %s\n", path);
        return nullptr;
    }
    status = 0;
    MonoAssembly* assembly = g_ScriptingRuntime.mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
    if (assembly == nullptr || status != 0)
    {
        // With no assembly to keep the image, the reference from opening it is given back here.
        g_ScriptingRuntime.mono_image_close(image);
        PrintConsole("Failed loading assembly '%s'\n", path);
        return nullptr;
    }
    // The loaded assembly holds its own reference to the image.
    g_ScriptingRuntime.mono_image_close(image);
    return assembly;
}

// Slot i of m_AssemblyImages belongs to name i. A clear bit empties its slot, and slots beyond the
// mask are left as they are. A failure does not stop the loop, so each broken assembly gets its
// own error.
AssemblyLoadResult MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    if (m_AssemblyNames.empty() || mask.GetBitCount() == 0)
        return kAssemblyLoadSucceeded;
    bool engineLoaded = false;
    bool failed = false;
    for (uint32_t i = 0; i < m_AssemblyNames.size() && i < mask.GetBitCount(); ++i)
    {
        if (m_AssemblyImages.size() <= i)
            m_AssemblyImages.resize_initialized(i + 1, nullptr);
        if (!mask.Test(i))
        {
            m_AssemblyImages[i] = nullptr;
            continue;
        }
        // A filled game slot is loaded again, a filled engine slot is not. That lets the second
        // pass, from EndReloadAssembly, carry the engine bits without replacing those images.
        if (int32_t(i) <= kUnusedAssemblyIndex)
        {
            // An engine assembly is never loaded twice.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            engineLoaded = true;
        }
        core::string path;
        // A refused name still gets a joined path, but just for the error text; it is not opened.
        // Index 0 is outside the exemption below, so its absence is a failure.
        bool safeName = MakeManagedAssemblyPath(m_AssemblyNames[i], path);
        if (!safeName)
            path = JoinPath(core::string(kManagedFolder), m_AssemblyNames[i]);
        // An absent engine module is no error: the build leaves out the modules it does not use.
        if (safeName && i >= 1 && int32_t(i) <= kLastEngineModuleAssemblyIndex && !FileExists(path))
            continue;

        // Emptied first, so a failed load leaves null rather than the image of an earlier load.
        m_AssemblyImages[i] = nullptr;
        MonoAssembly* assembly = safeName ? LoadAssemblyFromPath(path.c_str()) : nullptr;
        if (assembly != nullptr)
            m_AssemblyImages[i] = g_ScriptingRuntime.mono_assembly_get_image(assembly);
        if (m_AssemblyImages[i] != nullptr)
            continue;
        core::string message = core::string("Loading script assembly \"") + path + "\" failed!";
        ErrorStringObject(message.c_str(), GetInstanceID());
        failed = true;
        m_AssemblyLoadFailed = true;
    }

    if (engineLoaded)
    {
        // Runs after the loop, when the engine images are in their slots. If the lookup finds no
        // method, the call is skipped.
        ScriptingInvocation invocation(FindScriptingMethodInAssembly("TovanEngine.dll", "TovanEngine", "ClassLibraryInitializer", "Init"));
        if (invocation.method != nullptr)
            invocation.Invoke();
    }
    return failed ? kAssemblyLoadFailed : kAssemblyLoadSucceeded;
}

AssemblyMask MonoManager::GetAvailableAssemblyMask() const
{
    // The engine bits are set whatever the number of names: the mask is sized for them.
    uint32_t count = uint32_t(m_AssemblyNames.size());
    // With 50 names the mask has 50 bits: 0 to 43 set, 44 clear, 45 to 49 set where the file
    // exists. With 10 names it still has 45 bits, and LoadAssemblies stops after the tenth name.
    AssemblyMask mask(count > uint32_t(kFirstUserAssemblyIndex) ? count : uint32_t(kFirstUserAssemblyIndex));
    for (int32_t i = 0; i <= kLastEngineModuleAssemblyIndex; ++i)
        mask.Set(uint32_t(i));
    for (uint32_t i = kFirstUserAssemblyIndex; i < count; ++i)
    {
        core::string path;
        if (MakeManagedAssemblyPath(m_AssemblyNames[i], path))
        {
            if (FileExists(path))
                mask.Set(i);
        }
        else
            mask.Set(i);  // attempted, so that the refusal is reported
    }
    return mask;
}

// Lists the game assemblies with an acceptable name but no file. GetAvailableAssemblyMask leaves
// their bits clear, so LoadAssemblies passes over them without an error.
void MonoManager::CollectAbsentGameAssemblies(dynamic_array<core::string>& paths) const
{
    for (uint32_t i = kFirstUserAssemblyIndex; i < m_AssemblyNames.size(); ++i)
    {
        core::string path;
        if (MakeManagedAssemblyPath(m_AssemblyNames[i], path) && !FileExists(path))
            paths.push_back(path);
    }
}

// The order is fixed: empty the old state and load the engine, bind its classes, rebuild the class
// tables, then load the game assemblies. If the engine fails, the later phases are skipped, as
// their images have just been cleared.
void MonoManager::ReloadAssembly()
{
    AssemblyReloadState state;
    state.behaviourInstanceIds.set_memory_label(kMemScriptManager);
    if (BeginReloadAssembly(state) == kBeginReloadFailed)
        return;
    SetupLoadedDomain();
    RebuildClassTables();
    AssemblyMask mask = GetAvailableAssemblyMask();
    (void)EndReloadAssembly(state, mask);
}

BeginReloadResult MonoManager::BeginReloadAssembly(AssemblyReloadState& state)
{
    PrintConsole("Begin MonoManager ReloadAssembly\n");
    // Pending loads can resolve script classes on the preload thread, through
    // MonoScript::AwakeFromLoadThreaded, so they are waited for before images and classes are
    // cleared. The clock starts afterwards and leaves this wait out.
    RunHook(s_MonoManagerReloadHooks.waitForAllAsyncOperations);
    state.startNanoseconds = WallClockNanoseconds();
    if (!m_AssemblyImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    static const char* const kBehaviourTypes[] = { "MonoBehaviour" };
    CollectInstanceIdsOfTypes(kBehaviourTypes, 1, state.behaviourInstanceIds);

    dynamic_array<Object*, 16> objects(kMemTempAlloc);
    Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
    // Objects let go of their managed counterparts before the images are dropped, or they would
    // keep pointers into the old state.
    for (Object* object : objects)
        if (object->GetScriptingHandle().GetTarget() != nullptr)
            object->SetCachedScriptingObject(nullptr);

    ClearImages(m_AssemblyImages, kFirstUserAssemblyIndex, m_AssemblyImages.size());
    // The engine slots must be emptied too: LoadAssemblies keeps a non-null engine slot and would
    // not load it again.
    ClearImages(m_AssemblyImages, 0, kFirstUserAssemblyIndex);
    CleanupScriptingDomainClasses(m_CommonScriptingClasses);
    InvalidateScriptingSignatureSummaries();
    ConfigureRuntimeSecurity();

    AssemblyLoadResult engine = LoadAssemblies(EngineAssemblyMask());
    CollectScriptingGarbage(GetScriptingGCMaxGeneration());
    if (engine == kAssemblyLoadSucceeded)
        return kBeginReloadEngineLoaded;

    // Undoes a partial engine load, so that later lookups find nothing rather than classes of a
    // half-loaded engine.
    ClearImages(m_AssemblyImages, 0, kFirstUserAssemblyIndex);
    m_ClassesByTypeIndex.clear();
    m_ClassTypePairs.clear();
    for (void*& entry : m_CommonScriptingClasses.entries)
        entry = nullptr;
    return kBeginReloadFailed;
}

void MonoManager::SetupLoadedDomain()
{
    SetupScriptingDomainClasses(m_CommonScriptingClasses);
    if (GetCoreScriptingClasses().Method(kCoreSetProjectFolder) == nullptr)
        return;
    // Managed code gets the folder with a closing slash, as in "/data/game/". An empty result
    // stays empty, because a lone "/" would name the root.
    core::string folder = GetCurrentDirectory();
    if (!folder.empty())
        folder += "/";
    CoreSetProjectFolder::Invoke(folder.c_str());
}

// The steps after loading run even when an assembly failed; the failure is passed on in the
// result. didSetUpScriptDomain fires once the transfer tables are rebuilt, didReloadScriptDomain
// after the check for survivors.
AssemblyLoadResult MonoManager::EndReloadAssembly(const AssemblyReloadState& state, const AssemblyMask& mask)
{
    AssemblyLoadResult result = LoadAssemblies(mask);
    InitializeScriptingSynchronizationContext();
    // The transfer tables are keyed by this domain's class handles: rebuilt after every load.
    ClearScriptSerializationTables();
    CreateScriptSerializationTables();
    GetGlobalCallbacks().didSetUpScriptDomain.Invoke();

    static const char* const kScriptTypes[] = { "MonoBehaviour", "MonoScript" };
    dynamic_array<int32_t> survivors(kMemTempAlloc);
    CollectInstanceIdsOfTypes(kScriptTypes, 2, survivors);
    // A survivor is reported, but the reload still completes.
    if (!survivors.empty())
        ErrorString("Instances of MonoBehaviour or MonoScript found during assembly reload.");

    GetGlobalCallbacks().didReloadScriptDomain.Invoke();
    PrintConsole("- Completed reload, in %6.3f seconds\n", double(WallClockNanoseconds() - state.startNanoseconds) / 1e9);
    return result;
}
