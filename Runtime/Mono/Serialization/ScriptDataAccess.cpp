/*
 * Resolves the managed objects, arrays and engine references that lie behind script fields,
 * starting from an owner location and a field offset. ScriptArrayAccessor hides whether a field is
 * an array or a list: Init must run first, then GetArray gives the current contents and SetArray
 * puts new ones back. References go from instance id to engine object to managed object, pass a
 * class check, and are then stored in a field or an array slot. A wrapper factory shared by the
 * whole file can take over the making of missing wrappers.
 */
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClassKey.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Transfer/TransferFlags.h"

namespace
{
ScriptingWrapperFactory s_WrapperFactory = nullptr;

// Builds a throwaway context so that the offset rule stays in GetFieldAddress alone and is not
// repeated here.
uint8_t* FieldAddress(const ScriptDataLocation& location, int32_t offset)
{
    TransferCommandContext context = { location, nullptr, nullptr, nullptr };
    return context.GetFieldAddress(offset);
}

ScriptingObjectPtr LoadReference(void* slot)
{
    return *static_cast<ScriptingObjectPtr*>(slot);
}

// Gives -1 for a missing field; the accessor takes a negative offset to mean that there is no list
// layout.
int32_t FieldOffsetByName(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field != nullptr ? GetScriptingFieldOffset(field) : -1;
}
}

ScriptDataLocation GetOrCreateFieldObject(const ScriptDataLocation& owner, int32_t fieldOffset, ScriptingClassPtr fieldClass, bool store)
{
    // The result still carries the field's class, so a caller can go on with the type even though
    // there is no object.
    if (owner.base == nullptr)
        return { true, nullptr, fieldClass, -1 };
    TransferCommandContext context = { owner, nullptr, nullptr, nullptr };
    uint8_t* address = context.GetFieldAddress(fieldOffset);
    ScriptingObjectPtr object = LoadReference(address);
    if (object == nullptr)
    {
        object = CreateScriptingObject(fieldClass);
        RunScriptingDefaultConstructor(object);
        // Stored only after the constructor has run, so the field does not hold the object before
        // then. Without `store` the field stays null and the new object is reachable only through
        // the result.
        if (store && object != nullptr)
            StoreScriptingReference(address, object);
    }
    return { true, object, fieldClass, -1 };
}

ScriptDataLocation GetOrCreateFieldObject(const ScriptDataLocation& owner, ScriptingFieldPtr field, bool store)
{
    return GetOrCreateFieldObject(owner, GetScriptingFieldOffset(field), GetScriptingFieldClass(field), store);
}

ScriptingClassPtr ScriptArrayAccessor::GetFieldElementClass(ScriptingFieldPtr field, ScriptingClassPtr fieldClass)
{
    // A list's own type does not name an array, so the element class is taken from the type of its
    // item array: for a list of int that is int[], which leads to Int32. An array field's type
    // leads there directly.
    if (IsGenericList(fieldClass))
    {
        ScriptingFieldPtr items = FindScriptingField(fieldClass, "_items");
        if (items == nullptr)
            items = GetGenericListItemsField(fieldClass);
        return items != nullptr ? GetScriptingTypeClass(GetScriptingFieldType(items)) : nullptr;
    }
    return GetScriptingTypeClass(GetScriptingFieldType(field));
}

void ScriptArrayAccessor::GetListLayout(ScriptingClassPtr fieldClass, int32_t& itemsOffset, int32_t& sizeOffset)
{
    // Set before the early return, so a class that is no list leaves both at -1, which Init and
    // ArrayFieldAddress treat as a plain array.
    itemsOffset = -1;
    sizeOffset = -1;
    if (fieldClass == nullptr || !IsGenericList(fieldClass))
        return;
    itemsOffset = FieldOffsetByName(fieldClass, "_items");
    sizeOffset = FieldOffsetByName(fieldClass, "_size");
}

void ScriptArrayAccessor::Init(const ScriptDataLocation& owner, const TransferCommandArgs& args)
{
    m_Owner = owner;
    m_FieldOffset = args.offset;
    m_List = nullptr;
    m_ItemsOffset = args.listItemsOffset;
    m_SizeOffset = args.listSizeOffset;
    m_ElementClass = args.elementClass;
    m_NewList = false;
    // Plain arrays stop here with m_List null. So does a field without an owner, for which no list
    // is made.
    if (m_ItemsOffset < 0 || m_SizeOffset < 0 || owner.base == nullptr)
        return;
    m_NewList = LoadReference(FieldAddress(owner, args.offset)) == nullptr;
    // Made with `store` off, so a null list field stays null until SetArray runs. A caller that
    // ends up with nothing to store leaves the field untouched.
    m_List = static_cast<ScriptingObjectPtr>(GetOrCreateFieldObject(owner, args.offset, args.typeClass, false).base);
}

uint8_t* ScriptArrayAccessor::ArrayFieldAddress() const
{
    // For a list the address lies inside the list object, not in the owner. A list without an
    // object or a known count offset has no address, and GetArray and SetArray then do nothing
    // with it.
    if (m_ItemsOffset >= 0)
        return m_List != nullptr && m_SizeOffset >= 0 ? reinterpret_cast<uint8_t*>(m_List) + m_ItemsOffset : nullptr;
    return m_Owner.base != nullptr ? FieldAddress(m_Owner, m_FieldOffset) : nullptr;
}

ScriptArraySlot ScriptArrayAccessor::GetArray() const
{
    uint8_t* address = ArrayFieldAddress();
    ScriptingArrayPtr array = address != nullptr ? reinterpret_cast<ScriptingArrayPtr>(LoadReference(address)) : nullptr;
    // A count of -1 marks a missing array and keeps it apart from an existing empty one, whose
    // count is 0.
    if (array == nullptr)
        return { nullptr, -1 };
    // The item array is usually longer than the list, so the count comes from the list's own
    // field: 3 items in an array of 8 give 3.
    if (m_ItemsOffset >= 0)
        return { array, *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(m_List) + m_SizeOffset) };
    return { array, GetScriptingArrayLengthUnchecked(array) };
}

void ScriptArrayAccessor::SetArray(ScriptingArrayPtr array, int32_t count)
{
    uint8_t* address = ArrayFieldAddress();
    if (address == nullptr)
        return;
    StoreScriptingReference(address, reinterpret_cast<ScriptingObjectPtr>(array));
    if (m_ItemsOffset < 0)
        return;
    *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(m_List) + m_SizeOffset) = count;
    // Comes last, so a list made by Init reaches the field with its array and count already set.
    // For a list the field held before, this stores the same reference again.
    StoreScriptingReference(FieldAddress(m_Owner, m_FieldOffset), m_List);
}

void SetScriptingWrapperFactory(ScriptingWrapperFactory factory)
{
    s_WrapperFactory = factory;
}

ScriptingObjectPtr TransferInstanceIDToScriptingObject(int32_t id, ScriptingClassPtr fieldClass, uint32_t transferFlags,
    ScriptReferenceResolution* resolution)
{
    *resolution = kScriptReferenceResolved;
    // Id 0 and an id with no object both return null while the resolution stays
    // kScriptReferenceResolved, so neither causes a warning.
    if (id == 0)
        return nullptr;
    Object* object = InstanceIDToObjectForTransfer(id, (transferFlags & kThreadedSerialization) != 0);
    if (object == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = static_cast<ScriptingObjectPtr>(object->GetScriptingHandle().GetTarget());
    // An object no script has touched yet gets its wrapper now, under the object mutex when the
    // read runs off the main thread, so a loaded reference never reads as null. A script behaviour
    // has no wrapper but its script instance, made from its script when the file holds the
    // behaviour after the reference.
    if (managed == nullptr && object->Is<MonoBehaviour>())
        managed = static_cast<MonoBehaviour*>(object)->GetOrMakeInstanceForReference();
    else if (managed == nullptr)
        managed = s_WrapperFactory != nullptr ? s_WrapperFactory(object) : InstanceIDToScriptingObjectForTransfer(id, transferFlags);
    // A null `fieldClass` switches the check off, and a null managed object skips it, so a
    // mismatch is reported only for an object that really exists.
    if (managed != nullptr && fieldClass != nullptr && !IsScriptingSubclassOf(GetScriptingObjectClass(managed), fieldClass))
    {
        *resolution = kScriptReferenceClassMismatch;
        return nullptr;
    }
    return managed;
}

void LogScriptReferenceClassMismatch(const TransferCommandArgs& args)
{
    WarningStringFormat("The serialized reference of field '%s' names an object that is not a '%s'; the field is set to null.",
        args.name, GetScriptingClassName(args.elementClass));
}

void StoreReadScriptReference(const TransferCommandContext& context, const TransferCommandArgs& args, int32_t id, uint32_t transferFlags)
{
    ScriptReferenceResolution resolution;
    ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(id, args.elementClass, transferFlags, &resolution);
    if (resolution == kScriptReferenceClassMismatch)
        LogScriptReferenceClassMismatch(args);
    // Runs for a null result as well, so a reference that cannot be resolved clears what the field
    // held before.
    StoreScriptingReference(context.GetFieldAddress(args.offset), object);
}

void StoreReadScriptReferences(ScriptArraySlot& slot, const TransferCommandArgs& args, const ScriptStoredReference* references, int32_t count,
    uint32_t transferFlags)
{
    // May replace the array in `slot`. Only the slot is updated here, not the field, so the caller
    // still has to hand a new array over to it.
    EnsureSlotArray(slot, args.elementClass, count);
    bool mismatch = false;
    // Stops at once when there is no array to fill.
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
    {
        ScriptReferenceResolution resolution;
        ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(references[i].id, args.elementClass, transferFlags, &resolution);
        mismatch = mismatch || resolution == kScriptReferenceClassMismatch;
        // Null results are stored too; otherwise an array reused because its count matched would
        // keep old references in those places.
        SetScriptingArrayObjectElement(slot.array, i, object);
    }
    if (mismatch)
        LogScriptReferenceClassMismatch(args);
}
