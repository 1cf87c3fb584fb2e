// The text module's script internal calls: GUIText and TextMesh fields, and what scripts read and
// ask of a Font. Receivers are resolved first and raise a null reference with an empty message
// when the script object is null or its engine object gone; nothing is allocated before a raise,
// since raising unwinds past native frames.
#include "Modules/TextRendering/TextRenderingModule.h"

#include <algorithm>
#include <cmath>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/ScriptColor.h"
#include "Modules/TextRendering/TextGeneratorBindings.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include <cstring>
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// RaiseNullException does not come back, so the dereference below is reached only with a live
// object and callers need no check of their own.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    T* object = EngineObjectAs<T>(self);
    if (object == nullptr)
        RaiseNullException();
    return *object;
}

// A missing engine object becomes a null script reference, so a getter whose font or material is
// unset answers null, where a missing receiver would raise.
ScriptingObjectPtr WrapperOf(Object* object)
{
    return object != nullptr ? GetScriptingWrapper(object) : nullptr;
}


// Expands stored bytes to the 0 to 1 floats scripts use: 255 gives 1.0 and 51 gives 0.2. The
// divisor must stay a float, since integer division would give 0 for every channel below 255.
ColorRGBAf ColorFloats(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// ---- GUIText ------------------------------------------------------------------------------------
ScriptingStringPtr GUIText_get_text(ScriptingObjectPtr self) { return CreateScriptingStringFromEngineString(Self<GUIText>(self).m_Text); }
void GUIText_set_text(ScriptingObjectPtr self, ScriptingStringArg text)
{
    // The receiver needs its own statement: in an assignment C++17 evaluates the right side first,
    // so a one-line form would build the string before Self could raise.
    GUIText& element = Self<GUIText>(self);
    element.m_Text = ScriptingStringArgToUtf8(text);
}

// The effective material becomes the element's own copy, as scripts that change it expect.
ScriptingObjectPtr GUIText_get_material(ScriptingObjectPtr self)
{
    GUIText& element = Self<GUIText>(self);
    // This is the material in effect, which need not be the one m_Material refers to; when there
    // is none the script gets null.
    Material* material = element.GetMaterial();
    if (material == nullptr)
        return nullptr;
    // Equal IDs mean the element already refers to the material in effect, whether an earlier copy
    // or one a script assigned. It is then returned as it is, so repeated reads do not pile up
    // clones.
    if (element.m_Material.GetInstanceID() != material->GetInstanceID())
    {
        Material* copy = static_cast<Material*>(CloneSingle(*material));
        // If cloning yields nothing, the element is left as it was and the script gets the
        // uncopied material.
        if (copy != nullptr)
        {
            element.SetMaterial(copy);
            material = copy;
        }
    }
    return WrapperOf(material);
}
// Only the receiver can raise here. A null script material comes out of EngineObjectAs as a null
// pointer and is passed on to SetMaterial.
void GUIText_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Self<GUIText>(self).SetMaterial(EngineObjectAs<Material>(material));
}
// Vectors and colours cross the call boundary through a pointer, not as a return value. The right
// side is evaluated first, so nothing is written to out when the receiver raises.
void GUIText_Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* out) { *out = Self<GUIText>(self).m_PixelOffset; }
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* value) { Self<GUIText>(self).m_PixelOffset = *value; }
ScriptingObjectPtr GUIText_get_font(ScriptingObjectPtr self) { return WrapperOf(Self<GUIText>(self).GetFont()); }
void GUIText_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    GUIText& element = Self<GUIText>(self);
    // A null script font is accepted and leaves the element with an empty reference.
    element.m_Font = PPtr<Font>(EngineObjectAs<Font>(font));
}
int32_t GUIText_get_alignment(ScriptingObjectPtr self) { return Self<GUIText>(self).m_Alignment; }
// The element keeps 16 bits of the script's 32-bit value and nothing here checks the range, so
// 65537 would arrive as 1. The anchor setter and the two TextMesh setters narrow the same way.
void GUIText_set_alignment(ScriptingObjectPtr self, int32_t value) { Self<GUIText>(self).m_Alignment = int16_t(value); }
int32_t GUIText_get_anchor(ScriptingObjectPtr self) { return Self<GUIText>(self).m_Anchor; }
void GUIText_set_anchor(ScriptingObjectPtr self, int32_t value) { Self<GUIText>(self).m_Anchor = int16_t(value); }
float GUIText_get_lineSpacing(ScriptingObjectPtr self) { return Self<GUIText>(self).m_LineSpacing; }
void GUIText_set_lineSpacing(ScriptingObjectPtr self, float value) { Self<GUIText>(self).m_LineSpacing = value; }
float GUIText_get_tabSize(ScriptingObjectPtr self) { return Self<GUIText>(self).m_TabSize; }
void GUIText_set_tabSize(ScriptingObjectPtr self, float value) { Self<GUIText>(self).m_TabSize = value; }
int32_t GUIText_get_fontSize(ScriptingObjectPtr self) { return Self<GUIText>(self).m_FontSize; }
void GUIText_set_fontSize(ScriptingObjectPtr self, int32_t value) { Self<GUIText>(self).m_FontSize = value; }
int32_t GUIText_get_fontStyle(ScriptingObjectPtr self) { return Self<GUIText>(self).m_FontStyle; }
void GUIText_set_fontStyle(ScriptingObjectPtr self, int32_t value) { Self<GUIText>(self).m_FontStyle = value; }
// Script booleans travel as one byte. Getters send exactly 0 or 1, and setters take any non-zero
// byte as true.
uint8_t GUIText_get_richText(ScriptingObjectPtr self) { return Self<GUIText>(self).m_RichText ? 1 : 0; }
void GUIText_set_richText(ScriptingObjectPtr self, uint8_t value) { Self<GUIText>(self).m_RichText = value != 0; }
void GUIText_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out) { *out = ColorFloats(Self<GUIText>(self).m_Color); }
void GUIText_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { Self<GUIText>(self).m_Color = ScriptColorToBytes(*value); }

// ---- TextMesh -----------------------------------------------------------------------------------
ScriptingStringPtr TextMesh_get_text(ScriptingObjectPtr self) { return CreateScriptingStringFromEngineString(Self<TextMesh>(self).GetText()); }
// TextMesh values go through the component's own accessors, whereas the GUIText setters above, the
// material's aside, write the fields directly.
void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringArg text)
{
    TextMesh& mesh = Self<TextMesh>(self);
    mesh.SetText(ScriptingStringArgToUtf8(text));
}
ScriptingObjectPtr TextMesh_get_font(ScriptingObjectPtr self) { return WrapperOf(Self<TextMesh>(self).GetFont()); }
void TextMesh_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    TextMesh& mesh = Self<TextMesh>(self);
    mesh.SetFont(EngineObjectAs<Font>(font));
}
int32_t TextMesh_get_fontSize(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetFontSize(); }
void TextMesh_set_fontSize(ScriptingObjectPtr self, int32_t value) { Self<TextMesh>(self).SetFontSize(value); }
int32_t TextMesh_get_fontStyle(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetFontStyle(); }
void TextMesh_set_fontStyle(ScriptingObjectPtr self, int32_t value) { Self<TextMesh>(self).SetFontStyle(value); }
float TextMesh_get_offsetZ(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetOffsetZ(); }
void TextMesh_set_offsetZ(ScriptingObjectPtr self, float value) { Self<TextMesh>(self).SetOffsetZ(value); }
int32_t TextMesh_get_alignment(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetAlignment(); }
void TextMesh_set_alignment(ScriptingObjectPtr self, int32_t value) { Self<TextMesh>(self).SetAlignment(int16_t(value)); }
int32_t TextMesh_get_anchor(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetAnchor(); }
void TextMesh_set_anchor(ScriptingObjectPtr self, int32_t value) { Self<TextMesh>(self).SetAnchor(int16_t(value)); }
float TextMesh_get_characterSize(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetCharacterSize(); }
void TextMesh_set_characterSize(ScriptingObjectPtr self, float value) { Self<TextMesh>(self).SetCharacterSize(value); }
float TextMesh_get_lineSpacing(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetLineSpacing(); }
void TextMesh_set_lineSpacing(ScriptingObjectPtr self, float value) { Self<TextMesh>(self).SetLineSpacing(value); }
float TextMesh_get_tabSize(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetTabSize(); }
void TextMesh_set_tabSize(ScriptingObjectPtr self, float value) { Self<TextMesh>(self).SetTabSize(value); }
uint8_t TextMesh_get_richText(ScriptingObjectPtr self) { return Self<TextMesh>(self).GetRichText() ? 1 : 0; }
void TextMesh_set_richText(ScriptingObjectPtr self, uint8_t value) { Self<TextMesh>(self).SetRichText(value != 0); }
void TextMesh_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out) { *out = ColorFloats(Self<TextMesh>(self).GetColor()); }
void TextMesh_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { Self<TextMesh>(self).SetColor(ScriptColorToBytes(*value)); }

// ---- Font ---------------------------------------------------------------------------------------
void Font_Internal_CreateFont(ScriptingObjectPtr self, ScriptingStringArg name)
{
    const core::string text = ScriptingStringArgToUtf8(name);
    Font* font = NewObject<Font>(kMemBaseObject);
    ResetAndAwakeFromLoad(*font);
    // The name is set after the reset and awake, so nothing they set can replace it.
    font->SetName(text.c_str());
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, font);
}
ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self) { return WrapperOf(Self<Font>(self).GetDefaultMaterial().Get()); }
void Font_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Font& font = Self<Font>(self);
    font.m_DefaultMaterial = PPtr<Material>(EngineObjectAs<Material>(material));
}
// The code is a single UTF-16 unit, so a character above U+FFFF, which takes two units, cannot be
// asked for in one call.
uint8_t Font_HasCharacter(ScriptingObjectPtr self, uint16_t code) { return Self<Font>(self).GetImpl().HasCharacter(code, 0) ? 1 : 0; }
uint8_t Font_get_dynamic(ScriptingObjectPtr self) { return Self<Font>(self).IsDynamic() ? 1 : 0; }
float Font_get_ascent(ScriptingObjectPtr self) { return Self<Font>(self).GetAscent(); }
int32_t Font_get_lineHeight(ScriptingObjectPtr self)
{
    const float spacing = Self<Font>(self).m_LineSpacing;
    // The spacing is cut toward zero, so 18.9 becomes 18; NaN and infinities give 0. Converting a
    // float outside the int32_t range is undefined, hence the clamp. The upper bound is 2147483520
    // because floats just below 2^31 lie 128 apart: 2147483647 would round up to 2147483648, one
    // past the largest int32_t.
    return std::isfinite(spacing) ? int32_t(std::clamp(spacing, -2147483648.0f, 2147483520.0f)) : 0;
}
int32_t Font_get_fontSize(ScriptingObjectPtr self) { return Self<Font>(self).m_FontSize; }
void Font_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringArg characters, int32_t size, int32_t style)
{
    Font& font = Self<Font>(self);
    // The request takes UTF-16 units, so the UTF-8 text is converted once more. It goes through
    // c_str(), so nothing after an embedded zero character is requested.
    const UTF16String text(ScriptingStringArgToUtf8(characters).c_str(), kMemTempAlloc);
    // The result is dropped, so this call tells a script nothing about success.
    // Font_GetCharacterInfo with the same size and style answers that for one character.
    static_cast<void>(font.GetImpl().RequestCharactersInTexture(text.GetText(), text.GetLength(), size, uint32_t(style), nullptr, 1.0f));
}

// The script CharacterInfo, field by field.
struct ScriptCharacterInfo
{
    // Records are copied to and from script arrays as raw bytes, so the order and width of these
    // fields must match the managed struct exactly; a field added or moved on one side alone
    // shifts all that follow it.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    // The flag is one byte wide, but sizeof also counts the padding after it, and that full size
    // is the step from one array element to the next.
    uint8_t flipped;
};

// The script array holds references, so its element size is that of a pointer, not of a string. An
// empty list gives an array of length 0, not null.
ScriptingArrayPtr StringArray(const dynamic_array<core::string>& names)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromEngineString(names[i])));
    return array;
}

// Copies script strings into a native list in temporary memory, meant to be used up within the
// call. A null array gives an empty list.
dynamic_array<core::string> EngineStrings(ScriptingArrayPtr array)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    const int32_t count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayObjectElement(array, i);
        // A null element becomes an empty string instead of being skipped, so positions hold:
        // three elements with a null in the middle give three names, the second one empty.
        names.push_back(element != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(element)) : core::string());
    }
    return names;
}

ScriptingArrayPtr Font_GetOSInstalledFontNames()
{
    dynamic_array<core::string> names(kMemTempAlloc);
    GetOSInstalledFontNames(names);
    return StringArray(names);
}

void Font_Internal_CreateDynamicFont(ScriptingObjectPtr self, ScriptingArrayPtr names, int32_t size)
{
    const dynamic_array<core::string> fontNames = EngineStrings(names);
    Font* font = Font::CreateDynamicFont(fontNames, size);
    // When no font could be made, the script object stays without an engine object, and later
    // calls that resolve it through Self raise.
    if (font != nullptr && self != nullptr)
        CreateScriptingWrapperLocked(self, font);
}

// Each read builds a new array, so a script that edits an element changes nothing in the font
// until it assigns the array back.
ScriptingArrayPtr Font_get_fontNames(ScriptingObjectPtr self) { return StringArray(Self<Font>(self).GetImpl().m_FontNames); }
void Font_set_fontNames(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    Font& font = Self<Font>(self);
    font.GetImpl().SetFontNames(EngineStrings(names));
}

ScriptingArrayPtr Font_get_characterInfo(ScriptingObjectPtr self)
{
    const FontImpl& impl = Self<Font>(self).GetImpl();
    TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    // The class is looked up without being required, so where it is absent the script gets null,
    // as distinct from the empty array of a font with no records.
    if (classes == nullptr || classes->characterInfo == nullptr)
        return nullptr;
    const int32_t count = int32_t(impl.m_CharacterRects.size());
    ScriptingArrayPtr array = CreateScriptingArray(classes->characterInfo, int32_t(sizeof(ScriptCharacterInfo)), count);
    for (int32_t i = 0; i < count; ++i)
    {
        const CharacterInfo& c = impl.m_CharacterRects[size_t(i)];
        // Filled by position, so these values must follow the order of the struct's fields. The
        // script's width carries the advance, and the index and style change from unsigned to
        // signed.
        ScriptCharacterInfo info{int32_t(c.index), c.uv, c.vert, c.advance, c.size, int32_t(c.style), uint8_t(c.flipped ? 1 : 0)};
        // The record holds plain values and no script references, so its bytes can be copied
        // straight into the array.
        std::memcpy(GetScriptingArrayElementPtr(array, i, int32_t(sizeof(info))), &info, sizeof(info));
    }
    return array;
}

void Font_set_characterInfo(ScriptingObjectPtr self, ScriptingArrayPtr records)
{
    FontImpl& impl = Self<Font>(self).GetImpl();
    // The whole table is replaced: old records go first, so a null or empty array leaves the font
    // with none.
    impl.m_CharacterRects.clear();
    const int32_t count = records != nullptr ? GetScriptingArrayLength(records) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptCharacterInfo info;
        std::memcpy(&info, GetScriptingArrayElementPtr(records, i, int32_t(sizeof(info))), sizeof(info));
        CharacterInfo c;
        // A negative index wraps to a large unsigned value, -1 to 4294967295, and
        // Font_get_characterInfo turns it back into -1.
        c.index = uint32_t(info.index);
        c.uv = info.uv;
        c.vert = info.vert;
        c.advance = info.width;
        c.size = info.size;
        c.style = uint32_t(info.style);
        c.flipped = info.flipped != 0;
        impl.m_CharacterRects.push_back(c);
    }
    // This runs once, after the last record, so what it builds reflects the complete new list,
    // even an empty one.
    impl.BuildCharacterCache();
}

uint8_t Font_GetCharacterInfo(ScriptingObjectPtr self, uint16_t code, ScriptCharacterInfo* out, int32_t size, int32_t style)
{
    FontImpl& impl = Self<Font>(self).GetImpl();
    // Rectangles are asked for only when the character is in the texture at this size and style.
    // On a miss the call returns 0 and leaves out untouched.
    if (!impl.IsCharacterInTexture(code, size, uint32_t(style), nullptr, 1.0f))
        return 0;
    bool flipped = false;
    // GetCharacterRects takes vert before uv, the reverse of their order in the record. Both are
    // Rectf, so the compiler would accept a swap.
    impl.GetCharacterRects(code, size, uint32_t(style), out->vert, out->uv, 1.0f, flipped, nullptr);
    out->index = int32_t(code);
    // Size and style repeat what the script asked for; they are not read back from the font.
    out->size = size;
    out->style = style;
    out->flipped = flipped ? 1 : 0;
    out->width = impl.GetCharacterAdvance(code, size, uint32_t(style), nullptr, 1.0f);
    return 1;
}

// The literals join at compile time, so "GUIText::get_text" becomes
// "TovanEngine.GUIText::get_text". The cast drops the function's signature, so parameter and
// return types must be kept in step with the managed declaration by hand.
#define TEXT_CALL(name, function) {"TovanEngine." name, reinterpret_cast<const void*>(function)}
// Binding goes by name, so each string has to match the class and method on the script side. The
// null pair ends the table: registration is passed no count, so new calls belong above it.
const InternalCallEntry kTextRenderingCalls[] = {
    TEXT_CALL("GUIText::get_text", GUIText_get_text),
    TEXT_CALL("GUIText::set_text", GUIText_set_text),
    TEXT_CALL("GUIText::get_material", GUIText_get_material),
    TEXT_CALL("GUIText::set_material", GUIText_set_material),
    TEXT_CALL("GUIText::Internal_GetPixelOffset", GUIText_Internal_GetPixelOffset),
    TEXT_CALL("GUIText::INTERNAL_CALL_Internal_SetPixelOffset", GUIText_INTERNAL_CALL_Internal_SetPixelOffset),
    TEXT_CALL("GUIText::get_font", GUIText_get_font),
    TEXT_CALL("GUIText::set_font", GUIText_set_font),
    TEXT_CALL("GUIText::get_alignment", GUIText_get_alignment),
    TEXT_CALL("GUIText::set_alignment", GUIText_set_alignment),
    TEXT_CALL("GUIText::get_anchor", GUIText_get_anchor),
    TEXT_CALL("GUIText::set_anchor", GUIText_set_anchor),
    TEXT_CALL("GUIText::get_lineSpacing", GUIText_get_lineSpacing),
    TEXT_CALL("GUIText::set_lineSpacing", GUIText_set_lineSpacing),
    TEXT_CALL("GUIText::get_tabSize", GUIText_get_tabSize),
    TEXT_CALL("GUIText::set_tabSize", GUIText_set_tabSize),
    TEXT_CALL("GUIText::get_fontSize", GUIText_get_fontSize),
    TEXT_CALL("GUIText::set_fontSize", GUIText_set_fontSize),
    TEXT_CALL("GUIText::get_fontStyle", GUIText_get_fontStyle),
    TEXT_CALL("GUIText::set_fontStyle", GUIText_set_fontStyle),
    TEXT_CALL("GUIText::get_richText", GUIText_get_richText),
    TEXT_CALL("GUIText::set_richText", GUIText_set_richText),
    TEXT_CALL("GUIText::INTERNAL_get_color", GUIText_INTERNAL_get_color),
    TEXT_CALL("GUIText::INTERNAL_set_color", GUIText_INTERNAL_set_color),
    TEXT_CALL("TextMesh::get_text", TextMesh_get_text),
    TEXT_CALL("TextMesh::set_text", TextMesh_set_text),
    TEXT_CALL("TextMesh::get_font", TextMesh_get_font),
    TEXT_CALL("TextMesh::set_font", TextMesh_set_font),
    TEXT_CALL("TextMesh::get_fontSize", TextMesh_get_fontSize),
    TEXT_CALL("TextMesh::set_fontSize", TextMesh_set_fontSize),
    TEXT_CALL("TextMesh::get_fontStyle", TextMesh_get_fontStyle),
    TEXT_CALL("TextMesh::set_fontStyle", TextMesh_set_fontStyle),
    TEXT_CALL("TextMesh::get_offsetZ", TextMesh_get_offsetZ),
    TEXT_CALL("TextMesh::set_offsetZ", TextMesh_set_offsetZ),
    TEXT_CALL("TextMesh::get_alignment", TextMesh_get_alignment),
    TEXT_CALL("TextMesh::set_alignment", TextMesh_set_alignment),
    TEXT_CALL("TextMesh::get_anchor", TextMesh_get_anchor),
    TEXT_CALL("TextMesh::set_anchor", TextMesh_set_anchor),
    TEXT_CALL("TextMesh::get_characterSize", TextMesh_get_characterSize),
    TEXT_CALL("TextMesh::set_characterSize", TextMesh_set_characterSize),
    TEXT_CALL("TextMesh::get_lineSpacing", TextMesh_get_lineSpacing),
    TEXT_CALL("TextMesh::set_lineSpacing", TextMesh_set_lineSpacing),
    TEXT_CALL("TextMesh::get_tabSize", TextMesh_get_tabSize),
    TEXT_CALL("TextMesh::set_tabSize", TextMesh_set_tabSize),
    TEXT_CALL("TextMesh::get_richText", TextMesh_get_richText),
    TEXT_CALL("TextMesh::set_richText", TextMesh_set_richText),
    TEXT_CALL("TextMesh::INTERNAL_get_color", TextMesh_INTERNAL_get_color),
    TEXT_CALL("TextMesh::INTERNAL_set_color", TextMesh_INTERNAL_set_color),
    TEXT_CALL("Font::GetOSInstalledFontNames", Font_GetOSInstalledFontNames),
    TEXT_CALL("Font::Internal_CreateFont", Font_Internal_CreateFont),
    TEXT_CALL("Font::Internal_CreateDynamicFont", Font_Internal_CreateDynamicFont),
    TEXT_CALL("Font::get_material", Font_get_material),
    TEXT_CALL("Font::set_material", Font_set_material),
    TEXT_CALL("Font::HasCharacter", Font_HasCharacter),
    TEXT_CALL("Font::get_fontNames", Font_get_fontNames),
    TEXT_CALL("Font::set_fontNames", Font_set_fontNames),
    TEXT_CALL("Font::get_characterInfo", Font_get_characterInfo),
    TEXT_CALL("Font::set_characterInfo", Font_set_characterInfo),
    TEXT_CALL("Font::get_dynamic", Font_get_dynamic),
    TEXT_CALL("Font::get_ascent", Font_get_ascent),
    TEXT_CALL("Font::get_lineHeight", Font_get_lineHeight),
    TEXT_CALL("Font::get_fontSize", Font_get_fontSize),
    TEXT_CALL("Font::RequestCharactersInTexture", Font_RequestCharactersInTexture),
    TEXT_CALL("Font::GetCharacterInfo", Font_GetCharacterInfo),
    {nullptr, nullptr},
};
#undef TEXT_CALL
} // namespace

// One call registers both blocks, the table above and the text generator's own.
void RegisterTextRenderingBindings()
{
    RegisterInternalCallBlock(kTextRenderingCalls);
    RegisterInternalCallBlock(GetTextGeneratorCalls());
}
