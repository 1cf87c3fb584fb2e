/*
 * Reduces material and light state to 128-bit values that can be compared to tell whether
 * something relevant changed. The hashes are built on HashAppend, which chains data through the
 * running hash, so the order of appends is part of the result: adding, dropping or moving one
 * changes it. Vectors and matrices pass through QuantizeForHash first, while single floats go in
 * bit for bit. Both material hashes share HashMaterialProperties and differ in the properties they
 * keep.
 */
#include "Runtime/GI/Enlighten/Inputs/GIContentHashes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/GI/Enlighten/Inputs/GILightGathering.h"
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"

void HashAppend(Hash128& h, const void* data, size_t length)
{
    SpookyHashAppend(h, data, length);
}

// The order of the array counts, so a caller whose input has no fixed order must sort it first.
Hash128 HashHash128Array(const Hash128* hashes, size_t count)
{
    Hash128 h;
    HashAppend(h, hashes, sizeof(Hash128) * count);
    return h;
}

Hash128 HashStringWithSeed(const char* text, const Hash128& seed)
{
    Hash128 h = seed;
    HashAppend(h, text, strlen(text));
    return h;
}

int32_t QuantizeForHash(float value)
{
    // 1.2341 and 1.2344 scale to about 1234.6 and 1234.9 and both give 1234. The cast cuts towards
    // zero, so -1.2344 gives -1233. Two close values on either side of a step still differ.
    const float scaled = value * 1000.0f + 0.5f;
    // NaN and values beyond the 32-bit range have no integer part to take.
    if (!(scaled > -2147483648.0f))
        return INT32_MIN;
    // Converting a float outside the integer's range is undefined in C++, so both ends are cut off
    // before the cast.
    if (!(scaled < 2147483648.0f))
        return INT32_MAX;
    return int32_t(scaled);
}

Hash128 HashQuantizedVector3(const Vector3f& v)
{
    const int32_t q[3] = {QuantizeForHash(v.x), QuantizeForHash(v.y), QuantizeForHash(v.z)};
    Hash128 h;
    HashAppend(h, q, sizeof(q));
    return h;
}

Hash128 HashQuantizedMatrix(const Matrix4x4f& m)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = QuantizeForHash(m[i]);
    Hash128 h;
    HashAppend(h, q, sizeof(q));
    return h;
}

namespace
{
// Hashes the text and not the index, so the result does not depend on which number the name was
// given.
Hash128 PropertyNameHash(FastPropertyName name)
{
    Hash128 h;
    const char* text = name.GetName();
    if (text != nullptr)
        HashAppend(h, text, strlen(text));
    return h;
}
}

namespace
{
// The sorted per-property hashes of the properties `used` holds (all of them without a set),
// then the flags, the keywords, the pass word when there is one, the colour space and the
// albedo boost.
Hash128 HashMaterialProperties(const Material& material, UsedPropertyNames* used, const uint32_t* passWord)
{
    const TovanPropertySheet& properties = material.GetSavedProperties();
    const auto kept = [used](FastPropertyName name) { return used == nullptr || used->Contains(name.index); };
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    hashes.reserve(properties.m_TexEnvs.size() + properties.m_Floats.size() + properties.m_Colors.size());
    for (const auto& entry : properties.m_TexEnvs)
    {
        if (!kept(entry.first))
            continue;
        Hash128 h = PropertyNameHash(entry.first);
        HashAppend(h, entry.second.m_Scale, sizeof(entry.second.m_Scale));
        HashAppend(h, entry.second.m_Offset, sizeof(entry.second.m_Offset));
        hashes.push_back(h);
    }
    for (const auto& entry : properties.m_Floats)
    {
        if (!kept(entry.first))
            continue;
        Hash128 h = PropertyNameHash(entry.first);
        HashAppendValue(h, entry.second);
        hashes.push_back(h);
    }
    for (const auto& entry : properties.m_Colors)
    {
        if (!kept(entry.first))
            continue;
        Hash128 h = PropertyNameHash(entry.first);
        HashAppendValue(h, entry.second);
        hashes.push_back(h);
    }
    // Sorting makes the result independent of the order in which the sheet stores its properties.
    std::sort(hashes.begin(), hashes.end());

    Hash128 h = HashHash128Array(hashes.data(), hashes.size());
    HashAppendValue(h, material.GetLightmapFlags());
    const core::string& keywords = material.GetShaderKeywordsText();
    HashAppend(h, keywords.c_str(), keywords.size());
    // Only the Meta pass hash supplies this word, so the two material hashes can differ even when
    // they keep the same properties.
    if (passWord != nullptr)
        HashAppendValue(h, *passWord);
    HashAppendValue(h, GetActiveColorSpace());
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    // The boost goes in as set, without the lower limit of 1 that the renderer applies. Without
    // settings it counts as 1, the same default as there.
    const float albedoBoost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    HashAppendValue(h, albedoBoost);
    return h;
}
}

Hash128 ComputeMaterialHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    return HashMaterialProperties(*material, nullptr, nullptr);
}

Hash128 ComputeMaterialMetaPassHash(Material* material)
{
    ShaderPass* pass = nullptr;
    int32_t index = -1;
    FindMetaPassObject(material, pass, index);
    if (pass == nullptr)
        return Hash128();
    // Applying the pass makes its programs, which list the property ids they read.
    (void)material->SetPassWithShader(pass, GetDefaultPassContext(), material->GetShader(), index, true);
    // Copied to a local because the shared function takes the word by address and uses null to
    // mean that there is none.
    const uint32_t passFlags = pass->GetFlags();
    return HashMaterialProperties(*material, &pass->m_ProgramIdSet, &passFlags);
}

Hash128 HashPointedPair(const PointedPair& record)
{
    Hash128 h;
    // Both pointers are checked before either is read, so a half-filled record gives zero and not
    // a partial hash. The second member plays no part.
    if (record.first == nullptr || record.third == nullptr)
        return h;
    HashAppend(h, static_cast<const uint8_t*>(record.first) + 8, 8);
    HashAppend(h, record.third, 8);
    return h;
}

Hash128 ComputeLightHash(Light& light)
{
    // Must come first, since everything below reads the light's shared data.
    RefreshLightDataForGI(light);
    const SharedLightData& data = light.GetLightData();
    Hash128 h;
    HashAppendValue(h, data.m_Type);

    // A copy, so clearing the translation leaves the light itself alone. Moving a directional
    // light therefore keeps its hash, while turning it changes it.
    Matrix4x4f world = data.m_LocalToWorld;
    if (data.m_Type == kLightDirectional)
    {
        world.Get(0, 3) = 0.0f;
        world.Get(1, 3) = 0.0f;
        world.Get(2, 3) = 0.0f;
        world.Get(3, 3) = 1.0f;
    }
    const Hash128 matrix = HashQuantizedMatrix(world);
    HashAppend(h, matrix.bytes, sizeof(matrix.bytes));

    // Area lights keep their range in a field of its own; hashing m_Range for them would miss a
    // change to it.
    const float range = data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range;
    HashAppendValue(h, range);
    HashAppendValue(h, data.m_SpotAngle);
    HashAppendValue(h, data.m_Color);
    HashAppendValue(h, data.m_Intensity);
    HashAppendValue(h, data.m_BounceIntensity);
    HashAppendValue(h, data.m_Shadows.m_Type);
    HashAppendValue(h, data.m_ColorTemperature);
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // Without graphics settings both switches count as off. Each is stored as one byte of 0 or 1,
    // so equal settings give equal bytes.
    const uint8_t linearIntensity = graphics != nullptr && graphics->GetLightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colorTemperature = graphics != nullptr && graphics->GetLightsUseColorTemperature() ? 1 : 0;
    HashAppendValue(h, linearIntensity);
    HashAppendValue(h, colorTemperature);
    // These 16 zero bytes are the same for every light and tell none apart, but each append still
    // mixes the hash, so removing one would change every light's result.
    const int32_t zero32 = 0;
    const uint64_t zero64 = 0;
    HashAppendValue(h, zero32);
    HashAppendValue(h, zero32);
    HashAppendValue(h, zero64);
    return h;
}
