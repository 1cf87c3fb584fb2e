#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/PassProgramValues.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureDimension.h"

namespace
{
// Appends to the caller's byte array through a cursor; the array's size is set when the writer
// ends. Every write checks the capacity, so once the array holds its reservation none allocates.
class StreamWriter
{
public:
    explicit StreamWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(buffer), m_Used(buffer.size()) {}
    ~StreamWriter() { m_Buffer.resize_uninitialized(m_Used); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    size_t Position() const { return m_Used; }
    void Append(const void* data, size_t size) { std::memcpy(Take(size), data, size); }
    void Zero(size_t size) { std::memset(Take(size), 0, size); }
    // Most records hold one element: a copy of a constant size needs no library call.
    void AppendElements(const void* data, uint32_t count, uint32_t elementSize)
    {
        if (count != 1)
            Append(data, size_t(count) * elementSize);
        else if (elementSize == 16)
            std::memcpy(Take(16), data, 16);
        else if (elementSize == 64)
            std::memcpy(Take(64), data, 64);
        else
            std::memcpy(Take(4), data, 4);
    }
    template<class T> void Put(T value) { std::memcpy(Take(sizeof(T)), &value, sizeof(T)); }
    void PutRecordHeader(int32_t index, uint32_t count)
    {
        const uint16_t words[2] = {uint16_t(index), uint16_t(count)};
        std::memcpy(Take(sizeof(words)), words, sizeof(words));
    }
    template<class T> void Store(size_t at, T value) { std::memcpy(m_Buffer.data() + at, &value, sizeof(T)); }

private:
    uint8_t* Take(size_t size)
    {
        if (m_Used + size > m_Buffer.capacity() || !m_Buffer.owns_data())
            Grow(m_Used + size);
        uint8_t* at = m_Buffer.data() + m_Used;
        m_Used += size;
        return at;
    }
    // The array keeps only its counted bytes when it moves, so it counts what is written first.
    void Grow(size_t needed)
    {
        m_Buffer.resize_uninitialized(m_Used);
        m_Buffer.reserve(needed > 2 * m_Buffer.capacity() ? needed : 2 * m_Buffer.capacity());
    }

    dynamic_array<uint8_t>& m_Buffer;
    size_t m_Used;
};

const int32_t kTerminatorIndex = -1;

enum ValueShape : int32_t
{
    kShapeFloat = 0,
    kShapeVector = 1,
    kShapeMatrix = 2,
};

const uint32_t kShapeElementSize[3] = {4, 16, 64};
const ShaderPropertyKind kShapePropertyKind[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};

ValueShape ShapeAt(int32_t i, int32_t floatCount, int32_t vectorCount)
{
    return i < floatCount ? kShapeFloat : i < floatCount + vectorCount ? kShapeVector : kShapeMatrix;
}

bool NeedsPatch(PropertySourceKind source)
{
    return source == kPropertySourceGlobal || source == kPropertySourceBuiltin || source == kPropertySourceMissing;
}

struct GatherTarget
{
    const ShaderPropertySheet* localSheet;
    const ShaderPropertySheet* globalSheet;
    uint64_t baseOffset;
    ValuePatchSink* patches;
};

void WriteFullValueBlock(StreamWriter& out, const dynamic_array<ValueParameter>& parameters, int32_t floatCount, int32_t vectorCount, const GatherTarget& target)
{
    PropertySearchHint hint;
    for (int32_t i = 0; i < int32_t(parameters.size()); ++i)
    {
        const ValueParameter& parameter = parameters[size_t(i)];
        const ValueShape shape = ShapeAt(i, floatCount, vectorCount);
        const PropertyLookupResult found = FindValueProperty(kShapePropertyKind[shape], target.localSheet, target.globalSheet, parameter.nameId, hint);
        const uint32_t needed = uint32_t(std::max(parameter.arraySize, 1));
        const uint32_t copied = std::min(needed, uint32_t(std::max(found.count, 0)));
        const uint32_t elementSize = kShapeElementSize[shape];
        out.PutRecordHeader(i, needed);
        const size_t dataPosition = out.Position();
        out.AppendElements(found.value, copied, elementSize);
        if (copied < needed)
            out.Zero(size_t(needed - copied) * elementSize);
        if (target.patches != nullptr && NeedsPatch(found.source))
        {
            target.patches->patches[shape].push_back(ValuePatch{target.baseOffset + dataPosition, parameter.nameId, found.position, 0, 0,
                                                               uint16_t(std::clamp(found.count, 0, 0xFFFF)), uint16_t(needed)});
            target.patches->totals[shape] += int32_t(needed);
        }
    }
    out.PutRecordHeader(kTerminatorIndex, 0);
}

void WriteFullTextureList(StreamWriter& out, const dynamic_array<gpuprogramtables::TextureParameter>& textures, const GatherTarget& target, bool& missingTexture)
{
    const size_t countPosition = out.Position();
    out.Put<uint32_t>(0);
    for (const gpuprogramtables::TextureParameter& texture : textures)
    {
        const TextureLookupResult found = FindTextureProperty(target.localSheet, target.globalSheet, texture.nameId, texture.dimension);
        const size_t recordPosition = out.Position();
        if (target.patches != nullptr && (found.source == kPropertySourceGlobal || found.source == kPropertySourceBuiltin))
        {
            target.patches->patches[kValuePatchTexture].push_back(ValuePatch{target.baseOffset + recordPosition, texture.nameId, found.position,
                                                                            texture.index, int16_t(texture.samplerIndex), 1, 1});
            target.patches->totals[kValuePatchTexture] += 1;
        }
        else if (target.patches != nullptr && found.source == kPropertySourceMissing)
            missingTexture = true;
        const int32_t textureId = found.textureId != 0 ? found.textureId : GetDefaultTextureIdForDimension(texture.dimension);
        out.Put<GfxTextureBinding>(GfxTextureBinding{texture.index, texture.samplerIndex, textureId});
    }
    out.Store<uint32_t>(countPosition, uint32_t(textures.size()));
}

void WriteFullBufferRecords(StreamWriter& out, const dynamic_array<BufferParameter>& buffers, const GatherTarget& target)
{
    for (int32_t i = 0; i < int32_t(buffers.size()); ++i)
    {
        const int32_t nameId = buffers[size_t(i)].nameId;
        const PropertyLookupResult found = FindBufferProperty(target.localSheet, target.globalSheet, nameId);
        out.Put<int32_t>(i);
        if (target.patches != nullptr && NeedsPatch(found.source))
        {
            target.patches->patches[kValuePatchBuffer].push_back(ValuePatch{target.baseOffset + out.Position(), nameId, found.position, 0, 0, 1, 1});
            target.patches->totals[kValuePatchBuffer] += 1;
        }
        uint32_t handle = 0;
        std::memcpy(&handle, found.value, sizeof(handle));
        out.Put<uint32_t>(handle);
    }
    out.Put<int32_t>(-1);
}

void WriteSamplerList(StreamWriter& out, const dynamic_array<gpuprogramtables::SamplerParameter>& samplers)
{
    out.Put<uint32_t>(uint32_t(samplers.size()));
    for (const gpuprogramtables::SamplerParameter& sampler : samplers)
        out.Put<GfxSamplerBinding>(GfxSamplerBinding{sampler.bindPoint, sampler.samplerState});
}

// Only what the sheet holds, sent at the sheet's length when that is shorter.
void WriteOverrideValueBlock(StreamWriter& out, const dynamic_array<ValueParameter>& parameters, int32_t floatCount, int32_t vectorCount, const ShaderPropertySheet& sheet)
{
    for (int32_t i = 0; i < int32_t(parameters.size()); ++i)
    {
        const ValueParameter& parameter = parameters[size_t(i)];
        const ValueShape shape = ShapeAt(i, floatCount, vectorCount);
        const int32_t index = sheet.Find(FastPropertyName(parameter.nameId), kShapePropertyKind[shape]);
        if (index < 0)
            continue;
        const uint32_t descriptor = sheet.GetDescriptor(index);
        const uint32_t count = uint32_t(std::min(ShaderPropertySheet::GetArraySize(descriptor), std::max(parameter.arraySize, 1)));
        out.PutRecordHeader(i, count);
        out.Append(sheet.GetValueData() + ShaderPropertySheet::GetOffset(descriptor), size_t(count) * kShapeElementSize[shape]);
    }
    out.PutRecordHeader(kTerminatorIndex, 0);
}

void WriteOverrideTextureList(StreamWriter& out, const dynamic_array<gpuprogramtables::TextureParameter>& textures, const ShaderPropertySheet& sheet)
{
    const size_t countPosition = out.Position();
    out.Put<uint32_t>(0);
    uint32_t written = 0;
    for (const gpuprogramtables::TextureParameter& texture : textures)
    {
        const int32_t index = sheet.Find(FastPropertyName(texture.nameId), kShaderPropTexture);
        if (index < 0)
            continue;
        const TexturePropertyEntry* entry = sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index))));
        if (entry->textureId == 0 || (texture.dimension != kTexDimAny && entry->boundDimension != texture.dimension))
            continue;
        out.Put<GfxTextureBinding>(GfxTextureBinding{texture.index, texture.samplerIndex, entry->textureId});
        ++written;
    }
    out.Store<uint32_t>(countPosition, written);
}

void WriteOverrideBufferRecords(StreamWriter& out, const dynamic_array<BufferParameter>& buffers, const ShaderPropertySheet& sheet)
{
    for (int32_t i = 0; i < int32_t(buffers.size()); ++i)
    {
        const int32_t index = sheet.Find(FastPropertyName(buffers[size_t(i)].nameId), kShaderPropBuffer);
        if (index < 0)
            continue;
        uint32_t handle = 0;
        std::memcpy(&handle, sheet.GetValueData() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index)), sizeof(handle));
        out.Put<int32_t>(i);
        out.Put<uint32_t>(handle);
    }
    out.Put<int32_t>(-1);
}
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, dynamic_array<uint8_t>& buffer,
                                         uint64_t baseOffset, ValuePatchSink* patches, bool* missingTexture) const
{
    buffer.reserve(buffer.size() + size_t(valuesSize));
    StreamWriter out(buffer);
    const GatherTarget target{localSheet, globalSheet, baseOffset, patches};
    WriteFullValueBlock(out, valueParameters, floatCount, vectorCount, target);
    for (const ConstantBufferInfo& constantBuffer : constantBuffers)
    {
        // Instancing and device-filled buffers get their values elsewhere.
        if (constantBuffer.kind == kConstantBufferOrdinary)
            WriteFullValueBlock(out, constantBuffer.valueParameters, constantBuffer.floatCount, constantBuffer.vectorCount, target);
        else
            out.PutRecordHeader(kTerminatorIndex, 0);
    }
    bool missing = false;
    WriteFullTextureList(out, textureParameters, target, missing);
    WriteFullBufferRecords(out, bufferParameters, target);
    WriteSamplerList(out, samplers);
    if (missingTexture != nullptr)
        *missingTexture = missing;
}

void GpuProgramParameters::PrepareOverrideValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const
{
    buffer.reserve(buffer.size() + size_t(valuesSize));
    StreamWriter out(buffer);
    WriteOverrideValueBlock(out, valueParameters, floatCount, vectorCount, sheet);
    for (const ConstantBufferInfo& constantBuffer : constantBuffers)
    {
        // Per-instance arrays reach the instancing buffer this way; only device-filled ones are skipped.
        if (constantBuffer.kind != kConstantBufferDeviceFilled)
            WriteOverrideValueBlock(out, constantBuffer.valueParameters, constantBuffer.floatCount, constantBuffer.vectorCount, sheet);
        else
            out.PutRecordHeader(kTerminatorIndex, 0);
    }
    WriteOverrideTextureList(out, textureParameters, sheet);
    WriteOverrideBufferRecords(out, bufferParameters, sheet);
    out.Put<uint32_t>(0);
}

namespace
{
// A counted list of records: the count, then the records; position moves past them.
template<class Record>
const Record* ReadCountedList(const uint8_t*& position, uint32_t& count)
{
    std::memcpy(&count, position, sizeof(count));
    const Record* records = reinterpret_cast<const Record*>(position + sizeof(count));
    position += sizeof(count) + size_t(count) * sizeof(Record);
    return records;
}
}

const uint8_t* ApplyTextureList(const uint8_t* position, GfxDevice& device, int stage)
{
    uint32_t count = 0;
    const GfxTextureBinding* textures = ReadCountedList<GfxTextureBinding>(position, count);
    if (count != 0)
        device.SetTextures(stage, int(count), textures);
    return position;
}

const uint8_t* ApplySamplerList(const uint8_t* position, GfxDevice& device, int stage)
{
    uint32_t count = 0;
    const GfxSamplerBinding* samplers = ReadCountedList<GfxSamplerBinding>(position, count);
    if (count != 0)
        device.SetTextureSamplers(stage, int(count), samplers);
    return position;
}

namespace
{
void WriteProgramValues(GpuProgramParameters& parameters, const void* propertySource, void* context, dynamic_array<uint8_t>& buffer)
{
    const ProgramValuesContext defaults;
    const ProgramValuesContext& values = context != nullptr ? *static_cast<const ProgramValuesContext*>(context) : defaults;
    parameters.PrepareValues(static_cast<const ShaderPropertySheet*>(propertySource), values.globalSheet, buffer, values.baseOffset, values.patches,
                             values.missingTexture);
}
}

void InstallProgramValuesWriter()
{
    SetWriteProgramValuesHook(&WriteProgramValues);
}
