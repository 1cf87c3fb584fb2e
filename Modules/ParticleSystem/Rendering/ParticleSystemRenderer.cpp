/*
 * Keeps what a particle draw needs in step with the component's settings: vertex layout, mesh
 * cache, mask property, bounds and matrices. Changing meshes or the mask refreshes the derived
 * data at once, while the layout waits for UpdateVertexStreams, which compares the settings with
 * those of its last build. In mesh mode without custom streams it reads cached mesh 0, so the
 * cache has to be current first. BuildMeshBatches takes references on mesh data that
 * ReleaseMeshBatches must return. A box given to SetWorldBounds reaches the shared renderer data
 * through UpdateTransformInfo.
 */
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererBounds.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Reset and UpdateVertexStreams pass the length as a literal 4, so a change to this list has to be
// made there too.
const uint8_t kDefaultStreams[] = {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV};

// Position and color are written for any mesh, normal and tangent only when the mesh has them: a
// mesh with normals but no tangents gives Position, Normal, Color. Texture coordinates are not
// listed here; the caller hands them to the layout builder as a mask.
void MeshModeStreams(const Mesh& mesh, ParticleVertexStreamList& list)
{
    uint8_t codes[4];
    int n = 0;
    const uint32_t channels = mesh.GetAvailableChannels();
    codes[n++] = kVertexStreamPosition;
    if (channels & kChannelMaskNormal)
        codes[n++] = kVertexStreamNormal;
    codes[n++] = kVertexStreamColor;
    if (channels & kChannelMaskTangent)
        codes[n++] = kVertexStreamTangent;
    SetVertexStreamList(list, codes, n);
}

const VertexFormat* LayoutVertexFormat(const ParticleVertexLayout& layout)
{
    // Absent channels stay zero: the manager matches layouts byte for byte.
    ChannelInfo channels[kShaderChannelCount];
    BuildSingleStreamChannelLayout(layout.channelMask, layout.channels, channels);
    return GetVertexFormatManager().GetVertexFormat(channels);
}

// Clamps into 0..1; NaN gives 0.
float Clamp01(float v)
{
    // NaN fails both comparisons and so ends at the final 0.
    if (v > 1.0f)
        return 1.0f;
    return v >= 0.0f ? v : 0.0f;
}
} // namespace

// Sets up the members Reset does not touch, such as the cached mesh pointers, the user nodes and
// the stream hash, then leaves the settings to Reset.
ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererParticleSystem)
{
    for (int i = 0; i < kMaxParticleMeshes; ++i)
    {
        m_CachedMeshes[i] = nullptr;
        // The back pointer lets a mesh that is being deleted reach this renderer through the node.
        m_MeshUserNodes[i].user = this;
        m_MeshTriangleLists[i].set_memory_label(kMemDynamicArray);
    }
    m_RenderData = ParticleRenderData();
    m_Layout = ParticleVertexLayout();
    SetVertexStreamList(m_EffectiveVertexStreams, nullptr, 0);
    SetVertexStreamList(m_LayoutSourceStreams, nullptr, 0);
    m_VertexStreamsHash = 0;
    Reset();
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // A renderer destroyed without its clean-up must not stay in a mesh's user list.
    UnlinkMeshNodes();
}

ParticleSystemRenderer* ParticleSystemRenderer::FromBase(BaseRenderer* base)
{
    // The type number is compared before the cast to Renderer, because the base pointer alone does
    // not prove that the object is one. The class check then guards the second cast.
    if (base == nullptr || base->GetRendererType() != kRendererParticleSystem)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<ParticleSystemRenderer>() ? static_cast<ParticleSystemRenderer*>(renderer) : nullptr;
}

// Puts the settings back to their defaults and marks the layout as out of date. The mesh
// references are emptied here, but the cached pointers and their user nodes stay until
// UpdateCachedMeshes runs.
void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    m_RenderMode = kParticleRenderModeBillboard;
    m_SortMode = kParticleSortModeNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleRenderAlignmentView;
    m_Pivot = Vector3f();
    m_UseCustomVertexStreams = false;
    // The opposite of the custom flag, so the first layout build always runs.
    m_LastUseCustomVertexStreams = true;
    // No render mode has this value, as modes end at 5, so the mode comparison in
    // UpdateVertexStreams also asks for a build.
    m_LayoutRenderMode = 0xFFFF;
    SetVertexStreamList(m_VertexStreams, kDefaultStreams, 4);
    SetVertexStreamList(m_EffectiveVertexStreams, nullptr, 0);
    m_Layout = ParticleVertexLayout();
    m_MaxMeshExtent = 0.0f;
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_WorldBounds = AABB(Vector3f(), Vector3f());
    m_MaskInteraction = kSpriteMaskInteractionNone;
}

void ParticleSystemRenderer::SmartReset()
{
    ResetMaterialList();
    Reset();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Slot 1 must exist for the trails, and GetTrailMaterial reads it without looking at the
    // count.
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    // Does for loaded values what SetMeshes and SetMaskInteraction do for values set by scripts.
    UpdateCachedMeshes();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The minimum is settled first because the maximum is then raised to it: 0.8 and 0.5 become
    // 0.8 and 0.8. The comparisons are written so that NaN fails them, giving 0 for the minimum
    // and the minimum for the maximum.
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    m_MaxParticleSize = m_MaxParticleSize >= m_MinParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    m_NormalDirection = Clamp01(m_NormalDirection);
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    // The nodes leave the mesh lists before the base class cleans up, so a mesh deleted later has
    // no link to a renderer already taken down.
    UnlinkMeshNodes();
    Super::MainThreadCleanup();
}

// The link test makes repeated calls harmless, which matters because both MainThreadCleanup and
// the destructor come here.
void ParticleSystemRenderer::UnlinkMeshNodes()
{
    for (MeshUserNode& node : m_MeshUserNodes)
        if (node.IsLinked())
            node.Unlink();
}

// ---- Settings ----------------------------------------------------------------------------------

void ParticleSystemRenderer::SetSortMode(int32_t mode)
{
    m_SortMode = SanitizeParticleSortMode(mode);
}

void ParticleSystemRenderer::SetMaskInteraction(int32_t mask)
{
    m_MaskInteraction = SanitizeSpriteMaskInteraction(mask);
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::SetTrailMaterial(MaterialReference material)
{
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    SetMaterial(material, 1);
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    // One name is shared by all renderers. While it is still invalid, each call tries the lookup
    // again.
    static FastPropertyName s_MaskInteractionEnabled;
    if (!s_MaskInteractionEnabled.IsValid())
        s_MaskInteractionEnabled = FastPropertyName::FromName("_MaskInteractionEnabled");
    // Before the shader names exist (tools reading files) there is no sheet to set.
    if (!s_MaskInteractionEnabled.IsValid())
        return;
    ShaderPropertySheet& sheet = GetWritableCustomProperties();
    sheet.Reserve(1);
    sheet.SetFloat(s_MaskInteractionEnabled, m_MaskInteraction != kSpriteMaskInteractionNone ? 1.0f : 0.0f, 0);
    // The hash is computed last so that it covers the value just written.
    sheet.ComputeHash();
}

void ParticleSystemRenderer::GetSettingsCopy(ParticleRendererSettings& s) const
{
    s.renderMode = m_RenderMode;
    s.sortMode = m_SortMode;
    s.minParticleSize = m_MinParticleSize;
    s.maxParticleSize = m_MaxParticleSize;
    s.cameraVelocityScale = m_CameraVelocityScale;
    s.velocityScale = m_VelocityScale;
    s.lengthScale = m_LengthScale;
    s.sortingFudge = m_SortingFudge;
    s.normalDirection = m_NormalDirection;
    s.renderAlignment = m_RenderAlignment;
    s.pivot = m_Pivot;
    s.useCustomVertexStreams = m_UseCustomVertexStreams;
    // This is the effective list, not the configured one, and it belongs with the stride and extra
    // bytes below. All three date from the last UpdateVertexStreams, so that call has to come
    // before the copy if a setting changed.
    s.vertexStreams = m_EffectiveVertexStreams;
    s.vertexStride = m_Layout.stride;
    s.extraStreamBytes = m_Layout.extraStreamBytes;
    SanitizeRendererSettings(s);
}

// ---- Vertex streams ------------------------------------------------------------------------------

void ParticleSystemRenderer::SetActiveVertexStreams(const uint8_t* codes, int32_t n)
{
    if (n <= 0 || codes == nullptr)
    {
        // An empty request still leaves one stream, so a custom list set here is not empty.
        const uint8_t position = kVertexStreamPosition;
        SetVertexStreamList(m_VertexStreams, &position, 1);
    }
    else
        SetVertexStreamList(m_VertexStreams, codes, n);
    m_UseCustomVertexStreams = true;
}

// A list without Position counts one more: Color and UV alone give 3, while Position and Color
// give 2. A full list returns early, so the answer stays within kMaxParticleVertexStreams.
int32_t ParticleSystemRenderer::GetActiveVertexStreamsCount() const
{
    const int count = GetVertexStreamCount(m_VertexStreams);
    if (count == kMaxParticleVertexStreams)
        return count;
    for (int i = 0; i < count; ++i)
        if (m_VertexStreams.codes[i] == kVertexStreamPosition)
            return count;
    return count + 1;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreams(int32_t* out, int32_t capacity) const
{
    const int32_t count = GetActiveVertexStreamsCount();
    // A negative capacity counts as 0, so nothing is written to the output.
    const int32_t n = capacity < count ? (capacity > 0 ? capacity : 0) : count;
    for (int32_t i = 0; i < n; ++i)
        out[i] = m_VertexStreams.codes[i];
    return n;
}

// Rebuilds the effective streams, the layout, the hash and the vertex format together, or leaves
// all of them alone. Custom streams depend on the stored list, so a changed list triggers the
// work. Without custom streams, mesh mode rebuilds on each call because the mesh or its channels
// may have changed, and the other modes use a fixed list that needs no second build.
void ParticleSystemRenderer::UpdateVertexStreams()
{
    const bool meshMode = m_RenderMode == kParticleRenderModeMesh;
    const bool listChanged = std::memcmp(m_LayoutSourceStreams.codes, m_VertexStreams.codes, kVertexStreamListBytes) != 0;
    // The mode is compared too: the setters change it alone, and a layout built for another mode
    // has another stride than what that mode's writer puts into each vertex.
    const bool rebuild = m_LastUseCustomVertexStreams != m_UseCustomVertexStreams || m_LayoutRenderMode != m_RenderMode ||
                         (m_UseCustomVertexStreams ? listChanged : meshMode);
    if (!rebuild)
        return;
    // The configured list is remembered, not the effective one, because the next call compares
    // against the configured list.
    m_LayoutSourceStreams = m_VertexStreams;
    m_LastUseCustomVertexStreams = m_UseCustomVertexStreams;
    m_LayoutRenderMode = m_RenderMode;

    ParticleVertexStreamList configured = m_VertexStreams;
    MeshVertexLayoutInput meshInput;
    Mesh* mesh = m_CachedMeshes[0];
    if (!m_UseCustomVertexStreams)
    {
        // Mesh 0 alone decides the streams for all the meshes of the system. With no mesh there,
        // mesh mode keeps the configured list; with custom streams, the mesh input stays at its
        // defaults.
        if (meshMode && mesh != nullptr)
        {
            MeshModeStreams(*mesh, configured);
            meshInput.hasMesh = true;
            // Shifts the texture coordinate channels down to bits 0 to 3: a mesh with only the
            // first two gives mask 3.
            meshInput.texCoordMask = (mesh->GetAvailableChannels() >> kShaderChannelTexCoord0) & 0xFu;
        }
        else if (!meshMode)
            SetVertexStreamList(configured, kDefaultStreams, 4);
    }
    MakeEffectiveVertexStreams(configured, m_EffectiveVertexStreams);
    BuildParticleVertexLayout(m_EffectiveVertexStreams, &meshInput, m_Layout);
    // A hash of 0 stands for the built-in streams.
    m_VertexStreamsHash = m_UseCustomVertexStreams ? ComputeVertexStreamsHash(m_EffectiveVertexStreams) : 0u;
    // Format and stride are copied together, since the render data must describe the same layout
    // that the vertices are written with.
    m_RenderData.vertexFormat = LayoutVertexFormat(m_Layout);
    m_RenderData.vertexStride = m_Layout.stride;
}

// ---- Meshes --------------------------------------------------------------------------------------

void ParticleSystemRenderer::SetMesh(PPtr<Mesh> mesh)
{
    // Slots 1 to 3 keep their meshes; SetMeshes is the call that replaces the whole set.
    m_Meshes[0] = mesh;
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::SetMeshes(const PPtr<Mesh>* meshes, int32_t count)
{
    // Walks all the slots, not just count of them, so a shorter list clears what an earlier longer
    // one left behind. Entries past the last slot are ignored.
    for (int32_t i = 0; i < kMaxParticleMeshes; ++i)
        m_Meshes[i] = i < count ? meshes[i] : PPtr<Mesh>();
    UpdateCachedMeshes();
}

int32_t ParticleSystemRenderer::GetMeshes(PPtr<Mesh>* out, int32_t capacity) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxParticleMeshes && n < capacity; ++i)
        out[n++] = m_Meshes[i];
    return n;
}

// Counts references that resolve to a mesh, including ones the cache turns down, such as a mesh
// with two submeshes. The result can therefore exceed the number of meshes drawn.
int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (const PPtr<Mesh>& mesh : m_Meshes)
        if (!mesh.IsNull() && mesh.Get() != nullptr)
            ++count;
    return count;
}

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    m_MaxMeshExtent = 0.0f;
    // Every node leaves its list first: a slot's node then joins the list of the mesh that slot
    // now holds, so no cached mesh can be deleted without telling this renderer.
    UnlinkMeshNodes();
    for (Mesh*& cached : m_CachedMeshes)
        cached = nullptr;
    // The cache is packed, so j runs behind i: references A, null, B put A in cached slot 0 and B
    // in slot 1. Nodes and triangle lists go by j as well, not by the reference's slot.
    int j = 0;
    for (int i = 0; i < kMaxParticleMeshes; ++i)
    {
        Mesh* mesh = m_Meshes[i].IsNull() ? nullptr : m_Meshes[i].Get();
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        const uint16_t* indices = nullptr;
        uint32_t indexCount = 0;
        // A rejected mesh may already have used list j. Since j does not advance, the next mesh
        // takes that list over, or the loop at the end clears it.
        const ParticleMeshIndexStatus status = GetParticleMeshIndices(mesh->GetSharedMeshData(), 0, m_MeshTriangleLists[j], indices, indexCount);
        if (status != kParticleMeshIndicesOk)
        {
            WarningStringObject(status == kParticleMeshIndicesBadTopology ? "Mesh particles draw triangle meshes only; the mesh is ignored."
                                                                          : "A mesh of mesh particles has indices outside its vertices; the mesh is ignored.",
                                mesh->GetInstanceID());
            continue;
        }
        m_CachedMeshes[j] = mesh;
        mesh->AddUser(m_MeshUserNodes[j]);
        // The length of the half-size vector is the radius around the box center that holds the
        // mesh in any rotation: an extent of (3, 4, 0) gives 5.
        const float extent = Magnitude(mesh->GetBounds().m_Extent);
        if (extent > m_MaxMeshExtent)
            m_MaxMeshExtent = extent;
        ++j;
    }
    for (int k = j; k < kMaxParticleMeshes; ++k)
        m_MeshTriangleLists[k].clear();
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh& mesh)
{
    // The loop goes on after a match because one mesh may fill several slots, each with its own
    // node in the mesh's list.
    for (int i = 0; i < kMaxParticleMeshes; ++i)
    {
        if (m_CachedMeshes[i] != &mesh)
            continue;
        m_CachedMeshes[i] = nullptr;
        if (m_MeshUserNodes[i].IsLinked())
            m_MeshUserNodes[i].Unlink();
    }
}

// Collects the drawable cached meshes for one draw, then has the particles split among them. Each
// entry counted in meshCount holds one reference, so the batches must go to ReleaseMeshBatches
// when the draw is done with them.
void ParticleSystemRenderer::BuildMeshBatches(MeshParticleBatches& batches, const ParticleSystemParticles& particles)
{
    std::memset(&batches, 0, sizeof(batches));
    for (int i = 0; i < kMaxParticleMeshes; ++i)
    {
        Mesh* mesh = m_CachedMeshes[i];
        // Stopping here, rather than skipping, keeps the filled entries contiguous from 0, which
        // the release loop relies on when it runs up to meshCount.
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            break;
        // The cache was checked when built; the mesh may have changed since, so its indices are
        // checked again before any vertex count is trusted.
        const uint16_t* indices = nullptr;
        uint32_t indexCount = 0;
        const ParticleMeshIndexStatus status = GetParticleMeshIndices(mesh->GetSharedMeshData(), 0, m_MeshTriangleLists[i], indices, indexCount);
        if (status != kParticleMeshIndicesOk)
            break;
        MeshParticleEntry& entry = batches.meshes[i];
        // The reference is taken only after the last possible break, so a mesh that fails a check
        // leaves nothing to release.
        entry.meshData = mesh->AcquireSharedMeshData();
        entry.indices = indices;
        entry.indexCount = int32_t(indexCount);
        entry.vertexCount = mesh->GetVertexCount();
        if (int32_t(entry.vertexCount) > batches.largestVertexCount)
            batches.largestVertexCount = int32_t(entry.vertexCount);
        ++batches.meshCount;
    }
    FinishMeshParticleBatches(particles.RandomSeeds(), particles.GetCount(), batches);
}

void ParticleSystemRenderer::ReleaseMeshBatches(MeshParticleBatches& batches)
{
    for (int i = 0; i < batches.meshCount; ++i)
    {
        ReleaseSharedMeshData(batches.meshes[i].meshData);
        batches.meshes[i].meshData = nullptr;
    }
}

// ---- Frame data ----------------------------------------------------------------------------------

void ParticleSystemRenderer::SetWorldBounds(const Vector3f& center, const Vector3f& extent)
{
    // Only the box is stored here; the notification gets the transform update to run and carry it
    // into the renderer data.
    m_WorldBounds = AABB(center, extent);
    NotifyUpdateManager();
}

ParticleSystem* ParticleSystemRenderer::FindParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    // The system is looked up on each call, so no pointer to it can go stale; a renderer without a
    // game object gets null.
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

void ParticleSystemRenderer::UpdateTransformInfoJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    // Transforms that carry no particle renderer give null and are passed over.
    for (uint32_t i = 0; i < count; ++i)
        if (ParticleSystemRenderer* renderer = FromBase(FindRendererOfType(transforms[i], kRendererParticleSystem)))
            renderer->UpdateTransformInfo(transforms[i], data);
}

// Refreshes bounds, transform type and matrices from the transform hierarchy. The particle box is
// already in world space, so the local box is derived from it by the inverse transform, not the
// other way round.
void ParticleSystemRenderer::UpdateTransformInfo(TransformAccess access, RendererUpdateJobData& data)
{
    Matrix4x4f world;
    access.hierarchy->CalculateLocalToWorldMatrix(int32_t(access.index), world);
    RendererData& rd = GetRendererDataForWrite();
    const ParticleSystem* system = FindParticleSystem();
    AABB box;
    if (system == nullptr)
    {
        // Without a system the bounds shrink to a point at the transform's position, which is
        // column 3 of the matrix.
        box = AABB(Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), Vector3f());
        rd.localBounds = AABB(Vector3f(), Vector3f());
    }
    else
    {
        box = m_WorldBounds;
        // A scaling mode other than 0 uses the matrix without scale, and mode 0 inverts the full
        // world matrix.
        const Matrix4x4f g = system->GetMainSettings().scalingMode != 0 ? ComputeParticleWorldToLocalUnscaled(*access.hierarchy, int32_t(access.index))
                                                                       : ComputeParticleWorldToLocal(world);
        rd.localBounds = TransformParticleBounds(g, box);
    }
    rd.worldBounds = box;
    // The scene array is indexed by handle, so a renderer outside the scene has no entry to write.
    if (GetSceneHandle() != kInvalidSceneHandle)
        data.sceneBounds[GetSceneHandle()] = box;
    rd.transformType = uint32_t(access.hierarchy->GetWorldTransformType(int32_t(access.index)));
    // With several updates in frame 7, the first saves the matrix from before that frame as the
    // previous one, and later ones change only the current matrix. Saving again would replace the
    // earlier pose with one from the same frame and lose part of the motion.
    if (GetLastUpdateStamp() != data.frameStamp)
    {
        // The first update of a frame keeps last frame's matrix; the very first one has none.
        rd.previousWorldMatrix = GetLastUpdateStamp() == -1 ? world : rd.worldMatrix;
        SetLastUpdateStamp(data.frameStamp);
    }
    // Has to come after the block above, which still reads the old matrix from this field.
    rd.worldMatrix = world;
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = FindParticleSystem())
        system->LeaveCulledState();
}
