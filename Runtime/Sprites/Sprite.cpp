/*
 * Builds sprites from a texture rectangle, derives their bounds and texture coordinates, and
 * serializes them. Creation checks the input, awakens the object and then builds a quad or tight
 * mesh into the embedded render data. An atlas can later replace the texture fields of that data,
 * which marks it dirty; preparing it then updates the coordinates before the mesh is uploaded.
 * Components that draw the sprite sit on an intrusive circular list, through which they hear of
 * atlas changes and of the sprite going away. Lengths are kept in texture pixels and divided by
 * the pixels-per-unit value, which must therefore stay above zero.
 */
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlas.h"
#include "Runtime/Sprites/SpriteAtlasManager.h"
#include <cmath>
#include <cstdio>
#include "Runtime/Core/Containers/IndexFreeList.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Sprite, {.persistentTypeID = 213, .callbacks = {.initialize = Sprite::InitializeClass, .cleanup = Sprite::CleanupClass}})
IMPLEMENT_TRANSFERS(Sprite)

namespace
{
const float kDefaultPixelsToUnits = 100.0f;
// Indices are 16-bit, so this count keeps every vertex addressable, the last one having index
// 65534.
const size_t kMaxOverrideVertices = 65535;
const int32_t kMinTightMeshSide = 32;
// A read with exactly this option word (an in-memory copy that skips hierarchy links) leaves the
// geometry to be prepared again; file loads and duplication keep the flags they read.
const TransferInstructionFlags kTransferOptionWordSetsSpriteDirty = kIgnoreHierarchyLinks;

// Small ids handed to sprites at their first awake, for instanced drawing.
IndexFreeList* s_SpriteIDs = nullptr;

// Tight meshes are only generated when the texture's pixels are present in main memory.
bool HoldsPixels(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    return data != nullptr && !data->data.empty();
}

// Factors that turn sprite pixels into texture coordinates. With a downscale multiplier of 0.5 and
// a 512-texel-wide texture, pixel 256 becomes 256 * 0.5 / 512 = 0.25. A missing or zero-sized
// texture clears resolved, which also avoids dividing by zero.
Vector4f TexelScale(const SpriteRenderData& rd, bool& resolved)
{
    const Texture2D* texture = rd.texture.Get();
    resolved = texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0;
    if (!resolved)
        return Vector4f(0, 0, 0, 0);
    return Vector4f(rd.downscaleMultiplier / float(texture->GetDataWidth()), rd.downscaleMultiplier / float(texture->GetDataHeight()), 0, 0);
}
}

void Sprite::InitializeClass()
{
    if (s_SpriteIDs == nullptr)
        s_SpriteIDs = TOVAN_NEW(IndexFreeList, kMemResource)(kMemUtility);
}

void Sprite::CleanupClass()
{
    TOVAN_DELETE(s_SpriteIDs, kMemResource);
    s_SpriteIDs = nullptr;
}

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Rect(0, 0, 0, 0), m_Offset(0, 0), m_Border(0, 0, 0, 0), m_Pivot(0, 0), m_PixelsToUnits(kDefaultPixelsToUnits),
      m_Extrude(0), m_IsPolygon(false), m_RenderDataKey(GUID(), 0), m_AtlasTags(label), m_PhysicsShape(kMemDynamicArray), m_SpriteID(0)
{
}

Sprite::~Sprite()
{
    ClearUsers();
}

void SpriteUserNode::Unlink()
{
    // For a node that points at itself these writes change nothing, so unlinking twice is
    // harmless.
    next->previous = previous;
    previous->next = next;
    next = previous = this;
}

void SpriteUserNode::InsertAfter(SpriteUserNode& head)
{
    // Unlinking comes before head.next is read: if this node were already first, head.next would
    // be the node itself and it would end up linked to itself.
    Unlink();
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

void Sprite::ClearUsers()
{
    // Unlinked before the call, so a user that relinks or goes away meanwhile cannot break the walk.
    while (m_Users.IsLinked())
    {
        SpriteUserNode* node = m_Users.next;
        node->Unlink();
        if (node->owner != nullptr)
            node->owner->ClearCachedSprite();
    }
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Zero means that no ID is held. Later awakes keep the first ID instead of allocating another,
    // which matters because CreateSprite awakens the sprite twice.
    if (m_SpriteID == 0 && s_SpriteIDs != nullptr)
        m_SpriteID = int32_t(s_SpriteIDs->Allocate());
    RefreshAtlasRenderData();
}

namespace
{
// Replaces only the fields that depend on the atlas; the mesh stays in place, so its texture
// coordinates no longer match until they are recomputed. The settings word is overwritten whole,
// including the tight mesh bit.
void CopyAtlasRenderData(const SpriteAtlasData& data, SpriteRenderData& rd)
{
    rd.texture = data.texture;
    rd.alphaTexture = data.alphaTexture;
    rd.textureRect = data.textureRect;
    rd.textureRectOffset = data.textureRectOffset;
    rd.atlasRectOffset = data.atlasRectOffset;
    rd.uvTransform = data.uvTransform;
    rd.downscaleMultiplier = data.downscaleMultiplier;
    rd.settingsRaw = data.settingsRaw;
}
}

void Sprite::RefreshAtlasRenderData()
{
    // The stored atlas takes precedence, and the manager is asked only when that atlas does not
    // resolve and the sprite has tags. An atlas found by tag is stored, so the next refresh finds
    // it directly.
    SpriteAtlas* atlas = PPtr<SpriteAtlas>::FromInstanceID(m_SpriteAtlas.GetInstanceID()).Get();
    if (atlas == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        {
            atlas = manager->GetAtlasForSprite(*this);
            if (atlas != nullptr)
                m_SpriteAtlas = SpriteAtlasReference::FromInstanceID(atlas->GetInstanceID());
        }
    if (atlas == nullptr)
        return;
    // An atlas without an entry for this sprite leaves the current render data as it was.
    if (const SpriteAtlasData* data = atlas->FindSpriteRenderData(*this))
    {
        CopyAtlasRenderData(*data, m_RD);
        SetRenderDataDirty();
    }
}

void Sprite::SetSpriteAtlas(InstanceID atlas)
{
    m_SpriteAtlas = SpriteAtlasReference::FromInstanceID(atlas);
    // The render data is refreshed before the users are told, so that they rebuild from the new
    // atlas.
    RefreshAtlasRenderData();
    // A user may unlink itself while it is told: the next node is taken first.
    for (SpriteUserNode* node = m_Users.next; node != &m_Users;)
    {
        SpriteUserNode* next = node->next;
        if (node->owner != nullptr)
            node->owner->OnSpriteChanged();
        node = next;
    }
}

void Sprite::MainThreadCleanup()
{
    // Users drop their pointers before the render data they may draw from is released.
    ClearUsers();
    m_RD.ReleaseResources();
    if (m_SpriteID != 0 && s_SpriteIDs != nullptr)
        s_SpriteIDs->Free(uint32_t(m_SpriteID));
    // Clearing the ID after returning it to the pool keeps a second cleanup from freeing it again.
    m_SpriteID = 0;
    Super::MainThreadCleanup();
}

void Sprite::Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, float detail, uint32_t extrude,
    int32_t meshType, const Vector4f& border, bool isPolygon, const SpriteOutlines* meshOutlines, const SpriteOutlines* physicsShape)
{
    const bool hasOutlines = meshOutlines != nullptr && !meshOutlines->empty();
    // A polygon sprite takes the tight path whatever the mesh type, pixels or size. For the
    // others, supplied outlines lift the size limit: a 16 x 16 rectangle gets a tight mesh with
    // outlines and a quad without them.
    const bool tight = isPolygon || (meshType == kSpriteMeshTypeTight && HoldsPixels(texture) &&
                                        (hasOutlines || (rect.width >= kMinTightMeshSide && rect.height >= kMinTightMeshSide)));
    m_Rect = rect;
    m_Pivot = pivot;
    // The pivot's distance from the rectangle's centre, in pixels; the rectangle's origin cancels
    // out. A width of 200 gives -100 for pivot 0, 0 for pivot 0.5 and 100 for pivot 1.
    m_Offset = Vector2f((pivot.x * rect.width + rect.x) - (0.5f * rect.width + rect.x), (pivot.y * rect.height + rect.y) - (0.5f * rect.height + rect.y));
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = PPtr<Texture2D>(&texture);

    // The meshes are built with the value kept, never with a refused one.
    if (tight)
    {
        Rectf trimmed(0, 0, 0, 0);
        m_RD.GenerateTightMesh(m_Rect, m_Offset, int32_t(extrude), trimmed, isPolygon, m_PixelsToUnits, detail, meshOutlines);
        m_RD.settingsRaw |= kSpriteTightMeshBit;
        // The trimmed rectangle is relative to the sprite's rectangle, so its origin is added to
        // get texture pixels: a trim starting at 4 in a rectangle at 10 starts at 14.
        m_RD.textureRect = Rectf(trimmed.x + m_Rect.x, trimmed.y + m_Rect.y, trimmed.width, trimmed.height);
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        // The bit follows the requested mesh type, not the mesh built: a tight request that fell
        // back to a quad still sets it, and CanOverrideGeometry answers true.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~kSpriteTightMeshBit) | ((uint32_t(meshType) & 1u) ? kSpriteTightMeshBit : 0u);
    }
    // How far the used area starts inside the full rectangle; GetPadding reads this as the left
    // and bottom padding.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - m_Rect.x, m_RD.textureRect.y - m_Rect.y);

    if (physicsShape != nullptr && !physicsShape->empty() && m_PixelsToUnits > 0.0f)
    {
        m_PhysicsShape = *physicsShape;
        const float k = 1.0f / m_PixelsToUnits;
        // The points are taken as pixels from the rectangle's centre and become world units from
        // the pivot. With an offset of -100 and 100 pixels per unit, x = 0 becomes (0 + 100) / 100
        // = 1.
        for (dynamic_array<Vector2f>& outline : m_PhysicsShape)
            for (Vector2f& p : outline)
                p = Vector2f((p.x - m_Offset.x) * k, (p.y - m_Offset.y) * k);
    }
}

// Half the size around the centre, shifted so that the pivot is the origin. A width of 200, 100
// pixels per unit and a pivot offset of -100 span x from 0 to 2.
void Sprite::GetBounds(AABB& out, const Vector2f& offset, bool flipX, bool flipY) const
{
    const float k = m_PixelsToUnits;
    float right = (m_Rect.width / k) * 0.5f - m_Offset.x / k + offset.x;
    float left = -((m_Rect.width / k) * 0.5f) - m_Offset.x / k + offset.x;
    float top = (m_Rect.height / k) * 0.5f - m_Offset.y / k + offset.y;
    float bottom = -((m_Rect.height / k) * 0.5f) - m_Offset.y / k + offset.y;
    // Mirroring about the origin negates both edges and swaps them, so the left one stays the
    // smaller: 0 to 2 becomes -2 to 0. The passed offset is already added and is mirrored too.
    if (flipX)
    {
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    const Vector3f lo(left, bottom, -0.1f), hi(right, top, 0.1f);
    out = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Left, bottom, right and top pixels trimmed off the full rectangle. For a width of 100, a used
// width of 90 and an offset of 4, the left is 4 and the right 100 - (90 + 4) = 6.
Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (r.width + o.x), m_Rect.height - (o.y + r.height));
}

Vector4f Sprite::GetOuterUV() const
{
    bool resolved = false;
    const Vector4f s = TexelScale(m_RD, resolved);
    if (!resolved)
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    return Vector4f(r.x * s.x, r.y * s.y, (r.x + r.width) * s.x, (r.y + r.height) * s.y);
}

Vector4f Sprite::GetInnerUV() const
{
    bool resolved = false;
    const Vector4f s = TexelScale(m_RD, resolved);
    if (!resolved)
        return Vector4f(0, 0, 1, 1);
    const Rectf& r = m_RD.textureRect;
    const Vector4f p = GetPadding();
    const Vector4f& b = m_Border;
    // Borders are measured from the full rectangle, but the texture area starts after the trimmed
    // padding, so the padding is taken off each border. With the area at x = 14, a border of 10
    // and a padding of 4, the inner edge lies at pixel 20.
    return Vector4f((r.x + b.x - p.x) * s.x, (r.y + b.y - p.y) * s.y, (r.x + r.width - (b.z - p.z)) * s.x, (r.y + r.height - (b.w - p.w)) * s.y);
}

bool Sprite::OverrideGeometry(const Vector2f* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount)
{
    // All checks run before the first write, so a refusal leaves the old mesh whole. The order
    // matters little to a valid mesh, but the first failing check decides which error is logged.
    const int32_t id = GetInstanceID();
    if (vertexCount > kMaxOverrideVertices)
    {
        ErrorStringObjectFormat(id, "Vertex array is too large. A sprite mesh may not have more than %d vertices.", int32_t(kMaxOverrideVertices));
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ErrorStringObject("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", id);
        return false;
    }
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            ErrorStringObjectFormat(id, "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d.",
                int32_t(indexCount), int32_t(vertexCount));
            return false;
        }
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        if (v.x < 0.0f || v.y < 0.0f || v.x > m_Rect.width || v.y > m_Rect.height)
        {
            ErrorStringObjectFormat(id, "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).", m_Rect.width, m_Rect.height);
            return false;
        }
    }
    // An atlas offset of -1 in both components counts as unset, and the sprite's own pivot offset
    // is used.
    const Vector2f o = (m_RD.atlasRectOffset.x == -1.0f && m_RD.atlasRectOffset.y == -1.0f) ? m_Offset : m_RD.atlasRectOffset;
    // Pairs of scale and pivot position in texture pixels, for x and then y. Without an atlas
    // offset, a rectangle at x = 10 with width 200 and pivot 0.25 has an offset of -50, giving 10
    // + 100 - 50 = 60.
    m_RD.uvTransform = Vector4f(m_PixelsToUnits, m_Rect.x + m_Rect.width * 0.5f + o.x, m_PixelsToUnits, m_Rect.y + m_Rect.height * 0.5f + o.y);
    m_RD.SetVertexPositions(vertices, vertexCount, m_Rect, m_Pivot, m_PixelsToUnits);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.texture.Get() == nullptr)
        return false;
    // The coordinates are brought up to date first, so that the upload sends the new ones.
    m_RD.UpdateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadMesh();
    return true;
}

void Sprite::SetRenderDataDirty()
{
    // Both flags go together: once the coordinates are out of date, so is the uploaded copy of
    // them.
    m_RD.uvDirty = 1;
    m_RD.uploadDirty = 1;
}

void Sprite::GenerateOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlines& out, int32_t extrude, float detail) const
{
    // A polygon sprite's outline comes from its mesh triangles, so the tolerance, hole, extrude
    // and detail arguments have no effect here. The vertex positions are used without the pixel
    // scaling applied below.
    if (m_IsPolygon)
    {
        out.resize(1);
        SharedMeshData* shared = m_RD.AcquireSharedData();
        if (shared == nullptr)
            return;
        const VertexData& data = shared->m_VertexData;
        if (data.HasChannel(kShaderChannelVertex))
            BuildOutlineFromTriangles(shared->GetIndices(), int32_t(shared->GetIndexCount()), data.GetChannelPointer(kShaderChannelVertex),
                int32_t(data.GetChannelStride(kShaderChannelVertex)), int32_t(data.GetVertexCount()), out[0]);
        else
            out[0].clear();
        // The shared mesh data acquired above is released only after the channel pointers into it
        // are no longer needed.
        ReleaseSharedMeshData(shared);
        return;
    }
    SpriteOutlineRequest request;
    request.texture = m_RD.texture.GetInstanceID();
    request.rect = m_Rect;
    request.pivotOffset = m_Offset;
    request.alphaTolerance = alphaTolerance;
    request.holeDetection = holeDetection;
    request.extrude = extrude < 0 ? int32_t(m_Extrude) : extrude;
    request.pixelsToUnits = m_PixelsToUnits;
    request.detail = detail;
    request.simplificationMode = 1;
    GenerateSpriteOutline(request, &out, nullptr, nullptr, nullptr);
    // Traced points are scaled from pixels to world units: at 100 pixels per unit, (50, 25)
    // becomes (0.5, 0.25).
    const float k = 1.0f / m_PixelsToUnits;
    for (dynamic_array<Vector2f>& outline : out)
        for (Vector2f& p : outline)
            p = Vector2f(p.x * k, p.y * k);
}

// One function reads and writes, so the order of the fields and their alignment flags define the
// stored layout. A change to either affects data that was saved earlier.
template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Rect);
    TRANSFER(m_Offset);
    TRANSFER(m_Border);
    TRANSFER(m_PixelsToUnits);
    TRANSFER(m_Pivot);
    TRANSFER(m_Extrude);
    TRANSFER_WITH_FLAGS(m_IsPolygon, kAlignBytesFlag);
    TRANSFER(m_RenderDataKey);
    TRANSFER_WITH_FLAGS(m_AtlasTags, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_SpriteAtlas, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_RD, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_PhysicsShape, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        // The negated comparison also catches NaN, and isfinite catches infinity. The value is a
        // divisor in the bounds and outlines, so it is replaced on reading, after the warning has
        // reported the stored one.
        if (!(m_PixelsToUnits > 0.0f) || !std::isfinite(m_PixelsToUnits))
        {
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Sprite '%s' stores pixels per unit %f; 100 is used instead.",
                GetName(), m_PixelsToUnits);
            m_PixelsToUnits = kDefaultPixelsToUnits;
        }
        // The whole flag word is compared, so a read that carries one more flag does not match.
        if (transfer.GetFlags() == kTransferOptionWordSetsSpriteDirty)
            SetRenderDataDirty();
    }
}

// Touching the far edge is allowed: on a 256-wide texture, x = 200 with width 56 passes and width
// 57 fails. The negated comparisons also refuse a NaN origin or size, while a zero size passes.
bool CheckSpriteCreation(const Texture2D& texture, const Rectf& rect, float pixelsToUnits, char* error, size_t errorSize)
{
    const int32_t W = texture.GetDataWidth(), H = texture.GetDataHeight();
    // A negative origin or size lies outside the texture as much as a far corner past it.
    const bool outside = !(rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 0.0f && rect.height >= 0.0f) || rect.x + rect.width > float(W) ||
                         rect.y + rect.height > float(H);
    if (outside)
    {
        snprintf(error, errorSize, "Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect.x, rect.y, rect.width, rect.height, W, H);
        return false;
    }
    if (!(pixelsToUnits > 0.0f) || !std::isfinite(pixelsToUnits))
    {
        snprintf(error, errorSize, "PixelToUnits must be set to a positive non-zero value.");
        return false;
    }
    return true;
}

Sprite* CreateSprite(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude, int32_t meshType,
    const Vector4f& border, char* error, size_t errorSize)
{
    if (!CheckSpriteCreation(texture, rect, pixelsToUnits, error, errorSize))
        return nullptr;
    Sprite* sprite = NewObject<Sprite>(kMemBaseObject);
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    // This first awake gives the sprite its ID before the mesh is built; the second, after
    // Initialize, keeps that ID.
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    sprite->Initialize(texture, rect, pivot, pixelsToUnits, -1.0f, extrude, meshType, border, false, nullptr, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return sprite;
}
