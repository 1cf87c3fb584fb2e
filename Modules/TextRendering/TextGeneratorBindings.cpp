// The script TextGenerator's calls: a handle class whose wrapper holds its TextGeneratorData. A
// wrapper without its record raises a NullReferenceException "GetRef" before anything changes;
// disposing clears the wrapper's pointer first, so a later call raises instead of reaching freed
// memory.
#include "Modules/TextRendering/TextGeneratorBindings.h"

#include <algorithm>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Modules/TextRendering/Generator/TextGeneratorData.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/ScriptColor.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Resolving only notes a failure in `pending`, and RaisePending turns it into the script
// exception. The cast below is therefore reached only with a record, and callers can use the
// reference without a check of their own.
TextGeneratorData& Data(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    void* data = ResolveHandleReceiver(self, pending);
    RaisePending(pending);
    return *static_cast<TextGeneratorData*>(data);
}


void TextGenerator_Init(ScriptingObjectPtr self)
{
    // Data() can't serve here, since the wrapper has no record yet. The record made below belongs
    // to the wrapper until Dispose_cpp deletes it under the same memory label.
    if (self == nullptr)
        RaiseNullException();
    SetScriptingObjectCachedPtr(self, TOVAN_NEW(TextGeneratorData, kMemDynamicArray)());
}

void TextGenerator_Dispose_cpp(ScriptingObjectPtr self)
{
    // The pointer is read directly rather than through Data(), so disposing a second time returns
    // quietly instead of raising.
    TextGeneratorData* data = static_cast<TextGeneratorData*>(GetWrapperNativePtr(self));
    if (data == nullptr)
        return;
    SetScriptingObjectCachedPtr(self, nullptr);
    TOVAN_DELETE(data, kMemDynamicArray);
}

// Gathers the loose script arguments into one settings value, runs the generator into the
// wrapper's record and reports twice: the error bits go out through `error`, and the return value
// says whether the record is now valid. The getters below read that same record, so they describe
// the latest populate.
uint8_t TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(ScriptingObjectPtr self, ScriptingStringArg str, ScriptingObjectPtr fontObject,
    const ColorRGBAf* color, int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, uint8_t richText, uint8_t bestFit,
    int32_t minSize, int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow, uint8_t updateBounds, int32_t anchor,
    float extentsX, float extentsY, float pivotX, float pivotY, uint8_t generateOutOfBounds, uint8_t alignByGeometry, int32_t* error)
{
    // Receiver and font are both checked before any work, so a raise from either leaves the record
    // and `*error` as they were.
    TextGeneratorData& data = Data(self);
    Font* font = ObjectAs<Font>(GetEngineObjectFromScriptingObject(fontObject));
    if (font == nullptr)
        RaiseNullException();
    TextGeneratorSettings settings;
    settings.color = ScriptColorToBytes(*color);
    settings.fontSize = fontSize;
    settings.fontStyle = style;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.richText = richText != 0;
    settings.bestFit = bestFit != 0;
    settings.bestFitMinSize = minSize;
    settings.bestFitMaxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds != 0;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds != 0;
    settings.alignByGeometry = alignByGeometry != 0;
    // The script string passes through UTF-8 to reach the UTF-16 form that PopulateTextGenerator
    // takes. The text and the font source both live on this stack frame, so they are usable only
    // during the call below.
    const UTF16String text(ScriptingStringArgToUtf8(str).c_str(), kMemTempAlloc);
    FontTextSource source(font->GetImpl());
    uint32_t bits = 0;
    // The call's own result is dropped on purpose: the script side gets the detailed bits and the
    // record's `valid` flag instead.
    static_cast<void>(PopulateTextGenerator(data, text, &source, settings, bits));
    *error = int32_t(bits);
    return data.valid ? 1 : 0;
}

void TextGenerator_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* out)
{
    // The rectangle starts at 0,0 and takes its size from the record. Unlike the counts below, it
    // doesn't depend on `valid`.
    const TextGeneratorData& data = Data(self);
    *out = Rectf(0.0f, 0.0f, data.width, data.height);
}

// A record that isn't valid reports 0 here even if its arrays still hold items, which keeps the
// three counts in step with the list and array calls below.
int32_t TextGenerator_get_vertexCount(ScriptingObjectPtr self) { const TextGeneratorData& d = Data(self); return d.valid ? int32_t(d.vertices.size()) : 0; }
int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self) { const TextGeneratorData& d = Data(self); return d.valid ? int32_t(d.characters.size()) : 0; }
int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self) { const TextGeneratorData& d = Data(self); return d.valid ? int32_t(d.lines.size()) : 0; }
// Read straight from the record, whether or not it is valid.
int32_t TextGenerator_get_fontSizeUsedForBestFit(ScriptingObjectPtr self) { return Data(self).fontSizeUsedForBestFit; }

// Hands the items to a script list as raw memory with sizeof(T) as the element size, so T must
// have the same layout as the script struct that `element` selects. `element` is a pointer to a
// member of the class table, which lets one template serve vertices, characters and lines.
template<class T>
void FillList(ScriptingObjectPtr list, ScriptingClassPtr TextRenderingScriptingClasses::*element, const dynamic_array<T>& items, bool valid)
{
    // The callers resolve the record first, so a wrapper without one raises its own exception even
    // when the list is null too.
    if (list == nullptr)
        RaiseArgumentException("%s", "The results list cannot be null");
    // Without the class table there is no element type to fill with, so the list is left
    // untouched.
    TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    if (classes == nullptr)
        return;
    // A record that isn't valid passes a count of 0, so none of its old items are offered to the
    // list.
    FillScriptingList(list, classes->*element, int32_t(sizeof(T)), items.data(), valid ? int32_t(items.size()) : 0);
}

// The array counterpart of FillList, with the same layout rule for T. It returns null only when
// the class table is missing; a record that isn't valid gives an array of length 0.
template<class T>
ScriptingArrayPtr CopyArray(ScriptingClassPtr TextRenderingScriptingClasses::*element, const dynamic_array<T>& items, bool valid)
{
    TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    if (classes == nullptr)
        return nullptr;
    const int32_t count = valid ? int32_t(items.size()) : 0;
    ScriptingArrayPtr array = CreateScriptingArray(classes->*element, int32_t(sizeof(T)), count);
    // An empty array has no element 0 to take the address of, so the copy is skipped. Otherwise it
    // is one block: 4 items take 4 * sizeof(T) bytes.
    if (count > 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))), items.data(), size_t(count) * sizeof(T));
    return array;
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextGeneratorData& d = Data(self);
    FillList(list, &TextRenderingScriptingClasses::uiVertex, d.vertices, d.valid);
}
void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextGeneratorData& d = Data(self);
    FillList(list, &TextRenderingScriptingClasses::uiCharInfo, d.characters, d.valid);
}
void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextGeneratorData& d = Data(self);
    FillList(list, &TextRenderingScriptingClasses::uiLineInfo, d.lines, d.valid);
}
// The array calls create a new script array each time, while the list calls above fill one the
// caller supplies.
ScriptingArrayPtr TextGenerator_GetVerticesArray(ScriptingObjectPtr self)
{
    const TextGeneratorData& d = Data(self);
    return CopyArray(&TextRenderingScriptingClasses::uiVertex, d.vertices, d.valid);
}
ScriptingArrayPtr TextGenerator_GetCharactersArray(ScriptingObjectPtr self)
{
    const TextGeneratorData& d = Data(self);
    return CopyArray(&TextRenderingScriptingClasses::uiCharInfo, d.characters, d.valid);
}
ScriptingArrayPtr TextGenerator_GetLinesArray(ScriptingObjectPtr self)
{
    const TextGeneratorData& d = Data(self);
    return CopyArray(&TextRenderingScriptingClasses::uiLineInfo, d.lines, d.valid);
}

// Adjacent literals join, so "Init" becomes "TovanEngine.TextGenerator::Init". The cast to a plain
// pointer drops the signature, so the compiler can't notice a parameter list that differs from the
// script declaration.
#define TEXT_CALL(name, function) {"TovanEngine.TextGenerator::" name, reinterpret_cast<const void*>(function)}
// The null entry marks the end and must stay last. The module test expects 14 calls from this
// table and 78 in all, so adding or removing one changes both numbers.
const InternalCallEntry kTextGeneratorCalls[] = {
    TEXT_CALL("Init", TextGenerator_Init),
    TEXT_CALL("Dispose_cpp", TextGenerator_Dispose_cpp),
    TEXT_CALL("INTERNAL_CALL_Populate_Internal_cpp", TextGenerator_INTERNAL_CALL_Populate_Internal_cpp),
    TEXT_CALL("INTERNAL_get_rectExtents", TextGenerator_INTERNAL_get_rectExtents),
    TEXT_CALL("get_vertexCount", TextGenerator_get_vertexCount),
    TEXT_CALL("get_characterCount", TextGenerator_get_characterCount),
    TEXT_CALL("get_lineCount", TextGenerator_get_lineCount),
    TEXT_CALL("GetVerticesInternal", TextGenerator_GetVerticesInternal),
    TEXT_CALL("GetCharactersInternal", TextGenerator_GetCharactersInternal),
    TEXT_CALL("GetLinesInternal", TextGenerator_GetLinesInternal),
    TEXT_CALL("GetVerticesArray", TextGenerator_GetVerticesArray),
    TEXT_CALL("GetCharactersArray", TextGenerator_GetCharactersArray),
    TEXT_CALL("GetLinesArray", TextGenerator_GetLinesArray),
    TEXT_CALL("get_fontSizeUsedForBestFit", TextGenerator_get_fontSizeUsedForBestFit),
    {nullptr, nullptr},
};
#undef TEXT_CALL
} // namespace

const InternalCallEntry* GetTextGeneratorCalls()
{
    return kTextGeneratorCalls;
}
