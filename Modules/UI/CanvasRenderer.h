#pragma once
// The component through which UI code hands geometry to its canvas: one mesh, a list of materials
// and of "pop" materials, a main and an alpha texture, a colour, an optional clip rectangle and a
// cull switch. It belongs to the nearest Canvas above it and mirrors its state lazily into one or
// two render items of that canvas: setters only set dirty bits and register the renderer with the
// canvas manager; the canvas syncs its dirty renderers once per frame. Main thread only.
#include <cstdint>
#include "Modules/UI/CanvasRenderData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Component.h"

class Canvas;
class Material;
class Mesh;
class Texture;
class Transform;

// Dirty bits, each naming the sync step it asks for.
enum CanvasRendererDirtyFlags : uint16_t
{
    kCanvasRendererDirtyBounds = 0x1,
    kCanvasRendererDirtyMatrix = 0x2,
    kCanvasRendererDirtyLocalBounds = 0x4,
    kCanvasRendererDirtyMaterials = 0x8,
    kCanvasRendererDirtyClipping = 0x10,
    kCanvasRendererDirtyMesh = 0x20,
    kCanvasRendererDirtyColor = 0x40,
    kCanvasRendererDirtyGroupAlpha = 0x80,
    kCanvasRendererDirtyItemIndex = 0x100,
    kCanvasRendererDirtyCull = 0x200,
    kCanvasRendererSyncWhileInactive = 0x400,
    kCanvasRendererRebatch = 0x800,
};

class CanvasRenderer : public Component
{
    DECLARE_OBJECT_CLASS(CanvasRenderer, Component)
public:
    static const int32_t kMaxSubMeshes = kMaxCanvasRenderItemSubMeshes;

    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;

    // ---- Setters ---------------------------------------------------------------------------------
    // Dirty even when the colour is unchanged.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMesh(Mesh* mesh);
    void SetMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    // Out-of-range indices log "Failed setting material. Index is out of bounds." and change nothing.
    void SetMaterial(Material* material, int32_t index);
    // Null for an out-of-range index or an empty slot, without a message.
    Material* GetMaterial(int32_t index) const;
    void SetPopMaterialCount(int32_t count);
    int32_t GetPopMaterialCount() const { return int32_t(m_PopMaterials.size()); }
    void SetPopMaterial(Material* material, int32_t index);
    Material* GetPopMaterial(int32_t index) const;
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_RectClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    // Drops the mesh, materials and textures and resets the colour; pop materials, cull, clipping
    // and the pop instruction stay.
    void Clear();

    // ---- Queries ---------------------------------------------------------------------------------
    // The transform moved since the last sync (processing pending transform changes first).
    bool HasMoved();
    int32_t GetRelativeDepth() const { return m_MainItem.IsAttached() ? m_MainItem.itemIndex : -1; }
    int32_t GetAbsoluteDepth() const { return m_MainItem.IsAttached() ? m_MainItem.absoluteDepth : -1; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }
    int32_t GetIndexContribution() const { return m_IndexContribution; }
    RenderItemHandle& GetMainItem() { return m_MainItem; }
    RenderItemHandle& GetPopItem() { return m_PopItem; }

    // ---- Canvas side -------------------------------------------------------------------------------
    // Takes the canvas and allocates the main item (or, with pop, the pop item) in its render data;
    // the renderer becomes fully dirty.
    void AttachToCanvas(Canvas* canvas, bool pop);
    void SetCanvas(Canvas* canvas);
    // Writes the parts whose dirty bits are set into the items, then clears the bits.
    void SyncToRenderItems();
    // Handles the transform changes of every renderer since the last call.
    static void ProcessTransformChanges();
    // Finds the nearest canvas above; true only when there is neither a canvas nor a main item.
    bool RefreshCanvas();
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

    static void InitializeClass();
    static void CleanupClass();
    // The change-dispatch systems of moves, reparenting and sibling order; -1 outside the class's
    // set-up.
    static int32_t GetMoveTransformSystem();
    static int32_t GetParentTransformSystem();
    static int32_t GetSiblingTransformSystem();

private:
    void MarkDirty(uint16_t bits);
    void RegisterDirty();
    void LeaveDirtySet();
    void UpdateCountContributions();
    void SyncItem(CanvasRenderItem& item, bool pop, uint16_t flags);
    void SetItemMesh(CanvasRenderItem& item, bool pop);
    void SetItemMaterials(CanvasRenderItem& item, bool pop);
    int32_t ItemSubMeshCount(bool pop) const;
    void SetTransformInterest(bool interested);
    static void SetMaterialIn(dynamic_array<int32_t>& list, Material* material, int32_t index, uint16_t& dirty);
    static Material* GetMaterialIn(const dynamic_array<int32_t>& list, int32_t index);

    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData;
    core::string m_MeshName;  // named in the warnings about the mesh's sub-meshes
    MinMaxAABB m_LocalBounds;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    uint32_t m_Texture;
    uint32_t m_AlphaTexture;
    Vector4f m_TexelSize;
    bool m_AlphaOnlyTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_RectClipping;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    bool m_TransformInterest;
    RenderItemHandle m_MainItem;
    RenderItemHandle m_PopItem;
};

// Flags the parent canvases of `canvas` for a structural rebuild, up to and including the first
// whose item array is not empty.
void FlagParentCanvasesRebuild(Canvas* canvas);

// A sub-mesh the UI can draw: its index and vertex ranges lie inside the mesh data and its
// vertices fit one sub-batch's 16-bit indices.
bool IsUsableCanvasSubMesh(const SharedMeshData& data, const SubMesh& subMesh);
