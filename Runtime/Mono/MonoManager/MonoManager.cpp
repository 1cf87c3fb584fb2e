/*
 * Stores the scripting manager and brings up its assemblies once it is loaded. Transfer runs the
 * base data first, then the script ids, then the assembly names and types, and that order is the
 * stored layout. The ids pass through a temporary array of references, because m_Scripts itself
 * holds bare instance ids. AwakeFromLoad reloads the assemblies after the base has awoken, and the
 * free functions at the end reach the manager through its context slot.
 */
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(MonoManager, {.persistentTypeID = 116})

namespace
{
// An element of m_Scripts: a reference to a MonoScript, stored by instance id.
struct MonoScriptReference
{
    InstanceID instanceId;
};
}

template<>
struct SerializeTraits<MonoScriptReference>
{
    static const char* GetTypeString(const MonoScriptReference*) { return "PPtr<MonoScript>"; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(MonoScriptReference& data, TransferFunction& transfer)
    {
        // The transfer works on a copy, so a pass that does not assign references leaves the
        // element's id as it was.
        InstanceID id = data.instanceId;
        transfer.TransferPPtrInstanceID(id);
        if (transfer.AssignsReferences())
            data.instanceId = id;
    }
};

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_AssemblyImages(kMemMono)
    , m_AssemblyNames(kMemMono)
    , m_AssemblyTypes(kMemDynamicArray)
{
}

MonoManager::~MonoManager() = default;

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without the runtime the player goes on without scripts.
    if (IsScriptingRuntimeInitialized())
        ReloadAssembly();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);

    dynamic_array<MonoScriptReference> scripts(kMemTempAlloc);
    // The new elements are uninitialized; the loop below must fill each one before the transfer
    // looks at them.
    scripts.resize_uninitialized(m_Scripts.size());
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        scripts[i].instanceId = m_Scripts[i];
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
    // A plain write skips this and leaves m_Scripts alone. Otherwise m_Scripts takes the length of
    // the transferred array, so old ids beyond it are dropped.
    if (transfer.AssignsReferences() || TransferFunction::kIsReading)
    {
        m_Scripts.resize_uninitialized(scripts.size());
        for (size_t i = 0; i < scripts.size(); ++i)
            m_Scripts[i] = scripts[i].instanceId;
    }
    TRANSFER_WITH_FLAGS(m_AssemblyNames, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_AssemblyTypes, kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(MonoManager)

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerFromContext(kMonoManagerSlot));
}

MonoManager& GetMonoManager()
{
    return ManagerOrDefaults(GetMonoManagerPtr(), "The scripting manager was asked for before it was loaded; its defaults are used.");
}

MonoManager& GetMonoManagerInstance()
{
    return GetMonoManager();
}
