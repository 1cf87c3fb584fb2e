// The reflection probes manager's registry, its renderer-facing probe data and the default
// reflection. The realtime rendering is in ReflectionProbesRealtime.cpp.
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include <limits>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// Set by Create and reset to null by Destroy, so code that may run outside that span has to check
// it, as both callbacks below do.
ReflectionProbes* s_ReflectionProbes = nullptr;

// The frame counter used until SetFrameCounter replaces it; without a time manager the count is 0.
int32_t TimeManagerFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

Texture* ResolveDefaultOrProbeTexture(InstanceID id)
{
    PPtr<Texture> texture;
    texture.SetInstanceID(id);
    return id != kInstanceIDNone ? texture.Get() : nullptr;
}

// A null texture and a texture whose device id is still 0 both fall back to the black cube's id.
int32_t DeviceTextureID(const Texture* texture)
{
    const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    return id != 0 ? id : GetBuiltinBlackCubeTextureID();
}

// Frees only the pool entries that no probe holds; a rendering in progress keeps its working
// textures.
void ReleaseUnusedRenderDataOnSceneChange(int32_t, int32_t)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->ReleaseUnusedRenderData(true);
}

// Only queues the requests; the captures run when ProcessTasks next works through the immediate
// tasks.
void RenderAllAfterResolutionChange(uint32_t, uint32_t, bool)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->RenderAllImmediately();
}

}

RenderTexture* ResolveProbeTexture(InstanceID texture)
{
    // The type check guards the static_cast: an id that now resolves to another kind of object
    // gives null.
    Object* object = texture != kInstanceIDNone ? FindObjectInIdMap(texture) : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyProbeTexture(InstanceID texture)
{
    if (RenderTexture* object = ResolveProbeTexture(texture))
        DestroySingleObject(object);
}

Vector4f GetProbeTextureDecodeValues(const Texture* texture, float intensity)
{
    Vector4f values;
    // Without a texture the intensity plays no part in the result.
    if (texture == nullptr)
        GetTextureHDRDecodeValues(values, 0, false);
    else
        GetTextureHDRDecodeValuesWithIntensity(values, texture->GetUsageMode(), texture->GetActiveTextureColorSpace() != 0, GetActiveColorSpace(),
                                               intensity);
    return values;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemDynamicArray), m_RenderDataPool(kMemDynamicArray), m_ImmediateTasks(kMemDynamicArray), m_TimeSlicedTasks(kMemDynamicArray),
      m_Context(kMemRenderer), m_FrameCounter(&TimeManagerFrameCount)
{
    // Gives the context a default pair before the first RebuildProbeData; with no default texture
    // set yet, it uses the black cube.
    RebuildDefaultBlend();
}

ReflectionProbes::~ReflectionProbes()
{
    // The capture camera lives as long as the manager that made it.
    PPtr<Camera> camera;
    camera.SetInstanceID(m_ProbesCamera);
    if (Camera* object = m_ProbesCamera != kInstanceIDNone ? camera.Get() : nullptr)
        DestroyGameObjectHierarchy(object->GetGameObject());
    // The manager does not own the probes, so they can outlive it. Their pointers into the pool
    // are cleared before the entries are deleted below, or they would dangle.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->SetDataSlot(-1);
        probe->SetRenderData(nullptr);
    }
    for (ProbeRenderTargets* entry : m_RenderDataPool)
        DestroyPoolEntry(entry, true);
}

void ReflectionProbes::Create()
{
    // A repeated call returns here, which also keeps the callbacks from being registered twice.
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = TOVAN_NEW(ReflectionProbes, kMemRenderer)();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.didChangeActiveScene.Register(&ReleaseUnusedRenderDataOnSceneChange);
    (void)callbacks.didChangeScreenResolution.Register(&RenderAllAfterResolutionChange);
}

void ReflectionProbes::Destroy()
{
    if (s_ReflectionProbes == nullptr)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didChangeActiveScene.Unregister(&ReleaseUnusedRenderDataOnSceneChange);
    callbacks.didChangeScreenResolution.Unregister(&RenderAllAfterResolutionChange);
    TOVAN_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}

// ---- registry -------------------------------------------------------------------------------------

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    // Add a probe only once, because RemoveProbe takes out a single entry. The probe gets its slot
    // at the next RebuildProbeData.
    m_Probes.push_back(&probe);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    for (const ReflectionProbe* registered : m_Probes)
    {
        if (registered == &probe)
            return true;
    }
    return false;
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    probe.SetDataSlot(-1);
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        if (m_Probes[i] != &probe)
            continue;
        // The last probe fills the gap: removing B from A, B, C, D leaves A, D, C. The context is
        // not touched, so the other probes' slots still match their records until the next rebuild
        // renumbers them.
        m_Probes[i] = m_Probes.back();
        m_Probes.pop_back();
        break;
    }
    // Queued tasks hold raw probe pointers, so none may remain once the probe can be deleted.
    RemoveTasksOf(probe);
    ReleaseProbeRenderData(probe);
}

// Hands the working textures back to the pool without destroying them. AcquireRenderData can give
// the entry to another probe with the same key, and trimming deletes it if nobody asks for that
// key.
void ReflectionProbes::ReleaseProbeRenderData(ReflectionProbe& probe)
{
    ProbeRenderTargets* data = probe.GetRenderData();
    if (data != nullptr)
        data->free = true;
    probe.SetRenderData(nullptr);
}

// ---- probe data -----------------------------------------------------------------------------------

void ReflectionProbes::RebuildProbeData()
{
    m_Context.bounds.reserve(m_Probes.size());
    m_Context.data.reserve(m_Probes.size());
    m_Context.bounds.clear();
    m_Context.data.clear();
    RebuildDefaultBlend();
    for (ReflectionProbe* probe : m_Probes)
    {
        if (!probe->IsCubeProbe())
            continue;
        // Both arrays grow together, so one slot indexes both. Probes that are not cubes take no
        // slot: for cube, other, cube the slots are 0 and 1, not 0 and 2. The empty records must
        // be pushed first, because UpdateProbeData rejects a slot beyond the array's end.
        const int64_t slot = int64_t(m_Context.data.size());
        m_Context.bounds.push_back(AABB());
        m_Context.data.push_back(ReflectionProbeData());
        UpdateProbeData(*probe, slot);
    }
}

void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int64_t slot)
{
    Texture* texture = ResolveDefaultOrProbeTexture(probe.GetTexture());
    // Stored before the range check, so the probe takes the given slot even when no record is
    // written for it.
    probe.SetDataSlot(slot);
    if (!probe.IsCubeProbe() || slot < 0 || size_t(slot) >= m_Context.data.size())
        return;
    GameObject* go = probe.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    m_Context.bounds[size_t(slot)] = probe.GetWorldBounds();
    ReflectionProbeData& data = m_Context.data[size_t(slot)];
    data.textureID = DeviceTextureID(texture);
    data.hdrDecodeValues = GetProbeTextureDecodeValues(texture, probe.GetIntensity());
    data.boxOffsetCenter = probe.GetBoxOffset();
    data.blendDistance = probe.GetBlendDistance();
    if (transform != nullptr)
        data.localToWorld = transform->GetLocalToWorldMatrix();
    else
        data.localToWorld.SetIdentity();
    data.importance = probe.GetImportance();
    // Stays none when textureID has fallen back to the black cube, so the two fields can differ in
    // whether they name a texture.
    data.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    data.boxProjection = probe.GetBoxProjection() ? 1 : 0;
    data.probeInstanceID = probe.GetInstanceID();
    data.valid = 1;
    // Without a game object all 64 bits are set, so no scene is masked out.
    data.sceneCullingMask = go != nullptr ? go->GetSceneCullingMask() : ~uint64_t(0);
}

// RenderFaces passes null here for every registered probe to hide their reflections during a
// single-bounce capture, then restores the records with RebuildProbeData.
void ReflectionProbes::SetProbeTexture(ReflectionProbe& probe, Texture* texture)
{
    const int64_t slot = probe.GetDataSlot();
    if (!probe.IsCubeProbe() || slot < 0 || size_t(slot) >= m_Context.data.size())
        return;
    ReflectionProbeData& data = m_Context.data[size_t(slot)];
    data.textureID = DeviceTextureID(texture);
    data.hdrDecodeValues = GetProbeTextureDecodeValues(texture, probe.GetIntensity());
}

void ReflectionProbes::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    // The default pair holds copies of the texture id and decode values, so it must be rebuilt to
    // show the change. This also renumbers the slots.
    RebuildProbeData();
}

Texture* ReflectionProbes::GetDefaultTexture(bool& fallback) const
{
    Texture* texture = ResolveDefaultOrProbeTexture(m_DefaultTexture);
    // Also true when an id is set but does not resolve to a texture.
    fallback = texture == nullptr;
    return texture != nullptr ? texture : GetBuiltinBlackCubeTexture();
}

Vector4f ReflectionProbes::GetDefaultHDRDecodeValues(const Texture* texture) const
{
    return GetProbeTextureDecodeValues(texture, m_DefaultIntensity);
}

void ReflectionProbes::RebuildDefaultBlend()
{
    const float infinity = std::numeric_limits<float>::infinity();
    const Texture* texture = ResolveDefaultOrProbeTexture(m_DefaultTexture);
    ReflectionProbeSample sample;
    sample.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // Infinite extents around the origin make the box contain every position, so the default
    // reflection applies anywhere.
    sample.boxExtents = Vector3f(infinity, infinity, infinity);
    sample.textureID = DeviceTextureID(texture);
    sample.hdr = GetDefaultHDRDecodeValues(texture);
    sample.position = Vector3f(0.0f, 0.0f, 0.0f);
    sample.boxProjection = 0.0f;
    ReflectionProbeBlend::Clear(m_Context.defaultBlend);
    m_Context.defaultBlend.probes[0] = sample;
    // Both entries hold the same sample, so mixing them gives the same reflection at any blend
    // factor.
    m_Context.defaultBlend.probes[1] = sample;
    m_Context.defaultBlend.blend = 0.0f;
}
