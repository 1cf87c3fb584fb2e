/*
 * Draws a string at a game object's position on the screen and measures the rectangle it covers.
 * GetFontAndMaterial settles the font and material, falling back to a shared built-in font;
 * GetGenerator turns the component's settings into a text mesh, and AnchorOffset gives the shift
 * for its anchor. GetScreenRect and RenderGUIElement work out the same placement separately, one
 * as a rectangle and the other as matrices, so a change to one needs its match in the other. The
 * transform's x and y are fractions of the camera rectangle; pixel-correct text keeps its pixel
 * size, other text scales with that rectangle.
 */
#include "Modules/TextRendering/GUIText.h"

#include <cmath>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(GUIText, {.persistentTypeID = 132, .classNamespace = "TextRenderingPrivate"})
IMPLEMENT_TRANSFERS(GUIText)

namespace
{
// The stored flag of the pixel offset field.
const TransferMetaFlags kPixelOffsetMetaFlags = 0x200000;
// Position, colour and the first texture coordinates.
const uint32_t kTextDrawChannels = (1u << 0) | (1u << 2) | (1u << 3);

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float RoundPixel(float v)
{
    return std::floor(v + 0.5f);
}

// The built-in font once fetched, by reference so that a destroyed font is never reached; and
// whether a fetch since the last scene load has failed.
PPtr<Font> s_DefaultFont;
bool s_DefaultFontFetchFailed = false;

// The built-in font, fetched when not kept yet; `fetchedNow` tells the caller that this call did
// the fetch. A failed fetch is remembered until the next scene load.
Font* DefaultFont(bool& fetchedNow)
{
    fetchedNow = false;
    // A kept font that has since been destroyed comes back null here and is fetched again, as the
    // failure flag is still false.
    if (Font* kept = s_DefaultFont.Get())
        return kept;
    if (s_DefaultFontFetchFailed)
        return nullptr;
    fetchedNow = true;
    Font* font = GetBuiltinFont();
    s_DefaultFont = PPtr<Font>(font);
    s_DefaultFontFetchFailed = font == nullptr;
    return font;
}
} // namespace

// Lets the next lookup fetch again after a failure; a font already kept stays.
void ForgetFailedGUITextDefaultFontFetch()
{
    s_DefaultFontFetchFailed = false;
}

void ResetGUITextDefaultFont()
{
    s_DefaultFont = PPtr<Font>();
    s_DefaultFontFetchFailed = false;
}

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font.Get())
        return font;
    // The flag is dropped, so this getter logs nothing when the fetch fails.
    bool fetchedNow = false;
    return DefaultFont(fetchedNow);
}

// The component's own font and material win, then the font's default material, then the built-in
// font's for whatever is still absent. On false both outputs are null. On true the font is set,
// but the material can be null when the built-in font was fetched by an earlier call and has no
// default material, so a caller tests it before use.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material)
{
    font = m_Font.Get();
    material = m_Material.Get();
    if (material == nullptr && font != nullptr)
        material = font->GetDefaultMaterial().Get();
    if (font != nullptr && material != nullptr)
        return true;
    bool fetchedNow = false;
    Font* builtin = DefaultFont(fetchedNow);
    if (builtin == nullptr)
    {
        // Said by the call that fetched; the calls until the next scene load find nothing quietly.
        if (fetchedNow)
            LogString("Couldn't load default font!");
        font = nullptr;
        material = nullptr;
        return false;
    }
    Material* builtinMaterial = builtin->GetDefaultMaterial().Get();
    if (builtinMaterial == nullptr && fetchedNow)
    {
        LogString("Couldn't load default font material!");
        font = nullptr;
        material = nullptr;
        return false;
    }
    if (font == nullptr)
        font = builtin;
    if (material == nullptr)
        material = builtinMaterial;
    return true;
}

Material* GUIText::GetMaterial()
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

// Measuring and drawing both come through here, so they ask for the text with identical settings.
// The pixel scale stays 1; the callers apply the font's m_PixelScale themselves when the text is
// not pixel-correct.
TextMeshGenerator* GUIText::GetGenerator(Font& font)
{
    TextMeshRequest request;
    request.text = m_Text.c_str();
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.richText = m_RichText;
    request.pixelCorrect = m_PixelCorrect;
    request.widthLimit = 0.0f;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.pixelScale = 1.0f;
    request.color = m_Color;
    request.size = m_FontSize;
    request.style = m_FontStyle;
    return TextMeshGenerator::Get(request, &font);
}

void GUIText::AnchorOffset(const Rectf& rect, float& ax, float& ay) const
{
    ax = ay = 0.0f;
    // Anchors count through a grid of three columns, row by row: 5 is column 2, row 1, which gives
    // ax = -width and ay = height / 2. A value outside 0 to 8 leaves both at 0.
    if (m_Anchor >= 0 && m_Anchor <= 8)
    {
        const int32_t column = m_Anchor % 3, row = m_Anchor / 3;
        ax = column == 1 ? -rect.width / 2.0f : column == 2 ? -rect.width : 0.0f;
        ay = row == 1 ? rect.height / 2.0f : row == 2 ? rect.height : 0.0f;
    }
    if (m_PixelCorrect)
    {
        ax = RoundPixel(ax);
        ay = RoundPixel(ay);
    }
}

Rectf GUIText::GetScreenRect()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    return GetScreenRect(Rectf(0.0f, 0.0f, width, height));
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return Rectf();
    TextMeshGenerator* generator = GetGenerator(*font);
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (generator == nullptr || transform == nullptr)
        return Rectf();
    const Rectf& text = generator->GetRect();
    float ax = 0.0f, ay = 0.0f;
    AnchorOffset(text, ax, ay);
    const Vector3f p = transform->GetPosition();
    const float ws = cameraRect.width, hs = cameraRect.height;
    Rectf rect;
    if (m_PixelCorrect)
    {
        // AnchorOffset has already rounded ax and ay, so adding them after the floor stays on
        // whole pixels. With a width of 800, p.x of 0.5 and an offset of 3.2, floor(400 + 3.2 +
        // 0.5) gives 403.
        rect.x = std::floor(ws * p.x + m_PixelOffset.x + 0.5f) + ax;
        rect.y = std::floor(hs * p.y + m_PixelOffset.y + 0.5f) + ay;
        rect.width = text.width;
        rect.height = -text.height;
    }
    else
    {
        const Vector3f s = transform->GetLossyScale();
        // m_PixelOffset plays no part in this mode. A m_PixelScale of 0.1 gives k = 0.005, so at
        // scale 1 a text 40 units wide takes 0.2 of the camera rectangle's width.
        const float k = 0.05f * font->GetImpl().m_PixelScale;
        const float sx = k * s.x, sy = -k * s.y;
        rect.x = (ax * sx + p.x) * ws;
        rect.y = (p.y - ay * sy) * hs;
        rect.width = text.width * sx * ws;
        rect.height = text.height * sy * hs;
    }
    // Text runs down from its start while y grows upwards, so a height can arrive negative and the
    // rectangle is turned over: y 300 with height -20 becomes y 280 with height 20.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Font* font = nullptr;
    Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material) || material == nullptr)
        return;
    TextMeshGenerator* generator = GetGenerator(*font);
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    // The draw guard: nothing to draw without indices.
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetSubMeshCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Saved only after the last early return, so a call that draws nothing leaves the device
    // untouched and one that gets here restores all three at the end.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    const Rectf& text = generator->GetRect();
    float ax = 0.0f, ay = 0.0f;
    AnchorOffset(text, ax, ay);
    // Alignment shifts the mesh but has no part in GetScreenRect. With the middle anchor column
    // and alignment 1 the two shifts cancel: for a width of 100, -50 + 50 = 0.
    if (m_Alignment == 1)
        ax += m_PixelCorrect ? RoundPixel(text.width / 2.0f) : text.width / 2.0f;
    else if (m_Alignment == 2)
        ax += text.width;
    const Vector3f p = transform->GetPosition();
    Matrix4x4f projection, textMatrix;
    if (m_PixelCorrect)
    {
        // One unit is one pixel of the camera rectangle, which is what lets the rounded position
        // below land on whole pixels.
        projection.SetOrtho(0.0f, cameraRect.width, 0.0f, cameraRect.height, -1.0f, 100.0f);
        const Vector3f position(std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5f),
                                std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5f), 0.0f);
        Matrix4x4f translate, flip, anchor, partial;
        translate.SetTranslate(position);
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        // The anchor is applied before the flip, which negates y, so ay goes in negated: a mesh
        // point at y ends up at position.y + ay - y, matching GetScreenRect.
        anchor.SetTranslate(Vector3f(ax, -ay, 0.0f));
        MultiplyMatrices4x4(translate, flip, partial);
        MultiplyMatrices4x4(partial, anchor, textMatrix);
    }
    else
    {
        // The projection spans 0 to 1 both ways, so the transform's position is used as it is,
        // without the camera size.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        const Vector3f s = transform->GetLossyScale();
        const float k = 0.05f * font->GetImpl().m_PixelScale;
        const float sx = k * s.x, sy = -k * s.y;
        Matrix4x4f translate, scale;
        // sy is negative and does the flip here: a mesh point at y lands at p.y + sy * (y - ay),
        // so a positive ay raises the text.
        translate.SetTranslate(Vector3f(ax * sx + p.x, p.y - ay * sy, 0.0f));
        scale.SetScale(Vector3f(sx, sy, 1.0f));
        MultiplyMatrices4x4(translate, scale, textMatrix);
    }
    device.SetProjectionMatrix(projection);
    // The whole placement travels in the view matrix, and the mesh is drawn with an identity world
    // matrix.
    device.SetViewMatrix(textMatrix);
    Matrix4x4f identity;
    identity.SetIdentity();
    Shader* shader = material->GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // A pass for which SetPass answers -1 is not drawn; the passes after it still are.
        if (material->SetPass(pass, context, subShader, true) == -1)
            continue;
        DrawMeshNow(kTextDrawChannels, *mesh, -1, identity, 0);
    }
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    // The base's fields come first and the rest follow in this order. Binary data is read back in
    // the same order, so moving a line changes the stored layout.
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kAlignBytesFlag);
    TRANSFER(m_Anchor);
    TRANSFER(m_Alignment);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset", kPixelOffsetMetaFlags);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_TabSize);
    TRANSFER_WITH_FLAGS(m_Font, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_Material, kHideInEditorMask);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER_WITH_FLAGS(m_Color, kHideInEditorMask);
    TRANSFER(m_PixelCorrect);
    transfer.Transfer(m_RichText, "m_RichText", kAlignBytesFlag);
}
