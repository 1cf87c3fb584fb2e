#pragma once
// Managed wrappers of native values (AnimationCurve, Gradient, RectOffset, GUIStyle): the
// wrapper's first field points to its native value, which the wrapper's parameterless
// constructor makes through an internal call taking the wrapper itself, so managed code never
// hands the engine an address.
#include <cstdint>
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"

// The wrapper a field holds, made with its default constructor and stored when the field holds
// null; its native value (null when the constructor made none).
void* GetOrCreateWrapperField(const TransferCommandContext& context, const TransferCommandArgs& args);
// Element i of the slot's array, made and stored when null; its native value or null.
void* GetOrCreateWrapperElement(ScriptArraySlot& slot, int32_t index, ScriptingClassPtr elementClass);
// Stores a new array of `count` elements and its count into the slot.
void ReplaceSlotArray(ScriptArraySlot& slot, ScriptingClassPtr elementClass, int32_t count);
// A new array of `count` elements when the slot's count differs (inline: the counts nearly
// always agree, and every array read asks).
inline void EnsureSlotArray(ScriptArraySlot& slot, ScriptingClassPtr elementClass, int32_t count)
{
    if (slot.count != count)
        ReplaceSlotArray(slot, elementClass, count);
}

// Copies native values into the wrappers of the slot's array (a new array when the counts
// differ, a new wrapper for every null element).
template<class T>
void CopyToManagedWrappers(const T* values, int32_t count, ScriptArraySlot& slot, ScriptingClassPtr elementClass)
{
    EnsureSlotArray(slot, elementClass, count);
    for (int32_t i = 0; i < count; ++i)
        if (T* native = static_cast<T*>(GetOrCreateWrapperElement(slot, i, elementClass)))
            *native = values[i];
}

// Calls the style's "InternalOnAfterDeserialize" when it has one; exceptions are logged.
void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style);
