/*
 * Loads, saves and creates font assets, keeping a few settings in the Font and handing the rest to
 * the FontImpl it owns. A load reads the Font's own fields first and then the FontImpl's from the
 * same stream, since the conversion of older data there needs the line spacing already read. The
 * awake that follows finishes what reading leaves open. CreateDynamicFont uses no stream: it makes
 * the font, texture and material, fills them in and opens the faces itself.
 */
#include "Modules/TextRendering/Fonts/Font.h"

#include <algorithm>
#include <cmath>
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Font, {.persistentTypeID = 128, .classNamespace = "TextRendering",
                              .callbacks = {.initialize = InitializeFontEngine, .cleanup = CleanupFontEngine}})
IMPLEMENT_TRANSFERS(Font)

namespace
{
const char kFontShaderName[] = "Font.shader";
const int kFontVersion = 5;
// Grid fonts older than the character list: at most this many cells on a side.
const int32_t kMaxGridCells = 256;

template<class T>
T* NewNamedObject(const dynamic_array<core::string>& names)
{
    T* object = NewObject<T>(kMemBaseObject);
    if (object == nullptr)
        return nullptr;
    ResetAndAwakeFromLoad(*object);
    // An empty list is accepted and leaves the object without a name.
    if (!names.empty())
        object->SetName(names[0].c_str());
    return object;
}

// The stored size, truncated toward zero into the range text is laid out at.
int32_t StoredFontSize(float stored)
{
    // NaN is caught first because std::clamp would pass it through, and converting it to an
    // integer is undefined. A stored -3.5 gives 0 and infinity gives kMaxFontSize.
    if (std::isnan(stored))
        return 0;
    return int32_t(std::clamp(stored, 0.0f, float(kMaxFontSize)));
}
} // namespace

// The FontImpl receives this pointer while the Font is still being built, so its constructor may
// store the pointer but must not use it.
Font::Font(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Impl(TOVAN_NEW(FontImpl, label)(label, this))
{
}

Font::~Font()
{
    TOVAN_DELETE(m_Impl, GetMemoryLabel());
}

void Font::Reset()
{
    Super::Reset();
    m_Impl->Reset();
    m_LineSpacing = 0.1f;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Impl->AwakeFromLoad(mode);
}

bool Font::IsDynamic() const
{
    return m_Impl->IsDynamic();
}

float Font::GetAscent() const
{
    return m_Impl->m_Ascent;
}

InstanceID Font::GetTextureInstanceID() const
{
    // A reference that is set but does not resolve falls through to the material's texture.
    if (m_Texture.GetInstanceID() != kInstanceIDNone && m_Texture.Get() != nullptr)
        return m_Texture.GetInstanceID();
    Material* material = m_DefaultMaterial.Get();
    if (material == nullptr)
        return kInstanceIDNone;
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    Texture* texture = material->GetTexture(mainTexture);
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

Font* Font::CreateDynamicFont(const dynamic_array<core::string>& names, int32_t size)
{
    Font* font = NewNamedObject<Font>(names);
    Texture2D* texture = NewNamedObject<Texture2D>(names);
    Material* material = NewNamedObject<Material>(names);
    if (font == nullptr || texture == nullptr || material == nullptr)
        return nullptr;
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    // SetupFontFaces computes the metrics from this size, so it has to be set before that call.
    // Only the upper end is limited here.
    font->m_FontSize = std::min(size, kMaxFontSize);
    FontImpl& impl = font->GetImpl();
    // This must come before SetFontNames, which refuses a font that is not dynamic and would leave
    // the list empty.
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.SetFontNames(names);
    SetupFontFaces(impl);
    // SetFontNames returns early for an empty list, which equals the new font's own, so its reset
    // does not cover that case.
    static_cast<void>(impl.ResetCachedTexture());

    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    const core::string shaderName(kFontShaderName, kMemTempAlloc);
    // Without the built-in shader the material keeps the one it was created with, and the font is
    // still returned.
    if (resources != nullptr && resources->FindInstanceID(Shader::GetTypeStatic(), shaderName) != kInstanceIDNone)
        material->SetShader(static_cast<Shader*>(resources->GetResource(Shader::GetTypeStatic(), shaderName)));
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    return font;
}

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(index);
    TRANSFER(uv);
    TRANSFER(vert);
    TRANSFER(advance);
    TRANSFER(flipped);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Before version 2 the advance was the quad's width.
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

// Turns the evenly spaced cells of an old font into one CharacterInfo each. It has to run after
// the other fields are read: it uses m_AsciiStartOffset, appends to m_CharacterRects and
// overwrites m_PixelScale.
template<class TransferFunction>
void FontImpl::ConvertGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t cx = 0, cy = 0;
    transfer.Transfer(cx, "m_FontCountX");
    transfer.Transfer(cy, "m_FontCountY");
    if (cx < 1 || cx > kMaxGridCells || cy < 1 || cy > kMaxGridCells)
    {
        ErrorStringFormat("Font '%s' has a character grid of %d x %d cells; a grid has 1 to %d cells on each side, so its characters are not converted.",
                          m_Owner->GetName(), cx, cy, kMaxGridCells);
        return;
    }
    // The negative column count marks the font as unfinished. FontImpl::AwakeFromLoad replaces it
    // with the real scale, because the texture may not be available while reading.
    m_PixelScale = -float(cx);
    dynamic_array<std::pair<int32_t, float>> widths(kMemTempAlloc);
    transfer.Transfer(widths, "m_PerCharacterKerning");
    const float cellWidth = 1.0f / float(cx), cellHeight = 1.0f / float(cy);
    for (int32_t i = 0; i < cx * cy; ++i)
    {
        CharacterInfo character;
        character.index = uint32_t(i);
        character.advance = 1.0f;
        for (const std::pair<int32_t, float>& width : widths)
            if (width.first - m_AsciiStartOffset == i)
                character.advance = width.second;
        character.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        const int16_t column = int16_t(i % cx), row = int16_t(i / cx);
        const float u = float(column) * cellWidth;
        const float top = 1.0f - float(row) * cellHeight;
        // Rows count down from the top but v grows upward. In a 4 x 4 grid, cell 5 is column 1,
        // row 1, so x is 0.25, the top is 0.75 and y is 0.5.
        character.uv.x = u;
        character.uv.width = (u + cellWidth) - u;
        character.uv.y = top - cellHeight;
        character.uv.height = top - character.uv.y;
        m_CharacterRects.push_back(character);
    }
}

template<class TransferFunction>
void FontImpl::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AsciiStartOffset);
    TRANSFER(m_Tracking);
    TRANSFER(m_CharacterSpacing);
    TRANSFER(m_CharacterPadding);
    TRANSFER(m_ConvertCase);
    // IsDynamic depends on m_ConvertCase, which is why that field is transferred before the
    // characters.
    if (IsDynamic())
    {
        // A dynamic font stores no characters and drops any it finds.
        dynamic_array<CharacterInfo> scratch(kMemTempAlloc);
        // The array is still transferred so that the fields after it are found at the right place
        // in the stream.
        transfer.Transfer(scratch, "m_CharacterRects", kAlignBytesFlag);
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", kAlignBytesFlag);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_PixelScale, kHideInEditorMask);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_FontData, kHideInEditorMask);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_Ascent, kHideInEditorMask);
    bool descentStored = true;
    // Data up to version 4 has no descent, so it is derived from the line spacing that
    // Font::Transfer read earlier: an ascent of 12 and a spacing of 15 give -3.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        descentStored = !transfer.IsVersionSmallerOrEqual(4);
    if (descentStored)
        TRANSFER_WITH_FLAGS(m_Descent, kHideInEditorMask);
    else
        m_Descent = m_Ascent - m_Owner->m_LineSpacing;
    TRANSFER_WITH_FLAGS(m_DefaultStyle, kHideInEditorMask);
    transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorMask | kAlignBytesFlag);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask | kAlignBytesFlag);
    TRANSFER(m_FontRenderingMode);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(3))
            ConvertGridFont(transfer);
    }
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // This version also governs the FontImpl fields, which set none of their own and test this
    // number.
    transfer.SetVersion(kFontVersion);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_DefaultMaterial);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The first version stored the spacing one unit short.
        if (transfer.IsOldVersion(1))
            m_LineSpacing += 1.0f;
    }
    // The size is a float in the stream and an integer in memory, so it passes through a local
    // that is written back only when reading.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    if constexpr (TransferFunction::kIsReading)
        m_FontSize = StoredFontSize(fontSize);
    TRANSFER_WITH_FLAGS(m_Texture, kHideInEditorMask);
    transfer.Align();
    m_Impl->Transfer(transfer);
}
