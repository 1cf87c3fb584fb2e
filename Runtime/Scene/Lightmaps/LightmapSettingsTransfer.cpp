// The lightmap settings' stored form: class version 11 and the upgrades of older data.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMappingTransfer.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Textures live in a layer above; only their stored type name is needed here.
struct StoredTexture2DName
{
    static constexpr const char* GetClassNameStatic() { return "Texture2D"; }
};
struct StoredLightProbesName
{
    static constexpr const char* GetClassNameStatic() { return "LightProbes"; }
};

// Moves a bare instance id through a typed reference, since the stored form needs a class name
// that the id does not carry. Name supplies that string, so the real class need not be known here.
template<class Name, class TransferFunction>
void TransferReference(TransferFunction& transfer, InstanceID& id, const char* name)
{
    PPtr<Name> reference = PPtr<Name>::FromInstanceID(id);
    transfer.Transfer(reference, name);
    // The id is written back only for transfers that assign references; for others the member
    // stays untouched.
    if (transfer.AssignsReferences())
        id = reference.GetInstanceID();
}
}

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferReference<StoredTexture2DName>(transfer, m_Lightmap, "m_Lightmap");
    TransferReference<StoredTexture2DName>(transfer, m_DirLightmap, "m_DirLightmap");
    TransferReference<StoredTexture2DName>(transfer, m_ShadowMask, "m_ShadowMask");
    // The first version called the directional lightmap the indirect one.
    if (transfer.IsVersionSmallerOrEqual(1))
        TransferReference<StoredTexture2DName>(transfer, m_DirLightmap, "m_IndirectLightmap");
}

// Moves the current fields first and then applies the upgrades from older versions. The version
// tests are cumulative, not exclusive: data of version 1 passes through every one of them. The
// mode travels in a local variable because it lives in the shared snapshot, not in a member.
template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Reading, and remapping that may write, never touch a snapshot that render code holds.
    if (TransferFunction::kIsReading || transfer.AssignsReferences())
        UnshareRenderData();
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    TRANSFER(m_EnlightenSceneMapping);
    TransferReference<StoredLightProbesName>(transfer, m_LightProbes, "m_LightProbes");
    TRANSFER_WITH_FLAGS(m_Lightmaps, kAlignBytesFlag);
    int32_t mode = GetLightmapsMode();
    transfer.Transfer(mode, "m_LightmapsMode", kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_GISettings, kAlignBytesFlag);
    TRANSFER(m_UseShadowmask);

    // Whatever mode was read from data this old is overridden.
    if (transfer.IsVersionSmallerOrEqual(3))
        mode = kDirectionalLightmapsMode;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
    // Limits older data to the modes that exist now: a stored 2 in version 5 data becomes 1.
    if (transfer.IsVersionSmallerOrEqual(8) && mode > kDirectionalLightmapsMode)
        mode = kDirectionalLightmapsMode;
    if (transfer.IsVersionSmallerOrEqual(9))
    {
        int32_t shadowMaskMode = 0;
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        // The older setting was a number; anything above zero turns shadowmasks on.
        m_UseShadowmask = shadowMaskMode > 0;
    }
    // Same setting under another spelling, with a capital M. Version 9 and older data reaches this
    // step too, after the conversion above, so the order of the two matters.
    if (transfer.IsVersionSmallerOrEqual(10))
        transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
    if constexpr (TransferFunction::kIsReading)
    {
        // Stored only after the upgrades have settled the mode. The unsharing at the start makes
        // this direct write private to this manager.
        m_RenderData->m_LightmapsMode = mode;
        ValidateMappingAfterRead();
    }
}

void LightmapSettings::ValidateMappingAfterRead()
{
    if (!m_EnlightenSceneMapping.IsConsistent())
    {
        ErrorStringObjectFormat(GetInstanceID(), "The realtime GI scene mapping of the lightmap settings '%s' has indices outside its arrays; it is ignored.", GetName());
        m_EnlightenSceneMapping.Clear();
    }
    // Runs on both paths, so the index is rebuilt from the mapping as it now stands, whether kept
    // or emptied.
    m_EnlightenSceneMapping.RebuildRendererIndex();
}

IMPLEMENT_TRANSFERS(LightmapSettings)
