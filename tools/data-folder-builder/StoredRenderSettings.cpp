/*
 * Produces a type tree and matching bytes for render settings from a small set of values. A
 * private struct mirrors the stored fields, and its single Transfer function is run twice: once
 * through a generator that records the tree and once through a binary writer. Because both passes
 * walk the same field list with the same flags, the tree describes the bytes exactly. Fields that
 * the caller's values do not cover keep the defaults given in the struct.
 */
#include "tools/data-folder-builder/StoredRenderSettings.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/TransferFlags.h"

namespace databuilder
{
namespace
{
// A null reference of the stored kind named by the type string.
#define STORED_REFERENCE(Name, StoredType)                       \
    struct Name                                                  \
    {                                                            \
        int32_t m_FileID = 0;                                    \
        int64_t m_PathID = 0;                                    \
        DECLARE_SERIALIZE(StoredType)                            \
    };                                                           \
    template <class TransferFunction>                            \
    void Name::Transfer(TransferFunction& transfer)              \
    {                                                            \
        TRANSFER(m_FileID);                                      \
        TRANSFER(m_PathID);                                      \
    }
// The four structs differ only in the type name they report to the tree, and that name is why one
// shared struct would not do. Each writes a 32-bit file ID followed by a 64-bit path ID, both
// zero.
STORED_REFERENCE(StoredMaterialReference, PPtr<Material>)
STORED_REFERENCE(StoredTextureReference, PPtr<Texture2D>)
STORED_REFERENCE(StoredCubemapReference, PPtr<Cubemap>)
STORED_REFERENCE(StoredLightReference, PPtr<Light>)
#undef STORED_REFERENCE

struct StoredProbe
{
    // Second-order spherical harmonics need 9 coefficients for each of 3 colour channels, 27 in
    // all; zeros mean the probe adds no light.
    float sh[27] = {};
    DECLARE_SERIALIZE(SphericalHarmonicsL2)
};

template <class TransferFunction>
void StoredProbe::Transfer(TransferFunction& transfer)
{
    // The names go into the type tree, so their spelling counts: one-digit indices are padded with
    // a space, as in "sh[ 9]" beside "sh[10]".
    static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
                                           "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
                                           "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    // Each coefficient is sent as a float field of its own, not as an array, so no element count
    // enters the bytes.
    for (int i = 0; i < 27; ++i)
        transfer.Transfer(sh[i], kNames[i]);
}

// Holds the values for one write. The order of the stored fields comes from Transfer, not from the
// declarations here, so a new field has to be added in both places.
struct StoredForm
{
    bool m_Fog = false;
    ColorRGBAf m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    int32_t m_FogMode = 3;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    // The three ambient colours have no default here because DescribeStoredRenderSettings
    // overwrites them from the caller's values.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = 0;
    ColorRGBAf m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    StoredMaterialReference m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    StoredTextureReference m_HaloTexture;
    StoredTextureReference m_SpotCookie;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    StoredCubemapReference m_CustomReflection;
    StoredProbe m_AmbientProbe;
    StoredCubemapReference m_GeneratedSkyboxReflection;
    StoredLightReference m_Sun;
    ColorRGBAf m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    // Makes the root of the tree carry the type name RenderSettings and not the name of this
    // helper struct.
    DECLARE_SERIALIZE(RenderSettings)
};

template <class TransferFunction>
void StoredForm::Transfer(TransferFunction& transfer)
{
    // The version tells a reader which set of fields to expect, so it and the list below have to
    // change together.
    transfer.SetVersion(8);
    // The bool takes one byte, and the flag pads it to four. The fog colour therefore starts at
    // byte 4 and, being four floats, ends where the fog mode starts at byte 20.
    TRANSFER_WITH_FLAGS(m_Fog, kAlignBytesFlag);
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    // The value is already four bytes long, so aligning after it adds no padding here.
    TRANSFER_WITH_FLAGS(m_AmbientMode, kAlignBytesFlag);
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);
}
} // namespace

void DescribeStoredRenderSettings(const RenderSettingsValues& values, TypeTree& tree, std::vector<uint8_t>& bytes)
{
    StoredForm stored;
    // Only these six fields follow the caller; the rest go out with their defaults.
    stored.m_Fog = values.fog;
    stored.m_AmbientMode = values.ambientMode;
    stored.m_AmbientSkyColor = values.ambientSkyColor;
    stored.m_AmbientEquatorColor = values.ambientEquatorColor;
    stored.m_AmbientGroundColor = values.ambientGroundColor;
    stored.m_AmbientIntensity = values.ambientIntensity;

    // Uses the same transfer flags as the writer below. If they differed, a field that depends on
    // the flags could appear in the tree but not in the bytes.
    GenerateTypeTreeTransfer generate(tree, kReadWriteFromSerializedFile, &stored, int32_t(sizeof(stored)));
    generate.Transfer(stored, "Base");

    dynamic_array<uint8_t> written(kMemTempAlloc);
    ByteArrayCacheWriter target(written);
    StreamedBinaryWrite write(kReadWriteFromSerializedFile, false);
    write.GetCachedWriter().InitWrite(target);
    // The writer gathers output in a cache, so CompleteWriting has to run before the bytes are
    // copied, or the tail could be missing. The copy replaces whatever the caller's vector held.
    stored.Transfer(write);
    (void)write.GetCachedWriter().CompleteWriting();
    bytes.assign(written.begin(), written.end());
}
}
