// Binding a script behaviour to its script (from data, from a class, from another behaviour), the
// script instance, the class's registration and the serialized form.
#include <type_traits>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

// Script behaviours get their class, method table and managed object here, and pass their data
// through the transfer system. Callers with a script come in through SetScript,
// BindScriptBeforeRead or GetOrMakeInstanceForReference; these meet in AssignScript, which decides
// whether the script fits and hands over to RebuildMonoInstance. SetClassAndInstance takes the
// same path when the class has a script object and otherwise rebuilds from the class directly.
// m_Methods points into m_ScriptCache, so the two are replaced together. Transfer binds the script
// before the script's own fields, because those are read into the instance that the binding makes.
IMPLEMENT_OBJECT_CLASS(MonoBehaviour, {.persistentTypeID = 114, .awakeQueueList = kAwakeQueueScripts, .isScriptClass = true,
                                          .callbacks = {.initialize = MonoBehaviour::InitializeClass, .cleanup = MonoBehaviour::CleanupClass}})

namespace
{
// Entry points per transfer kind, filled in through GetScriptInstanceTransferFunctions. As a
// static it starts with null entries, and every use here checks for null first.
ScriptInstanceTransferFunctions s_ScriptInstanceTransfer;

// Makes one overload of CallScriptInstanceTransfer per transfer kind, so that the template
// TransferScriptData picks its table entry by argument type. The entry's name is `transfer`
// followed by the kind, so the table's fields must be spelled to match. A null entry does nothing.
#define TOVAN_CALL_SCRIPT_INSTANCE_TRANSFER(Kind, ...)                                                                      \
    void CallScriptInstanceTransfer(Kind& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache) \
    {                                                                                                                       \
        if (s_ScriptInstanceTransfer.transfer##Kind != nullptr)                                                              \
            s_ScriptInstanceTransfer.transfer##Kind(transfer, instance, klass, cache);                                       \
    }
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_CALL_SCRIPT_INSTANCE_TRANSFER)
#undef TOVAN_CALL_SCRIPT_INSTANCE_TRANSFER

bool IsScriptableType(int32_t type)
{
    return type == kScriptTypeScriptableObjectDerived || type == kScriptTypeScriptableObjectLike;
}

// ---- The animation system's binding of the enabled flag ----
float GetEnabledValue(Object& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetEnabled() ? 1.0f : 0.0f;
}

// Any value away from zero counts as enabled, negative ones too.
void SetEnabledValue(Object& behaviour, float value)
{
    // The limits themselves count as disabled: 0.001 and 0.0005 switch the behaviour off, 0.002
    // and -0.5 switch it on. NaN fails both comparisons and also disables.
    static_cast<MonoBehaviour&>(behaviour).SetEnabled(value > 0.001f || value < -0.001f);
}

// Null means that no binding is registered. InitializeClass tests it before making one and
// CleanupClass before taking one away.
GenericPropertyBinding* s_AnimationBinding = nullptr;

// Size in bytes of the managed object itself as the runtime reports it; objects it refers to are
// not included. Null gives 0.
int32_t ScriptInstanceSize(void* managed)
{
    return managed != nullptr ? int32_t(g_ScriptingRuntime.mono_object_get_size(static_cast<MonoObject*>(managed))) : 0;
}

// The casts are unchecked and rely on the behaviour and script types that
// InstallScriptBehaviourBinding names next to this function. `script` may be null, which
// BindScriptBeforeRead takes as "not loaded yet".
void HandOverScriptBinding(Object* behaviour, InstanceID scriptID, Object* script)
{
    static_cast<MonoBehaviour*>(behaviour)->BindScriptBeforeRead(scriptID, static_cast<MonoScript*>(script));
}

// Objects that are not script behaviours report 0, the same order that a script class without a
// script object gets in SetScriptCache.
int32_t ScriptExecutionOrderOf(Object* object)
{
    return object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object)->GetExecutionOrder() : 0;
}
}

// Returns the table itself, not a copy: what a caller writes into it takes effect from the next
// transfer on.
ScriptInstanceTransferFunctions& GetScriptInstanceTransferFunctions()
{
    return s_ScriptInstanceTransfer;
}

// ---- Registration ---------------------------------------------------------------------------------------

MonoBehaviour* MonoBehaviour::Create(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return TOVAN_NEW(MonoBehaviour, label)(label, mode);
}

void MonoBehaviour::InitializeClass()
{
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    AnimationInterface* animation = GetAnimationInterface();
    // Without an animation interface only this part is skipped; the hooks and message callbacks
    // below are still installed. The second test keeps a repeated call from making another table
    // and losing the first.
    if (animation != nullptr && s_AnimationBinding == nullptr)
    {
        // The memory label has to stay the same as in the TOVAN_DELETE of CleanupClass.
        s_AnimationBinding = TOVAN_NEW_ALIGNED(GenericPropertyBinding, kMemAnimation, 16)();
        (void)s_AnimationBinding->AddProperty("m_Enabled", GetBoolMessageParameterType(), &GetEnabledValue, &SetEnabledValue);
        animation->RegisterCustomBinding(*GetTypeStatic(), kMonoBehaviourAnimationBindingIndex, s_AnimationBinding);
    }
    InstallScriptBehaviourBinding();
    GetMessageHandler().RegisterAllMessagesCallback(GetTypeStatic(), HandleNotifyMessage, CanHandleNotifyMessage);
    // Class and method handles change with the domain.
    GetGlobalCallbacks().didReloadScriptDomain.RegisterOnce(ClearScriptMethodCache);
}

void MonoBehaviour::CleanupClass()
{
    // A table exists only if InitializeClass registered it, so the animation module is not asked
    // for when there was none.
    if (s_AnimationBinding != nullptr)
    {
        // The module must not keep a table that is about to be freed.
        GetAnimationModule().UnregisterCustomBinding(kMonoBehaviourAnimationBindingIndex);
        TOVAN_DELETE(s_AnimationBinding, kMemAnimation);
        // Cleared so that a later InitializeClass makes and registers a new table instead of
        // taking the freed one for a live one.
        s_AnimationBinding = nullptr;
    }
    GetGlobalCallbacks().didReloadScriptDomain.Unregister(ClearScriptMethodCache);
}

namespace
{
// The read may run on the loading thread: a script that is not loaded yet stays unnamed.
bool LoadedScriptClassName(Object& behaviour, core::string& fullClassName)
{
    // On every false return `fullClassName` is left untouched, so callers must look at the result
    // before using the name.
    if (!behaviour.Is<MonoBehaviour>())
        return false;
    Object* script = InstanceIDToObjectThreadSafe(static_cast<MonoBehaviour&>(behaviour).GetScriptInstanceID(), true);
    if (script == nullptr || !script->Is<MonoScript>())
        return false;
    fullClassName = static_cast<MonoScript*>(script)->GetScriptFullClassName();
    return true;
}

// A copy of a script behaviour takes the source's script before the source's data is copied in,
// so that the copy reads the script's fields: the data names the script only when the source had
// a script object, not when it was bound by its class alone.
void PrepareClonedScript(Object& clone, Object& source)
{
    // Runs for any pair of objects handed in; pairs that are not both script behaviours pass
    // through unchanged.
    if (clone.Is<MonoBehaviour>() && source.Is<MonoBehaviour>())
        static_cast<MonoBehaviour&>(clone).CopyScriptFrom(static_cast<const MonoBehaviour&>(source));
}
}

void InstallScriptBehaviourBinding()
{
    SetScriptInstanceSizeFunction(ScriptInstanceSize);
    SetLoadedScriptClassNameFunction(LoadedScriptClassName);
    InstallHook(GetScriptingHooks().scriptExecutionOrder, ScriptExecutionOrderOf);
    InstallHook(GetScriptingHooks().prepareClonedScript, PrepareClonedScript);
    // The hand-over needs a persistent manager to register with. Without one, the hooks above are
    // installed all the same.
    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        ScriptBehaviourBinding binding;
        binding.behaviourType = MonoBehaviour::GetTypeStatic();
        binding.scriptType = MonoScript::GetTypeStatic();
        binding.bindScript = HandOverScriptBinding;
        manager->SetScriptBehaviourBinding(binding);
    }
}

// ---- Binding ----------------------------------------------------------------------------------------------

MonoScript* MonoBehaviour::ResolveScript() const
{
    // Goes through DereferenceInstanceID, not just the id map as FindLoadedScript does, so use
    // that one where nothing may be loaded. The type test covers an id that belongs to some other
    // kind of object.
    Object* object = DereferenceInstanceID(m_Script.GetInstanceID());
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

MonoScript* MonoBehaviour::FindLoadedScript() const
{
    // The id map only: naming a class never loads anything.
    LockObjectCreation();
    Object* object = FindObjectInIdMap(m_Script.GetInstanceID());
    UnlockObjectCreation();
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

// The same id keeps an existing binding; another id replaces it. `instance` is used only if a
// binding takes place, and when it is null RebuildMonoInstance makes a new object.
void MonoBehaviour::SetScript(InstanceID scriptID, ScriptingObjectPtr instance)
{
    if (scriptID == m_Script.GetInstanceID())
    {
        // Read twice, or bound before its data was read: the existing instance stays. Made before
        // its script was loaded, the behaviour binds to the script loaded since.
        if (GetClass() == nullptr)
        {
            MonoScript* script = FindLoadedScriptOnAnyThread();
            // A script whose class is missing is treated like one that is not loaded: the
            // behaviour keeps its id, so a later call can still bind it.
            if (script != nullptr && script->GetClass() != nullptr)
            {
                AssignScript(scriptID, script, instance);
                return;
            }
        }
        if (IsWorldPlaying() && GetClass() == nullptr)
            LogMissingScript();
        return;
    }
    // An id that resolves to nothing, or to something other than a script, still goes to
    // AssignScript. The id is stored and the old class and instance are dropped, so a later call
    // with the same id can bind once the script is there.
    Object* resolved = DereferenceInstanceID(scriptID);
    AssignScript(scriptID, resolved != nullptr && resolved->Is<MonoScript>() ? static_cast<MonoScript*>(resolved) : nullptr, instance);
}

void MonoBehaviour::BindScriptBeforeRead(InstanceID scriptID, MonoScript* script)
{
    // Keeps a binding that already exists: assigning again would throw away the instance and
    // whatever was set on it.
    if (scriptID == m_Script.GetInstanceID())
        return;
    // A script not loaded yet is only named: a reference read before this behaviour's own data,
    // or that read itself, binds to it once it is loaded.
    if (script == nullptr)
        m_Script.SetInstanceID(scriptID);
    else
        AssignScript(scriptID, script, nullptr);
}

MonoScript* MonoBehaviour::FindLoadedScriptOnAnyThread() const
{
    // The id map, or the loading thread's objects already read: never a load from here.
    Object* object = InstanceIDToObjectThreadSafe(m_Script.GetInstanceID(), true);
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

ScriptingObjectPtr MonoBehaviour::GetOrMakeInstanceForReference()
{
    if (ScriptingObjectPtr instance = GetInstance())
        return instance;
    // Bound to a class whose instance could not be made: that stays as it is.
    if (GetClass() != nullptr)
        return nullptr;
    MonoScript* script = FindLoadedScriptOnAnyThread();
    // The script id stays as it is, so a later reference to this behaviour tries again.
    if (script == nullptr || script->GetClass() == nullptr)
        return nullptr;
    // Only reads reach here, and every read holds the persistent manager's stream lock, so one
    // thread at a time makes a produced behaviour's instance; RebuildMonoInstance binds it under
    // the object mutex, keeping an instance bound first. The object mutex is not held while the
    // runtime allocates and runs the constructor: its locks must never be taken inside it.
    AssignScript(m_Script.GetInstanceID(), script, nullptr);
    // Asked anew because AssignScript reports no result: it may have refused the script, or the
    // object may not have been created. Both give null here.
    return GetInstance();
}

// Stores the script id if the script fits this behaviour, then rebuilds the instance with the
// behaviour out of the manager's lists. The rebuild runs in every case; with no script, or a
// refused one, it gets a null class and leaves the behaviour without an instance.
void MonoBehaviour::AssignScript(InstanceID scriptID, MonoScript* script, ScriptingObjectPtr instance)
{
    // The id is kept although there is no script object, which is what lets SetScript and
    // GetOrMakeInstanceForReference bind later under the same id.
    if (script == nullptr)
        m_Script.SetInstanceID(scriptID);
    else
    {
        // On a game object, scripts of the scriptable object types are refused: such an instance
        // would have no use for the object's activation and messages.
        int32_t type = script->GetScriptType();
        int32_t current = GetScriptType();
        bool onGameObject = GetGameObjectPtr() != nullptr;
        bool accepted = onGameObject ? !IsScriptableType(type)
            : m_Script.GetInstanceID() == kInstanceIDNone || (m_ScriptCache != nullptr && IsScriptableType(current) ? type != 0 : !IsScriptableType(type));
        if (accepted)
            m_Script.SetInstanceID(scriptID);
        else
        {
            // Refused: the id is cleared as well, so the behaviour does not go on naming a script
            // it is not bound to, and the null script makes the rebuild below run without a class.
            script->ReleaseScriptCache();
            m_Script.SetInstanceID(kInstanceIDNone);
            script = nullptr;
        }
    }
    ScriptingClassPtr klass = script != nullptr ? script->GetClass() : nullptr;
    // Taken before anything changes. The behaviour leaves the lists while its old method table is
    // still in place, because the rebuild sets m_Methods to null and may release the cache behind
    // it.
    bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, script);
    // The flag is read again because the rebuild can run a script constructor in between. A
    // behaviour that is no longer flagged as added stays out of the lists.
    if (added && IsAddedToManager())
        AddToManager();
}

// Drops the old instance, method table and cache, then builds the new ones in the order cache,
// methods, managed object, constructor. Each early return leaves a usable state: the cache is set,
// and a missing instance shows as a null GetInstance.
void MonoBehaviour::RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    // Must come before the release: m_Methods points into the cache's own array, which may be gone
    // once this reference is given up.
    m_Methods = nullptr;
    MonoScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;

    // SetScriptCache keeps a cache that is already set, hence the null assignment above. The
    // result is used without a test, so AcquireScriptCache has to return a record for a null class
    // too.
    SetScriptCache(klass, script);
    int32_t type = m_ScriptCache->scriptType;
    // The cache stays, but m_Methods is still null, so HasMethod answers false for every message
    // slot and no instance is made.
    if (!IsValidScriptType(type))
    {
        if (IsWorldPlaying())
            WarningStringObject(GetScriptTypeErrorMessage(type, GetScriptFullClassName()).c_str(), GetInstanceID());
        return;
    }
    // Borrowed from the cache, not owned: valid only as long as this behaviour holds its reference
    // to m_ScriptCache.
    m_Methods = m_ScriptCache->methods.data();
    // An instance from the caller is linked as it is. Its constructor is not run here, since the
    // object already exists.
    if (instance != nullptr)
    {
        CreateScriptingWrapperLocked(instance, this);
        return;
    }
    ScriptingObjectPtr created = CreateScriptingObject(m_ScriptCache->klass);
    // Class and methods stay bound without an instance. GetOrMakeInstanceForReference recognises
    // this state by its non-null class and does not try again.
    if (created == nullptr)
    {
        if (IsWorldPlaying())
            WarningStringObject(FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()).c_str(),
                GetInstanceID());
        return;
    }
    // Linked before the constructor runs, so that script code in the constructor already finds its
    // native object.
    CreateScriptingWrapperLocked(created, this);
    ScriptingExceptionPtr exception = nullptr;
    // C# field initialisers run as part of this call. In Transfer it comes before the script's
    // fields are read, so stored values replace the initial ones and not the other way round.
    InvokeScriptingDefaultConstructor(created, &exception);
    // An exception from the constructor is logged and goes no further; the partly constructed
    // object remains the instance.
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
}

void MonoBehaviour::SetScriptCache(ScriptingClassPtr klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    // With a script, its own class and execution order count and `klass` is not looked at. A bare
    // class gets order 0.
    if (script != nullptr)
        m_ScriptCache = AcquireScriptCache(script->GetClass(), false, script, script->GetExecutionOrder());
    else
        m_ScriptCache = AcquireScriptCache(klass, false, nullptr, 0);
}

void MonoBehaviour::SetClassAndInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        if (IsWorldPlaying() && GetClass() == nullptr)
            LogMissingScript();
        return;
    }
    // Going through the script object stores its id in m_Script, so the binding is also written
    // with the behaviour's data. Null here can mean that the class has no script object or that it
    // was rejected with an error.
    if (MonoScript* script = FindMonoScriptForClass(klass))
    {
        SetScript(script->GetInstanceID(), instance);
        return;
    }
    // Same sequence as in AssignScript, but m_Script is left alone: a binding by class has no id
    // to store.
    bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, ResolveScript());
    if (added && IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& other)
{
    InstanceID otherScript = other.m_Script.GetInstanceID();
    // An id that no longer resolves is passed over, so that the copy can still be bound through
    // the source's class below.
    if (otherScript != kInstanceIDNone && DereferenceInstanceID(otherScript) != nullptr)
    {
        SetScript(otherScript, nullptr);
        return;
    }
    if (ScriptingClassPtr klass = other.GetClass())
    {
        SetClassAndInstance(klass, nullptr);
        return;
    }
    // The source had neither script nor class. The copy keeps what it has, and the warning appears
    // only if that is nothing either.
    if (IsWorldPlaying() && GetClass() == nullptr)
        LogMissingScript();
}

void MonoBehaviour::LogMissingScript()
{
    GameObject* go = GetGameObjectPtr();
    // Behaviours without a game object, such as scriptable objects, are reported as '<null>'.
    const char* name = go != nullptr && go->GetName() != nullptr ? go->GetName() : "<null>";
    WarningStringObject(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!", name).c_str(), GetInstanceID());
}

core::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = FindLoadedScript())
        return script->GetScriptClassName();
    // Reached when the behaviour was bound by class alone or its script is not loaded. With no
    // class either, the name is empty.
    if (ScriptingClassPtr klass = GetClass())
        return core::string(GetScriptingClassName(klass));
    return core::string(kMemString);
}

core::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = FindLoadedScript())
        return script->GetScriptFullClassName();
    if (ScriptingClassPtr klass = GetClass())
    {
        const char* nameSpace = GetScriptingClassNamespace(klass);
        // A class Door in the namespace Game gives "Game.Door"; without a namespace it gives just
        // "Door", with no leading dot.
        if (nameSpace == nullptr || nameSpace[0] == '\0')
            return core::string(GetScriptingClassName(klass));
        return FormatString("%s.%s", nameSpace, GetScriptingClassName(klass));
    }
    return core::string(kMemString);
}

core::string MonoBehaviour::GetDebugDescription() const
{
    return FormatString("id:%d, script:%s", GetInstanceID(), GetScriptClassName().c_str());
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponents() const
{
    return GetRequiredComponentsForScriptClass(GetClass());
}

MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    // No manager or no script object is not reported as an error: SetClassAndInstance goes on with
    // the bare class in that case.
    MonoScript* script = manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
    if (script == nullptr)
        return nullptr;
    const char* name = GetScriptingClassName(klass);
    int32_t type = script->GetScriptType();
    // Tested ahead of the general validity check so that an abstract class gets a message of its
    // own.
    if (type == kScriptTypeClassIsAbstract)
    {
        ErrorStringFormat("Can not create instance of abstract class '%s'.", name);
        return nullptr;
    }
    if (!IsValidScriptType(type))
    {
        ErrorStringFormat("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name);
        return nullptr;
    }
    // The type can be valid while the class is missing, so this needs its own test before the
    // script is handed out for creation.
    if (script->GetClass() == nullptr)
    {
        ErrorStringFormat("Instance of %s couldn't be created. All script needs to successfully compile first!", name);
        return nullptr;
    }
    return script;
}

ScriptingArrayPtr GetRequiredComponentsForScriptClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? QueryRequiredComponents(klass) : nullptr;
}

void ResetAndAwakeCreatedObject(Object& object, bool awake)
{
    // Defaults are set before the object wakes, so AwakeFromLoad sees them. With `awake` false,
    // waking is left to the caller.
    object.Reset();
    object.SmartReset();
    if (awake)
        object.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// ---- Serialized form --------------------------------------------------------------------------------------

template<class TransferFunction>
void MonoBehaviour::TransferScriptData(TransferFunction& transfer)
{
    // Without an instance there is nothing to read into or write from: the script's fields are
    // skipped, while m_Script and m_Name have already been transferred.
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (s_ScriptInstanceTransfer.setSafeReadScriptClassName != nullptr)
            s_ScriptInstanceTransfer.setSafeReadScriptClassName(transfer, GetScriptClassName().c_str());
    // The two binary reads have a built-in path for when no entry is installed. It is given the
    // cache's slot for transfer commands, which belongs to the script cache and so is shared by
    // behaviours holding the same cache.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
    {
        if (s_ScriptInstanceTransfer.transferStreamedBinaryRead == nullptr)
        {
            ::TransferScriptInstance(transfer, instance, GetClass(), m_ScriptCache != nullptr ? &m_ScriptCache->transferCommands : nullptr);
            return;
        }
    }
    // Data stored with another layout than the running class's is read field by field by name.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (s_ScriptInstanceTransfer.transferSafeBinaryRead == nullptr)
        {
            ::TransferScriptInstance(transfer, instance, GetClass(), m_ScriptCache != nullptr ? &m_ScriptCache->transferCommands : nullptr);
            return;
        }
    }
    // Here the binary reads have an entry for certain. Any other kind may have none, and then the
    // script's fields are left out without a message.
    CallScriptInstanceTransfer(transfer, instance, GetClass(), m_ScriptCache);
}

// The order is part of the stored form: base data, script reference, name, then the script's
// fields. When reading, the script is bound before those fields, since TransferScriptData needs
// the instance and its class.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read into a copy: assigning the script goes through SetScript, which compares with m_Script.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    TRANSFER_WITH_FLAGS(m_Name, kHideInEditorMask);
    if constexpr (TransferFunction::kIsReading)
        SetScript(script.GetInstanceID(), nullptr);
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // A remap may have changed the id in the local copy; it reaches m_Script only through
        // SetScript. If the id is unchanged, SetScript keeps the existing instance.
        if (transfer.AssignsReferences())
            SetScript(script.GetInstanceID(), nullptr);
    }
    TransferScriptData(transfer);
}

IMPLEMENT_TRANSFERS(MonoBehaviour)
