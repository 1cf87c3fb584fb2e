// The light component: copy on write of its record, its setters, derived data, halo and flare
// entries, command-buffer lists and its life with the light manager.
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{

void InitializeLightClass()
{
    // As with the colour below, the first name is the stored one and the second the one looked up:
    // a stored "m_IndirectIntensity" is accepted for "m_BounceIntensity".
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    // The colour's other stored name, in the direction that lets a stored "m_Color" be read where
    // "m_ColorFilter" is looked up. The colour field itself is "m_Color": a stored
    // "m_ColorFilter" is not read into it.
    RegisterAllowNameConversion("Light", "m_Color", "m_ColorFilter");
}

void CleanupLightClass() {}

// The scene's render settings; without them 0.5, 1 and 3.
float LightHaloStrength()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetHaloStrength() : 0.5f;
}

float LightFlareStrength()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareStrength() : 1.0f;
}

float LightFlareFadeSpeed()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
}

// False both for the empty ID and for an ID whose flare can't be resolved. SetupFlare then removes
// the entry in either case.
bool IsLiveFlare(InstanceID flare)
{
    PPtr<Flare> pointer;
    pointer.SetInstanceID(flare);
    return flare != kInstanceIDNone && pointer.Get() != nullptr;
}

// The result can be null, so callers test it before use.
RenderEventsContext* EventsOf(SharedLightData& data)
{
    return static_cast<RenderEventsContext*>(data.m_RenderEvents);
}

// Clamping comes first, since a light's colour may exceed 1 and the cast to a byte would not hold
// it. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
uint8_t PackLightChannel(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

IMPLEMENT_OBJECT_CLASS(Light, {.persistentTypeID = 108, .callbacks = {.initialize = InitializeLightClass, .cleanup = CleanupLightClass}})


Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LightData(SharedLightData::Create(label)), m_HaloHandle(0), m_FlareHandle(-1)
{
}

Light::~Light()
{
    // A light destroyed without its main-thread clean-up must not leak its record.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

void Light::MainThreadCleanup()
{
    if (m_LightData != nullptr)
    {
        m_LightData->Release();
        // Clearing the pointer keeps the destructor from releasing the same reference a second
        // time.
        m_LightData = nullptr;
    }
    Super::MainThreadCleanup();
}

// The copy is made before the release, because that release may drop the last reference to the old
// record.
void Light::UnshareLightData()
{
    SharedLightData* copy = SharedLightData::CreateCopy(*m_LightData);
    m_LightData->Release();
    m_LightData = copy;
}

// Makes the record safe to write by copying it when anyone else holds a reference; with a count of
// 1 it is written in place. Call it before writing and before taking a reference into the record,
// since m_LightData may point elsewhere afterwards.
void Light::EnsureUniqueLightData()
{
    if (m_LightData->GetRefCount() != 1)
        UnshareLightData();
    // Whatever the caller writes next reaches what the manager keeps of this light.
    if (m_CullingSlot >= 0)
        if (LightManager* manager = GetLightManager())
            manager->MarkLightDataWritten(*this);
}

void Light::SetIntensity(float intensity)
{
    EnsureUniqueLightData();
    // Negative values become 0. With 0.0f as the first argument, std::max also returns 0 for a
    // NaN.
    m_LightData->m_Intensity = std::max(0.0f, intensity);
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    EnsureUniqueLightData();
    m_LightData->m_Color = color;
    Precalc();
}

void Light::SetType(int32_t type)
{
    EnsureUniqueLightData();
    m_LightData->m_Type = type;
    // An area light is forced to baked lightmapping. Changing to another type later does not
    // restore the earlier mode.
    if (type == kLightArea)
        m_LightData->m_Lightmapping = kLightmappingBaked;
    Precalc();
}

void Light::SetCookie(Texture* texture)
{
    // The resolved objects are compared, so setting the texture already in use returns before the
    // record is copied or marked as written.
    Object* current = m_LightData->m_Cookie != kInstanceIDNone ? DereferenceInstanceID(m_LightData->m_Cookie) : nullptr;
    if (current == texture)
        return;
    EnsureUniqueLightData();
    m_LightData->SetCookie(texture);
    CheckConsistency();
    Precalc();
}

void Light::SetShadows(int32_t type)
{
    EnsureUniqueLightData();
    // No Precalc follows, so the derived data and the halo and flare entries are left as they are.
    m_LightData->m_Shadows.m_Type = type;
}

void Light::SetAlreadyLightmapped(bool lightmapped)
{
    EnsureUniqueLightData();
    // The whole baking output is replaced, so both leading values return to -1 whichever way the
    // flag is set.
    m_LightData->m_BakingOutput = LightBakingOutput{-1, -1, lightmapped ? kLightAlreadyLightmappedMask : 0};
}

void Light::SetRange(float range)
{
    EnsureUniqueLightData();
    m_LightData->m_Range = range;
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    EnsureUniqueLightData();
    m_LightData->m_SpotAngle = angle;
    // Validation comes before Precalc so that the derived data is computed from values already
    // checked.
    CheckConsistency();
    Precalc();
}

void Light::SetCookieSize(float size)
{
    EnsureUniqueLightData();
    m_LightData->m_CookieSize = size;
    CheckConsistency();
    Precalc();
}

// Takes effect at once on an active light: Precalc reaches SetupHalo, which adds or removes the
// halo entry to match the flag.
void Light::SetDrawHalo(bool drawHalo)
{
    EnsureUniqueLightData();
    m_LightData->m_DrawHalo = drawHalo ? 1 : 0;
    Precalc();
}

// The flare ID belongs to the light and not to the shared record, so nothing is unshared here. On
// an inactive light the ID is only stored, and AddToManager sets up the entry later. An empty ID
// on an active light removes the entry.
void Light::SetFlare(InstanceID flare)
{
    if (flare == m_Flare.id)
        return;
    m_Flare.id = flare;
    if (IsLiveAndActive())
        SetupFlare();
}

bool Light::IsEventInRange(int32_t event, const char* operation) const
{
    if (event >= 0 && event < kLightEventCount)
        return true;
    ErrorStringObjectFormat(GetInstanceID(), "Light.%s: light event %d is outside 0 to %d", operation, event, kLightEventCount - 1);
    return false;
}

void Light::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask)
{
    if (buffer == nullptr)
    {
        ErrorStringObject("null CommandBuffer passed to Light.AddCommandBuffer", GetInstanceID());
        return;
    }
    // The record has exactly six event lists: refuse others before anything is copied.
    if (!IsEventInRange(event, "AddCommandBuffer"))
        return;
    EnsureUniqueLightData();
    if (RenderEventsContext* events = EventsOf(*m_LightData))
        events->AddCommandBuffer(event, buffer, shadowPassMask);
}

void Light::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsEventInRange(event, "RemoveCommandBuffer"))
        return;
    // Removing is a write too: without this, other holders of the record would lose the buffer
    // from their lists as well.
    EnsureUniqueLightData();
    if (RenderEventsContext* events = EventsOf(*m_LightData))
        events->RemoveCommandBuffer(event, buffer);
}

void Light::RemoveCommandBuffers(int32_t event)
{
    if (!IsEventInRange(event, "RemoveCommandBuffers"))
        return;
    EnsureUniqueLightData();
    if (RenderEventsContext* events = EventsOf(*m_LightData))
        events->RemoveCommandBuffers(event);
}

void Light::RemoveAllCommandBuffers()
{
    EnsureUniqueLightData();
    m_LightData->ReleaseCommandBuffers();
}

int32_t Light::GetCommandBufferCount(int32_t event) const
{
    if (!IsEventInRange(event, "GetCommandBuffers"))
        return 0;
    const RenderEventsContext* events = EventsOf(*m_LightData);
    return events != nullptr ? events->GetCommandBufferCount(event) : 0;
}

// Accepts exactly kLightFalloffSampleCount values or none at all. Another count is refused before
// the record is copied, so a failed call changes nothing.
bool Light::SetFalloffTable(const float* values, size_t count)
{
    if (count != 0 && count != size_t(kLightFalloffSampleCount))
        return false;
    EnsureUniqueLightData();
    return m_LightData->SetFalloffTable(values, count);
}

bool Light::IsLiveAndActive() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

// Brings everything that depends on the record up to date. The cookie flag is set before
// ComputeDerived, and the halo and flare come last because they read the record's colour, type and
// size. The setters that affect these end with this call.
void Light::Precalc()
{
    EnsureUniqueLightData();
    SharedLightData& data = *m_LightData;
    data.m_HasCookie = data.m_Cookie != kInstanceIDNone && DereferenceInstanceID(data.m_Cookie) != nullptr ? 1 : 0;
    data.ComputeDerived();
    SetupHalo();
    SetupFlare();
}

// Updates the record from the transform without touching the halo and flare entries, unlike
// Precalc.
void Light::RefreshTransformData()
{
    EnsureUniqueLightData();
    if (GameObject* go = GetGameObjectPtr())
    {
        if (Transform* transform = go->QueryComponent<Transform>())
            m_LightData->SetTransform(*transform);
    }
    m_LightData->ComputeDerived();
}

void Light::RefreshAfterTransformChange()
{
    // A light outside the manager is skipped, since AddToManager reads its transform when it
    // joins.
    if (!IsAddedToManager())
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        m_LightData->SetTransform(*transform);
    Precalc();
}

// Keeps the halo entry in step with the light: one exists while the flag is set and the light is
// active with a transform, and otherwise it is removed. A handle of 0 means no entry. If Add
// returns 0, the next call tries again.
void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    const SharedLightData& data = *m_LightData;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (data.m_DrawHalo && transform != nullptr && IsLiveAndActive())
    {
        const float strength = LightHaloStrength();
        if (m_HaloHandle == 0)
        {
            m_HaloHandle = halos->Add();
            if (m_HaloHandle == 0)
                return;
        }
        Vector4f color = data.m_VertexLight.color;
        if (GetActiveColorSpace() == kLinearColorSpace)
            color = Vector4f(LinearToGammaValue(color.x), LinearToGammaValue(color.y), LinearToGammaValue(color.z), color.w);
        const float brightness = LinearToGammaValue(strength);
        // An area light uses its longer side, other types their range. At strength 0.5, a range of
        // 10 gives 5 and a 2 by 3 area gives 3 * 0.5 = 1.5.
        const float size = (data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range) * strength;
        // Red goes in the low byte and alpha in the high one, each scaled by brightness before
        // clamping. At brightness 1, the colour (1, 0.5, 0, 1) packs to 0xFF0080FF.
        const uint32_t packed = uint32_t(PackLightChannel(color.x * brightness)) | uint32_t(PackLightChannel(color.y * brightness)) << 8 |
                                uint32_t(PackLightChannel(color.z * brightness)) << 16 | uint32_t(PackLightChannel(color.w * brightness)) << 24;
        halos->Update(m_HaloHandle, transform, ColorRGBA32::FromUInt32(packed), GetGameObject().GetLayerMask(), size);
        return;
    }
    if (m_HaloHandle != 0)
    {
        halos->Remove(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

// The flare's counterpart of SetupHalo, with -1 as the handle for no entry. The colour is passed
// on as floats, neither clamped nor scaled, and the strength goes separately.
void Light::SetupFlare()
{
    const bool liveFlare = IsLiveFlare(m_Flare.id);
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (liveFlare && transform != nullptr && IsLiveAndActive())
    {
        const bool directional = m_LightData->m_Type == kLightDirectional;
        // Pending transform changes are applied before the colour is read below, so the entry is
        // built from the record as it stands after them.
        UpdateLightTransformIfChanged(*this);
        FlareManager* registry = FlareManager::GetUnlessClosed();
        if (registry == nullptr)
        {
            // The registry went with the wiring: the handle went with it.
            m_FlareHandle = -1;
            return;
        }
        FlareManager& flares = *registry;
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        Vector4f c = m_LightData->m_VertexLight.color;
        if (GetActiveColorSpace() == kLinearColorSpace)
            c = Vector4f(LinearToGammaValue(c.x), LinearToGammaValue(c.y), LinearToGammaValue(c.z), c.w);
        if (m_FlareHandle != -1)
            flares.UpdateFlareByID(m_FlareHandle, m_Flare.id, transform, directional, ColorRGBAf(c.x, c.y, c.z, c.w), LightFlareStrength(),
                                   LightFlareFadeSpeed(), GetGameObject().GetLayerMask(), 6u);
        return;
    }
    DeleteFlare();
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EnsureUniqueLightData();
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    // IsLiveAndActive also proves that there is a game object, which GetGameObject on the next
    // line needs.
    if ((mode & 1) == 0 && IsLiveAndActive())
    {
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            m_LightData->SetTransform(*transform);
    }
    Precalc();
    m_LightData->UpdateCookieData();
}

void Light::AddToManager()
{
    EnsureUniqueLightData();
    // The transform is stored before AddLight so that the manager meets a record that is already
    // placed.
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        m_LightData->SetTransform(*transform);
    if (LightManager* manager = GetLightManager())
        manager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (LightManager* manager = GetLightManager())
        manager->RemoveLight(*this);
    // The entry is removed directly and not through SetupHalo, which would keep it while the light
    // still counts as active. The handle is cleared even when the halo manager is gone.
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->Remove(m_HaloHandle);
        m_HaloHandle = 0;
    }
    DeleteFlare();
}

// Does nothing without an entry, so it can be called repeatedly. The handle is cleared even when
// no registry exists, so a later SetupFlare asks for a new one.
void Light::DeleteFlare()
{
    if (m_FlareHandle == -1)
        return;
    if (FlareManager* flares = FlareManager::GetIfExists())
        flares->RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::CheckConsistency()
{
    EnsureUniqueLightData();
    m_LightData->Validate();
}

void Light::Reset()
{
    Super::Reset();
    EnsureUniqueLightData();
    m_LightData->Reset();
}

// The pending changes are applied through the manager as a whole; the call is not limited to the
// given light.
void UpdateLightTransformIfChanged(Light& light)
{
    LightManager* manager = GetLightManager();
    if (manager != nullptr && !manager->IsLightTransformUpToDate(light))
        manager->ApplyTransformChanges();
}

// Precalc reads halo strength, flare strength and fade speed from the render settings again, so
// this carries a change in them to the existing lights. It also makes each light's record unique.
void RefreshAllLights()
{
    dynamic_array<Object*, 16> lights;
    Object::FindObjectsOfType(Light::GetTypeStatic(), lights);
    for (Object* light : lights)
        static_cast<Light*>(light)->Precalc();
}
