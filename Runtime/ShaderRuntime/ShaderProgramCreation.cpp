/*
 * Turns stored variant records into runtime variants and gathers them into one stage's program.
 * Each record is first checked against the device's tier and capabilities; if it names a blob
 * entry, that entry is parsed into a scratch record which then takes its place. From the chosen
 * record a ShaderSubProgram is allocated, its vertex slots are mapped and its parameter tables
 * filled. A null result at any step means the variant is dropped, and the program loop carries on
 * with the next record. The scratch record is shared by all variants of a program, so nothing may
 * keep pointers into it.
 */
#include "Runtime/ShaderRuntime/ShaderProgramCreation.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"

namespace
{
// Vertex inputs 12..27 are the generic attributes 0..15; the others feed no attribute slot.
const int32_t kFirstAttributeTarget = 12;
const int32_t kLastAttributeTarget = 27;
const char kInstancingBufferPrefix[] = "TovanInstancing";
// The largest constant buffer a device binds (4096 vectors).
const int32_t kMaxConstantBufferSize = 65536;

const char* NameOfShader(const Shader* shader)
{
    return shader != nullptr ? shader->GetShaderName().c_str() : "<unknown shader>";
}

// Without a shader the message is logged against no object, matching the placeholder name above.
InstanceID InstanceOfShader(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : kInstanceIDNone;
}

bool IsUsableProgramType(int32_t type)
{
    return !IsGpuProgramTypeUnsupported(type);
}

bool IsForThisDevice(const SerializedSubProgram& record, const GraphicsCaps& caps)
{
    // A stored tier above 2 fits every device; any other must equal the active one. With active
    // tier 2, a record for tier 1 is refused and one for tier 3 accepted.
    const bool tierMatches = record.m_ShaderHardwareTier > 2 || record.m_ShaderHardwareTier == caps.activeTier;
    const uint32_t required = uint32_t(record.m_ShaderRequirements);
    // All required bits must be present, not just some: required 0b0110 against caps 0b0010 leaves
    // 0b0010, which differs, so the record is refused. A requirement of 0 passes on every device.
    return tierMatches && (required & caps.shaderCaps) == required;
}

// Asks the real device first and falls back on the raw one; having no device at all counts as a
// null device. It decides whether absent blob data is worth a warning.
bool IsNullRealDevice()
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    if (real == nullptr)
        real = GetGfxDeviceRaw();
    return real == nullptr || real->GetRenderer() == kGfxRendererNull;
}

// `format` must hold exactly one %s, which receives the shader name.
void WarnAboutShader(const char* format, const Shader* shader)
{
    const core::string text = FormatString(format, NameOfShader(shader));
    LogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogScriptingWarning, InstanceOfShader(shader));
}

// `format` must take the name, the count and the limit in that order (%s, %d, %d). Many variants
// of one shader can exceed the same limit, hence the once-only log call.
void WarnAboutLimitOnce(const char* format, const Shader* shader, int32_t count, int32_t limit)
{
    const core::string text = FormatString(format, NameOfShader(shader), count, limit);
    LogMessageOnce(text.c_str(), kLogScriptingWarning, InstanceOfShader(shader));
}

// `constantBuffer` is the index of the owning entry in the parameters' constantBuffers, or -1 for
// values stored outside any constant buffer.
void AddValueParams(GpuProgramParameters& parameters, const dynamic_array<MatrixParameter>& matrices, const dynamic_array<VectorParameter>& vectors,
                    int32_t constantBuffer, UsedPropertyNames* nameSet)
{
    // The stored dimension and row count are signed bytes; every matrix is handed over as 4 columns.
    for (const VectorParameter& vector : vectors)
        parameters.AddVectorParameter(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, int8_t(vector.m_Dim), constantBuffer, nameSet);
    for (const MatrixParameter& matrix : matrices)
        parameters.AddMatrixParameter(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, int8_t(matrix.m_RowCount), 4, constantBuffer,
                                      nameSet);
}

// The attribute slot of each source channel the program reads. The slot table has one entry per
// mesh channel 0..7: a source outside them names no channel, so it is reported and ignored
// instead of indexing past the table.
void MapVertexInputs(const SerializedSubProgram& record, ShaderSubProgram& subProgram, const Shader* shader)
{
    for (const ShaderBindChannel& binding : record.m_Channels.m_Channels)
    {
        // A source of -1 and targets outside the attribute range are skipped silently, before the
        // range check below, so only bindings that would really fill a slot can raise the error.
        if (binding.source == -1 || binding.target < kFirstAttributeTarget || binding.target > kLastAttributeTarget)
            continue;
        if (binding.source < 0 || binding.source >= kVertexChannelBindingCount)
        {
            const core::string text = FormatString("Invalid channel binding (%d to %d)", binding.source, binding.target);
            LogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogError, InstanceOfShader(shader));
            continue;
        }
        // Source 3 with target 14 sets m_Slots[3] to 2. If two bindings share a source the later
        // one wins, and sources without a binding keep the value the constructor left.
        subProgram.m_Slots[binding.source] = binding.target - kFirstAttributeTarget;
    }
    // A stored map of 0 is replaced by 1, which marks channel 0 as read rather than leaving the
    // mask empty.
    subProgram.SetChannelMask(record.m_Channels.m_SourceMap != 0 ? int32_t(record.m_Channels.m_SourceMap) : 1);
}

// Gives -1 when no binding carries the name. Lengths are compared first, so memcmp stays within
// both strings and a name that is merely a prefix of another does not match.
int32_t FindConstantBufferBindIndex(const SerializedSubProgram& record, const core::string& name)
{
    int32_t bindIndex = -1;
    for (const BufferBinding& binding : record.m_ConstantBufferBindings)
        if (binding.m_Name.size() == name.size() && std::memcmp(binding.m_Name.c_str(), name.c_str(), name.size()) == 0)
            bindIndex = binding.m_Index;   // the last binding of that name wins
    return bindIndex;
}

// Sizes come from the file and size device buffers: one outside what any device binds is refused.
bool AreConstantBufferSizesValid(const SerializedSubProgram& record, const Shader* shader)
{
    // Both ends are allowed: 0 and 65536 pass, -1 and 65537 fail. The first bad buffer ends the
    // check, so one message is logged per refused variant.
    for (const ConstantBuffer& stored : record.m_ConstantBuffers)
        if (stored.m_Size < 0 || stored.m_Size > kMaxConstantBufferSize)
        {
            const core::string text = FormatString("Shader '%s' has a constant buffer '%s' of %d bytes, outside 0..%d.", NameOfShader(shader),
                                                   stored.m_Name.c_str(), stored.m_Size, kMaxConstantBufferSize);
            LogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogError, InstanceOfShader(shader));
            return false;
        }
    return true;
}

// Entry i of the parameter table describes stored buffer i, and the same i is handed on with the
// buffer's values. Reordering or skipping entries here would tie values to the wrong buffer.
void AddConstantBuffers(const SerializedSubProgram& record, GpuProgramParameters& parameters, UsedPropertyNames* nameSet)
{
    parameters.constantBuffers.resize_initialized(record.m_ConstantBuffers.size());
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& stored = record.m_ConstantBuffers[i];
        ConstantBufferInfo& info = parameters.constantBuffers[i];
        FastPropertyName name;
        name.Init(stored.m_Name.c_str());
        info.nameId = name.index;
        // Rounds up to a multiple of 16: 20 becomes 35 & ~15 = 32, while 32 stays 32. The largest
        // accepted size is itself a multiple of 16, so rounding cannot push a buffer over the
        // limit.
        info.size = (stored.m_Size + 15) & ~15;
        info.bindPoint = FindConstantBufferBindIndex(record, stored.m_Name);
        // The compared length leaves out the terminating zero, so every name that starts with the
        // prefix counts as an instancing buffer, whatever follows it.
        info.kind = std::strncmp(stored.m_Name.c_str(), kInstancingBufferPrefix, sizeof(kInstancingBufferPrefix) - 1) == 0 ? kConstantBufferInstancing
                                                                                                                              : kConstantBufferOrdinary;
        // Without a device this step is left out, but the tables are still filled.
        if (device != nullptr)
            device->UpdateConstantBuffer(info.nameId, info.size, nullptr);
        AddValueParams(parameters, stored.m_MatrixParams, stored.m_VectorParams, int32_t(i), nameSet);
    }
}

// The variant's program, parameters, name and code are released first, then the object itself
// under kMemShader, the label CreateFromRecord allocates it with.
void DeleteSubProgram(ShaderSubProgram* subProgram)
{
    subProgram->ReleaseGpuProgram();
    TOVAN_DELETE(subProgram, kMemShader);
}

// The tables of a new variant; false when the device cannot take them (the variant is dropped).
bool FillParameters(const SerializedSubProgram& record, ShaderSubProgram& subProgram, UsedPropertyNames* nameSet, const Shader* shader)
{
    GpuProgramParameters& parameters = *subProgram.GetParameters();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // This has to come before AddConstantBuffers, which passes the stored sizes on to the device.
    if (!AreConstantBufferSizesValid(record, shader))
        return false;
    AddValueParams(parameters, record.m_MatrixParams, record.m_VectorParams, -1, nameSet);
    AddConstantBuffers(record, parameters, nameSet);

    for (const TextureParameter& texture : record.m_TextureParams)
        parameters.AddTextureParameter(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim, nameSet);
    const int32_t textureCount = int32_t(parameters.textureParameters.size());
    // The count comes from the filled table, and reaching the limit is still fine: with a limit of
    // 16, 16 textures pass and 17 drop the variant. Returning here leaves the tables half filled,
    // so the caller must delete the variant. Names already entered in `nameSet` are not taken out
    // again.
    if (textureCount > caps.maxTexturesPerStage)
    {
        WarnAboutLimitOnce("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.", shader, textureCount,
                           caps.maxTexturesPerStage);
        return false;
    }

    for (const UAVParameter& uav : record.m_UAVParams)
        parameters.AddUAVParameter(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, nameSet);
    const int32_t uavCount = int32_t(parameters.uavParameters.size());
    if (uavCount > caps.randomWriteTargetCount)
    {
        WarnAboutLimitOnce("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.", shader, uavCount,
                           caps.randomWriteTargetCount);
        return false;
    }

    parameters.samplers.clear();
    for (const SamplerParameter& sampler : record.m_Samplers)
        parameters.AddSampler(sampler.bindPoint, int32_t(sampler.sampler));
    for (const BufferBinding& buffer : record.m_BufferParams)
        parameters.AddBufferParameter(buffer.m_Name.c_str(), buffer.m_Index, nameSet, -1, -1);
    // Tables a value buffer cannot hold were reported by the check; such a variant cannot be drawn.
    return parameters.FinalizeParameters();
}

// `codeToTake`, when given, is a temporary record's code that the variant takes over uncopied.
ShaderSubProgram* CreateFromRecord(const SerializedSubProgram& record, UsedPropertyNames* nameSet, Shader* shader, dynamic_array<uint8_t>* codeToTake)
{
    // Tested before the allocation, so a refused type leaves nothing to undo. For a parsed blob
    // entry this is the final type check.
    if (!IsUsableProgramType(record.m_GpuProgramType))
        return nullptr;
    const bool copyCode = codeToTake == nullptr;
    ShaderSubProgram* subProgram =
        TOVAN_NEW(ShaderSubProgram, kMemShader)(NameOfShader(shader), record.m_GpuProgramType, copyCode ? record.m_ProgramCode.data() : nullptr,
                                                copyCode ? record.m_ProgramCode.size() : 0, nameSet, record.m_KeywordSet);
    // The constructor was given no code in this case, so the swap supplies it. `codeToTake` may
    // belong to `record` itself, as it does for blob entries, so record.m_ProgramCode must not be
    // read after this point.
    if (!copyCode)
        subProgram->SwapProgramCode(*codeToTake);
    MapVertexInputs(record, *subProgram, shader);
    // The device program has not been created yet at this stage; a refused variant costs only its
    // tables and code.
    if (!FillParameters(record, *subProgram, nameSet, shader))
    {
        DeleteSubProgram(subProgram);
        return nullptr;
    }
    return subProgram;
}

// Separates two meanings of a null variant: one is final and drops the variant, the other sends
// the caller on to the stored record.
enum class BlobOutcome
{
    kCreatedFromBlob,   // the result (possibly null) came from the blob entry
    kUseStoredRecord,   // no usable entry: the stored record itself is used
};

// `scratch` receives the parsed entry; callers creating many variants pass the same one.
BlobOutcome CreateFromBlob(const SerializedSubProgram& record, UsedPropertyNames* nameSet, Shader* shader, SerializedSubProgram& scratch,
                           ShaderSubProgram*& result)
{
    // Cleared first so that every early return hands back a defined value.
    result = nullptr;
    // A stored type of 0 is let through, because the entry carries a type of its own that is
    // tested below. An unusable type ends here with a null result and no fallback to the stored
    // record.
    if (record.m_GpuProgramType != 0 && !IsUsableProgramType(record.m_GpuProgramType))
        return BlobOutcome::kCreatedFromBlob;
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    if (shader == nullptr || !shader->GetPlatformBlobEntry(record.m_BlobIndex, &entry, &length))
    {
        // On a null device the absent entry is passed over quietly; the stored record is used
        // either way.
        if (!IsNullRealDevice())
            WarnAboutShader("Failed to find expected binary shader data in '%s'.", shader);
        return BlobOutcome::kUseStoredRecord;
    }
    // The type is read ahead of the full parse, so an entry of an unusable type is dropped without
    // parsing its tables. Type 0 goes on and is judged again in CreateFromRecord.
    const int32_t entryType = int32_t(GpuProgramBlob::ReadProgramType(entry, entry + length));
    if (entryType != 0 && !IsUsableProgramType(entryType))
        return BlobOutcome::kCreatedFromBlob;
    if (!GpuProgramBlob::ParseInto(entry, entry + length, scratch))
    {
        WarnAboutShader("Failed to load GpuProgram from binary shader data in '%s'.", shader);
        return BlobOutcome::kUseStoredRecord;
    }
    // The parsed record is for every tier, needs nothing and names no entry: only its type is
    // left to check. Its code is the entry's copy, which the variant takes.
    result = CreateFromRecord(scratch, nameSet, shader, &scratch.m_ProgramCode);
    return BlobOutcome::kCreatedFromBlob;
}

ShaderSubProgram* CreateSubProgramWithScratch(const SerializedSubProgram& record, UsedPropertyNames* nameSet, Shader* shader,
                                              SerializedSubProgram& scratch)
{
    // Tier and requirements must be tested on the stored record, since a parsed entry no longer
    // carries either restriction.
    if (!IsForThisDevice(record, GetGraphicsCaps()))
        return nullptr;
    if (record.m_BlobIndex != kSerializedNoBlobIndex)
    {
        ShaderSubProgram* fromBlob = nullptr;
        if (CreateFromBlob(record, nameSet, shader, scratch, fromBlob) == BlobOutcome::kCreatedFromBlob)
            return fromBlob;
    }
    // Reached when the record names no entry or its entry could not be used. The record is const
    // and stays with its owner, so its code is copied rather than taken.
    return CreateFromRecord(record, nameSet, shader, nullptr);
}
}

// Unlike CreateShaderProgram this does not create the device program, even for a lone variant;
// that is left to EnsureGpuProgram.
ShaderSubProgram* CreateShaderSubProgram(const SerializedSubProgram& record, UsedPropertyNames* nameSet, Shader* shader)
{
    SerializedSubProgram scratch;
    return CreateSubProgramWithScratch(record, nameSet, shader, scratch);
}

ShaderProgram* CreateShaderProgram(const SerializedProgram& program, int32_t kind, int32_t gpuProgramID, UsedPropertyNames* nameSet, Shader* shader)
{
    // The size passed is the number of stored records, an upper bound, as some of them may be
    // skipped below.
    ShaderProgram* result = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, int32_t(program.m_SubPrograms.size()), kind);
    result->m_GpuProgramID = gpuProgramID;
    bool first = true;
    // One record for every parsed entry of the program: its tables are reused, not reallocated.
    SerializedSubProgram scratch;
    // Variants are added in stored order. FindBestVariantIndex keeps the first of equal scores, so
    // changing this order could change which variant is drawn.
    for (const SerializedSubProgram& record : program.m_SubPrograms)
    {
        ShaderSubProgram* subProgram = CreateSubProgramWithScratch(record, nameSet, shader, scratch);
        if (subProgram == nullptr)
            continue;
        // Only the first usable variant is compiled now; the others wait for their first draw.
        if (first)
            subProgram->EnsureGpuProgram();
        // Cleared only once a variant exists: if records 0 and 1 are skipped, record 2 is the one
        // compiled at load.
        first = false;
        result->AddVariant(subProgram);
    }
    return result;
}
