// The UIVertex stream helpers: one list of vertices to and from the parallel lists of its fields
// and a list of indices. Every list is filled in place (a new item array only when the old one is
// too short). Checks that raise run before anything is allocated or written, since a raise unwinds
// past native frames: a bad call leaves every list as it was.
#include "Modules/UI/Scripting/UIScriptBindings.h"

#include "Modules/TextRendering/Generator/UIVertex.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The managed UIVertex, field for field, is the text layout's vertex.
using UIVertexRecord = UIVertex;

// Null while no domain holds the text assembly, and then the fill refuses.
ScriptingClassPtr UIVertexClass()
{
    TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    return classes != nullptr ? classes->uiVertex : nullptr;
}
ScriptingClassPtr CoreClass(CoreScriptingClassIndex index) { return GetCoreScriptingClasses().Class(index); }

// A list's items and count; a null list (or one the runtime's layout cannot read) is refused.
struct ListView
{
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
};

bool View(ScriptingObjectPtr list, ListView& view) { return list != nullptr && ReadScriptingList(list, view.items, view.count); }

template<class T>
const T& Element(const ListView& view, int32_t index)
{
    return *static_cast<const T*>(GetScriptingArrayElementPtr(view.items, index, int32_t(sizeof(T))));
}

// Writes field `member` of each vertex into `list` as elements of `elementClass`.
template<class T>
void FillField(ScriptingObjectPtr list, CoreScriptingClassIndex elementClass, const ListView& vertices, T UIVertexRecord::*member)
{
    ScriptingArrayPtr items = BeginScriptingListFill(list, CoreClass(elementClass), int32_t(sizeof(T)), vertices.count);
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < vertices.count; ++i)
        *static_cast<T*>(GetScriptingArrayElementPtr(items, i, int32_t(sizeof(T)))) = Element<UIVertexRecord>(vertices, i).*member;
    EndScriptingListFill(list, vertices.count);
}
} // namespace

void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    // The order of the sources: positions, colors, uv0 to uv3, normals, tangents.
    const ScriptingObjectPtr sources[] = {positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    const char* const names[] = {"positions", "colors", "uv0S", "uv1S", "uv2S", "uv3S", "normals", "tangents"};
    ListView views[8];
    ListView indexView;
    if (vertices == nullptr || !View(indices, indexView))
        RaiseNullReferenceException("The vertex list and the index list must not be null");
    for (int i = 0; i < 8; ++i)
        if (!View(sources[i], views[i]))
            RaiseNullReferenceException("The stream list %s must not be null", names[i]);
    // Every index must name an element of every list (by its count, not its array's length).
    for (int32_t i = 0; i < indexView.count; ++i)
    {
        const int32_t m = Element<int32_t>(indexView, i);
        for (int s = 0; s < 8; ++s)
            if (m < 0 || m >= views[s].count)
                RaiseScriptingExceptionF("System", "ArgumentOutOfRangeException", "Index %d at position %d is outside the %d elements of %s", int(m),
                    int(i), int(views[s].count), names[s]);
    }

    ScriptingClassPtr vertexClass = UIVertexClass();
    if (vertexClass == nullptr)
        return;
    ScriptingArrayPtr items = BeginScriptingListFill(vertices, vertexClass, int32_t(sizeof(UIVertexRecord)), indexView.count);
    if (items == nullptr)
        return;
    // The sources may be the target's own arrays only in a script's error; the scratch copy keeps
    // the reads apart from the writes all the same.
    dynamic_array<UIVertexRecord> built(kMemTempAlloc);
    built.resize_uninitialized(size_t(indexView.count));
    for (int32_t i = 0; i < indexView.count; ++i)
    {
        const int32_t m = Element<int32_t>(indexView, i);
        UIVertexRecord& v = built[size_t(i)];
        v.position = Element<Vector3f>(views[0], m);
        v.color = Element<ColorRGBA32>(views[1], m);
        v.uv0 = Element<Vector2f>(views[2], m);
        v.uv1 = Element<Vector2f>(views[3], m);
        v.uv2 = Element<Vector2f>(views[4], m);
        v.uv3 = Element<Vector2f>(views[5], m);
        v.normal = Element<Vector3f>(views[6], m);
        v.tangent = Element<Vector4f>(views[7], m);
    }
    for (int32_t i = 0; i < indexView.count; ++i)
        *static_cast<UIVertexRecord*>(GetScriptingArrayElementPtr(items, i, int32_t(sizeof(UIVertexRecord)))) = built[size_t(i)];
    EndScriptingListFill(vertices, indexView.count);
}

void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents)
{
    ListView view;
    const ScriptingObjectPtr targets[] = {positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    if (!View(vertices, view))
        RaiseNullReferenceException("The vertex list must not be null");
    for (ScriptingObjectPtr target : targets)
        if (target == nullptr)
            RaiseNullReferenceException("A stream list must not be null");
    FillField(positions, kCoreVector3, view, &UIVertexRecord::position);
    FillField(colors, kCoreColor32, view, &UIVertexRecord::color);
    FillField(uv0S, kCoreVector2, view, &UIVertexRecord::uv0);
    FillField(uv1S, kCoreVector2, view, &UIVertexRecord::uv1);
    FillField(uv2S, kCoreVector2, view, &UIVertexRecord::uv2);
    FillField(uv3S, kCoreVector2, view, &UIVertexRecord::uv3);
    FillField(normals, kCoreVector3, view, &UIVertexRecord::normal);
    FillField(tangents, kCoreVector4, view, &UIVertexRecord::tangent);
}

void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    ListView view;
    if (!View(vertices, view) || indices == nullptr)
        RaiseNullReferenceException("The vertex list and the index list must not be null");
    ScriptingArrayPtr items = BeginScriptingListFill(indices, GetCommonScriptingClasses().Class(kCommonInt32), int32_t(sizeof(int32_t)), view.count);
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < view.count; ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(items, i, int32_t(sizeof(int32_t)))) = i;
    EndScriptingListFill(indices, view.count);
}
