// The light's stored form: class version 8, the settings of its record in stream order after the
// Behaviour part, and the upgrades of older data (versions 1 to 7).
#include <cmath>
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/Transfer.h"

// The flare asset class does not exist yet; its reference keeps its stored type name.
template<>
struct SerializeTraits<LightFlareReference>
{
    static const char* GetTypeString(const LightFlareReference*) { return "PPtr<Flare>"; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(LightFlareReference& data, TransferFunction& transfer)
    {
        InstanceID id = data.id;
        transfer.TransferPPtrInstanceID(id);
        // A transfer that only looks at references leaves the member as it was.
        if (transfer.AssignsReferences())
            data.id = id;
    }
};

namespace
{
const TransferMetaFlags kLightVectorFlags = 0x200000;

// A view over the record's own settings: it holds a reference, so a read writes straight into the
// record, and the order of the calls is the stored order.
struct StoredShadowSettings
{
    ShadowSettings& s;
    static const char* GetTypeString() { return "ShadowSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s.m_Type, "m_Type");
        transfer.Transfer(s.m_Resolution, "m_Resolution");
        transfer.Transfer(s.m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(s.m_Strength, "m_Strength");
        transfer.Transfer(s.m_Bias, "m_Bias");
        transfer.Transfer(s.m_NormalBias, "m_NormalBias");
        transfer.Transfer(s.m_NearPlane, "m_NearPlane");
    }
};

struct StoredBakingOutput
{
    LightBakingOutput& b;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b.probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(b.occlusionMaskChannel, "occlusionMaskChannel");
        transfer.Transfer(b.lightmappingMask, "lightmappingMask");
    }
};

}

// Moves the raw settings only. No limits are applied and no derived values are recomputed here, so
// Validate and ComputeDerived still have to run after a read. Fields that need conversion pass
// through a local and are copied back when the transfer reads or assigns references.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    // Has to come before the reference d is taken, since making the record unique can replace
    // m_LightData. Kinds that neither read nor assign references may go on with a shared record.
    if (TransferFunction::kIsReading || transfer.AssignsReferences())
        EnsureUniqueLightData();
    SharedLightData& d = *m_LightData;
    Super::Transfer(transfer);
    // The version tests below are thresholds, not exact matches: version 2 data passes through all
    // four upgrades (cookie size, baking output, intensity, color temperature), while version 7
    // data gets only the last.
    transfer.SetVersion(8);
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color", kLightVectorFlags);
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    // Must precede the cookie size, which old data takes from this value: 30 degrees gives a size
    // of 60.
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    // Version 2 and older derived the cookie size from the spot angle.
    if (transfer.IsVersionSmallerOrEqual(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    StoredShadowSettings shadows{d.m_Shadows};
    transfer.Transfer(shadows, "m_Shadows");
    // The record keeps the cookie as a bare instance ID, so a temporary PPtr carries it through
    // the stream and is copied back only if references are assigned.
    PPtr<Texture> cookie = PPtr<Texture>::FromInstanceID(d.m_Cookie);
    transfer.Transfer(cookie, "m_Cookie");
    if (transfer.AssignsReferences())
        d.m_Cookie = cookie.GetInstanceID();
    // The stored form is a bool while the record holds an integer flag, hence the local; writing
    // kinds never touch the record's field.
    bool drawHalo = d.m_DrawHalo != 0;
    transfer.Transfer(drawHalo, "m_DrawHalo", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        d.m_DrawHalo = drawHalo ? 1 : 0;
    StoredBakingOutput baking{d.m_BakingOutput};
    transfer.Transfer(baking, "m_BakingOutput");
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        // Older data held one flag in place of the mask. The local starts from the current mask,
        // and the whole baking output is then rebuilt from it: true gives -1, -1 and the
        // already-lightmapped mask, false gives -1, -1 and 0.
        bool actuallyLightmapped = d.m_BakingOutput.lightmappingMask != 0;
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        d.m_BakingOutput = LightBakingOutput{-1, -1, actuallyLightmapped ? kLightAlreadyLightmappedMask : 0};
    }
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    BitField cullingMask(d.m_CullingMask);
    transfer.Transfer(cullingMask, "m_CullingMask");
    if constexpr (TransferFunction::kIsReading)
        d.m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize", kLightVectorFlags);
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    // Every transfer rebinds the GI default table; a record that snapshots share is left alone by
    // the kinds that only look at it.
    if (TransferFunction::kIsReading || d.GetRefCount() == 1)
        d.m_FalloffTable.ResetToDefault();
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    bool useColorTemperature = d.m_UseColorTemperature != 0;
    transfer.Transfer(useColorTemperature, "m_UseColorTemperature", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        d.m_UseColorTemperature = useColorTemperature ? 1 : 0;
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // Runs after the intensity has been transferred. A stored 0.5 becomes 1 in either color
        // space, as the conversion maps 1 to 1; other values come out differently, so the result
        // depends on the color space active during the load.
        const float doubled = 2.0f * d.m_Intensity;
        d.m_Intensity = GetActiveColorSpace() == kLinearColorSpace ? LinearToGammaValue(doubled) : doubled;
    }
    if (transfer.IsVersionSmallerOrEqual(7))
    {
        // Overrides whatever the transfers above left in these two fields, so upgraded lights
        // start with color temperature switched off.
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = 0;
    }
}
IMPLEMENT_TRANSFERS(Light)
