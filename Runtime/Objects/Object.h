#pragma once
// The base of every engine object: identity (instance id), the memory label it lives under, hide
// flags, the persistent bit, a cached run-time type index, its observers and its managed wrapper.
#include <cstdint>
#include <type_traits>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Transfer/TransferFwd.h"

template<class T, size_t Align> class dynamic_array;
struct EventEntry;
class Object;

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int32_t eventKind);

// Event kinds raised on objects.
enum ObjectEventKind : int32_t
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimatorClearedBindings = 3,
};

class Object
{
public:
    explicit Object(MemLabelIdentifier label, ObjectCreationMode mode = kCreateObjectDefault);
    virtual ~Object();

    // Runs on every destruction once the object has left the id map.
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode mode) {}
    // Right after the object's data was read, on the thread that read it.
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual bool ShouldNotCreateWrapperOnDemand() const { return false; }
    virtual const RTTI* GetType() const { return &ms_Type; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool HasSpecialSerialization() const { return false; }
    virtual void SetHideFlags(uint32_t flags) { m_Flags = (m_Flags & ~kHideFlagsMask) | ((flags & 0x7Fu) << kHideFlagsShift); }
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(void* managedObject);
    virtual bool ShouldCompareTypeTreesWhenCopying() const { return false; }

#define TOVAN_OBJECT_TRANSFER_VIRTUAL(Kind, Virtual, ...) virtual void Virtual(Kind& transfer) {}
    TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_OBJECT_TRANSFER_VIRTUAL)
#undef TOVAN_OBJECT_TRANSFER_VIRTUAL

    // Object stores no fields of its own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }
    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_Flags & kLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags & kHideFlagsMask) >> kHideFlagsShift; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent) { m_Flags = persistent ? (m_Flags | kPersistentBit) : (m_Flags & ~kPersistentBit); }
    uint32_t GetCachedTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    void CacheRuntimeTypeIndex();
    // The record at the cached index (no virtual call); null until the index is cached.
    const RTTI* GetCachedType() const;
    bool IsDerivedFrom(const RTTI* type) const;
    template<class T> bool Is() const { return IsDerivedFrom(T::GetTypeStatic()); }
    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }

    static constexpr const RTTI* GetTypeStatic() { return &ms_Type; }
    static constexpr const char* GetClassNameStatic() { return "Object"; }

    // Observers.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int32_t kind);

    // Produces an object of `type` through its factory; null when the type cannot be produced or
    // the object is not a `castType` (it is then destroyed again).
    static Object* Produce(const RTTI* castType, const RTTI* type, InstanceID instanceID, MemLabelIdentifier label, ObjectCreationMode mode);
    static void AllocateAndRegisterInstanceID(Object* object);
    // The object a reference field read from data resolves to, when it is of the field's class;
    // else null. The transfer traits of object-pointer fields call it through their class.
    static Object* ResolveTransferredReference(InstanceID id, const RTTI* type, bool threadedRead);
    static bool CacheTypeAndRegisterInstanceId(Object* object);
    static void FindObjectsOfType(const RTTI* type, dynamic_array<Object*, 16>& objects, bool sortByInstanceID = false);
    static void FindInstanceIDsOfType(const RTTI* type, dynamic_array<InstanceID, 16>& ids, bool sortByInstanceID = false);
    static void FindInstanceIDsOfTypes(dynamic_array<InstanceID, 16>& ids, const RTTI* const* nullTerminatedTypes);

    // The deletion steps, run under the object mutex: observers, id map, clean-up, wrapper.
    void ReleaseForDeletion();

    static RTTI ms_Type;

protected:
    static const uint32_t kLabelMask = 0x7FFu;
    static const uint32_t kHideFlagsShift = 13;
    static const uint32_t kHideFlagsMask = 0x7Fu << kHideFlagsShift;
    static const uint32_t kPersistentBit = 1u << 20;
    static const uint32_t kTypeIndexShift = 21;

private:
    InstanceID m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_ScriptingHandle;
};

// Destruction family.
void DestroySingleObject(Object* object);
void UnloadObject(InstanceID instanceID);
void DestroyObjectLocked(Object* object);
void DestroyObjectWithoutLock(Object* object);
void DeleteUnregisteredObject(Object* object);

// Per-thread word whose bits refuse certain operations while callbacks run; set returns the old word.
uint32_t GetDestroyGuardFlags();
uint32_t SetDestroyGuardFlags(uint32_t flags);

// Object model start-up and shut-down: the type registry, the id map and Object's record.
void InitializeObjectModel();
void CleanupObjectModel();

// Produces a T with a new instance id (mode 0), or null.
template<class T>
T* NewObject(MemLabelIdentifier label = kMemBaseObject)
{
    return static_cast<T*>(Object::Produce(T::GetTypeStatic(), T::GetTypeStatic(), kInstanceIDNone, label, kCreateObjectDefault));
}

// ---- Class declaration macros -------------------------------------------------------------
// In the class body:   DECLARE_OBJECT_CLASS(Transform, Component)
//                      (DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER for a class with no fields of its own)
// In the class's .cpp: IMPLEMENT_OBJECT_CLASS(Transform, {.persistentTypeID = 4, ...})
//                      IMPLEMENT_TRANSFERS(Transform)   (classes declared with a transfer)
// The braces are the class's ClassRegistration (RTTI.h), with designated initialisers.
// Every class's constructor takes (MemLabelIdentifier label, ObjectCreationMode mode).
#define DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Class, Base)                                   \
public:                                                                                     \
    typedef Base Super;                                                                     \
    static RTTI ms_Type;                                                                    \
    static constexpr const RTTI* GetTypeStatic() { return &ms_Type; }                       \
    static constexpr const char* GetClassNameStatic() { return #Class; }                    \
    const RTTI* GetType() const override { return &ms_Type; }                               \
                                                                                            \
private:

#define TOVAN_OBJECT_TRANSFER_OVERRIDE(Kind, Virtual, ...) void Virtual(Kind& transfer) override;
#define DECLARE_OBJECT_CLASS(Class, Base)                                                   \
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Class, Base)                                      \
public:                                                                                     \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);             \
    TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_OBJECT_TRANSFER_OVERRIDE)                            \
                                                                                            \
private:

// A class with pure virtual operations cannot be constructed even in a branch never taken.
template<class T>
Object* ProduceObjectOfClass(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
        return TOVAN_NEW(T, label)(label, mode);
}

// The registry's descriptor of class T from what the class states and what T itself knows.
template<class T>
constexpr TypeRegistrationDescriptor MakeTypeRegistrationDescriptor(const ClassRegistration& r)
{
    bool isAbstract = r.isAbstract || std::is_abstract_v<T>;
    return TypeRegistrationDescriptor{
        .init = RTTI{
            .base = T::Super::GetTypeStatic(),
            .factory = isAbstract ? nullptr : &ProduceObjectOfClass<T>,
            .className = T::GetClassNameStatic(),
            .classNamespace = r.classNamespace,
            .persistentTypeID = r.persistentTypeID,
            .size = int32_t(sizeof(T)),
            .isAbstract = isAbstract,
            .isSealed = r.isSealed,
            .isEditorOnly = r.isEditorOnly,
            .awakeQueueList = r.awakeQueueList,
            .isScriptClass = r.isScriptClass,
            .executionOrder = r.executionOrder,
            .attributes = r.attributes,
            .attributeCount = r.attributeCount,
        },
        .type = &T::ms_Type,
        .callbacks = r.callbacks,
    };
}

// Descriptors go into one linker section; the type registry walks it at start-up, so no
// hand-written list of classes exists. They are constant data: nothing runs before main.
// Binaries that produce objects by persistent id link the engine libraries whole so that every
// class is present.
#define TOVAN_IMPLEMENT_OBJECT_CLASS_DESCRIPTOR(Class, Descriptor)                                  \
    RTTI Class::ms_Type = {};                                                                         \
    static constinit const TypeRegistrationDescriptor s_Registration_##Class = Descriptor;            \
    static const TypeRegistrationDescriptor* const s_RegistrationEntry_##Class                        \
        __attribute__((used, section("tovan_type_registrations"))) = &s_Registration_##Class;
#define IMPLEMENT_OBJECT_CLASS(Class, ...) \
    TOVAN_IMPLEMENT_OBJECT_CLASS_DESCRIPTOR(Class, MakeTypeRegistrationDescriptor<Class>(ClassRegistration __VA_ARGS__))

// The attribute table of a class: one constant entry per attribute, each with a non-null value.
template<class Attribute>
inline constexpr bool kClassAttributePresent = true;
template<class... Attributes>
inline constexpr TypeAttribute kClassAttributeTable[] = {TypeAttribute{&Attributes::ms_AttributeType, &kClassAttributePresent<Attributes>}...};

template<class... Attributes>
constexpr TypeRegistrationDescriptor WithClassAttributes(TypeRegistrationDescriptor descriptor)
{
    descriptor.init.attributes = kClassAttributeTable<Attributes...>;
    descriptor.init.attributeCount = sizeof...(Attributes);
    return descriptor;
}

// The same with the class's attributes, a parenthesised list of attribute types (ClassAttributes.h):
//   IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(ResourceManager, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 147})
#define TOVAN_ATTRIBUTE_LIST(...) __VA_ARGS__
#define IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Class, Attributes, ...) \
    TOVAN_IMPLEMENT_OBJECT_CLASS_DESCRIPTOR(Class,                     \
        WithClassAttributes<TOVAN_ATTRIBUTE_LIST Attributes>(MakeTypeRegistrationDescriptor<Class>(ClassRegistration __VA_ARGS__)))

// Defines each transfer virtual of the class as a call of its Transfer template, and compiles the
// template itself for every kind. Classes derived in other files call it as Super::Transfer; left to
// implicit instantiation, an optimiser that inlines it into the virtuals would emit no copy for them.
#define TOVAN_OBJECT_TRANSFER_DEFINITION(Kind, Virtual, Class) \
    void Class::Virtual(Kind& transfer) { Transfer(transfer); } \
    template void Class::Transfer<Kind>(Kind & transfer);
#define IMPLEMENT_TRANSFERS(Class) TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_OBJECT_TRANSFER_DEFINITION, Class)
