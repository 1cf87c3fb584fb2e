/*
 * Manages the state behind a font: its face cache, its names and the steps that make it usable
 * after loading. Awaking first completes converted grid fonts, then builds the character cache,
 * and for dynamic fonts opens the faces and resets the texture. Text meshes are refreshed last,
 * once the characters and metrics are in place.
 */
#include "Modules/TextRendering/Fonts/FontImpl.h"

#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

FontImpl::FontImpl(MemLabelIdentifier label, Font* owner)
    : m_KerningValues(kMemFont)
    , m_CharacterRects(label)
    , characterCache(kMemFont)
    , m_FontData(label)
    , m_FontNames(label)
    , m_FallbackFonts(label)
    , placedRects(kMemFont)
    , freeCorners(kMemFont)
    , faceCache(TOVAN_NEW(FaceCache, kMemFont)())
    , m_Owner(owner)
{
    freeCorners.push_back({0, 0});
    scanPosition = 0;
}

FontImpl::~FontImpl()
{
    // Runs before the members are destroyed, because embedded faces still read from m_FontData
    // until they are closed.
    TOVAN_DELETE(faceCache, kMemFont);
}

void FontImpl::Reset()
{
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void FontImpl::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_PixelScale < 0.0f)
    {
        // An old grid font: its cells become quads once the texture's width is known.
        Object* object = FindObjectInIdMap(m_Owner->GetTextureInstanceID());
        const Texture* texture = object != nullptr && object->IsDerivedFrom(Texture::GetTypeStatic()) ? static_cast<const Texture*>(object) : nullptr;
        // With 16 columns on a texture 256 wide the scale is 0.0625, so each quad is 16 pixels
        // wide. The scale is now positive, so a later awake does not convert again.
        m_PixelScale = texture != nullptr && texture->GetDataWidth() > 0 ? -m_PixelScale / float(texture->GetDataWidth()) : 1.0f;
        for (CharacterInfo& character : m_CharacterRects)
        {
            character.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            character.advance = character.advance / m_PixelScale;
        }
        m_Owner->m_LineSpacing /= m_PixelScale;
    }
    BuildCharacterCache();
    if (!IsDynamic())
    {
        if ((mode & 1) == 0)
            RefreshAllTextMeshes();
        return;
    }
    if (m_FontNames.empty())
    {
        // SetupFontFaces looks for metrics by name, so the list gets an entry first.
        ErrorString("Font does not contain font names!");
        m_FontNames.push_back(core::string("Arial", kMemFont));
    }
    SetupFontFaces(*this);
    static_cast<void>(ResetCachedTexture());
    // Mode 0 and modes with bit 1 set go on to announce the rebuilt texture; other modes only
    // refresh the meshes.
    if (mode != 0 && (mode & 1) == 0)
    {
        RefreshAllTextMeshes();
        return;
    }
    InvokeTextureRebuilt();
    if ((mode & 1) == 0)
        RefreshAllTextMeshes();
}

void FontImpl::SetFontNames(const dynamic_array<core::string>& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.");
        return;
    }
    // An unchanged list returns early and keeps the characters already rendered.
    if (names.size() == m_FontNames.size())
    {
        bool same = true;
        for (size_t i = 0; i < names.size() && same; ++i)
            same = names[i] == m_FontNames[i];
        if (same)
            return;
    }
    m_FontNames.clear();
    for (const core::string& name : names)
        m_FontNames.push_back(core::string(name, kMemFont));
    static_cast<void>(ResetCachedTexture());
}
