#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include <type_traits>
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(OcclusionCullingSettings, {.persistentTypeID = 29})

namespace
{
// The binding is dropped at once and rebuilt from every loaded scene's settings before the next
// cull, so loading or unloading one scene rebinds all the scenes that share its data.
void InvalidateStaticOcclusion()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->FlagOcclusionDataChanged();
}
} // namespace

OcclusionCullingSettings::OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_StaticRenderers(kMemDefault), m_Portals(kMemDefault)
{
}

OcclusionCullingSettings::~OcclusionCullingSettings() = default;

void OcclusionCullingSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    InvalidateStaticOcclusion();
}

void OcclusionCullingSettings::MainThreadCleanup()
{
    InvalidateStaticOcclusion();
    Super::MainThreadCleanup();
}

bool OcclusionCullingSettings::GameManagerQuery() const
{
    return !m_OcclusionCullingData.IsNull() && m_OcclusionCullingData.Get() != nullptr;
}

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_SceneGUID);
    TRANSFER(m_OcclusionCullingData);
    TRANSFER_WITH_FLAGS(m_StaticRenderers, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Portals, kAlignBytesFlag);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 kept the visibility inside the settings; it cannot be used any more, and a
        // scene that still carries some is told to rebake rather than silently losing it.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            dynamic_array<uint8_t> old(kMemTempAlloc);
            transfer.Transfer(old, "m_PVSData");
            if (!old.empty())
                ErrorString("Occlusion culling data is out of date. Please rebake");
        }
    }
}

IMPLEMENT_TRANSFERS(OcclusionCullingSettings)

OcclusionCullingSettings* GetOcclusionCullingSettings()
{
    Object* object = GetOcclusionCullingSettingsPtr();
    return object != nullptr && object->Is<OcclusionCullingSettings>() ? static_cast<OcclusionCullingSettings*>(object) : nullptr;
}

Object* GetOcclusionCullingSettingsPtr() { return GetManagerFromContext(kOcclusionCullingSettingsSlot); }
