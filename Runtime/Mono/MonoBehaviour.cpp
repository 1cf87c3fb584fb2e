/*
 * Connects an engine behaviour to its managed script object: it calls script methods through a
 * table of slots, joins and leaves the per-frame lists, and hands rendering, audio and GUI work to
 * hooks and module interfaces. AddToManager links the list nodes and then runs Awake and OnEnable;
 * the frame calls run Start first if it is still due; RemoveFromManager unlinks before OnDisable.
 * A script can destroy its own object during a call, so many paths test IsInstanceAlive again
 * before going on. The flags m_DidAwake and m_DidStart are raised before the script runs, which
 * keeps a nested call from repeating it.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// The camera library fills the image-effect slots and the render-object link; audio filters and
// OnGUI go through the audio and GUI modules' interfaces.
MonoBehaviourModuleHooks s_ModuleHooks;
const HookSlotName kMonoBehaviourModuleHooksSlots[] = {
    HOOK_SLOT(MonoBehaviourModuleHooks, addImageFilter),
    HOOK_SLOT(MonoBehaviourModuleHooks, removeImageFilter),
    HOOK_SLOT(MonoBehaviourModuleHooks, linkRenderObjectReceiver),
};
// Registers the table during static initialization. A slot may be null, so each call through it
// below tests it first.
RegisterHookTable s_MonoBehaviourModuleHooksRegistration("MonoBehaviourModuleHooks", s_ModuleHooks, kMonoBehaviourModuleHooksSlots);

// The table's methods were checked when the cache was built (instance, no parameters), so the
// per-frame path calls the runtime directly; exceptions are logged against the behaviour.
ScriptingObjectPtr InvokeScriptMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, InstanceID context, bool* threw = nullptr)
{
    // Given a place to store it, the runtime hands back a managed exception here instead of
    // letting it unwind through native frames.
    MonoObject* exception = nullptr;
    ScriptingObjectPtr result = g_ScriptingRuntime.mono_runtime_invoke(method, target, nullptr, &exception);
    // A method that threw and one that returned nothing both give null, so a caller that must tell
    // them apart passes threw.
    if (threw != nullptr)
        *threw = exception != nullptr;
    if (exception == nullptr)
        return result;
    LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), context, nullptr, true);
    return nullptr;
}

// A null previous pointer marks a node as unlinked, so unlinking twice does nothing. The next
// pointer may be null at the end of a list. Both are cleared so that the node can be linked again.
void UnlinkListNode(BehaviourListNode& node)
{
    if (node.previous == nullptr)
        return;
    node.previous->next = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

// A behaviour without a game object, such as a scriptable object, counts as inactive.
// CallMethodByIndex therefore refuses it, and its callbacks have to go through CallMethod.
bool IsGameObjectActive(const MonoBehaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// The filter's unit in the mix runs or is passed by; nothing without the audio module.
void SetAudioFilterBypass(void* dsp, bool bypass)
{
    if (IAudio* audio = GetAudioInterface())
        (void)audio->SetBypassOnDSP(static_cast<SoundKit::DSP*>(dsp), bypass);
}

const int32_t kDelayedStartMode = DelayedCallFixedClock | DelayedCallFrameClock | DelayedCallEarlyPass;
}

MonoBehaviourModuleHooks& GetMonoBehaviourModuleHooks()
{
    return s_ModuleHooks;
}

// Script cache and method table start null. Until they are set, the queries at the end answer with
// order 0, kScriptTypeNotInitialized and a null class.
MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Name(kMemString)
    , m_ScriptCache(nullptr)
    , m_Methods(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
    , m_RenderObjectNode(this)
    , m_GUIState(nullptr)
    , m_GUITargetValue(1)
    , m_DidAwake(0)
    , m_DidStart(0)
    , m_UseGUILayout(1)
    , m_InDestroy(0)
    , m_AudioFilter(nullptr)
{
    // The list is circular with this member as its head, and a walk ends on coming back to it, so
    // an empty list has to point at itself.
    m_ActiveCoroutines.MakeEmptyList();
}

MonoBehaviour::~MonoBehaviour()
{
    // A behaviour deleted without its clean-up (one made off the main thread and never
    // registered) still holds its script's cache.
    MonoScriptCache::Release(m_ScriptCache);
    // Made on demand by GetGUIState, so it is null for a behaviour that never asked for it.
    if (m_GUIState != nullptr)
        TOVAN_DELETE(m_GUIState, kMemDynamicArray);
}

// Follows the ring from the head until it comes round again. The next link is read after the
// visit, so the visitor must not remove the coroutine it is given. Coroutines whose handle has no
// target are skipped.
void MonoBehaviour::VisitCoroutineEnumerators(CoroutineEnumeratorVisitor visit, void* userData) const
{
    for (const CoroutineListNode* node = m_ActiveCoroutines.next; node != &m_ActiveCoroutines; node = node->next)
    {
        const Coroutine* coroutine = static_cast<const Coroutine*>(node);
        if (ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(coroutine->m_CoroutineEnumeratorGCHandle.GetTarget()))
            visit(enumerator, userData);
    }
}

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    return static_cast<ScriptingObjectPtr>(GetScriptingHandle().GetTarget());
}

// The managed object can outlast its engine object. Its cached native pointer tells the two states
// apart: null there means that the link has been cut, even though GetInstance still returns an
// object.
bool MonoBehaviour::IsInstanceAlive() const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance != nullptr && GetScriptingObjectCachedPtr(instance) != nullptr;
}

// ---- Object operations ------------------------------------------------------------------------

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The mask is built from what each component's scripts handle, so it is refreshed in case
    // loading changed the method table.
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateMessageMask();
    if (GetInstance() != nullptr)
    {
        bool active = IsGameObjectActive(*this);
        if ((int32_t(mode) & 0x10) != 0 && active)
            CallMethodByIndex(kScriptSlotOnDidApplyAnimationProperties);
        // Enabled on an active game object: joining the managers runs Awake and OnEnable.
        bool joins = GetEnabled() && active;
        // Three cases remain when the behaviour will not join the managers. Disabled on an active
        // game object, it gets Awake alone. A scriptable object gets Awake and OnEnable here, as
        // it has no game object to activate it. A component on an inactive game object gets
        // neither yet.
        if (!joins && !m_DidAwake)
        {
            if (active)
            {
                CallAwake();
                // Returning here also skips the base class's step, as the script destroyed the
                // object in its Awake.
                if (!IsInstanceAlive())
                    return;
            }
            else if (IsScriptableObjectType())
            {
                CallAwake();
                if (!IsInstanceAlive())
                    return;
                if (HasMethod(kScriptSlotOnEnable))
                {
                    // Called directly because CallMethodByIndex would refuse a behaviour that has
                    // no active game object.
                    CallMethod(m_Methods[kScriptSlotOnEnable]);
                    if (!IsInstanceAlive())
                        return;
                }
            }
        }
    }
    Super::AwakeFromLoad(mode);
}

void MonoBehaviour::MainThreadCleanup()
{
    // No record may keep pointing at a destroyed behaviour.
    StopAllCoroutines();
    // Unlinked before the method table goes, so that no list still leads to a behaviour without
    // one.
    RemoveFromAllLists();
    if (IAudio* audio = GetAudioInterface(); audio != nullptr && m_AudioFilter != nullptr)
        audio->DestroyAudioCustomFilter(static_cast<AudioCustomFilter*>(m_AudioFilter));
    // Cleared even when the audio module is absent, so nothing later uses the old filter.
    m_AudioFilter = nullptr;
    m_Methods = nullptr;
    MonoScriptCache::Release(m_ScriptCache);
    // Nulled so that the destructor's own release does not give up the same cache a second time.
    m_ScriptCache = nullptr;
    Super::MainThreadCleanup();
}

void MonoBehaviour::SmartReset()
{
    Super::SmartReset();
    if (GetInstance() == nullptr || IsWorldPlaying())
        return;
    // Reset has no slot in the method table, so it is looked up by name, and only while the world
    // is not playing.
    if (ScriptingMethodPtr reset = FindScriptingMethodWithFlags(GetClass(), "Reset", kSearchWithoutParameters))
        CallMethod(reset);
}

// A behaviour on a game object leaves its name to the base class; one without, such as a
// scriptable object, keeps its own in m_Name. SetName makes the same choice, so the two have to
// change together.
const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Super::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
    {
        Super::SetName(name);
        return;
    }
    // A null name is stored as an empty string.
    m_Name = name != nullptr ? name : "";
}

// Bit i stands for message i, whose method sits in the table after the fixed slots. With message 3
// handled, for example, slot kFixedScriptMessageCount + 3 is filled and the mask gains 1 << 3 = 8.
// The limit of 32 keeps the shift within the mask's width.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr || m_Methods == nullptr)
        return 0;
    uint32_t mask = 0;
    int32_t maskCount = GetSupportedMaskMessageCount();
    for (int32_t i = 0; i < maskCount && i < 32; ++i)
    {
        const MessageIdentifier& message = GetMessageIdentifier(size_t(i));
        if (message.HasOption(MessageOptionSendToScripts) && message.HasOption(MessageOptionInSupportedMask)
            && m_Methods[kFixedScriptMessageCount + i] != nullptr)
            mask |= 1u << i;
    }
    return mask;
}

// ---- Calls --------------------------------------------------------------------------------------

ScriptingObjectPtr MonoBehaviour::CallMethodByIndex(int32_t index)
{
    // A null result can therefore mean that the method is absent, that the game object is
    // inactive, that the method threw or that it returned nothing.
    if (!HasMethod(index) || !IsGameObjectActive(*this))
        return nullptr;
    return InvokeScriptMethod(m_Methods[index], GetInstance(), GetInstanceID());
}

// Unlike CallMethodByIndex, does not ask whether the game object is active, which OnDisable,
// OnDestroy and scriptable objects depend on. The method must not be null, so callers test the
// slot first. Returns false if the script threw.
bool MonoBehaviour::CallMethod(ScriptingMethodPtr method)
{
    bool threw = false;
    InvokeScriptMethod(method, GetInstance(), GetInstanceID(), &threw);
    return !threw;
}

// The caller must have tested the slot. A returned object is taken as the enumerator of a
// coroutine to start.
ScriptingObjectPtr MonoBehaviour::InvokeCoroutineCapable(int32_t index)
{
    ScriptingObjectPtr result = InvokeScriptMethod(m_Methods[index], GetInstance(), GetInstanceID());
    // The method may have destroyed its own behaviour, and then no coroutine may be attached to
    // it.
    if (result != nullptr && IsInstanceAlive())
    {
        Coroutine* started = nullptr;
        CreateCoroutine(result, m_Methods[index], &started);
    }
    return result;
}

void MonoBehaviour::CallAwake()
{
    // Raised before the script runs, so that an activation or enabling inside Awake does not call
    // it again.
    m_DidAwake = 1;
    if (HasMethod(kScriptSlotInternalAwake))
        CallMethod(m_Methods[kScriptSlotInternalAwake]);
    if (!HasMethod(kScriptSlotAwake))
        return;
    bool ok = CallMethod(m_Methods[kScriptSlotAwake]);
    // A behaviour whose Awake threw is left disabled.
    if (!ok && IsInstanceAlive())
        SetEnabled(false);
}

// Both the delayed call and the first frame call can arrive here; the flag lets only the first of
// them through. Main runs before Start, and Start is dropped if Main destroyed the object.
void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    m_DidStart = 1;
    if (HasMethod(kScriptSlotMain))
        InvokeCoroutineCapable(kScriptSlotMain);
    if (HasMethod(kScriptSlotStart) && IsInstanceAlive())
        InvokeCoroutineCapable(kScriptSlotStart);
}

int32_t MonoBehaviour::DelayedStartCall(Object* behaviour, void*)
{
    // Does nothing if a frame call has already started the behaviour.
    static_cast<MonoBehaviour*>(behaviour)->CallStart();
    return 1;
}

// Start may destroy the object or deactivate its game object. The first is caught by
// IsInstanceAlive and the second inside CallMethodByIndex, so in both cases Update is not called
// after it.
void MonoBehaviour::Update()
{
    if (GetInstance() == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    if (IsInstanceAlive())
        CallMethodByIndex(kScriptSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    if (GetInstance() == nullptr)
        return;
    // A fixed step may come before the behaviour's first Update, so Start can be due here too.
    if (!m_DidStart)
        CallStart();
    if (IsInstanceAlive())
        CallMethodByIndex(kScriptSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    if (GetInstance() == nullptr)
        return;
    // A script without Update or FixedUpdate may have its first frame call here.
    if (!m_DidStart)
        CallStart();
    if (IsInstanceAlive())
        CallMethodByIndex(kScriptSlotLateUpdate);
}

// ---- Managers -----------------------------------------------------------------------------------

void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr)
        return;
    // Queued so that a script without any frame method still gets its Start. RemoveFromManager
    // cancels the call with the same function, instance ID and null arguments, so both places must
    // stay in step.
    if (HasMethod(kScriptSlotStart) || HasMethod(kScriptSlotMain))
        CallDelayed(DelayedStartCall, GetInstanceID(), nullptr, nullptr, kDelayedStartMode, -10.0f, 0.0f);
    // Joined before any script code runs, so that a removal set off inside Awake or OnEnable finds
    // the nodes linked and can undo it.
    AddToUpdateLists();
    if (!m_DidAwake)
    {
        CallAwake();
        // CallAwake disables a behaviour whose Awake threw, so this test also keeps OnEnable from
        // following a failed Awake.
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    if (HasMethod(kScriptSlotOnEnable))
    {
        CallMethodByIndex(kScriptSlotOnEnable);
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    AddImageEffects();
    // The filter is made on the first enabling and kept afterwards; disabling only sets its
    // bypass, which is lifted again here.
    if (void* dsp = GetOrCreateAudioFilterDSP())
        SetAudioFilterBypass(dsp, false);
}

void MonoBehaviour::RemoveFromManager()
{
    // Comes before OnDisable, so the lists no longer lead to this behaviour while its script shuts
    // down.
    RemoveFromAllLists();
    GameObject* go = GetGameObjectPtr();
    if (GetInstance() != nullptr && HasMethod(kScriptSlotOnRenderImage) && go != nullptr && s_ModuleHooks.removeImageFilter != nullptr)
        s_ModuleHooks.removeImageFilter(*go, *this);
    if (!IsInstanceAlive())
        return;
    // OnDisable is owed only to a script that had its Awake. It goes through CallMethod because
    // the game object may already be inactive.
    if (HasMethod(kScriptSlotOnDisable) && m_DidAwake)
    {
        CallMethod(m_Methods[kScriptSlotOnDisable]);
        if (!IsInstanceAlive())
            return;
    }
    if (HasMethod(kScriptSlotOnDisableInternal) && m_DidAwake)
    {
        CallMethod(m_Methods[kScriptSlotOnDisableInternal]);
        if (!IsInstanceAlive())
            return;
    }
    if (HasMethod(kScriptSlotStart) || HasMethod(kScriptSlotMain))
    {
        // Without this, a Start still waiting in the queue would run on a disabled behaviour.
        // Enabling it again queues a new one.
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCallDelayed(GetInstanceID(), DelayedStartCall, nullptr, nullptr);
        if (!IsInstanceAlive())
            return;
    }
    if (void* dsp = GetOrCreateAudioFilterDSP())
        SetAudioFilterBypass(dsp, true);
}

// Links only the nodes whose methods the script has, so a script without Update costs nothing in
// the update pass.
void MonoBehaviour::AddToUpdateLists()
{
    int32_t order = GetExecutionOrder();
    if (HasMethod(kScriptSlotUpdate))
        GetUpdateBehaviourManager()->AddBehaviour(m_UpdateNode, order);
    if (HasMethod(kScriptSlotFixedUpdate))
        GetFixedUpdateBehaviourManager()->AddBehaviour(m_FixedUpdateNode, order);
    if (HasMethod(kScriptSlotLateUpdate))
        GetLateUpdateBehaviourManager()->AddBehaviour(m_LateUpdateNode, order);
    if (HasMethod(kScriptSlotOnRenderObject) && s_ModuleHooks.linkRenderObjectReceiver != nullptr)
    {
        // Taken out of its old place first, because linking a node that is still in a list would
        // corrupt that list.
        UnlinkListNode(m_RenderObjectNode);
        s_ModuleHooks.linkRenderObjectReceiver(m_RenderObjectNode);
    }
    if (HasMethod(kScriptSlotOnGUI))
    {
        IMGUIModuleInterface* gui = GetIMGUIInterface();
        if (gui == nullptr)
        {
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
            // The GUI listener comes last, so returning here skips no other list.
            return;
        }
        m_GUITargetValue = gui->GetGUITargetDisplayMask(GetClass());
        gui->AddGUIListener(m_GUINode);
    }
}

// Needs no record of which lists were joined, since UnlinkListNode ignores a node that is not
// linked.
void MonoBehaviour::RemoveFromAllLists()
{
    UnlinkListNode(m_UpdateNode);
    UnlinkListNode(m_FixedUpdateNode);
    UnlinkListNode(m_LateUpdateNode);
    UnlinkListNode(m_GUINode);
    UnlinkListNode(m_RenderObjectNode);
}

void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    // Stopped before the base class deactivates, so coroutines do not carry on, or resume later,
    // after the game object goes inactive.
    StopAllCoroutines();
    Super::Deactivate(operation);
}

void MonoBehaviour::WillDestroyComponent()
{
    // The flag is not lowered again here, so a script that destroys the object from its own
    // OnDisable or OnDestroy ends in this error instead of running the callbacks twice.
    if (m_InDestroy)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_InDestroy = 1;
    // A script that never had Awake gets no OnDestroy either.
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // A scriptable object is not taken out of a manager as a component is, so its OnDisable calls
    // are made here.
    if (IsScriptableObjectType())
    {
        if (HasMethod(kScriptSlotOnDisable))
            CallMethod(m_Methods[kScriptSlotOnDisable]);
        if (!IsInstanceAlive())
            return;
        if (HasMethod(kScriptSlotOnDisableInternal))
            CallMethod(m_Methods[kScriptSlotOnDisableInternal]);
    }
    if (IsInstanceAlive() && HasMethod(kScriptSlotOnDestroy))
        CallMethod(m_Methods[kScriptSlotOnDestroy]);
}

// Returns whether the caller can go on with the object: false once a callback has destroyed it,
// true when there was no managed object to disable.
bool MonoBehaviour::DisableScriptableObject()
{
    if (GetInstance() == nullptr)
        return true;
    if (IsScriptableObjectType())
    {
        if (HasMethod(kScriptSlotOnDisable))
            CallMethod(m_Methods[kScriptSlotOnDisable]);
        if (IsInstanceAlive() && HasMethod(kScriptSlotOnDisableInternal))
            CallMethod(m_Methods[kScriptSlotOnDisableInternal]);
    }
    return IsInstanceAlive();
}

// Drops the managed object, method table and cache without calling the script. GetInstance then
// gives null, on which the frame calls return at once.
void MonoBehaviour::ReleaseScriptInstance()
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_Methods = nullptr;
    MonoScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// ---- Rendering, audio, GUI ------------------------------------------------------------------------

void MonoBehaviour::AddImageEffects()
{
    GameObject* go = GetGameObjectPtr();
    if (!HasMethod(kScriptSlotOnRenderImage) || go == nullptr || s_ModuleHooks.addImageFilter == nullptr)
        return;
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingMethodPtr onRenderImage = m_Methods[kScriptSlotOnRenderImage];
    ScriptingClassPtr toLDR = core.Class(kCoreImageEffectTransformsToLDR);
    ScriptingClassPtr opaque = core.Class(kCoreImageEffectOpaque);
    // An attribute class that was not found counts as an attribute the method does not have.
    bool transformsToLDR = toLDR != nullptr && ScriptingMethodHasAttribute(onRenderImage, toLDR);
    bool isOpaque = opaque != nullptr && ScriptingMethodHasAttribute(onRenderImage, opaque);
    s_ModuleHooks.addImageFilter(*go, *this, transformsToLDR, isOpaque);
}

void MonoBehaviour::RenderImageFilter(MonoBehaviour* behaviour, Object* source, Object* destination)
{
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return;
    if (!behaviour->m_DidStart)
        behaviour->CallStart();
    if (!behaviour->HasMethod(kScriptSlotOnRenderImage) || !behaviour->IsInstanceAlive())
        return;
    // OnRenderImage takes two parameters, so it cannot use InvokeScriptMethod, which passes none.
    // For reference types the runtime expects the managed object pointers themselves in the array.
    void* arguments[] = { GetScriptingWrapper(source), GetScriptingWrapper(destination) };
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(behaviour->m_Methods[kScriptSlotOnRenderImage], behaviour->GetInstance(), arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), behaviour->GetInstanceID(), nullptr, true);
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr)
        return;
    if (!m_DidStart)
        CallStart();
    // Tests the slot and the game object again, so a Start that deactivated the game object also
    // stops this call.
    CallMethodByIndex(kScriptSlotOnRenderObject);
}

void* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    // Only making a filter needs the method and an active game object. An existing one is returned
    // regardless, which lets RemoveFromManager bypass it after the game object has gone inactive.
    if (m_AudioFilter == nullptr)
    {
        if (!HasMethod(kScriptSlotOnAudioFilterRead) || !IsGameObjectActive(*this))
            return nullptr;
        m_AudioFilter = audio->CreateAudioCustomFilter(this);
    }
    return GetAudioFilterDSP();
}

// Does not make the custom filter itself, so null means that none exists yet or that there is no
// audio module.
void* MonoBehaviour::GetAudioFilterDSP() const
{
    IAudio* audio = GetAudioInterface();
    if (m_AudioFilter == nullptr || audio == nullptr)
        return nullptr;
    return audio->GetOrCreateDSPFromCustomFilter(static_cast<AudioCustomFilter*>(m_AudioFilter));
}

// Made on first use and owned by the behaviour until its destructor, so successive GUI calls share
// one list.
ControlIDList* MonoBehaviour::GetGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = TOVAN_NEW(ControlIDList, kMemDynamicArray)();
    return m_GUIState;
}

int32_t MonoBehaviour::DoGUI(int32_t a, int32_t b, int32_t c)
{
    if (GetInstance() == nullptr || !HasMethod(kScriptSlotOnGUI))
        return 0;
    if (!m_DidStart)
        CallStart();
    ControlIDList* state = GetGUIState();
    IMGUIModuleInterface* gui = GetIMGUIInterface();
    if (gui == nullptr)
        return 0;
    // The arguments change order on the way: c goes first, then the state, then a and b.
    return gui->DoBehaviourGUI(c, state, a, b, m_Methods[kScriptSlotOnGUI], GetInstanceID()) ? 1 : 0;
}

// ---- Queries ------------------------------------------------------------------------------------------

int32_t MonoBehaviour::GetExecutionOrder() const
{
    // Without a cache the order is 0, which is also what AddToUpdateLists then passes to the
    // managers.
    return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0;
}

int32_t MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

// Both the derived and the like kind count, whereas FindObjectsOfTypeForScript's scene mode
// singles out the derived one alone.
bool MonoBehaviour::IsScriptableObjectType() const
{
    int32_t type = GetScriptType();
    return m_ScriptCache != nullptr && (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeScriptableObjectLike);
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}
