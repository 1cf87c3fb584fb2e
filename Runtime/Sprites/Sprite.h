#pragma once
// The sprite asset: which rectangle of a texture is drawn as a 2D image and how. Its rectangle in
// texture pixels, the pivot, texture pixels per world unit, the nine-slice border, the embedded
// render data with its full-rect or tight mesh, optional physics outlines, and its atlas link.
// Loaded from files or created from a texture; shared by everything that draws it. Main thread.
#include <cstdint>
#include <utility>
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Sprites/SpriteOutline.h"
#include "Runtime/Sprites/SpriteRenderData.h"

namespace spritereferences
{
// The atlas class lives with the atlas manager; the sprite only stores and remaps its reference.
struct SpriteAtlas
{
    static constexpr const char* GetClassNameStatic() { return "SpriteAtlas"; }
};
}
typedef PPtr<spritereferences::SpriteAtlas> SpriteAtlasReference;

// The key of a sprite's entry in an atlas's render-data map.
typedef std::pair<GUID, int64_t> SpriteRenderDataKey;

class SpriteUser;

// A link in a sprite's list of users. A node on no list points at itself both ways.
struct SpriteUserNode
{
    SpriteUserNode* next = this;
    SpriteUserNode* previous = this;
    SpriteUser* owner = nullptr;

    SpriteUserNode() = default;
    explicit SpriteUserNode(SpriteUser* user) : owner(user) {}
    SpriteUserNode(const SpriteUserNode&) = delete;
    SpriteUserNode& operator=(const SpriteUserNode&) = delete;
    ~SpriteUserNode() { Unlink(); }

    bool IsLinked() const { return next != this; }
    void Unlink();
    // Links this node right after `head`, unlinking it from any list first.
    void InsertAfter(SpriteUserNode& head);
};

// What a sprite calls on the components that draw it. Main thread.
class SpriteUser
{
public:
    // The sprite is going away: forget any pointer to it.
    virtual void ClearCachedSprite() = 0;
    // The sprite's look changed (its atlas, for one): rebuild what was made from it.
    virtual void OnSpriteChanged() = 0;
    virtual ~SpriteUser() = default;
    virtual void RefreshSpriteReference(bool updateBounds) = 0;
};

enum SpriteMeshType : int32_t
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

class Sprite : public NamedObject
{
    DECLARE_OBJECT_CLASS(Sprite, NamedObject)
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

    // Sets the sprite up over rect of the texture. A pixels-per-unit value that is not positive
    // keeps the current one, and the meshes are built with the value kept. Tight when isPolygon,
    // or when asked for, the texture holds its pixels and there are mesh outlines or rect is at
    // least 32 x 32 pixels.
    void Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, float detail, uint32_t extrude,
        int32_t meshType, const Vector4f& border, bool isPolygon, const SpriteOutlines* meshOutlines, const SpriteOutlines* physicsShape);

    // Local bounds from -0.1 to 0.1 in z; the tight mesh does not narrow them.
    void GetBounds(AABB& out, const Vector2f& offset, bool flipX, bool flipY) const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector4f GetPadding() const;

    // Replaces the mesh (vertices in pixels from the rectangle's origin) after checking every
    // vertex and index; each refusal logs an error and changes nothing.
    bool OverrideGeometry(const Vector2f* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount);
    bool CanOverrideGeometry() const { return (m_RD.settingsRaw & kSpriteTightMeshBit) != 0; }

    // Brings the texture coordinates up to date, and the device buffers when upload is set; false
    // when the texture cannot be obtained.
    bool PrepareRenderData(bool upload);
    bool IsRenderDataReady() const { return m_RD.IsReady(); }
    void SetRenderDataDirty();
    // Binds the sprite to the atlas, takes the atlas's render data for its key and tells its users.
    void SetSpriteAtlas(InstanceID atlas);
    InstanceID GetSpriteAtlasID() const { return m_SpriteAtlas.GetInstanceID(); }
    // The render data from the sprite's live atlas, or from the atlas manager's choice by tag
    // (which queues the sprite when there is none yet).
    void RefreshAtlasRenderData();

    // The sprite's outlines in world units around its pivot: from the mesh for a polygon sprite,
    // else traced from the texture (extrude < 0: the sprite's own).
    void GenerateOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlines& out, int32_t extrude, float detail) const;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    const SpriteOutlines& GetPhysicsShape() const { return m_PhysicsShape; }
    SpriteOutlines& GetPhysicsShape() { return m_PhysicsShape; }
    dynamic_array<core::string>& GetAtlasTags() { return m_AtlasTags; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    int32_t GetSpriteID() const { return m_SpriteID; }

    // Links the user's node at the front of this sprite's users.
    void AddUser(SpriteUserNode& node) { node.InsertAfter(m_Users); }

    static void InitializeClass();
    static void CleanupClass();

private:
    // Every user is unlinked and told to forget this sprite.
    void ClearUsers();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    SpriteAtlasReference m_SpriteAtlas;
    SpriteOutlines m_PhysicsShape;
    int32_t m_SpriteID;
    // The list head: its own owner is null.
    SpriteUserNode m_Users;
};

// The checks of creation alone: false, with the message in error, when CreateSprite refuses.
bool CheckSpriteCreation(const Texture2D& texture, const Rectf& rect, float pixelsToUnits, char* error, size_t errorSize);

// Creation from a texture, as scripts ask for it: refuses a rectangle outside the texture
// ("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.") and a pixels-per-unit value
// that is not a positive number ("PixelToUnits must be set to a positive non-zero value."),
// writing the message into error (null result). Nothing is allocated before both checks pass.
Sprite* CreateSprite(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude, int32_t meshType,
    const Vector4f& border, char* error, size_t errorSize);
