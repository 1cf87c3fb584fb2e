/*
 * Keeps a material's saved values and its reference-counted runtime data in step. A setter updates
 * the saved entry if there is one, makes sure the runtime data is built and held by this material
 * alone, writes the property sheet, and marks the state keys stale if a pass state depends on that
 * property. Reads build the data on demand, and the keys are recomputed when a snapshot is next
 * acquired. The preparation counter and the per-thread new-material pointer are shared by all
 * materials and serve the assertions that keep edits away from job threads taking references.
 */
#include "Runtime/ShaderRuntime/Material.h"
#include <atomic>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/NewMaterialSetUp.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
TexturePropertyNames TextureNames(FastPropertyName name)
{
    TexturePropertyNames names;
    names.name = name;
    return names;
}

// Nesting depth of render preparation.
std::atomic<int32_t> s_RenderPreparation{0};
// The material this thread is setting up after making it, if any.
thread_local const Material* t_NewMaterial = nullptr;

// Built data needs no rebuild before a read or a write.
inline bool IsBuiltForAShader(const SharedMaterialData* data)
{
    // The flag alone is not enough: ReplaceDestroyedShader can leave a null shader in data still
    // flagged as built when no error shader is loaded, and such data has to be built again.
    return data != nullptr && data->HasFlag(kMaterialDataBuilt) && data->m_BuiltForShader != nullptr;
}

// A job thread may be taking a reference right now: the count read by copy on write could be
// stale. (Loading threads fill materials no renderer can reach yet.)
inline void AssertNotEditedDuringRenderPreparation(const Material& material)
{
    // Fires only if all three hold: preparation is active, this is the main thread, and the
    // material is not the one this thread is setting up. The counter is tested against 0 because
    // preparations may nest.
    AssertMsg(s_RenderPreparation.load(std::memory_order_acquire) <= 0 || !IsMainThread() || t_NewMaterial == &material,
              "A material was edited while rendering was being prepared");
}

bool ContainsName(const dynamic_array<int32_t>& names, FastPropertyName name)
{
    for (int32_t id : names)
        if (id == name.index)
            return true;
    return false;
}
}

// Exempts one material from the edit assertion on this thread while the object lives. The previous
// exemption is remembered, so scopes can nest as long as they end in reverse order.
NewMaterialSetUp::NewMaterialSetUp(const Material& material) : m_Previous(t_NewMaterial)
{
    t_NewMaterial = &material;
}

NewMaterialSetUp::~NewMaterialSetUp()
{
    t_NewMaterial = m_Previous;
}

// Calls are counted, so each needs its own EndMaterialRenderPreparation: after two begins and one
// end the count is 1 and edits still assert.
void BeginMaterialRenderPreparation()
{
    s_RenderPreparation.fetch_add(1, std::memory_order_acq_rel);
}

void EndMaterialRenderPreparation()
{
    s_RenderPreparation.fetch_sub(1, std::memory_order_acq_rel);
}

bool IsMaterialRenderPreparationActive()
{
    return s_RenderPreparation.load(std::memory_order_acquire) > 0;
}

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_ShaderKeywords(kMemString) {}

Material::~Material()
{
    // MainThreadCleanup may already have given up the reference and nulled the pointer, in which
    // case nothing is left to release here.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    m_SharedMaterialData = nullptr;
}

// ---- Runtime data ------------------------------------------------------------------------------

void Material::CreateRuntimeDataIfMissing()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = TOVAN_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
}

// A count of 1 means this material is the sole holder and may write in place. With a count of 3,
// say the material and two snapshots, the material moves to a fresh copy and the old data stays
// with its two other holders.
void Material::UnshareMaterialData()
{
    SharedMaterialData* data = m_SharedMaterialData;
    if (data == nullptr || data->GetRefCount() == 1)
        return;
    // The copy is made before the release because it reads the old data, which this material's own
    // reference keeps alive until then.
    m_SharedMaterialData = TOVAN_NEW(SharedMaterialData, data->GetMemoryLabel())(data->GetMemoryLabel(), *data);
    data->Release();
}

// The general way in for edits: creates missing data and leaves shared data to its other holders.
// A pointer or reference to the runtime data obtained before this call may refer to the old copy
// afterwards, so use the returned one.
SharedMaterialData& Material::WritableData()
{
    AssertNotEditedDuringRenderPreparation(*this);
    CreateRuntimeDataIfMissing();
    UnshareMaterialData();
    return *m_SharedMaterialData;
}

__attribute__((always_inline)) inline SharedMaterialData& Material::UnsharedData()
{
    SharedMaterialData* data = m_SharedMaterialData;
    // Missing or shared data takes the slow path, which makes the same edit assertion itself; the
    // fast path has to make it separately.
    if (data == nullptr || data->GetRefCount() != 1)
        return WritableData();
    AssertNotEditedDuringRenderPreparation(*this);
    return *data;
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Get();
    // Graphics initialisation loads the error shader; asking again for a missing one would only log
    // the same failure on every material operation.
    return shader != nullptr ? shader : GetErrorShaderIfLoaded();
}

Shader* Material::GetResolvedShaderWithParsedForm() const
{
    Shader* shader = m_Shader.Get();
    return shader != nullptr && shader->GetParsedForm() != nullptr ? shader : nullptr;
}

// Does nothing for data already built. With no usable shader the build gives up, so callers must
// still expect the runtime data to be null.
void Material::EnsureBuilt()
{
    if (!IsBuiltForAShader(m_SharedMaterialData))
        BuildProperties();
}

void Material::BuildProperties()
{
    // GetShader falls back to the error shader, so a material whose own shader is missing is still
    // built, from the error shader's defaults. Without a parsed form the existing data is left as
    // it was.
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    ParsedShader& parsed = *shader->GetParsedForm();
    SharedMaterialData& data = WritableData();
    if (parsed.m_DefaultProperties != nullptr)
    {
        // Defaults go in first and the saved values are laid over them below, so a saved value
        // wins: a default of 1 with a saved 0.25 ends as 0.25. Swapping the two steps would lose
        // the saved values.
        data.m_Properties.CopyFrom(*parsed.m_DefaultProperties);
        m_SavedProperties.AddNewShaderProperties(*parsed.m_DefaultProperties);
    }
    else
        data.m_Properties.Clear(true);
    m_SavedProperties.AssignDefinedPropertiesTo(data.m_Properties);
    data.ClearCachedPassStates();
    data.SetFlag(kMaterialDataBuilt, true);
    data.m_BuiltForShader = shader;
    data.m_OwnerInstanceID = GetInstanceID();
    // Has to come last: it hashes the finished sheet and leaves the keys at 0 unless the built
    // flag is already set.
    UpdateStateKeys();
}

// Recomputes the key that identifies the property values the shader's pass states depend on, then
// has the parsed shader cache state objects under that key.
void Material::UpdateStateKeys()
{
    if (m_SharedMaterialData == nullptr)
        return;
    SharedMaterialData& data = WritableData();
    // The flag is cleared and the keys zeroed before the early returns, so a material without a
    // resolved shader ends with key 0 and is not recomputed on every acquire. The error shader is
    // not substituted here.
    data.SetFlag(kMaterialDataStatesStale, false);
    data.m_ProgramStateKey = 0;
    data.m_StateKey = 0;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || shader->GetParsedForm() == nullptr || !data.HasFlag(kMaterialDataBuilt))
        return;
    // No shader here carries a state-program set, so the program key stays 0.
    ParsedShader& parsed = *shader->GetParsedForm();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    const ShaderPropertySheet* global = context != nullptr ? context->properties : nullptr;
    // The hash and the cached state objects are given the same two sheets, the material's and the
    // global one, so the key matches the values the states are made from. The global sheet is null
    // when there is no default pass context.
    data.m_StateKey = ComputeStatePropertyHash(parsed.m_StateProperties, &data.m_Properties, global);
    if (parsed.m_StateProperties.empty())
        return;   // every pass keeps its one state
    parsed.CacheStateObjects(data.m_StateKey, &data.m_Properties, global);
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    if (m_SharedMaterialData == nullptr)
        return nullptr;   // no shader to build from
    // Property writes only mark the keys stale, so any number of writes between two acquires costs
    // one recomputation. It must happen before the reference is taken, since afterwards the count
    // would exceed 1 and the update would copy the data.
    if (m_SharedMaterialData->HasFlag(kMaterialDataStatesStale))
        UpdateStateKeys();
    m_SharedMaterialData->Retain();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::TryAcquireBuiltSharedData()
{
    // Outside render preparation the main thread may be deciding copy on write from the count.
    AssertMsg(IsMainThread() || IsMaterialRenderPreparationActive(), "Material data was taken on a job thread outside render preparation");
    SharedMaterialData* data = m_SharedMaterialData;
    if (data == nullptr)
        return nullptr;
    // Stale keys are refused as well as unbuilt data, because bringing either up to date would
    // write to the material from a job thread.
    const uint8_t flags = data->GetFlags();
    if ((flags & kMaterialDataBuilt) == 0 || (flags & kMaterialDataStatesStale) != 0)
        return nullptr;
    data->Retain();
    return data;
}

// Empties the sheet but keeps the data object, with its keywords and flags other than the built
// one. The next read or property write finds the flag off and builds again from the saved values.
void Material::ClearRuntimeData()
{
    if (m_SharedMaterialData == nullptr)
        return;
    SharedMaterialData& data = WritableData();
    data.m_Properties.Clear(false);
    data.ClearCachedPassStates();
    data.SetFlag(kMaterialDataBuilt, false);
}

__attribute__((always_inline)) inline Shader* Material::GetResolvedShaderFast() const
{
    // Built data records the shader it was built for, and a destroyed shader is replaced there by
    // the error shader, so a record whose shader carries m_Shader's id holds the live shader and
    // the id map lookup can be skipped on every property write.
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->m_BuiltForShader != nullptr &&
        m_SharedMaterialData->m_BuiltForShader->GetInstanceID() == m_Shader.GetInstanceID())
        return m_SharedMaterialData->m_BuiltForShader;
    return m_Shader.Get();
}

// Runs after the sheet write and only marks the keys stale, and only for a property listed among
// the shader's state properties; other writes keep the current key. Unbuilt data needs no mark
// because building computes the keys anyway.
__attribute__((always_inline)) inline void Material::InvalidateStatesAfterWrite(FastPropertyName name)
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->HasFlag(kMaterialDataBuilt))
        return;
    Shader* shader = GetResolvedShaderFast();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    SharedMaterialData& data = UnsharedData();
    data.m_BuiltForShader = shader;
    if (ContainsName(shader->GetParsedForm()->m_StateProperties, name))
        data.SetFlag(kMaterialDataStatesStale, true);
}

void Material::InvalidateStatesForProperty(FastPropertyName name)
{
    InvalidateStatesAfterWrite(name);
}

size_t Material::GetRuntimeMemorySize() const
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->HasFlag(kMaterialDataBuilt))
        return 0;
    return sizeof(ShaderPropertySheet) + m_SharedMaterialData->m_Properties.GetFlattenedSize();
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SharedMaterialData& data = WritableData();
    ShaderKeywordSet keywords;
    {
        // The keywords of the text read count against the read's allowance.
        ShaderRegistryGrowthScope growthScope(m_RegistryGrowth);
        ShaderKeywordSet::FromText(m_ShaderKeywords.c_str(), keywords);
    }
    ReportObjectRegistryGrowth(m_RegistryGrowth, *this, "Material", GetName());
    std::memcpy(data.m_Keywords, keywords.words, sizeof(data.m_Keywords));
    // The old sheet and the built flag go before the build because the build may return early for
    // lack of a shader; the material is then plainly unbuilt instead of showing values from before
    // the load.
    data.m_Properties.Clear(false);
    data.ClearCachedPassStates();
    data.SetFlag(kMaterialDataBuilt, false);
    data.SetFlag(kMaterialDataInstancing, m_EnableInstancingVariants);
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    Shader* shader = m_Shader.Get();
    SharedMaterialData& data = WritableData();
    data.m_Properties.Clear(false);
    data.ClearCachedPassStates();
    data.SetFlag(kMaterialDataBuilt, false);
    // The saved values must be emptied before the rebuild at the end, or they would be laid over
    // the shader's defaults again.
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    data.m_BuiltForShader = shader;
    if (shader == nullptr && GetErrorShaderIfLoaded() == nullptr)
        return;
    m_DoubleSidedGI = false;
    m_EnableInstancingVariants = false;
    ResetForNewShader();
}

void Material::MainThreadCleanup()
{
    if (m_SharedMaterialData == nullptr)
        return;
    // Other holders now see the data as unbuilt.
    m_SharedMaterialData->SetFlag(kMaterialDataBuilt, false);
    m_SharedMaterialData->Release();
    // Nulled so that the destructor does not release the same reference a second time.
    m_SharedMaterialData = nullptr;
}

// ---- Shader ------------------------------------------------------------------------------------

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    ResetForNewShader();
}

// Saved property values are left alone, so they apply again under the new shader where names
// match. The keyword bits are derived afresh from the keyword text, and the build comes last so
// that it sees the finished data.
void Material::ResetForNewShader()
{
    m_CustomRenderQueue = -1;
    SharedMaterialData& data = WritableData();
    data.SetOverrideTag(ShaderTagNameToID("RenderType"), 0);
    ShaderKeywordSet keywords;
    ShaderKeywordSet::FromText(m_ShaderKeywords.c_str(), keywords);
    std::memcpy(data.m_Keywords, keywords.words, sizeof(data.m_Keywords));
    BuildProperties();
}

void Material::ReplaceDestroyedShader(Shader* shader)
{
    dynamic_array<Object*, 16> materials(kMemTempAlloc);
    Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        // A material without runtime data records no shader, so there is nothing to replace.
        if (material.m_SharedMaterialData == nullptr)
            continue;
        material.UnshareMaterialData();
        SharedMaterialData& data = *material.m_SharedMaterialData;
        if (data.m_BuiltForShader == shader)
            data.m_BuiltForShader = GetErrorShaderIfLoaded();
        data.ClearCachedPassStates();
    }
}

// Covers the shader reference, the keyword bits and the saved textures, floats and colours. Values
// that live only in the sheet, the render queue and the tag overrides do not affect the result.
// Entries are fed in container order, so the same entries in another order would give another
// checksum.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Begin();
    const InstanceID shaderID = m_Shader.GetInstanceID();
    crc = CRC32Update(crc, &shaderID, sizeof(shaderID));
    // Stands in for the keyword bits when there is no runtime data, so such a material hashes like
    // one with no keyword enabled.
    const uint64_t noKeywords[4] = {0, 0, 0, 0};
    crc = CRC32Update(crc, m_SharedMaterialData != nullptr ? m_SharedMaterialData->m_Keywords : noKeywords, sizeof(noKeywords));
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        crc = CRC32Update(crc, &entry.first.index, 4);
        crc = CRC32Update(crc, entry.second.m_Scale, 8);
        crc = CRC32Update(crc, entry.second.m_Offset, 8);
        crc = CRC32Update(crc, &texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = CRC32Update(crc, &entry.first.index, 4);
        crc = CRC32Update(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = CRC32Update(crc, &entry.first.index, 4);
        crc = CRC32Update(crc, &entry.second, 16);
    }
    return CRC32End(crc);
}

// ---- Property writes ---------------------------------------------------------------------------

__attribute__((always_inline)) inline ShaderPropertySheet& Material::PrepareSheetWrite()
{
    if (!IsBuiltForAShader(m_SharedMaterialData))
        BuildProperties();
    SharedMaterialData& data = UnsharedData();
    data.ClearCachedPassStates();
    return data.m_Properties;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    // Only an existing saved entry is updated; none is added here. A value for a name without one
    // lives in the sheet alone and is gone after the next build, which starts from defaults and
    // saved values.
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    PrepareSheetWrite().SetFloat(name, value, 0);
    InvalidateStatesAfterWrite(name);
}

void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = TovanColor{value.x, value.y, value.z, value.w};
    PrepareSheetWrite().SetVector(name, &value, 0);
    InvalidateStatesAfterWrite(name);
}

void Material::SetVectorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    PrepareSheetWrite().SetVectorComponent(name, component, &zero, 0, value);
    InvalidateStatesAfterWrite(name);
}

void Material::SetSheetVector(FastPropertyName name, const Vector4f& value)
{
    PrepareSheetWrite().SetVector(name, &value, 0);
    InvalidateStatesAfterWrite(name);
}

// Matrices have no saved counterpart, and neither do buffers and arrays below, so these values
// must be set again after anything that rebuilds the sheet, such as a shader change.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    PrepareSheetWrite().SetMatrix(name, &value, 0);
    InvalidateStatesAfterWrite(name);
}

void Material::SetBuffer(FastPropertyName name, uint32_t handle)
{
    PrepareSheetWrite().SetBuffer(name, handle, 0);
    InvalidateStatesAfterWrite(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int32_t count)
{
    (void)PrepareSheetWrite().SetArrayProperty(name, kShaderPropFloat, values, count);
    InvalidateStatesAfterWrite(name);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count)
{
    (void)PrepareSheetWrite().SetArrayProperty(name, kShaderPropVector, values, count);
    InvalidateStatesAfterWrite(name);
}

void Material::SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int32_t count)
{
    (void)PrepareSheetWrite().SetArrayProperty(name, kShaderPropMatrix, values, count);
    InvalidateStatesAfterWrite(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>::FromInstanceID(GetSavedTextureInstanceID(texture));
    // Without a resolved shader of its own the material changes just the saved entry; the sheet
    // receives the texture at the next build. The error shader does not count here.
    if (GetResolvedShaderWithParsedForm() != nullptr)
        PrepareSheetWrite().SetTexture(TextureNames(name), texture);
    InvalidateStatesAfterWrite(name);
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const float scale[2], const float offset[2])
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale[0] = scale[0];
        saved->second.m_Scale[1] = scale[1];
        saved->second.m_Offset[0] = offset[0];
        saved->second.m_Offset[1] = offset[1];
    }
    PrepareSheetWrite().SetTextureScaleOffset(TextureNames(name), scale, offset);
    InvalidateStatesAfterWrite(name);
}

void Material::SetTextureScaleOrOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Maps one index onto two pairs: component 1 is m_Scale[1], component 3 is m_Offset[1].
        if (component < 2)
            saved->second.m_Scale[component] = value;
        else
            saved->second.m_Offset[component - 2] = value;
    }
    PrepareSheetWrite().SetTextureScaleOffsetComponent(TextureNames(name), component, value);
    InvalidateStatesAfterWrite(name);
}

// ---- Property reads ----------------------------------------------------------------------------

bool Material::HasProperty(FastPropertyName name)
{
    EnsureBuilt();
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->m_Properties.HasProperty(name);
}

// May build the runtime data, which is why the reads that use the sheet are not const. The lookup
// includes the type, so a name held as a vector gives 0 here, just like an absent one.
float Material::GetFloat(FastPropertyName name)
{
    EnsureBuilt();
    if (m_SharedMaterialData == nullptr)
        return 0.0f;
    const ShaderPropertySheet& sheet = m_SharedMaterialData->m_Properties;
    const int32_t index = sheet.Find(name, kShaderPropFloat);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

Vector4f Material::GetColor(FastPropertyName name)
{
    EnsureBuilt();
    if (m_SharedMaterialData == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const ShaderPropertySheet& sheet = m_SharedMaterialData->m_Properties;
    const int32_t index = sheet.Find(name, kShaderPropVector);
    return index >= 0 ? sheet.GetColor(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void Material::GetMatrix(FastPropertyName name, Matrix4x4f& out)
{
    EnsureBuilt();
    // Set before any lookup so that missing data and a missing property both yield the identity.
    out.SetIdentity();
    if (m_SharedMaterialData == nullptr)
        return;
    const ShaderPropertySheet& sheet = m_SharedMaterialData->m_Properties;
    const int32_t index = sheet.Find(name, kShaderPropMatrix);
    if (index >= 0)
        std::memcpy(&out, sheet.GetValueData() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index)), sizeof(Matrix4x4f));
}

Texture* Material::GetTexture(FastPropertyName name) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end() || saved->second.m_Texture.GetInstanceID() == kInstanceIDNone)
        return nullptr;
    return const_cast<Texture*>(ResolveSavedTexture(saved->second.m_Texture));
}

// Prefers the sheet, then the saved entry, then scale 1 and offset 0. The saved entry is therefore
// consulted only when the sheet does not hold the texture.
Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    EnsureBuilt();
    if (m_SharedMaterialData != nullptr)
    {
        const ShaderPropertySheet& sheet = m_SharedMaterialData->m_Properties;
        const int32_t index = sheet.Find(name, kShaderPropTexture);
        if (index >= 0)
        {
            const TexturePropertyEntry* entry = sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index))));
            if (entry->scaleOffsetCompanion < 0)
                return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
            // The companion index counts from the start of the vector range, not of the whole
            // sheet: with vectors beginning at 3, companion 2 is property 5. A negative companion
            // means no scale and offset are stored.
            return sheet.GetVectorAt(sheet.GetRangeBegin(kShaderPropVector) + entry->scaleOffsetCompanion);
        }
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end())
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return Vector4f(saved->second.m_Scale[0], saved->second.m_Scale[1], saved->second.m_Offset[0], saved->second.m_Offset[1]);
}
