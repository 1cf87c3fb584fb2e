#pragma once
// The component that draws the particles of the ParticleSystem on its game object: how particles
// look on screen (render mode, sorting, size limits, stretching, pivot, normal bend, alignment),
// the vertex streams each particle vertex carries, up to four meshes for mesh particles and the
// sprite-mask interaction. Material slot 0 draws the particles, slot 1 the trails.
//
// Every enum field holds a value the draw tables and sort keys know: stored files and scripts may
// give any number, and a render mode above None counts as None, a sort mode or mask interaction
// outside its table as 0, wherever a value enters (transfer, setters, the per-frame copy).
//
// Main thread only, except the per-frame copies: the render-data record is read by node fills on
// job threads, and the settings copy is what the geometry job reads.
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"

class ParticleSystem;
class ParticleSystemParticles;
struct RendererUpdateJobData;
struct TransformAccess;

class ParticleSystemRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
public:
    static constexpr int kStoredVersion = 4;

    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;
    // The renderer as a ParticleSystemRenderer, or null.
    static ParticleSystemRenderer* FromBase(BaseRenderer* renderer);
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;
    // Seen again by a camera: a system culled meanwhile catches up (see ParticleSystem::Cull).
    void RendererBecameVisible() override;

    // ---- Settings ------------------------------------------------------------------------------
    uint16_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int32_t mode) { m_RenderMode = SanitizeParticleRenderMode(mode); }
    uint16_t GetSortMode() const { return m_SortMode; }
    void SetSortMode(int32_t mode);
    float GetMinParticleSize() const { return m_MinParticleSize; }
    void SetMinParticleSize(float v) { m_MinParticleSize = v; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float v) { m_MaxParticleSize = v; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float v) { m_CameraVelocityScale = v; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float v) { m_VelocityScale = v; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float v) { m_LengthScale = v; }
    float GetSortingFudge() const { return m_SortingFudge; }
    void SetSortingFudge(float v) { m_SortingFudge = v; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float v) { m_NormalDirection = v; }
    int32_t GetRenderAlignment() const { return m_RenderAlignment; }
    void SetRenderAlignment(int32_t v) { m_RenderAlignment = v; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector3f& v) { m_Pivot = v; }
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t mask);
    // Material slot 1; setting grows the list to two entries first.
    MaterialReference GetTrailMaterial() const { return GetMaterial(1); }
    void SetTrailMaterial(MaterialReference material);
    // Sets "_MaskInteractionEnabled" in the renderer's own property sheet: 1 with a mask, else 0.
    void UpdateMaskInteractionProperty();

    // The settings as the geometry job reads them, every enum in range.
    void GetSettingsCopy(ParticleRendererSettings& settings) const;

    // ---- Vertex streams --------------------------------------------------------------------------
    bool GetUseCustomVertexStreams() const { return m_UseCustomVertexStreams; }
    void SetUseCustomVertexStreams(bool on) { m_UseCustomVertexStreams = on; }
    const ParticleVertexStreamList& GetVertexStreams() const { return m_VertexStreams; }
    // Stores min(n, 45) codes (n <= 0: Position alone) and turns custom streams on.
    void SetActiveVertexStreams(const uint8_t* codes, int32_t n);
    int32_t GetActiveVertexStreamsCount() const;
    // Copies min(capacity, count) codes; answers the number copied.
    int32_t GetActiveVertexStreams(int32_t* out, int32_t capacity) const;
    // Brings the layout up to date with the list, the custom flag and the render mode.
    void UpdateVertexStreams();
    const ParticleVertexStreamList& GetEffectiveVertexStreams() const { return m_EffectiveVertexStreams; }
    const ParticleVertexLayout& GetVertexLayout() const { return m_Layout; }
    uint16_t GetVertexStride() const { return m_Layout.stride; }
    uint32_t GetVertexStreamsHash() const { return m_VertexStreamsHash; }
    const VertexFormat* GetVertexFormat() const { return m_RenderData.vertexFormat; }

    // ---- Meshes ----------------------------------------------------------------------------------
    PPtr<Mesh> GetMesh() const { return m_Meshes[0]; }
    void SetMesh(PPtr<Mesh> mesh);
    // Stores up to four references (the others 0) and rebuilds the cache.
    void SetMeshes(const PPtr<Mesh>* meshes, int32_t count);
    int32_t GetMeshes(PPtr<Mesh>* out, int32_t capacity) const;
    int32_t GetMeshCount() const;
    void UpdateCachedMeshes();
    Mesh* GetCachedMesh(int i) const { return m_CachedMeshes[i]; }
    float GetMaxMeshExtent() const { return m_MaxMeshExtent; }
    // Mesh mode: the used meshes and the batch ends over the particles. References on the meshes'
    // shared data are taken; ReleaseMeshBatches gives them back.
    void BuildMeshBatches(MeshParticleBatches& batches, const ParticleSystemParticles& particles);
    static void ReleaseMeshBatches(MeshParticleBatches& batches);
    // A cached mesh is being deleted: its slots become empty and their user nodes leave its list.
    void OnMeshDeleted(Mesh& mesh);

    // ---- Frame data --------------------------------------------------------------------------------
    ParticleRenderData& GetRenderData() { return m_RenderData; }
    const ParticleRenderData& GetRenderData() const { return m_RenderData; }
    // The system's world box; the renderer's bounds follow at the next transform update.
    void SetWorldBounds(const Vector3f& center, const Vector3f& extent);
    const AABB& GetParticleWorldBounds() const { return m_WorldBounds; }

    // The renderer update manager's callback for renderer type 8.
    static void UpdateTransformInfoJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks,
                                       uint32_t count);
    void UpdateTransformInfo(TransformAccess access, RendererUpdateJobData& data);

private:
    template<class TransferFunction> void TransferVertexStreams(TransferFunction& transfer);
    template<class TransferFunction> void ConvertOldVersions(TransferFunction& transfer);
    ParticleSystem* FindParticleSystem() const;
    void UnlinkMeshNodes();

    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    bool m_UseCustomVertexStreams;
    // The custom flag, list and render mode the current layout was built for.
    bool m_LastUseCustomVertexStreams;
    uint16_t m_LayoutRenderMode;
    ParticleVertexStreamList m_LayoutSourceStreams;
    uint32_t m_VertexStreamsHash;
    ParticleVertexStreamList m_VertexStreams;
    ParticleVertexStreamList m_EffectiveVertexStreams;
    ParticleVertexLayout m_Layout;
    float m_MaxMeshExtent;
    Mesh* m_CachedMeshes[kMaxParticleMeshes];
    MeshUserNode m_MeshUserNodes[kMaxParticleMeshes];
    dynamic_array<uint16_t> m_MeshTriangleLists[kMaxParticleMeshes];
    PPtr<Mesh> m_Meshes[kMaxParticleMeshes];
    AABB m_WorldBounds;
    ParticleRenderData m_RenderData;
    int32_t m_MaskInteraction;
};
