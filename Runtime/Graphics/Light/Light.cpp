// The light component: copy on write of its record, its setters, derived data, halo and flare
// entries, command-buffer lists and its life with the light manager.
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Light/LightHooks.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
// The render settings' default falloff table is not built yet: its slot holds a no-op function
// until it is. Halos and lens flares have their owner (the camera library), so their slots start
// empty; without it (the renderer's own tests) a light shows neither, which SetupHalo and
// SetupFlare test once each.
constexpr LightHooks MakeNullLightHooks()
{
    // Value initialisation leaves every slot null, which is why the callers in this file test a
    // slot, or one slot of its group, before calling through it.
    LightHooks hooks{};
    hooks.environment.defaultFalloffTable = NULL_HOOK(LightHooks, environment.defaultFalloffTable);
    return hooks;
}
constexpr LightHooks kNullLightHooks = MakeNullLightHooks();
// The live table, changed through GetLightHooks. Its initial value is a constant, so it is filled
// before any dynamic initialiser runs, the registration below included.
LightHooks s_LightHooks = kNullLightHooks;
// Pairs slots with their names for the registration. A slot added to LightHooks needs an entry
// here to be known by name.
const HookSlotName kLightHooksSlots[] = {
    HOOK_SLOT(LightHooks, manager.addLight),
    HOOK_SLOT(LightHooks, manager.removeLight),
    HOOK_SLOT(LightHooks, manager.isLightTransformCurrent),
    HOOK_SLOT(LightHooks, manager.applyTransformChanges),
    HOOK_SLOT(LightHooks, manager.lightDataWritten),
    HOOK_SLOT(LightHooks, manager.getSharedFalloffTable),
    HOOK_SLOT(LightHooks, events.create),
    HOOK_SLOT(LightHooks, events.copy),
    HOOK_SLOT(LightHooks, events.destroy),
    HOOK_SLOT(LightHooks, events.addCommandBuffer),
    HOOK_SLOT(LightHooks, events.removeCommandBuffer),
    HOOK_SLOT(LightHooks, events.removeCommandBuffers),
    HOOK_SLOT(LightHooks, events.removeAllCommandBuffers),
    HOOK_SLOT(LightHooks, events.commandBufferCount),
    HOOK_SLOT(LightHooks, events.clone),
    HOOK_SLOT(LightHooks, halo.addHalo),
    HOOK_SLOT(LightHooks, halo.updateHalo),
    HOOK_SLOT(LightHooks, halo.deleteHalo),
    HOOK_SLOT(LightHooks, flare.isLiveFlare),
    HOOK_SLOT(LightHooks, flare.addFlare),
    HOOK_SLOT(LightHooks, flare.updateFlare),
    HOOK_SLOT(LightHooks, flare.deleteFlare),
    HOOK_SLOT(LightHooks, environment.haloStrength),
    HOOK_SLOT(LightHooks, environment.flareStrength),
    HOOK_SLOT(LightHooks, environment.flareFadeSpeed),
    HOOK_SLOT(LightHooks, environment.defaultFalloffTable),
};
RegisterHookTable s_LightHooksRegistration("LightHooks", s_LightHooks, kLightHooksSlots, &kNullLightHooks);

void InitializeLightClass()
{
    // The first name is the stored one and the second the one looked up: a stored
    // "m_IndirectIntensity" is read into "m_BounceIntensity".
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    // The colour's other stored name, in the direction that lets a stored "m_Color" be read where
    // "m_ColorFilter" is looked up. The colour field itself is "m_Color": a stored
    // "m_ColorFilter" is not read into it.
    RegisterAllowNameConversion("Light", "m_Color", "m_ColorFilter");
}

void CleanupLightClass() {}

float LightHaloStrength()
{
    return s_LightHooks.environment.haloStrength != nullptr ? s_LightHooks.environment.haloStrength() : 0.5f;
}

uint8_t PackLightChannel(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

IMPLEMENT_OBJECT_CLASS(Light, {.persistentTypeID = 108, .callbacks = {.initialize = InitializeLightClass, .cleanup = CleanupLightClass}})

LightHooks& GetLightHooks() { return s_LightHooks; }

// The two handles have different values for "no entry": 0 for the halo and -1 for the flare. Every
// test of a handle in this file depends on that difference.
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

// Gives up the light's reference to its record. The pointer is cleared so that the destructor does
// not release it again, and the setters, which use the record without a null test, must not be
// called after this.
void Light::MainThreadCleanup()
{
    if (m_LightData != nullptr)
    {
        m_LightData->Release();
        m_LightData = nullptr;
    }
    Super::MainThreadCleanup();
}

// The copy is made before the old record is released, since this light's reference may be what
// keeps it alive while it is read.
void Light::UnshareLightData()
{
    SharedLightData* copy = SharedLightData::CreateCopy(*m_LightData);
    m_LightData->Release();
    m_LightData = copy;
}

// The gate for writing to the record, which several lights may share. With a reference count of 1
// it is written in place, otherwise this light first gets a copy of its own. The record may be
// replaced here, so a pointer or reference to it must be taken afterwards. A light with a negative
// culling slot is not reported to the manager.
void Light::EnsureUniqueLightData()
{
    if (m_LightData->GetRefCount() != 1)
        UnshareLightData();
    // Whatever the caller writes next reaches what the manager keeps of this light.
    if (m_CullingSlot >= 0 && s_LightHooks.manager.lightDataWritten != nullptr)
        s_LightHooks.manager.lightDataWritten(*this);
}

// Negative values are stored as 0. Precalc then renews the derived data and, with it, the halo and
// flare.
void Light::SetIntensity(float intensity)
{
    EnsureUniqueLightData();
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
    // Area lights are baked only. The former lightmapping mode is not remembered, so changing the
    // type back leaves the light baked.
    if (type == kLightArea)
        m_LightData->m_Lightmapping = kLightmappingBaked;
    Precalc();
}

void Light::SetCookie(Texture* texture)
{
    // The stored id is resolved so that objects are compared. Setting the cookie already in place
    // returns before a shared record would be copied.
    Object* current = m_LightData->m_Cookie != kInstanceIDNone ? DereferenceInstanceID(m_LightData->m_Cookie) : nullptr;
    if (current == texture)
        return;
    EnsureUniqueLightData();
    m_LightData->SetCookie(texture);
    CheckConsistency();
    Precalc();
}

// Changes only the shadow type and does not call Precalc, so derived data, halo and flare are not
// renewed.
void Light::SetShadows(int32_t type)
{
    EnsureUniqueLightData();
    m_LightData->m_Shadows.m_Type = type;
}

void Light::SetAlreadyLightmapped(bool lightmapped)
{
    EnsureUniqueLightData();
    // Replaces the whole baking output, so indices from an earlier bake are dropped in both cases
    // and only the mask depends on the argument.
    m_LightData->m_BakingOutput = LightBakingOutput{-1, -1, lightmapped ? kLightAlreadyLightmappedMask : 0};
}

void Light::SetRange(float range)
{
    EnsureUniqueLightData();
    m_LightData->m_Range = range;
    // The halo's size is taken from the range, so it has to be set up again even though the colour
    // is unchanged.
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    EnsureUniqueLightData();
    m_LightData->m_SpotAngle = angle;
    // Validation comes before Precalc, so that the derived data is computed from the corrected
    // angle and not from the raw one.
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

void Light::SetDrawHalo(bool drawHalo)
{
    EnsureUniqueLightData();
    m_LightData->m_DrawHalo = drawHalo ? 1 : 0;
    // Precalc ends in SetupHalo, which adds or deletes the halo entry according to the new flag.
    Precalc();
}

// The flare id lives in the component and not in the shared record, so nothing is copied here. On
// an inactive light only the id is kept; AddToManager sets the flare up later.
void Light::SetFlare(InstanceID flare)
{
    if (flare == m_Flare.id)
        return;
    m_Flare.id = flare;
    if (IsLiveAndActive())
        SetupFlare();
}

// Accepts 0 to kLightEventCount - 1 and logs an error under the caller's operation name for
// anything else, so callers just return.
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
    // The event lists hang off the record, so m_RenderEvents is read only after this call; read
    // earlier, it could belong to a record shared with other lights.
    EnsureUniqueLightData();
    if (m_LightData->m_RenderEvents != nullptr && s_LightHooks.events.addCommandBuffer != nullptr)
        s_LightHooks.events.addCommandBuffer(m_LightData->m_RenderEvents, event, buffer, shadowPassMask);
}

void Light::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsEventInRange(event, "RemoveCommandBuffer"))
        return;
    EnsureUniqueLightData();
    if (m_LightData->m_RenderEvents != nullptr && s_LightHooks.events.removeCommandBuffer != nullptr)
        s_LightHooks.events.removeCommandBuffer(m_LightData->m_RenderEvents, event, buffer);
}

void Light::RemoveCommandBuffers(int32_t event)
{
    if (!IsEventInRange(event, "RemoveCommandBuffers"))
        return;
    EnsureUniqueLightData();
    if (m_LightData->m_RenderEvents != nullptr && s_LightHooks.events.removeCommandBuffers != nullptr)
        s_LightHooks.events.removeCommandBuffers(m_LightData->m_RenderEvents, event);
}

void Light::RemoveAllCommandBuffers()
{
    EnsureUniqueLightData();
    m_LightData->ReleaseCommandBuffers();
}

// Only reads, so a shared record is not copied. An event out of range, a record without event
// lists and an empty hook slot all give 0.
int32_t Light::GetCommandBufferCount(int32_t event) const
{
    if (!IsEventInRange(event, "GetCommandBuffers"))
        return 0;
    if (m_LightData->m_RenderEvents == nullptr || s_LightHooks.events.commandBufferCount == nullptr)
        return 0;
    return s_LightHooks.events.commandBufferCount(m_LightData->m_RenderEvents, event);
}

bool Light::SetFalloffTable(const float* values, size_t count)
{
    // A table has either no samples or exactly kLightFalloffSampleCount. Other counts are refused
    // before a shared record is copied.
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

// Renews what follows from the record's fields. The halo and flare come last because they take
// their colour, type and range from the record that the steps before them bring up to date.
void Light::Precalc()
{
    EnsureUniqueLightData();
    // Taken after EnsureUniqueLightData, which may have replaced the record.
    SharedLightData& data = *m_LightData;
    // An id that no longer resolves counts as no cookie, the same as an id that was never set.
    data.m_HasCookie = data.m_Cookie != kInstanceIDNone && DereferenceInstanceID(data.m_Cookie) != nullptr ? 1 : 0;
    data.ComputeDerived();
    SetupHalo();
    SetupFlare();
}

// Renews the transform and derived data but, unlike Precalc, leaves the halo and flare alone.
// Without a game object or transform the record keeps its previous transform data.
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
    // A light outside the manager needs no refresh now, since AddToManager reads the transform
    // again.
    if (!IsAddedToManager())
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        m_LightData->SetTransform(*transform);
    Precalc();
}

// Brings the halo entry into line with the light's state: adds it when first needed, updates it
// while it is shown and deletes it otherwise. It can be called after any change, however often.
void Light::SetupHalo()
{
    if (s_LightHooks.halo.addHalo == nullptr)
        return;
    const SharedLightData& data = *m_LightData;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (data.m_DrawHalo && transform != nullptr && IsLiveAndActive())
    {
        const float strength = LightHaloStrength();
        if (m_HaloHandle == 0)
        {
            m_HaloHandle = s_LightHooks.halo.addHalo();
            // If no entry could be added the handle stays 0, so the next call tries again.
            if (m_HaloHandle == 0)
                return;
        }
        Vector4f color = data.m_VertexLight.color;
        // In linear colour space the three colour channels are converted to gamma values before
        // they are packed into bytes; the fourth is left as it is.
        if (GetActiveColorSpace() == kLinearColorSpace)
            color = Vector4f(LinearToGammaValue(color.x), LinearToGammaValue(color.y), LinearToGammaValue(color.z), color.w);
        const float brightness = LinearToGammaValue(strength);
        // With the fallback strength of 0.5, a light of range 10 gets a halo of size 5, and an
        // area light of 4 by 2 gets 4 * 0.5 = 2. The brightness uses the converted strength, the
        // size the plain one.
        const float size = (data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range) * strength;
        // The first channel takes the lowest byte and the fourth the highest: bytes 255, 128, 0
        // and 255 pack to 0xFF0080FF.
        const uint32_t packed = uint32_t(PackLightChannel(color.x * brightness)) | uint32_t(PackLightChannel(color.y * brightness)) << 8 |
                                uint32_t(PackLightChannel(color.z * brightness)) << 16 | uint32_t(PackLightChannel(color.w * brightness)) << 24;
        s_LightHooks.halo.updateHalo(m_HaloHandle, *transform, packed, GetGameObject().GetLayerMask(), *this, size);
        return;
    }
    if (m_HaloHandle != 0)
    {
        s_LightHooks.halo.deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::SetupFlare()
{
    const LightFlareHooks& flare = s_LightHooks.flare;
    // This one slot stands for the whole set: the add, update and delete slots are called below
    // without a test, so they must be filled together with it.
    if (flare.isLiveFlare == nullptr)
        return;
    // A flare that is no longer live is treated like no flare, so the entry it had is deleted at
    // the end of the method.
    const bool liveFlare = m_Flare.id != kInstanceIDNone && flare.isLiveFlare(m_Flare.id);
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (liveFlare && transform != nullptr && IsLiveAndActive())
    {
        const bool directional = m_LightData->m_Type == kLightDirectional;
        // Pending transform changes are applied before the handle, the colour and the transform
        // are used, so the flare entry is not updated from an outdated state.
        UpdateLightTransformIfChanged(*this);
        if (m_FlareHandle == -1)
            m_FlareHandle = flare.addFlare();
        Vector4f c = m_LightData->m_VertexLight.color;
        if (GetActiveColorSpace() == kLinearColorSpace)
            c = Vector4f(LinearToGammaValue(c.x), LinearToGammaValue(c.y), LinearToGammaValue(c.z), c.w);
        const LightEnvironmentHooks& environment = s_LightHooks.environment;
        const float brightness = environment.flareStrength != nullptr ? environment.flareStrength() : 1.0f;
        const float fadeSpeed = environment.flareFadeSpeed != nullptr ? environment.flareFadeSpeed() : 3.0f;
        // The handle is still -1 if no entry could be added. The update is then skipped and the
        // next call tries again.
        if (m_FlareHandle != -1)
            flare.updateFlare(m_FlareHandle, m_Flare.id, *transform, directional, ColorRGBAf(c.x, c.y, c.z, c.w), brightness, fadeSpeed,
                              GetGameObject().GetLayerMask(), 6u);
        return;
    }
    if (m_FlareHandle != -1)
    {
        flare.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EnsureUniqueLightData();
    // Written after the record has been made unique, so that a light sharing its record does not
    // put its own id into that of another.
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    // The transform is read only when the lowest bit of the mode is clear and the light is active.
    // In the other cases AddToManager reads it when the light is added.
    if ((mode & 1) == 0 && IsLiveAndActive())
    {
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            m_LightData->SetTransform(*transform);
    }
    Precalc();
    // Comes after Precalc, which has by then settled whether the cookie resolves.
    m_LightData->UpdateCookieData();
}

// The transform goes into the record before addLight, so the manager meets the light with its
// current placement. The light must be attached to a game object.
void Light::AddToManager()
{
    EnsureUniqueLightData();
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        m_LightData->SetTransform(*transform);
    if (s_LightHooks.manager.addLight != nullptr)
        s_LightHooks.manager.addLight(*this);
    SetupHalo();
    SetupFlare();
}

// Deletes the halo and flare entries directly and not through SetupHalo and SetupFlare, which
// would keep them as long as the light still counts as active. The handles return to their "no
// entry" values, so a second call deletes nothing. A set handle can only come from the add hook,
// hence no test of the delete slots.
void Light::RemoveFromManager()
{
    if (s_LightHooks.manager.removeLight != nullptr)
        s_LightHooks.manager.removeLight(*this);
    if (m_HaloHandle != 0)
    {
        s_LightHooks.halo.deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        s_LightHooks.flare.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::CheckConsistency()
{
    // Validate may correct fields in place, so the record must be this light's own before it runs.
    EnsureUniqueLightData();
    m_LightData->Validate();
}

// Resets the record only. The flare id and the halo and flare entries stay as they are until the
// next setup.
void Light::Reset()
{
    Super::Reset();
    EnsureUniqueLightData();
    m_LightData->Reset();
}

void UpdateLightTransformIfChanged(Light& light)
{
    const LightManagerHooks& manager = GetLightHooks().manager;
    // Without the manager's test, a light linked to a neighbour in its list counts as current.
    const bool current = manager.isLightTransformCurrent != nullptr ? manager.isLightTransformCurrent(light) : light.m_ListNext != nullptr || light.m_ListPrevious != nullptr;
    // The hook takes no light: it applies the pending changes as a whole, not just those of the
    // light asked about.
    if (!current && manager.applyTransformChanges != nullptr)
        manager.applyTransformChanges();
}
