#pragma once
// Screen-space text: a GUI element placed by its game object's transform in viewport units and
// drawn by the camera's GUI layer from the text mesh generator's cache, with its material or the
// font's. Setters only store; the next draw finds or makes the matching generated text.
// Main thread only.
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/PPtr.h"

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUIText, GUIElement)
public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    // The rectangle on the screen the screen manager reports.
    Rectf GetScreenRect();

    Font* GetFont() const;
    // The font and material to draw with: the built-in font stands in for a missing one. False
    // (with both null) when no font is found, and for the one call that fetched the built-in font
    // without its material; the calls after that give the font with a null material.
    bool GetFontAndMaterial(Font*& font, Material*& material);
    Material* GetMaterial();
    void SetMaterial(Material* material);

    core::string m_Text{kMemString};
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;

private:
    TextMeshGenerator* GetGenerator(Font& font);
    void AnchorOffset(const Rectf& rect, float& ax, float& ay) const;
};

// The built-in font GUIText falls back to is fetched once and kept for the process. A fetch that
// fails is not repeated, nor its message logged again, until the next scene load: a game without
// the font says so once per load rather than at every draw.
void ForgetFailedGUITextDefaultFontFetch();
// Forgets the kept font too (at module clean-up).
void ResetGUITextDefaultFont();
