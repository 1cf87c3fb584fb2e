#pragma once
// The Font asset: a static font lists characters laid out once into its texture; a dynamic font
// (m_ConvertCase -2) carries a font file or family names and renders the characters it is asked
// for into a texture of its own. The line spacing, size, material and texture live here, the
// rest in the font's FontImpl. Main thread only, except that reads may run on a loading thread
// before the awake.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class FontImpl;
class Material;
class Texture;

class Font : public NamedObject
{
    DECLARE_OBJECT_CLASS(Font, NamedObject)
public:
    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The texture that holds the characters: m_Texture when it resolves, else the default
    // material's "_MainTex", else 0.
    InstanceID GetTextureInstanceID() const;
    float GetAscent() const;
    PPtr<Material> GetDefaultMaterial() const { return m_DefaultMaterial; }
    bool IsDynamic() const;
    FontImpl& GetImpl() const { return *m_Impl; }

    // A dynamic font of the names (the first one names the font, its texture and its material),
    // with a new texture and a material of the built-in "Font.shader".
    static Font* CreateDynamicFont(const dynamic_array<core::string>& names, int32_t size);

    float m_LineSpacing = 0.0f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;

private:
    FontImpl* m_Impl;
};
