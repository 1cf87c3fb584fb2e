#include "Runtime/Objects/Object.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/ObjectEvents.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"
#include <algorithm>

RTTI Object::ms_Type = {};

static ScriptingHooks s_ScriptingHooks = {};
static const HookSlotName kScriptingHooksSlots[] = {
    HOOK_SLOT(ScriptingHooks, clearWrapperLink),
    HOOK_SLOT(ScriptingHooks, releaseHandle),
    HOOK_SLOT(ScriptingHooks, acquireStrongHandle),
    HOOK_SLOT(ScriptingHooks, acquireWeakHandle),
    HOOK_SLOT(ScriptingHooks, getHandleTarget),
    HOOK_SLOT(ScriptingHooks, scriptExecutionOrder),
    HOOK_SLOT(ScriptingHooks, prepareClonedScript),
};
static RegisterHookTable s_ScriptingHooksRegistration("ScriptingHooks", s_ScriptingHooks, kScriptingHooksSlots);
static thread_local uint32_t t_DestroyGuardFlags = 0;

ScriptingHooks& GetScriptingHooks() { return s_ScriptingHooks; }

uint32_t GetDestroyGuardFlags() { return t_DestroyGuardFlags; }

uint32_t SetDestroyGuardFlags(uint32_t flags)
{
    uint32_t previous = t_DestroyGuardFlags;
    t_DestroyGuardFlags = flags;
    return previous;
}

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(kInstanceIDNone)
    , m_Flags((uint32_t(label) & kLabelMask) | (0x7FFu << kTypeIndexShift))
    , m_EventIndex(nullptr)
{
}

Object::~Object()
{
}

void Object::CacheRuntimeTypeIndex()
{
    uint32_t index = GetType()->runtimeTypeIndex;
    if (index >= kMaxRuntimeTypeIndexCount)
        index = 0x7FF; // unassigned: the object matches no type
    m_Flags = (m_Flags & ~(0x7FFu << kTypeIndexShift)) | (index << kTypeIndexShift);
}

const RTTI* Object::GetCachedType() const
{
    uint32_t index = GetCachedTypeIndex();
    return index < kMaxRuntimeTypeIndexCount ? GetRuntimeTypeArray().types[index] : nullptr;
}

bool Object::IsDerivedFrom(const RTTI* type) const
{
    return type != nullptr && GetCachedTypeIndex() - type->runtimeTypeIndex < type->descendantCount;
}

void Object::SetCachedScriptingObject(void* managedObject)
{
    if (managedObject != nullptr)
    {
        m_ScriptingHandle.AcquireStrong(managedObject);
        return;
    }
    if (!m_ScriptingHandle.HasHandle() && m_ScriptingHandle.cachedObject == nullptr)
        return;
    void* held = m_ScriptingHandle.GetTarget();
    if (held != nullptr && s_ScriptingHooks.clearWrapperLink)
        s_ScriptingHooks.clearWrapperLink(held);
    m_ScriptingHandle.Release();
}

// ---- Observers ------------------------------------------------------------------------------

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().AddEvent(m_EventIndex, callback, userData);
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().RemoveEvent(m_EventIndex, callback, userData);
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    return EventManager::HasEvent(m_EventIndex, callback, userData);
}

void Object::InvokeEvent(int32_t kind)
{
    GetEventManager().InvokeEvent(m_EventIndex, this, kind);
}

// ---- Production and registration -------------------------------------------------------------

static void RegisterWithMode(Object* object, ObjectCreationMode mode)
{
    if (mode == kCreateObjectDefaultNoLock)
        RegisterObjectInstanceId(object);
    else
        RegisterObjectInstanceIdWithLock(object);
}

Object* Object::Produce(const RTTI* castType, const RTTI* type, InstanceID instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID == kInstanceIDNone)
    {
        object->m_InstanceID = AllocateInstanceId();
        object->CacheRuntimeTypeIndex();
        RegisterWithMode(object, mode);
    }
    else
    {
        object->m_InstanceID = instanceID;
        object->CacheRuntimeTypeIndex();
        if (mode != kCreateObjectFromNonMainThread)
            RegisterWithMode(object, mode);
    }

    if (castType == nullptr || object->IsDerivedFrom(castType))
        return object;

    object->Reset();
    DestroySingleObject(object);
    return nullptr;
}

void Object::AllocateAndRegisterInstanceID(Object* object)
{
    LockObjectCreation();
    object->m_InstanceID = AllocateInstanceId();
    object->CacheRuntimeTypeIndex();
    RegisterObjectInstanceId(object);
    UnlockObjectCreation();
}

bool Object::CacheTypeAndRegisterInstanceId(Object* object)
{
    object->CacheRuntimeTypeIndex();
    return RegisterObjectInstanceId(object);
}

// ---- Destruction -----------------------------------------------------------------------------

void Object::ReleaseForDeletion()
{
    if (m_EventIndex != nullptr)
    {
        InvokeEvent(kObjectEventWillDestroy);
        GetEventManager().ClearEvents(m_EventIndex);
        m_EventIndex = nullptr;
    }
    UnregisterObjectInstanceId(this);
    MainThreadCleanup();
    m_InstanceID = kInstanceIDNone;
    if (m_ScriptingHandle.handle != -1 || m_ScriptingHandle.cachedObject != nullptr)
        SetCachedScriptingObject(nullptr);
}

static void DeleteObjectMemory(Object* object)
{
    MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}

void DestroyObjectWithoutLock(Object* object)
{
    if (object == nullptr)
        return;
    object->ReleaseForDeletion();
    DeleteObjectMemory(object);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    LockObjectCreation();
    DestroyObjectWithoutLock(object);
    UnlockObjectCreation();
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent() && GetPersistentManagerHooks().detachObjectFromFile)
        GetPersistentManagerHooks().detachObjectFromFile(object->GetInstanceID(), true);
    DestroyObjectLocked(object);
}

void UnloadObject(InstanceID instanceID)
{
    if (GetPersistentManagerHooks().detachObjectFromFile)
        GetPersistentManagerHooks().detachObjectFromFile(instanceID, false);
    LockObjectCreation();
    Object* object = FindObjectInIdMap(instanceID);
    if (object != nullptr)
        DestroyObjectWithoutLock(object);
    UnlockObjectCreation();
}

void DeleteUnregisteredObject(Object* object)
{
    DeleteObjectMemory(object);
}

// ---- Searches --------------------------------------------------------------------------------

void Object::FindObjectsOfType(const RTTI* type, dynamic_array<Object*, 16>& objects, bool sortByInstanceID)
{
    if (type == nullptr)
        return;
    GetIdMap().ForEach([&](InstanceID, Object* o) {
        if (o->IsDerivedFrom(type))
            objects.push_back(o);
    });
    if (sortByInstanceID)
        std::sort(objects.begin(), objects.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindInstanceIDsOfType(const RTTI* type, dynamic_array<InstanceID, 16>& ids, bool sortByInstanceID)
{
    if (type == nullptr)
        return;
    GetIdMap().ForEach([&](InstanceID id, Object* o) {
        if (o->IsDerivedFrom(type))
            ids.push_back(id);
    });
    if (sortByInstanceID)
        std::sort(ids.begin(), ids.end());
}

void Object::FindInstanceIDsOfTypes(dynamic_array<InstanceID, 16>& ids, const RTTI* const* types)
{
    GetIdMap().ForEach([&](InstanceID id, Object* o) {
        for (const RTTI* const* t = types; *t != nullptr; ++t)
            if (o->IsDerivedFrom(*t))
            {
                ids.push_back(id);
                return;
            }
    });
}

// ---- Start-up and shut-down --------------------------------------------------------------------

static bool s_ObjectModelInitialized = false;

void InitializeObjectModel()
{
    if (s_ObjectModelInitialized)
        return;
    s_ObjectModelInitialized = true;
    TypeManager::Create();
    CreateIdMap();
    CreateEventManager();
    TypeRegistrationDescriptor d = {};
    d.init = RTTI{.className = "Object", .persistentTypeID = 0, .size = int32_t(sizeof(Object)), .isAbstract = true,
        .awakeQueueList = kAwakeQueueOtherAssets};
    d.type = &Object::ms_Type;
    TypeManager::Get()->RegisterType(d);
}

void CleanupObjectModel()
{
    if (!s_ObjectModelInitialized)
        return;
    s_ObjectModelInitialized = false;
    DestroyEventManager();
    DestroyIdMap();
    TypeManager::Destroy();
}

static void InitializeObjectModelCallback(void*) { InitializeObjectModel(); }
static void CleanupObjectModelCallback(void*) { CleanupObjectModel(); }
static RegisterRuntimeInitializeAndCleanup s_ObjectModelRegistration(InitializeObjectModelCallback, CleanupObjectModelCallback, 0);
