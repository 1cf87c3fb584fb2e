#pragma once
// The look of one lens flare: a texture atlas, how image indices cut it into rectangles, and the
// elements (sprites) placed along the line from the flare's source through the screen centre.
// Plain data: the flare manager resolves the asset by instance id each time it draws.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/SerializeMacros.h"

class Texture;

// One sprite of a flare; stored as 32 bytes: three 4-byte fields, the colour, four flag bytes.
struct FlareElement
{
    // Image within the atlas, as the flare's texture layout reads it.
    uint32_t m_ImageIndex = 0;
    // 0 on the source, 1 on the screen centre; other values extrapolate.
    float m_Position = 0.0f;
    // The quad's half-extent is m_Size x 0.01 x the source's depth in front of the camera.
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 0);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    DECLARE_SERIALIZE_NO_PPTR(FlareElement)
};

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject)
public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Flare() override;

    // One default element, fog on, layout 0; the texture stays.
    void Reset() override;

    const PPtr<Texture>& GetTexture() const { return m_FlareTexture; }
    void SetTexture(const PPtr<Texture>& texture) { m_FlareTexture = texture; }
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

private:
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout;
    dynamic_array<FlareElement> m_Elements;
    bool m_UseFog;
};
