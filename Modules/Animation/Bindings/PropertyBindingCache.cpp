#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
PropertyBindingCache* s_PropertyBindingCache = nullptr;
// The value types binds answer, at hand without a call into the object model (set by the cache).
const RTTI* s_FloatToken = nullptr;
const RTTI* s_BoolToken = nullptr;
// The one bucket that multiplier 0 reaches, for tables without buckets: its slot is no float, so
// a bind of such a table always goes on to the search.
const PropertyTableBucket kNoBuckets = {0, PropertyTableSlot{0}};

uint32_t TextCRC(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

void FlushScriptTablesOnReload()
{
    if (s_PropertyBindingCache != nullptr)
        s_PropertyBindingCache->FlushScriptTables();
}

void ClearTarget(CurveTarget& out)
{
    out.targetPtr = nullptr;
    out.targetObject = nullptr;
    out.kind = kCurveTargetUnbound;
}

// Class tables are small and probed in no order, so comparing sixteen CRCs at a time beats a
// search whose every step waits on the load before it; large tables fall back to the search. The
// whole table is compared without an early exit: where the key sits varies from call to call, so
// a branch on it would mostly mispredict. The CRC array is padded to whole blocks with copies of
// its last CRC, which can only match where that CRC itself matches first; duplicate CRCs answer
// the first, as a lower bound would.
inline __attribute__((always_inline)) uint32_t MatchAttributeBlock(const uint32_t* attributes, __m128i key)
{
    const __m128i* block = reinterpret_cast<const __m128i*>(attributes);
    const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(block), key), _mm_cmpeq_epi32(_mm_loadu_si128(block + 1), key));
    const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(block + 2), key), _mm_cmpeq_epi32(_mm_loadu_si128(block + 3), key));
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

inline __attribute__((always_inline)) uint32_t SearchAttributes(const uint32_t* attributes, uint32_t count, uint32_t attribute)
{
    static_assert(PropertyTable::kAttributeBlock == 16, "one block is compared as four groups of four");
    const __m128i key = _mm_set1_epi32(int32_t(attribute));
    // Most classes have at most one block of animatable fields.
    if (count - 1 < PropertyTable::kAttributeBlock)
    {
        const uint32_t matches = MatchAttributeBlock(attributes, key);
        return matches != 0 ? uint32_t(__builtin_ctz(matches)) : count;
    }
    if (count == 0)
        return 0;
    if (count <= PropertyTable::kScanLimit)
    {
        uint64_t matches = 0;
        for (uint32_t i = 0; i < count; i += PropertyTable::kAttributeBlock)
            matches |= uint64_t(MatchAttributeBlock(attributes + i, key)) << i;
        return matches != 0 ? uint32_t(__builtin_ctzll(matches)) : count;
    }
    const uint32_t* at = std::lower_bound(attributes, attributes + count, attribute);
    return at != attributes + count && *at == attribute ? uint32_t(at - attributes) : count;
}

// The first component whose class index lies in the range of a class and its descendants, as
// GameObject::QueryComponentByType finds it, with the range at hand instead of behind the class
// record.
inline __attribute__((always_inline)) Component* FirstComponentInTypeRange(GameObject& go, uint32_t first, uint32_t count)
{
    const GameObject::Container& list = go.GetComponentContainerInternal();
    const ComponentPair* pairs = list.data();
    const size_t size = list.size();
    // The list starts with the Transform, and the component sought most often comes right after
    // it: the first two entries are tested without the loop.
    if (size != 0 && uint32_t(pairs[0].typeIndex) - first < count)
        return pairs[0].component;
    if (size > 1 && uint32_t(pairs[1].typeIndex) - first < count)
        return pairs[1].component;
    for (size_t i = 2; i < size; ++i)
        if (uint32_t(pairs[i].typeIndex) - first < count)
            return pairs[i].component;
    return nullptr;
}

// The answer for entry `index`, whose slot is slots[index]; the answer as Bind gives it.
inline __attribute__((always_inline)) const RTTI* Answer(const PropertyTable& table, const PropertyTableSlot* slots, uint32_t index,
    const GenericBinding& binding, uint8_t* base, Component& component, CurveTarget& out)
{
    const PropertyTableSlot found = slots[index];
    const int32_t kind = found.Kind();
    out.targetPtr = base + found.Offset();
    out.kind = kind;
    out.targetObject = &component;
    if (!binding.isPPtrCurve && kind == kCurveTargetBool)
        return s_BoolToken;
    if (!binding.isPPtrCurve && kind == kCurveTargetFloat)
        return s_FloatToken;
    if (binding.isPPtrCurve && kind == kCurveTargetObjectReference)
        return table.ReferencedTypes()[index];
    ClearTarget(out);
    return nullptr;
}

// The search of the sorted CRCs, for tables without buckets and for the rare answers the buckets
// do not hold: out of line and reached by a tail call, so that the bucket path keeps everything
// in registers it need not save.
__attribute__((noinline)) const RTTI* LookupBySearch(const PropertyTable& table, const GenericBinding& binding, uint8_t* base,
    Component& component, CurveTarget& out)
{
    const uint32_t index = SearchAttributes(table.Attributes(), table.count, binding.attribute);
    if (index >= table.count)
    {
        ClearTarget(out);
        return nullptr;
    }
    return Answer(table, table.Slots(), index, binding, base, component, out);
}

// The lookup of one binding in one table whose bucket multiplier the caller holds (0 for none).
// Inlined into each bind: a bind is a few dozen instructions, and calls and register saves would
// double them.
inline __attribute__((always_inline)) const RTTI* Lookup(const PropertyTable& table, uint32_t hashMultiplier, const GenericBinding& binding,
    uint8_t* base, Component& component, CurveTarget& out)
{
    if (hashMultiplier == 0)
        return LookupBySearch(table, binding, base, component, out);
    const PropertyTableSlot* slot = FindHashedPropertySlot(table, hashMultiplier, binding.attribute);
    if (slot == nullptr)
    {
        ClearTarget(out);
        return nullptr;
    }
    // Object-reference answers need the entry's referenced class, which the buckets do not keep.
    if (binding.isPPtrCurve)
        return LookupBySearch(table, binding, base, component, out);
    const PropertyTableSlot found = *slot;
    const int32_t kind = found.Kind();
    out.targetPtr = base + found.Offset();
    out.kind = kind;
    out.targetObject = &component;
    if (kind == kCurveTargetBool)
        return s_BoolToken;
    if (kind == kCurveTargetFloat)
        return s_FloatToken;
    ClearTarget(out);
    return nullptr;
}

// The first behaviour of the game object running `scriptClass` or a class derived from it.
MonoBehaviour* FindBehaviourOfClass(GameObject& go, ScriptingClassPtr scriptClass)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        ScriptingClassPtr klass = behaviour.GetClass();
        if (klass != nullptr && (klass == scriptClass || IsScriptingSubclassOf(klass, scriptClass)))
            return &behaviour;
    }
    return nullptr;
}

MonoBehaviour* FindBehaviourWithScript(GameObject& go, InstanceID script)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (component.Is<MonoBehaviour>() && static_cast<MonoBehaviour&>(component).GetScriptInstanceID() == script)
            return static_cast<MonoBehaviour*>(&component);
    }
    return nullptr;
}

MonoScript* ScriptOfID(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}
}

const RTTI* GetFloatValueToken() { return GetFloatMessageParameterType(); }
const RTTI* GetBoolValueToken() { return GetBoolMessageParameterType(); }

PropertyBindingCache::PropertyBindingCache()
    : m_Registered(kMemDynamicArray), m_ClassTables(kMemDynamicArray), m_ScriptTables(kMemDynamicArray), m_ActiveAttribute(TextCRC("m_IsActive"))
{
    s_FloatToken = GetFloatValueToken();
    s_BoolToken = GetBoolValueToken();
    // Each empty slot holds an id that leads to another slot: no bind that looks at this slot can
    // carry it, so a matching id alone means a filled slot.
    for (uint32_t slot = 0; slot < kRecentClassSlots; ++slot)
    {
        int32_t id = 0;
        while (RecentClassSlot(id) == slot)
            ++id;
        m_RecentClasses[slot] = RecentClass{id, 0, 0, 0, &kNoBuckets, nullptr};
    }
}

PropertyBindingCache::~PropertyBindingCache()
{
    for (PropertyTable* table : m_ClassTables)
        DestroyPropertyTable(table);
    FlushScriptTables();
}

void PropertyBindingCache::FlushScriptTables()
{
    for (PropertyTable* table : m_ScriptTables)
        DestroyPropertyTable(table);
    m_ScriptTables.clear_dealloc();
}

void PropertyBindingCache::CreateGenericBinding(const char* path, const RTTI* type, InstanceID script, const char* attribute,
    bool isPPtrCurve, GenericBinding& out) const
{
    out.path = TextCRC(path);
    out.attribute = TextCRC(attribute);
    out.typeID = type != nullptr ? type->persistentTypeID : -1;
    out.script.SetInstanceID(script);
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    if (type == nullptr)
        return;
    if (!isPPtrCurve && type->persistentTypeID == kAnimatorPersistentTypeID)
    {
        const int32_t slot = FindAnimationSetSlot(out.attribute);
        if (slot != -1)
        {
            out.attribute = uint32_t(slot);
            out.customType = kAnimatorCustomType;
            return;
        }
    }
    for (const RegisteredBinding& registered : m_Registered)
    {
        AnimatedPropertyHandler* handler = m_CustomBindings[registered.index];
        if (handler == nullptr || !(type == registered.type || type->IsDerivedFrom(registered.type)))
            continue;
        PropertyCurveBinding parsed{out.attribute, isPPtrCurve};
        if (handler->ParseAttribute(attribute, isPPtrCurve, parsed))
        {
            out.attribute = parsed.attribute;
            out.customType = uint8_t(registered.index);
            return;
        }
    }
}

void PropertyBindingCache::CreateTransformBinding(const char* path, int32_t channel, GenericBinding& out)
{
    out.path = TextCRC(path);
    out.attribute = uint32_t(channel);
    out.typeID = Transform::GetTypeStatic()->persistentTypeID;
    out.script.SetInstanceID(kInstanceIDNone);
    out.customType = 0;
    out.isPPtrCurve = 0;
}

bool PropertyBindingCache::IsAnimatorBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorPersistentTypeID && binding.customType == kAnimatorCustomType;
}

void PropertyBindingCache::RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* binding)
{
    if (index < 0 || index >= kCustomBindingSlots)
    {
        ErrorStringFormat("Animation binding index %d is outside 0 to %d", index, kCustomBindingSlots - 1);
        return;
    }
    m_Registered.push_back(RegisteredBinding{&type, index});
    m_CustomBindings[index] = binding;
}

void PropertyBindingCache::UnregisterCustomBinding(int32_t index)
{
    if (index < 0 || index >= kCustomBindingSlots)
        return;
    m_CustomBindings[index] = nullptr;
    for (size_t i = 0; i < m_Registered.size();)
    {
        if (m_Registered[i].index == index)
            m_Registered.erase(m_Registered.begin() + i);
        else
            ++i;
    }
}

AnimatedPropertyHandler* PropertyBindingCache::GetCustomBinding(int32_t index) const
{
    return index >= 0 && index < kCustomBindingSlots ? m_CustomBindings[index] : nullptr;
}

const PropertyTable* PropertyBindingCache::GetClassTable(const RTTI* type) const
{
    return type != nullptr && type->runtimeTypeIndex < m_ClassTables.size() ? m_ClassTables[type->runtimeTypeIndex] : nullptr;
}

// The path of nearly every bind after the first of its class: a float field of a native class
// met before, the class's component right after the Transform, its CRC in its bucket. It is kept
// to a few dozen instructions without calls; every other answer comes from BindRecent or
// BindDispatch, reached by tail calls. Only classes that reach BindNative are ever
// entered, so a hit means the dispatch would have chosen BindNative. Class records never move
// once registered and a class's table is built once, so a slot filled for an id stays right for
// the cache's lifetime.
const RTTI* PropertyBindingCache::Bind(const GenericBinding& binding, Transform& target, CurveTarget& out)
{
    GameObject* go = target.GetGameObjectPtr();
    const RecentClass& recent = m_RecentClasses[RecentClassSlot(binding.typeID)];
    if (__builtin_expect(go == nullptr || (binding.customType | binding.isPPtrCurve) != 0 || recent.persistentTypeID != binding.typeID, 0))
        return BindDispatch(binding, target, out, false);
    const GameObject::Container& list = go->GetComponentContainerInternal();
    const ComponentPair* pairs = list.data();
    const PropertyTableBucket& bucket = recent.buckets[PropertyTable::Bucket(binding.attribute, recent.hashMultiplier)];
    const PropertyTableSlot found = bucket.slot;
    if (__builtin_expect(list.size() < 2 || uint32_t(pairs[0].typeIndex) - recent.firstTypeIndex < recent.typeIndexCount
            || uint32_t(pairs[1].typeIndex) - recent.firstTypeIndex >= recent.typeIndexCount || pairs[1].component == nullptr
            || bucket.attribute != binding.attribute || found.Kind() != kCurveTargetFloat, 0))
        return BindRecent(recent, binding, *go, out);
    Component* component = pairs[1].component;
    out.targetPtr = reinterpret_cast<uint8_t*>(component) + found.Offset();
    out.kind = kCurveTargetFloat;
    out.targetObject = component;
    return s_FloatToken;
}

const RTTI* PropertyBindingCache::BindObjectReference(const GenericBinding& binding, Transform& target, CurveTarget& out)
{
    return BindDispatch(binding, target, out, true);
}

// A class met before whose bind the path above does not answer: its component found wherever it
// sits, the binding looked up in full.
const RTTI* PropertyBindingCache::BindRecent(const RecentClass& recent, const GenericBinding& binding, GameObject& go, CurveTarget& out)
{
    Component* component = FirstComponentInTypeRange(go, recent.firstTypeIndex, recent.typeIndexCount);
    if (component == nullptr)
        return nullptr;
    return Lookup(*recent.table, recent.hashMultiplier, binding, reinterpret_cast<uint8_t*>(component), *component, out);
}

const RTTI* PropertyBindingCache::BindDispatch(const GenericBinding& binding, Transform& target, CurveTarget& out, bool objectReference)
{
    GameObject* go = target.GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    if (!objectReference && binding.customType == 0)
    {
        const RecentClass& recent = m_RecentClasses[RecentClassSlot(binding.typeID)];
        if (recent.persistentTypeID == binding.typeID)
            return BindRecent(recent, binding, *go, out);
    }
    // Animator curves (customType 8) are the Animator's own values, not a registered handler's.
    if (!objectReference && binding.typeID == kAnimatorPersistentTypeID)
        return GetFloatValueToken();
    if (binding.customType != 0)
        return BindCustom(binding, target, out);
    if (binding.typeID == MonoBehaviour::GetTypeStatic()->persistentTypeID)
        return BindScript(binding, target, out);
    if (objectReference)
        return nullptr;
    if (binding.typeID == GameObject::GetTypeStatic()->persistentTypeID)
    {
        // The root's own game object is the animated object itself: animation never switches it off.
        if (binding.attribute != m_ActiveAttribute || binding.path == 0)
            return nullptr;
        out.targetPtr = nullptr;
        out.kind = kCurveTargetGameObjectActive;
        out.targetObject = go;
        return GetBoolValueToken();
    }
    return BindNative(binding, target, out);
}

// A native class not met before (or whose slot another class took): found by its id, its table
// built on first use, and entered for the binds that follow.
const RTTI* PropertyBindingCache::BindNative(const GenericBinding& binding, Transform& target, CurveTarget& out)
{
    const RTTI* type = FindTypeByPersistentID(binding.typeID);
    if (type == nullptr || type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned)
        return nullptr;
    Component* component = target.GetGameObject().QueryComponentByType(type);
    if (component == nullptr)
        return nullptr;
    const uint32_t index = type->runtimeTypeIndex;
    if (index >= m_ClassTables.size())
        m_ClassTables.resize_initialized(index + 1, nullptr);
    if (m_ClassTables[index] == nullptr)
    {
        m_ClassTables[index] = BuildPropertyTable(*component, nullptr, nullptr);
        ++m_ClassTableBuilds;
    }
    const PropertyTable& table = *m_ClassTables[index];
    RecentClass& recent = m_RecentClasses[RecentClassSlot(binding.typeID)];
    recent = RecentClass{binding.typeID, type->runtimeTypeIndex, type->descendantCount, table.hashMultiplier,
        table.hashMultiplier != 0 ? table.Buckets() : &kNoBuckets, &table};
    return Lookup(table, recent.hashMultiplier, binding, reinterpret_cast<uint8_t*>(component), *component, out);
}

const RTTI* PropertyBindingCache::BindScript(const GenericBinding& binding, Transform& target, CurveTarget& out)
{
    MonoScript* script = ScriptOfID(binding.script.GetInstanceID());
    ScriptingClassPtr scriptClass = script != nullptr ? script->GetClass() : nullptr;
    MonoBehaviour* behaviour = scriptClass != nullptr ? FindBehaviourOfClass(target.GetGameObject(), scriptClass) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        ClearTarget(out);
        return nullptr;
    }
    ScriptingClassPtr klass = behaviour->GetClass();
    PropertyTable* table = nullptr;
    for (PropertyTable* candidate : m_ScriptTables)
        if (candidate->scriptClass == klass)
            table = candidate;
    if (table == nullptr)
    {
        table = BuildPropertyTable(*behaviour, instance, klass);
        m_ScriptTables.push_back(table);
    }
    return Lookup(*table, table->hashMultiplier, binding, reinterpret_cast<uint8_t*>(instance), *behaviour, out);
}

const RTTI* PropertyBindingCache::BindCustom(const GenericBinding& binding, Transform& target, CurveTarget& out)
{
    // Stored bindings carry any byte here; only registered slots serve.
    AnimatedPropertyHandler* handler = GetCustomBinding(binding.customType);
    if (handler == nullptr)
        return nullptr;
    GameObject& go = target.GetGameObject();
    Component* component = nullptr;
    if (binding.typeID == MonoBehaviour::GetTypeStatic()->persistentTypeID)
        component = FindBehaviourWithScript(go, binding.script.GetInstanceID());
    else if (const RTTI* type = FindTypeByPersistentID(binding.typeID))
        component = go.QueryComponentByType(type);
    if (component == nullptr)
        return nullptr;
    uint32_t resolved = 0;
    const RTTI* valueType = handler->ResolveAttribute(PropertyCurveBinding{binding.attribute, binding.isPPtrCurve != 0}, resolved);
    if (valueType == nullptr)
        return nullptr;
    out.targetPtr = nullptr;
    out.kind = binding.customType;
    out.customBinding = handler;
    out.customAttribute = resolved;
    out.targetObject = component;
    return valueType;
}

uint32_t FindPropertyTableIndex(const PropertyTable& table, uint32_t attribute)
{
    return SearchAttributes(table.Attributes(), table.count, attribute);
}

void CreatePropertyBindingCache()
{
    if (s_PropertyBindingCache != nullptr)
        return;
    s_PropertyBindingCache = TOVAN_NEW_ALIGNED(PropertyBindingCache, kMemAnimation, 16)();
    GetGlobalCallbacks().didReloadScriptDomain.Register(&FlushScriptTablesOnReload);
}

void DestroyPropertyBindingCache()
{
    if (s_PropertyBindingCache == nullptr)
        return;
    GetGlobalCallbacks().didReloadScriptDomain.Unregister(&FlushScriptTablesOnReload);
    TOVAN_DELETE(s_PropertyBindingCache, kMemAnimation);
    s_PropertyBindingCache = nullptr;
}

PropertyBindingCache* GetPropertyBindingCache() { return s_PropertyBindingCache; }
