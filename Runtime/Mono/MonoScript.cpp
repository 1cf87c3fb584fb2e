/*
 * Reads a script asset's names and values and ties the script to a shared MonoScriptCache. After a
 * load, RebuildScriptCache asks the MonoManager for the class by name, namespace and assembly,
 * then swaps the held cache reference; GetClass, GetScriptType and GetMethod answer from that
 * cache. Scripts made from code get their names through Init, which also enters them in the
 * manager's set. The held reference has to be given back in MainThreadCleanup, since the
 * destructor does not do it.
 */
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <type_traits>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(MonoScript, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 115})

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
    , m_IsEditorScript(false)
{
}

MonoScript::~MonoScript() = default;

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the TextAsset part is never stored for scripts.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    TRANSFER_WITH_FLAGS(m_ExecutionOrder, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_PropertiesHash, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_ClassName, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_Namespace, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_AssemblyName, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_IsEditorScript, kHideInEditorMask);
    // Runs after the current fields are read, because it overwrites m_AssemblyName and, for two
    // names, m_Namespace.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        ConvertOldAssemblyIdentifier(transfer);
}

IMPLEMENT_TRANSFERS(MonoScript)

template<class TransferFunction>
void MonoScript::ConvertOldAssemblyIdentifier(TransferFunction& transfer)
{
    if (!transfer.IsVersionSmallerOrEqual(1))
        return;
    // Version 1 data keeps the assembly under another field name and without the ".dll" form. Two
    // special names map to the engine and editor assemblies; others are wrapped, so "CSharp"
    // becomes "Assembly - CSharp.dll".
    transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
    if (m_AssemblyName == "Tovan Engine Special")
    {
        m_AssemblyName = "TovanEngine.dll";
        m_Namespace = "TovanEngine";
        return;
    }
    if (m_AssemblyName == "Tovan Editor Special")
    {
        m_AssemblyName = "TovanEditor.dll";
        m_Namespace = "TovanEditor";
        return;
    }
    core::string converted("Assembly - ", kMemString);
    converted += m_AssemblyName;
    converted += ".dll";
    m_AssemblyName = converted;
}

void MonoScript::MainThreadCleanup()
{
    // The pointer is null afterwards, so a repeated call does not release the reference twice.
    ReleaseScriptCache();
    Super::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded scripts resolved their class right after the read already.
    if ((int32_t(mode) & 2) == 0)
        RebuildScriptCache();
}

void MonoScript::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // Can run off the main thread; the registry's lock covers the shared caches.
    RebuildScriptCache();
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name(m_Namespace);
    name += ".";
    name += m_ClassName;
    return name;
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

ScriptingMethodPtr MonoScript::GetMethod(const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    return klass != nullptr ? FindScriptingMethodWithFlags(klass, name, kSearchInstanceOnly) : nullptr;
}

void MonoScript::RebuildScriptCache()
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager or a matching class, klass is null and the script still gets a cache,
    // typed kScriptTypeNothing. GetScriptType can thus tell a missing class from a script not
    // resolved yet.
    ScriptingClassPtr klass = manager != nullptr ? manager->GetScriptingClassByAssembly(GetScriptClassName(), m_Namespace, m_AssemblyName) : nullptr;
    RebuildScriptCacheForClass(klass);
}

void MonoScript::RebuildScriptCacheForClass(ScriptingClassPtr klass)
{
    // The old reference goes first, as overwriting the pointer would leak it. A non-zero execution
    // order is written into the shared cache, so it affects each script using that cache.
    ReleaseScriptCache();
    m_ScriptCache = AcquireScriptCache(klass, m_IsEditorScript, this, m_ExecutionOrder);
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

void MonoScript::Init(const core::string& text, const core::string& className, const core::string& nameSpace, const core::string& assemblyName,
    bool isEditorScript)
{
    SetScript(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->InsertScript(this);
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    core::string className(kMemString);
    GetNestedClassName(klass, className);
    core::string nameSpace(GetScriptingClassNamespace(klass), kMemString);
    core::string assembly(GetScriptingClassImageName(klass), kMemString);
    Init(core::string(kMemString), className, nameSpace, assembly, false);
}

void GetNestedClassName(ScriptingClassPtr klass, core::string& out)
{
    if (klass == nullptr)
        return;
    if (ScriptingClassPtr outer = GetScriptingClassNestingType(klass))
    {
        // The recursion appends the outermost name first: Inner inside Outer gives "Outer/Inner".
        // Text is added to what 'out' already holds, so callers start with an empty string.
        GetNestedClassName(outer, out);
        out += "/";
    }
    out += GetScriptingClassName(klass);
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = TOVAN_NEW(MonoScript, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    // The id must exist before InitFromClass enters the script into the manager's set, and the
    // names must be filled in before AwakeFromLoad, which may look the class up by them.
    Object::AllocateAndRegisterInstanceID(script);
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}
