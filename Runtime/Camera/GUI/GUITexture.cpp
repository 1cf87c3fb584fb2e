/*
 * Draws a texture as a nine-part grid in camera pixels. The texture reaches the shader through a
 * property sheet copied from the default GUI shader, while the colour travels in the vertices.
 * RenderGUIElement compares the texture's size and mip limit with the cached ones, rebuilds the
 * sheet if they differ, then computes the rect, fills one vertex chunk and draws it once per
 * shader pass. Inset and borders are read at each draw, so changing them needs no rebuild. The
 * element holds one reference to its sheet, given up before a replacement is made and at cleanup.
 */
#include "Runtime/Camera/GUI/GUITexture.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Camera/GUI/GUIVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(GUITexture, {.persistentTypeID = 131, .callbacks = {.initialize = GUITexture::InitializeClass, .cleanup = GUITexture::CleanupClass}})

namespace
{
TexturePropertyNames MainTexNames()
{
    const GUITexturePropertyNames& names = GetGUITexturePropertyNames();
    return TexturePropertyNames{names.mainTex, names.mainTexST, names.mainTexTexelSize, names.mainTexHDR};
}

int32_t EffectiveMipLimit(const Texture& texture)
{
    // A texture without mips always reports 0, so a change of the global limit does not rebuild
    // its sheet.
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

// Each channel clamped to [0, 1], scaled to a byte with rounding.
uint8_t ColorByte(float value)
{
    // The added half makes the truncating cast round: 0.5 gives 127.5 + 0.5, so 128.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

// Without a texture the cached limit is the global one, the same value SetTexture stores for null.
GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Texture);
    transfer.Transfer(m_Color, "m_Color", 0x200000);
    TRANSFER(m_PixelInset);
    TRANSFER(m_LeftBorder);
    TRANSFER(m_RightBorder);
    TRANSFER(m_TopBorder);
    TRANSFER(m_BottomBorder);
}
IMPLEMENT_TRANSFERS(GUITexture)

void GUITexture::InitializeClass()
{
    ResetGUIMatrix();
}

void GUITexture::CleanupClass()
{
    ForgetGUITextureDefaultMaterial();
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading fills the fields without going through SetTexture, so the sheet is built here. The
    // cached size is not updated, so the first draw of a newly loaded element with a sized texture
    // builds it once more.
    UpdatePropertySheet();
}

void GUITexture::Reset()
{
    Super::Reset();
    // The texture reference is not reset here, and nothing set here goes into the sheet, so no
    // rebuild follows.
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::MainThreadCleanup()
{
    // Gives up the element's reference to the sheet while the object is still whole, before the
    // base class cleans up.
    ReleasePropertySheet();
    Super::MainThreadCleanup();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Get();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        // The cache is filled along with the rebuild below, so the next draw finds no difference
        // and does not rebuild again. For a null texture the old size stays; drawing returns
        // before it would be compared.
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = EffectiveMipLimit(*texture);
    }
    else
        m_CachedMipLimit = Texture::GetMasterTextureLimit();
    UpdatePropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdatePropertySheet();
}

void GUITexture::SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::ReleasePropertySheet()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    // Cleared so that a second release does nothing and RenderGUIElement skips the grid until a
    // new sheet exists.
    m_PropertySheet = nullptr;
}

void GUITexture::UpdatePropertySheet()
{
    (void)GetGUITextureDefaultMaterial();
    Shader* shader = GetGUITextureDefaultShader();
    Texture* texture = m_Texture.Get();
    // Returns before the release, so the previous sheet is kept when there is nothing to build a
    // new one from. It is not drawn with meanwhile, since drawing needs both the texture and the
    // shader.
    if (texture == nullptr || shader == nullptr)
        return;
    ReleasePropertySheet();
    // A copy, so that setting this element's texture leaves the shader's own defaults alone.
    m_PropertySheet = shader->GetDefaultPropertiesCopy(GetMemoryLabel());
    if (m_PropertySheet == nullptr)
        return;
    const TexturePropertyNames names = MainTexNames();
    // The texture's own scale is used only if the shader's sheet has the main texture property;
    // otherwise the scale is 1.
    const Vector2f scale = m_PropertySheet->HasProperty(names.name) ? GUITextureMainTexScale(*texture) : Vector2f(1.0f, 1.0f);
    const float scaleValues[2] = {scale.x, scale.y};
    const float offset[2] = {0.0f, 0.0f};
    m_PropertySheet->SetTextureWithScaleOffset(names, texture, scaleValues, offset);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Without a transform the element is centred on the lower-left corner at the full size of the
    // camera rect.
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The position is the centre, in fractions of the camera rect. The inset's x moves both edges,
    // its width only the far one. With position 0.5, scale 0.2, camera width 1000 and an inset of
    // x 10 and width 30, the edges are 400 + 10 = 410 and 600 + 10 + 30 = 640. At scale 0 the
    // inset alone gives the size in pixels.
    const float xMin = (position.x - scale.x * 0.5f) * cameraRect.width + m_PixelInset.x;
    const float xMax = (position.x + scale.x * 0.5f) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float yMin = (position.y - scale.y * 0.5f) * cameraRect.height + m_PixelInset.y;
    const float yMax = (position.y + scale.y * 0.5f) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Texture* texture = m_Texture.Get();
    if (texture == nullptr)
        return;
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight(), mipLimit = EffectiveMipLimit(*texture);
    // The texture can be resized without this element being told, so its size and limit are
    // compared at each draw.
    if (width != m_CachedWidth || height != m_CachedHeight || mipLimit != m_CachedMipLimit)
    {
        m_CachedWidth = width;
        m_CachedHeight = height;
        m_CachedMipLimit = mipLimit;
        UpdatePropertySheet();
    }
    // The border coordinates divide by the texture's size: a texture without data (a render
    // texture not yet created, a failed load) would give infinite texture coordinates.
    if (width <= 0 || height <= 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // The three matrices are saved after the last early return, so every path that changes them
    // also reaches the restore at the end.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Matrix4x4f projection;
    // Makes one unit one pixel, with the origin at the lower-left corner of the camera rect, so
    // vertices can be written in the units of GetScreenRect.
    projection.SetOrtho(0.0f, cameraRect.width, 0.0f, cameraRect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(IdentityMatrix());

    const Rectf rect = GetScreenRect(cameraRect);
    Material* material = GetGUITextureDefaultMaterial();
    Shader* shader = GetGUITextureDefaultShader();
    ColorRGBA32 color(ColorByte(m_Color.r), ColorByte(m_Color.g), ColorByte(m_Color.b), ColorByte(m_Color.a));
    // Red and blue trade places before packing on devices that read the colour bytes in the other
    // order.
    if (GetGraphicsCaps().hasSwappedColorByteOrder)
        std::swap(color.r, color.b);
    // Red goes in the lowest byte: 255, 128, 0, 255 packs to 0xFF0080FF.
    uint32_t packed = uint32_t(color.r) | (uint32_t(color.g) << 8) | (uint32_t(color.b) << 16) | (uint32_t(color.a) << 24);

    // The edges are rounded, not the size, so elements that share an edge meet on the same pixel.
    // With x 10.4 and width 20.4 the edges become 10 and 31, a width of 21.
    const float x0 = std::floor(rect.x + 0.5f), x1 = std::floor(rect.x + rect.width + 0.5f);
    const float y0 = std::floor(rect.y + 0.5f), y1 = std::floor(rect.y + rect.height + 0.5f);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    // GetChunk comes last so that a chunk is taken only when it will be filled and released. The
    // grid has 4 by 4 corners, 16 vertices, and 9 quads of 6 indices, 54.
    if (material != nullptr && shader != nullptr && m_PropertySheet != nullptr && shader->GetParsedForm() != nullptr &&
        vbo.GetChunk(sizeof(GUIVertex), 16, 54, kDynamicVBOTriangles, chunk))
    {
        const float w = float(width), h = float(height);
        // Borders are in texels and drawn one to one in pixels; only the middle stretches. For a
        // 64 wide texture with side borders of 16, drawn from 100 to 300, the columns are 100,
        // 116, 284, 300 and the coordinates 0, 0.25, 0.75, 1, so 32 texels cover 168 pixels.
        const float columns[4] = {x0, x0 + float(m_LeftBorder), x1 - float(m_RightBorder), x1};
        const float us[4] = {0.0f, float(m_LeftBorder) / w, 1.0f - float(m_RightBorder) / w, 1.0f};
        // Rows run upwards, so the bottom border comes first and v is 0 at the bottom edge.
        const float rows[4] = {y0, y0 + float(m_BottomBorder), y1 - float(m_TopBorder), y1};
        const float vs[4] = {0.0f, float(m_BottomBorder) / h, 1.0f - float(m_TopBorder) / h, 1.0f};
        WriteNineSliceGrid(static_cast<GUIVertex*>(chunk.vertices), chunk.indices, columns, rows, us, vs, packed);
        // The counts repeat those given to GetChunk and must change together with them.
        vbo.ReleaseChunk(chunk, 16, 54);

        // The element's sheet holds only the default shader's properties, so the default
        // material's render-state key applies to it.
        material->EnsureBuilt();
        const SharedMaterialData* data = material->GetSharedMaterialData();
        // Read only after EnsureBuilt, so the key belongs to the built material; without shared
        // data the key is 0.
        const int32_t stateKey = data != nullptr ? data->m_StateKey : 0;
        ParsedShader& parsed = *shader->GetParsedForm();
        SubShader& subShader = parsed.GetSubShader(shader->GetActiveSubShaderIndex());
        void* declaration = GetGUIVertexDeclaration(device);
        for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
        {
            const int32_t channels = subShader.GetPass(i)->ApplyPass(stateKey, m_PropertySheet, context, shader, nullptr, nullptr, nullptr);
            // A result of -1 means the pass is not drawn. Every other pass draws the same chunk
            // again with the channels it returned.
            if (channels != -1)
                vbo.DrawChunk(chunk, uint32_t(channels), kGUIVertexChannelMask, declaration);
        }
    }

    // Also reached when the grid was skipped, so the camera's matrices are back in place either
    // way.
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}
