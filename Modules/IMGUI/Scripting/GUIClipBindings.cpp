// Script calls of GUIClip, on the clip state of the current GUI state and its current event.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
// Looked up on each call, so a push and its pop meet on the same clip state only if the current
// GUI state has not changed in between.
GUIClipState& Clips()
{
    return GetGUIState().clipState;
}

// The pointer is dereferenced untested: the current GUI state must have an event. Push, Pop,
// Reapply, SetMatrix and SetTransform depend on this; the queries and conversions work without
// one.
InputEvent& CurrentEvent()
{
    return *GetGUIState().event;
}

void GUIClip_INTERNAL_CALL_Internal_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, bool resetOffset)
{
    Clips().Push(CurrentEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset);
}

void GUIClip_Internal_Pop() { Clips().Pop(CurrentEvent()); }
int32_t GUIClip_Internal_GetCount() { return Clips().GetCount(); }
void GUIClip_INTERNAL_CALL_GetTopRect(Rectf* out) { *out = Clips().GetTopRect(); }
// Not a stored flag and unrelated to GUI.enabled: the answer is whether the mouse is inside the
// clip.
bool GUIClip_get_enabled() { return Clips().IsMouseInside(); }
// The argument is both input and output. The result is computed in full before it is written back
// over the point; the other Clip and Unclip calls work the same way.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point) { *point = Clips().Unclip(*point); }
void GUIClip_INTERNAL_get_topmostRect(Rectf* out) { *out = Clips().GetTopmostRect(); }
void GUIClip_INTERNAL_CALL_Unclip_Rect(Rectf* rect) { *rect = Clips().Unclip(*rect); }
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point) { *point = Clips().Clip(*point); }
void GUIClip_INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect) { *rect = Clips().Clip(*rect); }
void GUIClip_Reapply() { Clips().Reapply(CurrentEvent()); }
void GUIClip_INTERNAL_CALL_GetMatrix(Matrix4x4f* out) { *out = Clips().GetMatrix(); }
void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix) { Clips().SetMatrix(CurrentEvent(), *matrix); }

void GUIClip_INTERNAL_CALL_SetTransform(const Matrix4x4f* objectTransform, const Rectf* clipRect)
{
    // Matrix and clip rect are handed over in one call, where SetMatrix passes a matrix alone.
    Clips().SetTransform(CurrentEvent(), *objectTransform, *clipRect);
}

void GUIClip_INTERNAL_get_visibleRect(Rectf* out) { *out = Clips().GetVisibleRect(); }
void GUIClip_Internal_GetAbsoluteMousePosition(Vector2f* out) { *out = Clips().GetAbsoluteMousePosition(); }

// Managed overloads are told apart by a suffix in the name, such as Unclip_Vector2 and
// Unclip_Rect, because each entry is found by name and needs a function of its own.
#define GUICLIP_CALL(name) {"TovanEngine.GUIClip::" #name, reinterpret_cast<const void*>(GUIClip_##name)}
// The null pair has to stay last, as it is the only mark of the table's end.
const InternalCallEntry kGUIClipCalls[] = {
    GUICLIP_CALL(INTERNAL_CALL_Internal_Push),
    GUICLIP_CALL(Internal_Pop),
    GUICLIP_CALL(Internal_GetCount),
    GUICLIP_CALL(INTERNAL_CALL_GetTopRect),
    GUICLIP_CALL(get_enabled),
    GUICLIP_CALL(INTERNAL_CALL_Unclip_Vector2),
    GUICLIP_CALL(INTERNAL_get_topmostRect),
    GUICLIP_CALL(INTERNAL_CALL_Unclip_Rect),
    GUICLIP_CALL(INTERNAL_CALL_Clip_Vector2),
    GUICLIP_CALL(INTERNAL_CALL_Internal_Clip_Rect),
    GUICLIP_CALL(Reapply),
    GUICLIP_CALL(INTERNAL_CALL_GetMatrix),
    GUICLIP_CALL(INTERNAL_CALL_SetMatrix),
    GUICLIP_CALL(INTERNAL_CALL_SetTransform),
    GUICLIP_CALL(INTERNAL_get_visibleRect),
    GUICLIP_CALL(Internal_GetAbsoluteMousePosition),
    {nullptr, nullptr},
};
#undef GUICLIP_CALL
}

const InternalCallEntry* GetGUIClipInternalCalls()
{
    return kGUIClipCalls;
}
