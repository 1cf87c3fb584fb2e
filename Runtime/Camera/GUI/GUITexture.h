#pragma once
// A textured GUI element: the texture stretched over the element's screen rect with four borders
// kept unstretched, tinted by a colour (0.5 is neutral in the default shader). Its property sheet
// comes from the default GUI shader and is rebuilt on load, on a texture or colour change, and when
// the texture's size or mip limit changes.
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/PPtr.h"

class ShaderPropertySheet;
class Texture;

class GUITexture : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUITexture, GUIElement)
public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    int32_t GetLeftBorder() const { return m_LeftBorder; }
    int32_t GetRightBorder() const { return m_RightBorder; }
    int32_t GetTopBorder() const { return m_TopBorder; }
    int32_t GetBottomBorder() const { return m_BottomBorder; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // The sheet the element draws with; null until first built. For tests.
    const ShaderPropertySheet* GetPropertySheet() const { return m_PropertySheet; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void UpdatePropertySheet();
    void ReleasePropertySheet();

    int32_t m_LeftBorder = 0, m_RightBorder = 0, m_TopBorder = 0, m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset;
    ShaderPropertySheet* m_PropertySheet = nullptr;
    // What the sheet was built for: the texture's data size and effective mip limit.
    int32_t m_CachedWidth = 0, m_CachedHeight = 0, m_CachedMipLimit = 0;
};
