// Script calls of GUIStyle and GUIStyleState over the native style record that script data also
// reads into. Every member that needs its record checks the managed object and its pointer first
// ("GetRef"); state and offset indices outside their ranges raise IndexOutOfRangeException and
// change nothing.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/IMGUI/Scripting/GUIContentConversion.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Size of the table in OffsetOf and the limit its callers check against; the two must change
// together.
const int32_t kRectOffsetCount = 4;

// The cached pointer carries no type, so the caller's choice of Record must fit the managed class;
// a wrong one would read foreign memory. RaisePending has to leave the function on failure, before
// the dereference.
template<class Record>
Record& Receiver(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    Record* record = static_cast<Record*>(ResolveHandleReceiver(self, pending));
    RaisePending(pending);
    return *record;
}

GUIStyle& Style(ScriptingObjectPtr self) { return Receiver<GUIStyle>(self); }
GUIStyleState& StyleState(ScriptingObjectPtr self) { return Receiver<GUIStyleState>(self); }

// Maps 0 to border, 1 to margin, 2 to padding and 3 to overflow, an order the managed side's
// indices depend on. The index is not checked here, so callers run CheckIndex first. The result
// refers into the style itself.
RectOffset& OffsetOf(GUIStyle& style, int32_t index)
{
    RectOffset* offsets[kRectOffsetCount] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return *offsets[index];
}

// The count is exclusive while the message names the last valid index: with a count of 4, index 4
// raises "Index 4 is outside 0 to 3".
void CheckIndex(int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("Index %d is outside 0 to %d", int(index), int(count - 1));
}

// Takes void* so that it can serve as the deleter of the held records. The cast back lets the
// right destructor run, and the label must match the one InitRecord allocates with.
template<class Record>
void DeleteStyleRecord(void* record)
{
    TOVAN_DELETE(static_cast<Record*>(record), kMemIMGUI);
}

// The records script styles and states own (a state borrowed from its style is not among them).
template<class Record>
ScriptHeldRecords& HeldStyleRecords()
{
    // The deleter is the template argument, so styles and style states each get their own
    // instantiation and are freed as what they are.
    return ScriptHeldRecordsOf<&DeleteStyleRecord<Record>>();
}

// Creates a default record when source is null and a copy of source otherwise. The null check on
// self comes before the allocation, so that raising leaves no record without an owner.
template<class Record>
void InitRecord(ScriptingObjectPtr self, const Record* source)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // A repeated Init keeps the existing record, and with it whatever the script has already set.
    if (GetScriptingObjectCachedPtr(self) != nullptr)
        return;
    // The record is handed over through AdoptFor and not by a bare pointer write, because
    // CleanupRecord frees only what the held records know.
    HeldStyleRecords<Record>().AdoptFor(self, source != nullptr ? TOVAN_NEW(Record, kMemIMGUI)(*source) : TOVAN_NEW(Record, kMemIMGUI)());
}

// Runs on the runtime's finalizer thread; the record is detached before it is freed, and one the
// runtime's shutdown already freed is left alone.
template<class Record>
void CleanupRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Has to be read before the next line clears it.
    Record* record = static_cast<Record*>(GetScriptingObjectCachedPtr(self));
    SetScriptingObjectCachedPtr(self, nullptr);
    // Remove decides who frees: only a record still held is deleted. A state borrowed from a style
    // was never held, so its memory stays with the style.
    if (HeldStyleRecords<Record>().Remove(record))
        DeleteStyleRecord<Record>(record);
}

void GUIStyle_Init(ScriptingObjectPtr self) { InitRecord<GUIStyle>(self, nullptr); }
// The source is resolved before InitRecord looks at self, so a bad source raises even if self
// already has a record.
void GUIStyle_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other) { InitRecord<GUIStyle>(self, &Style(other)); }
void GUIStyle_Cleanup(ScriptingObjectPtr self) { CleanupRecord<GUIStyle>(self); }

ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self) { return CreateScriptingStringFromEngineString(Style(self).m_Name); }

void GUIStyle_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GUIStyle& style = Style(self);
    style.m_Name = ScriptingStringToUtf8(name);
}

void* GUIStyle_INTERNAL_CALL_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, GUIStyle::kStateCount);
    // The address lies inside the style, so it is valid only as long as the style's record. A
    // managed state built on it changes the style directly and must not free it.
    return &style.m_States[index];
}

void GUIStyle_AssignStyleState(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr source)
{
    GUIStyle& style = Style(self);
    // Style, source and index are all checked before the assignment, so a failure leaves the style
    // as it was. With both a bad source and a bad index, the source is reported.
    const GUIStyleState& state = StyleState(source);
    CheckIndex(index, GUIStyle::kStateCount);
    // Copied by value: later changes to the source state do not reach this style.
    style.m_States[index] = state;
}

void* GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    CheckIndex(index, kRectOffsetCount);
    // As with the style states, the script gets an address inside the style, and writes through it
    // change the style at once.
    return &OffsetOf(style, index);
}

void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr source)
{
    GUIStyle& style = Style(self);
    // Rect offsets are managed handle objects too, so the same receiver check serves them,
    // although their own calls are not among those registered here.
    const RectOffset& offset = Receiver<RectOffset>(source);
    CheckIndex(index, kRectOffsetCount);
    OffsetOf(style, index) = offset;
}

// Each use defines a getter and a setter whose names STYLE_FIELD_CALLS pastes together again in
// the table. Every access resolves the receiver anew, and the values are stored without a range
// check.
#define STYLE_INT_FIELD(property, member) \
    int32_t GUIStyle_get_##property(ScriptingObjectPtr self) { return Style(self).member; } \
    void GUIStyle_set_##property(ScriptingObjectPtr self, int32_t value) { Style(self).member = value; }
#define STYLE_FLOAT_FIELD(property, member) \
    float GUIStyle_get_##property(ScriptingObjectPtr self) { return Style(self).member; } \
    void GUIStyle_set_##property(ScriptingObjectPtr self, float value) { Style(self).member = value; }
#define STYLE_BOOL_FIELD(property, member) \
    bool GUIStyle_get_##property(ScriptingObjectPtr self) { return Style(self).member; } \
    void GUIStyle_set_##property(ScriptingObjectPtr self, bool value) { Style(self).member = value; }
// Vectors travel by pointer and their functions carry the INTERNAL_ prefix, so the table lists
// them one by one and not through STYLE_FIELD_CALLS.
#define STYLE_VECTOR_FIELD(property, member) \
    void GUIStyle_INTERNAL_get_##property(ScriptingObjectPtr self, Vector2f* value) { *value = Style(self).member; } \
    void GUIStyle_INTERNAL_set_##property(ScriptingObjectPtr self, const Vector2f* value) { Style(self).member = *value; }

// This line defines GUIStyle_get_imagePosition and GUIStyle_set_imagePosition. The first argument
// is the managed property, the second the native member, and the two may differ, as with clipping
// and m_TextClipping.
STYLE_INT_FIELD(imagePosition, m_ImagePosition)
STYLE_INT_FIELD(alignment, m_Alignment)
STYLE_BOOL_FIELD(wordWrap, m_WordWrap)
STYLE_INT_FIELD(clipping, m_TextClipping)
STYLE_VECTOR_FIELD(contentOffset, m_ContentOffset)
STYLE_VECTOR_FIELD(Internal_clipOffset, m_ClipOffset)
STYLE_FLOAT_FIELD(fixedWidth, m_FixedWidth)
STYLE_FLOAT_FIELD(fixedHeight, m_FixedHeight)
STYLE_BOOL_FIELD(stretchWidth, m_StretchWidth)
STYLE_BOOL_FIELD(stretchHeight, m_StretchHeight)
STYLE_INT_FIELD(fontSize, m_FontSize)
STYLE_INT_FIELD(fontStyle, m_FontStyle)
STYLE_BOOL_FIELD(richText, m_RichText)

// The rect has no effect: the tooltip is the mouse tooltip.
void GUIStyle_INTERNAL_CALL_SetMouseTooltip(ScriptingStringPtr tooltip, const Rectf*)
{
    // Leaves the keyboard tooltip alone, unlike GUI_Internal_SetTooltip.
    GetGUIState().SetMouseTooltip(UTF16String(tooltip, kMemTempAlloc));
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    GUIManager* manager = GetGUIManagerPtr();
    // The value is the last input time of the current display, so it changes with input and not
    // with the style. Without a manager it is 0.
    return manager != nullptr ? manager->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
}

void GUIStyle_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    // The font is kept as an instance ID, so the style holds no pointer that could outlive the
    // font object.
    Style(self).m_Font = GetInstanceIDFromScriptingObject(font);
}

ScriptingObjectPtr GUIStyle_GetFontInternal(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(Style(self).m_Font);
}

// Never loads: this runs while objects are being loaded.
ScriptingObjectPtr GUIStyle_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self)
{
    // Only objects already in the ID map are found. A font that is not there gives null although
    // the style still stores its ID, so null does not prove that no font is set.
    Object* font = FindObjectInIdMap(Style(self).m_Font);
    return font != nullptr ? GetScriptingWrapper(font) : nullptr;
}

void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
{
    // Null, a managed object without its engine object, and an object that is not a Font all end
    // as a null default font. The type is tested before the cast, which checks nothing itself.
    Object* object = font != nullptr ? GetEngineObjectFromScriptingObject(font) : nullptr;
    SetGUIStyleDefaultFont(object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr);
}

// The argument records the managed side passes by reference; the flags are int32.
struct GUIStyleDrawArguments
{
    // The fields are read straight from the managed struct's memory, so their order and sizes must
    // match it; moving one shifts all that follow.
    GUIStyle* target;
    Rectf position;
    int32_t isHover, isActive, on, hasKeyboardFocus;
};

// Bound to the managed layout in the same way as GUIStyleDrawArguments. The selection range and
// two colours stand between the rect and the flags, so neither record can be read as the other.
struct GUIStyleTextSelectionArguments
{
    GUIStyle* target;
    Rectf position;
    int32_t firstIndex, lastIndex;
    ColorRGBAf cursorColor, selectionColor;
    int32_t isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

// The records carry the style's native pointer, not the managed style.
const GUIStyle& TargetStyle(GUIStyle* target)
{
    // With no managed object to resolve, null is the one failure that can be noticed here; it
    // raises the same "GetRef" exception as a bad receiver.
    if (target == nullptr)
        RaiseNullReferenceException("GetRef");
    return *target;
}

void GUIStyle_Internal_Draw(ScriptingObjectPtr content, GUIStyleDrawArguments* arguments)
{
    const GUIStyle& style = TargetStyle(arguments->target);
    // The managed flags are whole numbers, and any non-zero value counts as set.
    GUIStyleDraw(style, arguments->position, GetTempGUIContent(content), arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
                 arguments->hasKeyboardFocus != 0);
}

void GUIStyle_INTERNAL_CALL_Internal_Draw2(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, int32_t controlID, bool on)
{
    // The style is resolved in a statement of its own because C++ leaves the order of argument
    // evaluation open. This way a bad receiver raises before the shared content is overwritten or
    // a null content is reported. The calls below keep the same order.
    const GUIStyle& style = Style(self);
    GUIStyleDrawForControl(style, *position, GetTempGUIContent(content), controlID, on);
}

// A content of its own, so that drawing a prefix label leaves the shared one alone.
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, int32_t controlID,
                                                     bool on)
{
    const GUIStyle& style = Style(self);
    // Kept between calls and overwritten by each. Its strings are copies, so it does not refer to
    // managed characters after the call has returned.
    static GUIContent s_PrefixContent;
    CopyGUIContent(content, s_PrefixContent);
    GUIStyleDrawForControl(style, *position, s_PrefixContent, controlID, on);
}

void GUIStyle_Internal_DrawWithTextSelection(ScriptingObjectPtr content, GUIStyleTextSelectionArguments* arguments)
{
    // The target is checked before the content is converted, as in Internal_Draw.
    const GUIStyle& style = TargetStyle(arguments->target);
    GUIStyleDrawWithTextSelection(style, arguments->position, GetTempGUIContent(content), arguments->isHover != 0, arguments->isActive != 0,
                                  arguments->on != 0, arguments->hasKeyboardFocus != 0, arguments->drawSelectionAsComposition != 0,
                                  arguments->firstIndex, arguments->lastIndex, arguments->cursorColor, arguments->selectionColor);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, int32_t index,
                                                const ColorRGBAf* cursorColor)
{
    const GUIStyle& style = Style(self);
    // The index is passed on as the script gave it, with no range check here.
    GUIStyleDrawCursor(style, *position, GetTempGUIContent(content), index, *cursorColor);
}

void GUIStyle_Internal_CalcSize(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* result)
{
    const GUIStyle& style = Style(self);
    *result = GUIStyleCalcSize(style, GetTempGUIContent(content));
}

void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(ScriptingObjectPtr self, ScriptingObjectPtr content, const Vector2f* maxSize,
                                                             Vector2f* result)
{
    const GUIStyle& style = Style(self);
    *result = GUIStyleCalcSizeWithConstraints(style, GetTempGUIContent(content), *maxSize);
}

float GUIStyle_Internal_CalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
{
    const GUIStyle& style = Style(self);
    return GUIStyleCalcHeight(style, GetTempGUIContent(content), width);
}

void GUIStyle_Internal_CalcMinMaxWidth(ScriptingObjectPtr self, ScriptingObjectPtr content, float* minWidth, float* maxWidth)
{
    const GUIStyle& style = Style(self);
    // The out pointers become references, so the layout code writes both widths directly into the
    // script's variables.
    GUIStyleCalcMinMaxWidth(style, GetTempGUIContent(content), *minWidth, *maxWidth);
}

// Needs only the style, so the shared content is not touched.
float GUIStyle_Internal_GetLineHeight(ScriptingObjectPtr self) { return GUIStyleGetLineHeight(Style(self)); }

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                                            int32_t index, Vector2f* result)
{
    const GUIStyle& style = Style(self);
    *result = GUIStyleGetCursorPixelPosition(style, *position, GetTempGUIContent(content), index);
}

int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                                             const Vector2f* cursorPixelPosition)
{
    const GUIStyle& style = Style(self);
    // Works in the opposite direction to GetCursorPixelPosition: a point goes in and a string
    // index comes out.
    return GUIStyleGetCursorStringIndex(style, *position, GetTempGUIContent(content), *cursorPixelPosition);
}

int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(ScriptingObjectPtr self, ScriptingStringPtr text, float width)
{
    const GUIStyle& style = Style(self);
    // The text comes as a plain string and not as a GUIContent, so it gets a temporary string of
    // its own and the shared content keeps its value.
    const UTF16String converted(text, kMemTempAlloc);
    return GUIStyleGetNumCharactersThatFitWithinWidth(style, converted, width);
}

// States have no InitCopy; their contents are copied into a style through AssignStyleState.
void GUIStyleState_Init(ScriptingObjectPtr self) { InitRecord<GUIStyleState>(self, nullptr); }
// Also runs for states that point into a style. Those are detached from their managed object but
// not deleted, since they are not among the held records.
void GUIStyleState_Cleanup(ScriptingObjectPtr self) { CleanupRecord<GUIStyleState>(self); }

void GUIStyleState_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Stored as an instance ID, like the style's font.
    StyleState(self).m_Background = GetInstanceIDFromScriptingObject(texture);
}

ScriptingObjectPtr GUIStyleState_GetBackgroundInternal(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(StyleState(self).m_Background);
}

// Never loads: this runs while objects are being loaded.
ScriptingObjectPtr GUIStyleState_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self)
{
    // A texture that is not in the ID map yet gives null, while the state keeps its ID for a later
    // lookup.
    Object* texture = FindObjectInIdMap(StyleState(self).m_Background);
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}

void GUIStyleState_INTERNAL_get_textColor(ScriptingObjectPtr self, ColorRGBAf* value) { *value = StyleState(self).m_TextColor; }
void GUIStyleState_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value) { StyleState(self).m_TextColor = *value; }

// STYLE_CALL(Init) gives "TovanEngine.GUIStyle::Init" and GUIStyle_Init. Parameter types are lost
// in the cast, so a change on either side of the boundary must be made on both by hand.
#define STYLE_CALL(name) {"TovanEngine.GUIStyle::" #name, reinterpret_cast<const void*>(GUIStyle_##name)}
// Expands to two entries: fontSize gives get_fontSize and set_fontSize, the pair the field macros
// define.
#define STYLE_FIELD_CALLS(property) STYLE_CALL(get_##property), STYLE_CALL(set_##property)
// A property added with one of the field macros needs its line here as well, before the closing
// null pair that marks the end.
const InternalCallEntry kGUIStyleCalls[] = {
    STYLE_CALL(Init),
    STYLE_CALL(InitCopy),
    STYLE_CALL(Cleanup),
    STYLE_CALL(get_name),
    STYLE_CALL(set_name),
    STYLE_CALL(INTERNAL_CALL_GetStyleStatePtr),
    STYLE_CALL(AssignStyleState),
    STYLE_CALL(INTERNAL_CALL_GetRectOffsetPtr),
    STYLE_CALL(AssignRectOffset),
    STYLE_FIELD_CALLS(imagePosition),
    STYLE_FIELD_CALLS(alignment),
    STYLE_FIELD_CALLS(wordWrap),
    STYLE_FIELD_CALLS(clipping),
    STYLE_CALL(INTERNAL_get_contentOffset),
    STYLE_CALL(INTERNAL_set_contentOffset),
    STYLE_CALL(INTERNAL_get_Internal_clipOffset),
    STYLE_CALL(INTERNAL_set_Internal_clipOffset),
    STYLE_FIELD_CALLS(fixedWidth),
    STYLE_FIELD_CALLS(fixedHeight),
    STYLE_FIELD_CALLS(stretchWidth),
    STYLE_FIELD_CALLS(stretchHeight),
    STYLE_FIELD_CALLS(fontSize),
    STYLE_FIELD_CALLS(fontStyle),
    STYLE_FIELD_CALLS(richText),
    STYLE_CALL(INTERNAL_CALL_SetMouseTooltip),
    STYLE_CALL(Internal_GetCursorFlashOffset),
    STYLE_CALL(SetFontInternal),
    STYLE_CALL(GetFontInternal),
    STYLE_CALL(GetFontInternalDuringLoadingThread),
    STYLE_CALL(SetDefaultFont),
    STYLE_CALL(Internal_Draw),
    STYLE_CALL(INTERNAL_CALL_Internal_Draw2),
    STYLE_CALL(INTERNAL_CALL_Internal_DrawPrefixLabel),
    STYLE_CALL(Internal_DrawWithTextSelection),
    STYLE_CALL(INTERNAL_CALL_Internal_DrawCursor),
    STYLE_CALL(Internal_CalcSize),
    STYLE_CALL(INTERNAL_CALL_Internal_CalcSizeWithConstraints),
    STYLE_CALL(Internal_CalcHeight),
    STYLE_CALL(Internal_CalcMinMaxWidth),
    STYLE_CALL(Internal_GetLineHeight),
    STYLE_CALL(INTERNAL_CALL_Internal_GetCursorPixelPosition),
    STYLE_CALL(INTERNAL_CALL_Internal_GetCursorStringIndex),
    STYLE_CALL(Internal_GetNumCharactersThatFitWithinWidth),
    {nullptr, nullptr},
};
#undef STYLE_FIELD_CALLS
#undef STYLE_CALL

// A separate prefix keeps the states' Init and Cleanup apart from those of GUIStyle.
#define STATE_CALL(name) {"TovanEngine.GUIStyleState::" #name, reinterpret_cast<const void*>(GUIStyleState_##name)}
// Ends with a null pair like the other tables, as only its address is returned.
const InternalCallEntry kGUIStyleStateCalls[] = {
    STATE_CALL(Init),
    STATE_CALL(Cleanup),
    STATE_CALL(SetBackgroundInternal),
    STATE_CALL(GetBackgroundInternal),
    STATE_CALL(GetBackgroundInternalFromDeserialization),
    STATE_CALL(INTERNAL_get_textColor),
    STATE_CALL(INTERNAL_set_textColor),
    {nullptr, nullptr},
};
#undef STATE_CALL
}

const InternalCallEntry* GetGUIStyleInternalCalls()
{
    return kGUIStyleCalls;
}

void ReleaseScriptGUIStylesAtShutdown()
{
    // Frees what scripts still hold, styles first and then states. A state inside a style is not
    // held separately, so it goes with its style and is not freed twice. Finalizers that run later
    // find their record gone from the held ones and leave it alone.
    ReleaseScriptHeldRecordsAtShutdown(HeldStyleRecords<GUIStyle>());
    ReleaseScriptHeldRecordsAtShutdown(HeldStyleRecords<GUIStyleState>());
}

const InternalCallEntry* GetGUIStyleStateInternalCalls()
{
    return kGUIStyleStateCalls;
}
