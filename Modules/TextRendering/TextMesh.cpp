/*
 * Turns a component's text and settings into a mesh that its game object's MeshRenderer can show.
 * Control meets in ApplyToMesh: the setters call it after a real change, AwakeFromLoad after
 * loading on an active object, and the registered refresh function for the text meshes it finds.
 * It asks the generator for a laid-out mesh, then copies that through a matrix holding anchor,
 * alignment, character size and depth. AttachToMeshRenderer is the separate step that also
 * supplies a material.
 */
#include "Modules/TextRendering/TextMesh.h"

#include <cstring>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TextMesh, {.persistentTypeID = 102, .classNamespace = "TextRenderingPrivate",
                                  .callbacks = {.initialize = TextMesh::InitializeClass, .cleanup = TextMesh::CleanupClass}})
IMPLEMENT_TRANSFERS(TextMesh)

namespace
{
const uint32_t kTextMeshHideFlags = 61;

// Covers a renderer that arrives after the text: the existing mesh is handed over without
// generating it again.
void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    TextMesh* text = static_cast<TextMesh*>(receiver);
    GameObject* go = text->GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        text->AttachToMeshRenderer();
}

// Regenerates every loaded TextMesh after a font's texture was rebuilt.
void RefreshEveryTextMesh()
{
    dynamic_array<Object*, 16> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(TextMesh::GetTypeStatic(), meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

// The anchor's offset of a W x H text: its column moves left, its row up.
void AnchorOffset(int32_t anchor, float width, float height, float& ox, float& oy)
{
    // Zeroing first means an anchor outside 0 to 8 leaves the text at its origin.
    ox = oy = 0.0f;
    if (anchor < 0 || anchor > 8)
        return;
    // Anchors count row by row, three columns each. Anchor 5 is column 2, row 1, so a 100 x 40
    // text gets ox = -100 and oy = 20.
    const int32_t column = anchor % 3, row = anchor / 3;
    ox = column == 1 ? -width / 2.0f : column == 2 ? -width : 0.0f;
    oy = row == 1 ? height / 2.0f : row == 2 ? height : 0.0f;
}

// Stores the value and returns true only if it differs, which lets the setters skip needless
// rebuilds. The comparison is exact, so a NaN float counts as a change every time.
template<class T>
bool Changes(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

void TextMesh::InitializeClass()
{
    // The refresh registered here is taken out again in CleanupClass, so it isn't called once the
    // class is gone.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &HandleDidAddComponent, nullptr);
    RegisterTextMeshRefresh(RefreshEveryTextMesh);
}

void TextMesh::CleanupClass()
{
    UnregisterTextMeshRefresh(RefreshEveryTextMesh);
}

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_FontSize = 0;
    m_FontStyle = 0;
    m_Color = ColorRGBA32(255, 255, 255, 255);
    m_RichText = true;
}

void TextMesh::MainThreadCleanup()
{
    // GetMesh created this mesh for the component alone, so it is destroyed here. Clearing the
    // pointer keeps GetMesh from returning a destroyed object.
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // Attaching comes first and doesn't depend on the build, so the renderer gets its mesh
        // even if ApplyToMesh returns early.
        AttachToMeshRenderer();
        ApplyToMesh();
    }
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font.Get())
        return font;
    return GetBuiltinFont();
}

Mesh* TextMesh::GetMesh()
{
    // Made on first use. If creation fails the pointer stays null, and the next call tries again.
    if (m_Mesh == nullptr)
    {
        m_Mesh = NewObject<Mesh>(kMemBaseObject);
        if (m_Mesh != nullptr)
            m_Mesh->SetHideFlags(kTextMeshHideFlags);
    }
    return m_Mesh;
}

void TextMesh::AttachToMeshRenderer()
{
    GameObject* go = GetGameObjectPtr();
    MeshRenderer* renderer = go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
    Mesh* mesh = GetMesh();
    if (renderer == nullptr || mesh == nullptr)
        return;
    renderer->SetSharedMesh(mesh->GetInstanceID());
    if (renderer->GetMaterialCount() < 1)
        return;
    // Only a slot without a live material is filled. An ID that the map can't find counts as
    // empty, while a material that is present is kept, even if it isn't the font's.
    const InstanceID current = renderer->GetMaterial(0).GetInstanceID();
    if (current != kInstanceIDNone && FindObjectInIdMap(current) != nullptr)
        return;
    if (Font* font = GetFont())
        renderer->SetMaterial(MaterialReference::FromInstanceID(font->GetDefaultMaterial().GetInstanceID()), 0);
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    if (mesh == nullptr || font == nullptr)
        return;
    // Character size and Z offset are not part of the request; they enter only through the matrix
    // below. The text pointer refers to m_Text itself, which must not change while the request is
    // in use.
    TextMeshRequest request;
    request.text = m_Text.c_str();
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.richText = m_RichText;
    request.pixelCorrect = false;
    request.widthLimit = 0.0f;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.pixelScale = 1.0f;
    request.color = m_Color;
    request.size = m_FontSize;
    request.style = m_FontStyle;
    // The result belongs to the generator, whose cache can be flushed at any later time, so its
    // mesh is copied below and never kept.
    TextMeshGenerator* generator = TextMeshGenerator::Get(request, font);
    if (generator == nullptr || generator->GetMesh() == nullptr)
        return;
    const Rectf& rect = generator->GetRect();
    float ox = 0.0f, oy = 0.0f;
    AnchorOffset(m_Anchor, rect.width, rect.height, ox, oy);
    // Alignment shifts x on top of the anchor. At width 100, anchor 0 with alignment 2 gives ox =
    // 100, and anchor 2 with alignment 2 gives -100 + 100 = 0.
    if (m_Alignment == 1)
        ox += rect.width / 2.0f;
    else if (m_Alignment == 2)
        ox += rect.width;
    // Points are scaled first and then moved, so the offsets are multiplied by s too, while
    // m_OffsetZ is used unscaled. The negative y scale flips the layout. With s = 0.1, a 100 x 40
    // text, anchor 4 and alignment 0, the translation is (-5, 2), and the layout point (50, 20)
    // lands on (0, 0).
    const float s = m_CharacterSize * font->GetImpl().m_PixelScale;
    Matrix4x4f translation, scale, matrix;
    translation.SetTranslate(Vector3f(ox * s, oy * s, m_OffsetZ));
    scale.SetScale(Vector3f(s, -s, s));
    MultiplyMatrices4x4(translation, scale, matrix);
    mesh->CopyTransformed(*generator->GetMesh(), matrix);
    // The bounds go through the same matrix as the vertices; the two must stay in step.
    mesh->SetBounds(TransformAABB(generator->GetMesh()->GetBounds(), matrix));
    ++m_BuildCount;
    GameObject* go = GetGameObjectPtr();
    // Only the mesh is set here; choosing a material is left to AttachToMeshRenderer.
    if (MeshRenderer* renderer = go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr)
        renderer->SetSharedMesh(mesh->GetInstanceID());
}

void TextMesh::SetText(const core::string& text)
{
    if (m_Text.size() == text.size() && std::memcmp(m_Text.data(), text.data(), text.size()) == 0)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(Font* font)
{
    // References are compared, not the fonts they lead to, so assigning null to a text already
    // using the built-in font does nothing.
    const PPtr<Font> reference(font);
    if (reference == m_Font)
        return;
    m_Font = reference;
    ApplyToMesh();
}

// These setters store the value as given, without clamping, and rebuild the mesh at once; changing
// three properties costs three rebuilds.
void TextMesh::SetFontSize(int32_t size) { if (Changes(m_FontSize, size)) ApplyToMesh(); }
void TextMesh::SetFontStyle(int32_t style) { if (Changes(m_FontStyle, style)) ApplyToMesh(); }
void TextMesh::SetOffsetZ(float offset) { if (Changes(m_OffsetZ, offset)) ApplyToMesh(); }
void TextMesh::SetAlignment(int16_t alignment) { if (Changes(m_Alignment, alignment)) ApplyToMesh(); }
void TextMesh::SetAnchor(int16_t anchor) { if (Changes(m_Anchor, anchor)) ApplyToMesh(); }
void TextMesh::SetCharacterSize(float size) { if (Changes(m_CharacterSize, size)) ApplyToMesh(); }
void TextMesh::SetLineSpacing(float spacing) { if (Changes(m_LineSpacing, spacing)) ApplyToMesh(); }
void TextMesh::SetTabSize(float size) { if (Changes(m_TabSize, size)) ApplyToMesh(); }
void TextMesh::SetRichText(bool richText) { if (Changes(m_RichText, richText)) ApplyToMesh(); }

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (color.r == m_Color.r && color.g == m_Color.g && color.b == m_Color.b && color.a == m_Color.a)
        return;
    m_Color = color;
    ApplyToMesh();
}

// Order, names and version define the stored form. The two 16-bit fields, anchor and alignment,
// together fill 4 bytes, while the text and the single bool need the align flag to keep what
// follows on a boundary. The mesh and build count are not stored.
template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kAlignBytesFlag);
    TRANSFER(m_OffsetZ);
    TRANSFER(m_CharacterSize);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_Anchor);
    TRANSFER(m_Alignment);
    TRANSFER(m_TabSize);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    transfer.Transfer(m_RichText, "m_RichText", kAlignBytesFlag);
    TRANSFER(m_Font);
    TRANSFER(m_Color);
}
