#pragma once
// Text in the 3D world: a component that fills a hidden mesh of its own from the text mesh
// generator and hands it to the MeshRenderer of its game object, which draws it with the font's
// material. The mesh is rebuilt when a property changes, on load and after a font texture rebuild.
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Font;
class Mesh;

class TextMesh : public Component
{
    DECLARE_OBJECT_CLASS(TextMesh, Component)
public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    void ApplyToMesh();
    void AttachToMeshRenderer();
    // The assigned font, else the built-in one; null when neither exists.
    Font* GetFont() const;
    Mesh* GetMesh();

    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text);
    void SetFont(Font* font);
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size);
    int32_t GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int32_t style);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    int16_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int16_t alignment);
    int16_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int16_t anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);
    // How many times the mesh was generated (for tests).
    uint32_t GetBuildCount() const { return m_BuildCount; }

    static void InitializeClass();
    static void CleanupClass();

    core::string m_Text{kMemString};
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_RichText = true;

private:
    Mesh* m_Mesh = nullptr;
    uint32_t m_BuildCount = 0;
};
