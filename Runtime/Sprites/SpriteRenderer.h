#pragma once
// The component that draws one Sprite in the world (renderer type 3): the sprite reference, a tint
// colour, flips and the mask interaction, and three draw modes. Simple draws the sprite's own
// mesh; sliced and tiled draw a mesh of the renderer's own built for m_Size from the sprite's
// border (SlicedSpriteMesh.h) in a job fenced by m_SlicedRenderFence. The local bounds follow the
// sprite (simple) or the size. The renderer stays on its sprite's user list, so a sprite that
// goes away clears the renderer's cached pointer.
//
// Main thread, except that render-node fills read the fields and the render data on job threads
// while the main thread waits (SpriteRenderNodes.h).
#include "Runtime/Core/Logging/CauseReportLatch.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include "Runtime/Sprites/Sprite.h"

struct SpriteTilingProperty;
struct TransformAccess;

class SpriteRenderer : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;
    // The renderer as a SpriteRenderer, or null: renderer type 3 alone does not prove the class.
    static SpriteRenderer* FromBase(BaseRenderer* renderer);
    static const SpriteRenderer* FromBase(const BaseRenderer* renderer) { return FromBase(const_cast<BaseRenderer*>(renderer)); }
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Draw mode simple, tile mode continuous, threshold 0.5, size (1, 1), no mask interaction;
    // sprite, colour and flips keep their values.
    void Reset() override;
    // One material, the default sprite material; back to simple keeping the world size; the
    // sprite's natural size.
    void SmartReset() override;

    // ---- SpriteUser ----------------------------------------------------------------------------------
    void ClearCachedSprite() override { m_CachedSprite = nullptr; }
    void OnSpriteChanged() override;
    // Resolves m_Sprite again and moves the renderer onto that sprite's user list.
    void RefreshSpriteReference(bool updateBounds) override;

    // ---- Properties ----------------------------------------------------------------------------------
    // A renderer that had no live sprite takes the new one's natural size; the same id does nothing.
    void SetSprite(InstanceID sprite);
    InstanceID GetSpriteInstanceID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    // Stored as given; only 1 and 2 select a mask state when drawing.
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetDrawMode() const { return m_DrawMode; }
    // A tight-mesh sprite warns that it tiles badly; the transform is rescaled to keep the size.
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    // Rebuilds even for an unchanged size.
    void SetSize(const Vector2f& size);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetSpriteTileMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // Local bounds for the draw mode: zero without a sprite, the sprite's for simple, the size
    // around the pivot (0.1 deep) for sliced and tiled.
    AABB GetSpriteBounds(int32_t drawMode) const;
    // "_MainTex", its texel size and "_MaskInteractionEnabled" on the renderer's own sheet.
    void UpdateCustomProperties();
    void UpdateRenderData(bool keepWorldSize);

    // What the render nodes draw: null without a cached sprite, the sprite's own render data in
    // simple mode, else the renderer's (after its mesh job is done).
    SpriteRenderData* GetRenderData();
    // Query: whether the render data can be drawn as it is (what job fills ask). Otherwise brings
    // it up to date and uploads it, answering true.
    bool PrepareRenderData(bool queryOnly);
    // False for a sprite with a tight mesh, which slices and tiles badly.
    bool ShouldSupportTiling() const;
    void GetSpriteTilingProperty(SpriteTilingProperty& out) const;

    // The renderer update manager's job for sprite renderers: the default transform work, with the
    // odd-negative-scale bit cleared, since flips are the renderer's own.
    static void UpdateTransformsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks,
                                    uint32_t count);
    // Set while the renderer's surplus materials have been warned about, so that its render-node
    // fills say it once for as long as it has them.
    CauseReportLatch& GetManyMaterialsReport() { return m_ManyMaterialsReport; }

private:
    // The sprite that m_Sprite resolves to now, or null.
    Sprite* ResolveSprite() const { return m_Sprite.Get(); }
    void SetLocalBoundsForDrawMode();
    void KeepWorldSize();
    void SendTilingPropertyChanged();
    void ReplaceSlicedRenderData();
    void ReleaseSlicedRenderData();

    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_SpriteUserNode;
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    JobFence m_SlicedRenderFence;
    SpriteRenderData* m_SlicedRenderData = nullptr;
    Vector2f m_Size = Vector2f(1, 1);
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = kSpriteTileModeContinuous;
    // The draw mode seen at the last awake; not stored.
    int32_t m_PreviousDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
    CauseReportLatch m_ManyMaterialsReport;
};

// The draw-time mask interaction: 1 and 2 as they are, anything else (a stored or scripted value
// out of range included) none.
int32_t SpriteMaskInteractionForDrawing(int32_t stored);

// Every renderer's own sliced render data drops its device buffers (the device is going away).
void SpriteRendererReleaseDeviceResources();
