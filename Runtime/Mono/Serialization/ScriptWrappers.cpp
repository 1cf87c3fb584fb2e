/*
 * Finds the native value behind the managed wrapper that a field or an array element holds. Where
 * the reference is null, a wrapper is allocated, its default constructor runs, and the reference
 * is stored before the native pointer is handed back. The array functions change the caller's
 * slot, so element calls made after a replacement see the new array.
 */
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
ScriptingObjectPtr NewConstructed(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    RunScriptingDefaultConstructor(object);
    return object;
}
}

void* GetOrCreateWrapperField(const TransferCommandContext& context, const TransferCommandArgs& args)
{
    // Without an instance there is no field to read or to fill.
    if (context.location.base == nullptr)
        return nullptr;
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(args.offset));
    ScriptingObjectPtr wrapper = *slot;
    if (wrapper == nullptr)
    {
        wrapper = NewConstructed(args.elementClass);
        StoreScriptingReference(slot, wrapper);
    }
    return wrapper != nullptr ? GetScriptingObjectCachedPtr(wrapper) : nullptr;
}

void ReplaceSlotArray(ScriptArraySlot& slot, ScriptingClassPtr elementClass, int32_t count)
{
    // Nothing is copied from the old array, so the wrappers it held are not carried over and the
    // element calls make new ones.
    slot.array = CreateScriptingArray(elementClass, GetScriptingArrayElementSize(elementClass), count);
    slot.count = count;
}

void* GetOrCreateWrapperElement(ScriptArraySlot& slot, int32_t index, ScriptingClassPtr elementClass)
{
    ScriptingObjectPtr element = GetScriptingArrayObjectElement(slot.array, index);
    if (element == nullptr)
    {
        element = NewConstructed(elementClass);
        SetScriptingArrayObjectElement(slot.array, index, element);
    }
    return element != nullptr ? GetScriptingObjectCachedPtr(element) : nullptr;
}

void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style)
{
    if (style == nullptr)
        return;
    ScriptingMethodPtr method = FindScriptingMethodInHierarchy("InternalOnAfterDeserialize", GetScriptingObjectClass(style), nullptr);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(style, method);
    invocation.Invoke();
}
