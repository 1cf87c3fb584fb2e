/*
 * Writes native results straight into the fields of a managed List<T>, and reads them back, by
 * byte offsets kept in one shared layout. ResolveScriptingListLayout must succeed before lists can
 * be filled or read, and ForgetScriptingListLayout returns to the refusing state. The two fill
 * functions share a path: Begin provides an item array with enough room, the elements are written,
 * and End publishes the size. They differ in how elements are stored: a raw copy for values, a
 * barrier store for references.
 */
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// Byte offsets from the start of the list object; -1 stands for unresolved.
struct ListLayout
{
    int32_t items;
    int32_t size;
    int32_t version;
};
constinit ListLayout s_Layout = {-1, -1, -1};

template<class T>
T* ListField(ScriptingObjectPtr list, int32_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(list) + offset);
}
}

bool ResolveScriptingListLayout()
{
    // The offsets are taken from the generic definition and used for lists of differing element
    // types: `_items` is a reference whatever the element is.
    ScriptingClassPtr listClass = g_ScriptingRuntime.mono_class_from_name(g_ScriptingRuntime.mono_get_corlib(), "System.Collections.Generic", "List`1");
    ScriptingFieldPtr items = listClass != nullptr ? FindScriptingField(listClass, "_items") : nullptr;
    ScriptingFieldPtr size = listClass != nullptr ? FindScriptingField(listClass, "_size") : nullptr;
    ScriptingFieldPtr version = listClass != nullptr ? FindScriptingField(listClass, "_version") : nullptr;
    if (items == nullptr || size == nullptr || version == nullptr)
    {
        ErrorString("The core library's List`1 lacks one of the fields _items, _size and _version: script lists cannot be filled.");
        s_Layout = {-1, -1, -1};
        return false;
    }
    s_Layout = {GetScriptingFieldOffset(items), GetScriptingFieldOffset(size), GetScriptingFieldOffset(version)};
    return true;
}

void ForgetScriptingListLayout()
{
    s_Layout = {-1, -1, -1};
}

bool GetScriptingListLayout(int32_t& itemsOffset, int32_t& sizeOffset)
{
    itemsOffset = s_Layout.items;
    sizeOffset = s_Layout.size;
    // Testing one offset is enough, because the three are set and cleared together.
    return s_Layout.items >= 0;
}

ScriptingArrayPtr BeginScriptingListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t elementSize, int32_t count)
{
    if (s_Layout.items < 0)
    {
        ErrorString("A script list cannot be filled: the runtime's List layout is unknown.");
        return nullptr;
    }
    if (list == nullptr || count < 0 || elementSize <= 0)
        return nullptr;
    ScriptingArrayPtr items = *ListField<ScriptingArrayPtr>(list, s_Layout.items);
    // An array of 4 is kept for a count of 3 and replaced for a count of 5.
    if (items == nullptr || GetScriptingArrayLength(items) < count)
    {
        items = CreateScriptingArray(elementClass, elementSize, count);
        if (items == nullptr)
            return nullptr;
        // The array is a managed reference inside a managed object, so it is stored through the
        // helper and not by plain assignment.
        StoreScriptingReference(ListField<void>(list, s_Layout.items), reinterpret_cast<ScriptingObjectPtr>(items));
    }
    return items;
}

void EndScriptingListFill(ScriptingObjectPtr list, int32_t count)
{
    *ListField<int32_t>(list, s_Layout.size) = count;
    *ListField<int32_t>(list, s_Layout.version) += 1;
}

bool FillScriptingList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t elementSize, const void* elements, int32_t count)
{
    if (count > 0 && elements == nullptr)
        return false;
    ScriptingArrayPtr items = BeginScriptingListFill(list, elementClass, elementSize, count);
    if (items == nullptr)
        return false;
    // With a count of 0 the source may be null, which memcpy must not be given.
    if (count > 0)
        memcpy(GetScriptingArrayElementPtr(items, 0, elementSize), elements, size_t(count) * size_t(elementSize));
    EndScriptingListFill(list, count);
    return true;
}

bool FillScriptingListWithObjects(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const ScriptingObjectPtr* elements, int32_t count)
{
    if (count > 0 && elements == nullptr)
        return false;
    ScriptingArrayPtr items = BeginScriptingListFill(list, elementClass, int32_t(sizeof(void*)), count);
    if (items == nullptr)
        return false;
    // A block copy would bypass the collector's write barrier, hence the store per element.
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(items, i, elements[i]);
    EndScriptingListFill(list, count);
    return true;
}

bool ReadScriptingList(ScriptingObjectPtr list, ScriptingArrayPtr& items, int32_t& count)
{
    items = nullptr;
    count = 0;
    if (list == nullptr || s_Layout.items < 0)
        return false;
    items = *ListField<ScriptingArrayPtr>(list, s_Layout.items);
    const int32_t size = *ListField<int32_t>(list, s_Layout.size);
    // A list without an item array counts as length 0, so the clamp below yields 0; a size of 5
    // over an array of 4 yields 4.
    const int32_t length = items != nullptr ? GetScriptingArrayLength(items) : 0;
    // The size field is the list's own, but a size past the array would read beyond it.
    count = size < 0 ? 0 : (size > length ? length : size);
    return true;
}

// Returns the whole backing array, including slots past the elements in use. The read's verdict
// can be dropped because a failed read leaves `items` null.
ScriptingArrayPtr ExtractArrayFromScriptingList(ScriptingObjectPtr list)
{
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
    (void)ReadScriptingList(list, items, count);
    return items;
}
