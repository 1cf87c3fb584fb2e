/*
 * Answers the layout's questions about a font by forwarding them to the FontImpl it was built on.
 * Font size, line spacing and the texture's ID come from the owning Font, the other metrics and
 * the glyph queries from the implementation itself. Nothing is cached here, so an answer is as
 * current as the font, and the adapter must not outlive the FontImpl it refers to.
 */
#include "Modules/TextRendering/Generator/TextFontSource.h"

#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/IdMap.h"

int32_t FontTextSource::GetFontSize() const { return m_Impl.GetOwner().m_FontSize; }
float FontTextSource::GetAscent() const { return m_Impl.m_Ascent; }
float FontTextSource::GetDescent() const { return m_Impl.m_Descent; }
float FontTextSource::GetLineSpacing() const { return m_Impl.GetOwner().m_LineSpacing; }
bool FontTextSource::IsDynamic() const { return m_Impl.IsDynamic(); }
int32_t FontTextSource::GetCharacterPadding() const { return m_Impl.m_CharacterPadding; }

void FontTextSource::GetTextureSize(int32_t& width, int32_t& height) const
{
    // The texture is looked up by ID at each call, so one that is no longer in the map gives 0 x 0
    // and not a stale pointer. With 0 x 0 the layout leaves its quads at their plain size.
    Object* object = FindObjectInIdMap(m_Impl.GetOwner().GetTextureInstanceID());
    const Texture* texture = object != nullptr && object->IsDerivedFrom(Texture::GetTypeStatic()) ? static_cast<const Texture*>(object) : nullptr;
    width = texture != nullptr ? texture->GetDataWidth() : 0;
    height = texture != nullptr ? texture->GetDataHeight() : 0;
}

void FontTextSource::GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float scale, bool& flipped,
                                       uint32_t* flags)
{
    m_Impl.GetCharacterRects(code, size, style, vert, uv, scale, flipped, flags);
}

float FontTextSource::GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale)
{
    return m_Impl.GetCharacterAdvance(code, size, style, flags, scale);
}

bool FontTextSource::RequestCharactersInTexture(const uint16_t* codes, int32_t count, int32_t size, uint32_t style,
                                                const dynamic_array<TextFormatChange, 16>* changes, float scale)
{
    return m_Impl.RequestCharactersInTexture(codes, count, size, style, changes, scale);
}

// The font's own list, in no promised order: the layout sorts a copy.
const dynamic_array<KerningEntry>& FontTextSource::GetKerningValues() const
{
    return m_Impl.m_KerningValues;
}
