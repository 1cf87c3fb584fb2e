#pragma once
// The engine component that carries one instance of a game script class. On a game object it
// follows the object's activation and its own enabled flag and gets the per-frame messages from
// the behaviour managers; without a game object it is the engine side of a scriptable object.
// Its managed object is the script instance, made when the behaviour is bound to its script.
// Main thread, except binding and transfers, which run where the object is read.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"

class MonoScript;
struct MessageData;
struct MonoScriptCache;

// The immediate-mode GUI's per-behaviour control ids, made on first use.
struct ControlIDList;

class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
public:
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // ---- Object, Component and Behaviour operations --------------------------------------------
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    bool ShouldNotCreateWrapperOnDemand() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool ShouldCompareTypeTreesWhenCopying() const override { return true; }
    uint32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    virtual int32_t DoGUI(int32_t a, int32_t b, int32_t c);

    // ---- Lifecycle -----------------------------------------------------------------------------
    ScriptingObjectPtr CallMethodByIndex(int32_t index);
    bool CallMethod(ScriptingMethodPtr method);
    void CallAwake();
    void CallStart();
    static int32_t DelayedStartCall(Object* behaviour, void* userData);
    void AddToUpdateLists();
    void RemoveFromAllLists();
    void AddImageEffects();
    static void RenderImageFilter(MonoBehaviour* behaviour, Object* source, Object* destination);
    void CallOnRenderObject();
    void* GetOrCreateAudioFilterDSP();
    void* GetAudioFilterDSP() const;
    // The audio module's filter record of the script, null until one was made.
    void* GetAudioFilter() const { return m_AudioFilter; }
    ControlIDList* GetGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    int32_t GetGUITargetValue() const { return m_GUITargetValue; }
    int32_t GetExecutionOrder() const;
    bool IsScriptableObjectType() const;
    int32_t GetScriptType() const;
    bool DisableScriptableObject();
    void ReleaseScriptInstance();
    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }

    // ---- Coroutines ----------------------------------------------------------------------------
    // The running coroutines, oldest first; records link themselves in and out.
    CoroutineListNode& GetActiveCoroutines() { return m_ActiveCoroutines; }
    bool HasActiveCoroutines() const { return m_ActiveCoroutines.next != &m_ActiveCoroutines; }
    // Calls `visit` with the managed enumerator of every running coroutine, oldest first: the
    // unused-asset collection marks what those enumerators reference as reachable.
    typedef void (*CoroutineEnumeratorVisitor)(ScriptingObjectPtr enumerator, void* userData);
    void VisitCoroutineEnumerators(CoroutineEnumeratorVisitor visit, void* userData) const;
    // Starts a coroutine over the enumerator and runs its first step; `coroutine` is the record
    // while it is suspended, else null. False when it could not start or its first step threw.
    bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** coroutine);
    ScriptingObjectPtr StartCoroutineAuto(ScriptingObjectPtr enumerator);
    Coroutine* StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineManaged(const char* name, ScriptingObjectPtr argument);
    Coroutine* TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr returned);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();

    // ---- Messages and calls by name --------------------------------------------------------------
    static void HandleNotifyMessage(Object* receiver, int32_t messageIndex, MessageData& data);
    static bool CanHandleNotifyMessage(Object* receiver, int32_t messageIndex, MessageData& data);
    ScriptingObjectPtr InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception);
    Coroutine* CallMethodOrStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    bool CallMethodByName(const char* name);
    ScriptingMethodPtr FindInstanceMethod(const char* name) const;

    // ---- Binding to the script -----------------------------------------------------------------
    void SetScript(InstanceID scriptID, ScriptingObjectPtr instance = nullptr);
    // The persistent manager's hand-over before the data is read: the behaviour takes the script's
    // id, and binds to the script when it is loaded; the read's SetScript with the same id then
    // keeps that binding, or binds to the script loaded meanwhile.
    void BindScriptBeforeRead(InstanceID scriptID, MonoScript* script);
    // The script instance a serialized reference to this behaviour reads as. A behaviour made
    // before its script was loaded, and referenced before its own data is read, gets its instance
    // now from its script when that is loaded (on the reading thread: no loading, the binding under
    // the object mutex); null while the script is not loaded or cannot be instantiated.
    ScriptingObjectPtr GetOrMakeInstanceForReference();
    void SetClassAndInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void CopyScriptFrom(const MonoBehaviour& other);
    void RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void SetScriptCache(ScriptingClassPtr klass, MonoScript* script);
    void LogMissingScript();
    InstanceID GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    ScriptingClassPtr GetClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingObjectPtr GetInstance() const;
    // The script's method for a message slot, null when the script has none.
    ScriptingMethodPtr GetMessageMethod(int32_t slot) const { return HasMethod(slot) ? m_Methods[slot] : nullptr; }
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    core::string GetDebugDescription() const;
    ScriptingArrayPtr GetRequiredComponents() const;

    static MonoBehaviour* Create(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The managed object still holds its native pointer: a script call may have destroyed us.
    bool IsInstanceAlive() const;
    bool HasMethod(int32_t index) const { return m_Methods != nullptr && m_Methods[index] != nullptr; }
    ScriptingObjectPtr InvokeCoroutineCapable(int32_t index);
    ScriptingObjectPtr WrapInManagedCoroutine(Coroutine* coroutine);
    MonoScript* ResolveScript() const;
    void AssignScript(InstanceID scriptID, MonoScript* script, ScriptingObjectPtr instance);
    MonoScript* FindLoadedScript() const;
    MonoScript* FindLoadedScriptOnAnyThread() const;
    template<class TransferFunction> void TransferScriptData(TransferFunction& transfer);

    PPtr<MonoScript> m_Script;
    CoroutineListNode m_ActiveCoroutines;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    ScriptingMethodPtr* m_Methods;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    ControlIDList* m_GUIState;
    int32_t m_GUITargetValue;
    uint8_t m_DidAwake;
    uint8_t m_DidStart;
    uint8_t m_UseGUILayout;
    uint8_t m_InDestroy;
    void* m_AudioFilter;
};

// The script of a class for adding it as a component or creating it as a scriptable object;
// reports why a class cannot be created.
MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass);
ScriptingArrayPtr GetRequiredComponentsForScriptClass(ScriptingClassPtr klass);
void ResetAndAwakeCreatedObject(Object& object, bool awake);

// The behaviour-to-script hand-over of the persistent manager, and the instance size of script
// behaviours for type trees and copies: both set when the bridge starts.
void InstallScriptBehaviourBinding();

// The method of that name (instance methods of the class and its bases) through a process-wide
// cache that also remembers misses; emptied at every domain reload.
ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name);
void ClearScriptMethodCache();
// For inspection: the cache's buckets and the names it remembers.
struct ScriptMethodCacheSize
{
    uint32_t buckets;
    uint32_t entries;
};
ScriptMethodCacheSize GetScriptMethodCacheSize();
// The boxed number converted to the runtime type code `wantedType` (Int32, Single, Double), the
// value itself when it already has that type, else null. Out-of-range values saturate; NaN gives 0.
ScriptingObjectPtr ConvertBoxedNumber(ScriptingObjectPtr value, int32_t wantedType);

