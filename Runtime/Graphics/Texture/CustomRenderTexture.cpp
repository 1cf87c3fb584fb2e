/*
 * Stores the settings of a shader-updated texture and keeps the update manager informed of them.
 * Loading registers the texture with the manager and cleanup takes it out again. Most setters
 * return early on an unchanged value; those affecting the manager's lists then ask for a refresh,
 * while zone edits mark the zone arrays dirty for rebuilding. The manager may be absent, so each
 * use of it is guarded.
 */
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CustomRenderTexture, {.persistentTypeID = 86})

template<class TransferFunction>
void UpdateZoneInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(updateZoneCenter);
    TRANSFER(updateZoneSize);
    TRANSFER(rotation);
    TRANSFER(passIndex);
    // The fields take 33 bytes, and aligning after the bool brings the stored zone to the 36 that
    // the struct occupies in memory.
    TRANSFER_WITH_FLAGS(needSwap, kAlignBytesFlag);
}

CustomRenderTexture::CustomRenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

CustomRenderTexture::~CustomRenderTexture() = default;

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Material);
    TRANSFER(m_InitSource);
    TRANSFER(m_InitMaterial);
    TRANSFER(m_InitColor);
    TRANSFER(m_InitTexture);
    TRANSFER(m_UpdateMode);
    TRANSFER(m_InitializationMode);
    TRANSFER(m_UpdateZoneSpace);
    TRANSFER(m_CurrentUpdateZoneSpace);
    TRANSFER_WITH_FLAGS(m_UpdateZones, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_UpdatePeriod, kAlignBytesFlag);
    TRANSFER(m_ShaderPass);
    TRANSFER(m_CubemapFaceMask);
    TRANSFER_WITH_FLAGS(m_DoubleBuffered, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_WrapUpdateZones, kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(CustomRenderTexture)

namespace
{
// A negative or NaN period would make a realtime texture update every frame by accident of
// comparison; both mean "every frame" and are stored as 0.
float SanitizedPeriod(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }
}

void CustomRenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Custom render textures never keep a depth buffer.
    SetDepthFormat(kDepthFormatNone);
    Super::AwakeFromLoad(mode);
    // Added to the id map only if the base left the id without an entry.
    if (Texture::FindTextureByID(GetTextureID()) == nullptr)
        Texture::AddTextureToIdMap(GetTextureID(), this);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Register(*this);
}

void CustomRenderTexture::CheckConsistency()
{
    RefreshManagerLists();
    m_UpdatePeriod = SanitizedPeriod(m_UpdatePeriod);
    m_ZonesDirty = true;
    // The two fields differ when the requested space was changed without going through
    // SetUpdateZoneSpace, for example by loaded data. The zones are then still in the old space
    // and are converted once; matching the fields afterwards stops a second scaling.
    if (m_UpdateZoneSpace != m_CurrentUpdateZoneSpace)
    {
        ConvertUpdateZonesToSpace();
        m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
    }
}

void CustomRenderTexture::MainThreadCleanup()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Unregister(*this);
    else
    {
        // With no manager to unregister from, the texture cuts its dependency links in both
        // directions itself, before the base cleanup.
        ClearDependencies();
        ClearDependents();
    }
    Super::MainThreadCleanup();
    DestroyDoubleBuffer();
}

void CustomRenderTexture::RefreshManagerLists()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RefreshLists(*this);
}

void CustomRenderTexture::SetMaterial(PPtr<Material> material)
{
    if (material == m_Material)
        return;
    m_Material = material;
    RefreshManagerLists();
}

void CustomRenderTexture::SetInitializationMaterial(PPtr<Material> material)
{
    if (material == m_InitMaterial)
        return;
    m_InitMaterial = material;
    // A material takes over from the texture and colour it replaces.
    if (!material.IsNull() && material.Get() != nullptr)
    {
        if (!m_InitTexture.IsNull())
        {
            m_InitTexture = PPtr<Texture>();
            // The stored CRC is zeroed whenever the initialisation texture changes, here as in
            // SetInitializationTexture.
            m_MaterialCRC = 0;
        }
        m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    RefreshManagerLists();
}

void CustomRenderTexture::SetInitializationTexture(PPtr<Texture> texture)
{
    if (texture == m_InitTexture)
        return;
    m_InitTexture = texture;
    m_MaterialCRC = 0;
}

void CustomRenderTexture::SetInitializationSource(int source)
{
    if (source == m_InitSource)
        return;
    m_InitSource = source;
    m_MaterialCRC = 0;
}

void CustomRenderTexture::SetInitializationColor(const ColorRGBAf& color)
{
    // Float equality: a NaN always counts as a change.
    if (color == m_InitColor)
        return;
    m_InitColor = color;
    RefreshManagerLists();
}

void CustomRenderTexture::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    RefreshManagerLists();
}

void CustomRenderTexture::SetInitializationMode(int mode)
{
    if (mode == m_InitializationMode)
        return;
    m_InitializationMode = mode;
    RefreshManagerLists();
}

void CustomRenderTexture::SetCubemapFaceMask(uint32_t mask)
{
    if (mask == m_CubemapFaceMask)
        return;
    m_CubemapFaceMask = mask;
    RefreshManagerLists();
}

void CustomRenderTexture::SetShaderPass(uint32_t pass)
{
    if (pass == m_ShaderPass)
        return;
    Material* material = m_Material.Get();
    // A material with 3 passes accepts 0 to 2. Without a material there is nothing to check
    // against, so any pass is stored.
    if (material != nullptr && pass >= uint32_t(material->GetPassCount()))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Trying to set a non existing pass %d on material %s for Custom Render Texture %s. Setting pass to 0 instead.",
                                  int(pass), material->GetName(), GetName());
        m_ShaderPass = 0;
        return;
    }
    m_ShaderPass = pass;
}

void CustomRenderTexture::SetUpdateZoneSpace(int space)
{
    if (space == m_UpdateZoneSpace)
        return;
    // The new space must be stored before converting, because the conversion reads its direction
    // from this field.
    m_UpdateZoneSpace = space;
    m_CurrentUpdateZoneSpace = space;
    ConvertUpdateZonesToSpace();
}

// Assumes the zones are in the other space: running it twice would scale them twice. On a 256x128
// texture a normalised centre of (0.5, 0.5) becomes (128, 64) in pixels, and dividing by the same
// extents leads back. The third axis uses the volume depth; rotation and pass are untouched.
void CustomRenderTexture::ConvertUpdateZonesToSpace()
{
    const Vector3f extent{float(GetWidth()), float(GetHeight()), float(GetVolumeDepth())};
    const bool toPixels = m_UpdateZoneSpace == kCRTZoneSpacePixel;
    for (UpdateZoneInfo& zone : m_UpdateZones)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            zone.updateZoneCenter[axis] = toPixels ? zone.updateZoneCenter[axis] * extent[axis] : zone.updateZoneCenter[axis] / extent[axis];
            zone.updateZoneSize[axis] = toPixels ? zone.updateZoneSize[axis] * extent[axis] : zone.updateZoneSize[axis] / extent[axis];
        }
    }
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    if (wrap == m_WrapUpdateZones)
        return;
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

void CustomRenderTexture::ClearUpdateZones()
{
    m_UpdateZones.clear_dealloc();
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdatePeriod(float seconds)
{
    m_UpdatePeriod = SanitizedPeriod(seconds);
}

void CustomRenderTexture::SetUpdateZones(const UpdateZoneInfo* zones, int count)
{
    m_ZonesDirty = true;
    // A negative count becomes 0 before the cast to size_t, which empties the list without reading
    // the zones pointer.
    count = std::max(count, 0);
    m_UpdateZones.resize_initialized(size_t(count));
    // Zones are copied by value, so the caller's array is not needed after the call.
    for (int i = 0; i < count; ++i)
        m_UpdateZones[i] = zones[i];
}
