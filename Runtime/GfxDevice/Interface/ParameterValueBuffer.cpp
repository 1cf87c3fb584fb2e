#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureDimension.h"

namespace
{
// Appends to the caller's byte array through a cursor; the array's size is set when the writer
// ends. Every write checks the capacity, so once the array holds its reservation none allocates.
// The cursor and the end of the capacity are plain pointers held by the writer: the byte stores
// may alias anything, and reading the array's fields again after each of them costs more than
// the copies themselves.
class StreamWriter
{
public:
    explicit StreamWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) { Rebase(buffer.size()); }
    ~StreamWriter() { m_Buffer.resize_uninitialized(Position()); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    size_t Position() const { return size_t(m_At - m_Begin); }
    void Append(const void* data, size_t size)
    {
        if (uint8_t* at = Take(size))
            std::memcpy(at, data, size);
    }
    void Zero(size_t size)
    {
        if (uint8_t* at = Take(size))
            std::memset(at, 0, size);
    }
    template<class T> void Put(T value) { Append(&value, sizeof(T)); }
    void PutRecordHeader(int32_t index, uint32_t count)
    {
        if (uint8_t* at = Take(4))
            WriteRecordHeader(at, index, count);
    }
    template<class T> void Store(size_t at, T value)
    {
        if (!m_Failed)
            std::memcpy(m_Begin + at, &value, sizeof(T));
    }
    // True once the array could not grow for a write: that write and every later one were
    // dropped, and the stream is incomplete.
    bool Failed() const { return m_Failed; }

    // Room for `size` bytes at the cursor, which moves past them; null (nothing may be written)
    // once the array cannot hold them.
    uint8_t* Take(size_t size)
    {
        if (size > size_t(m_Limit - m_At)) [[unlikely]]
        {
            if (!Grow(Position() + size))
                return nullptr;
        }
        uint8_t* at = m_At;
        m_At += size;
        return at;
    }
    static void WriteRecordHeader(uint8_t* at, int32_t index, uint32_t count)
    {
        const uint16_t words[2] = {uint16_t(index), uint16_t(count)};
        std::memcpy(at, words, sizeof(words));
    }
    // For loops that keep the cursor in a local: the stream's byte stores may alias the writer's
    // own fields, which would otherwise be read again after each of them.
    uint8_t* Cursor() const { return m_At; }
    const uint8_t* Limit() const { return m_Limit; }
    void MoveCursor(uint8_t* at) { m_At = at; }

private:
    void Rebase(size_t used)
    {
        m_Begin = m_Buffer.data();
        m_At = m_Begin + used;
        // A borrowed array has no room of its own: its first write makes a copy.
        m_Limit = m_Buffer.owns_data() ? m_Begin + m_Buffer.capacity() : m_At;
    }
    // The array keeps only its counted bytes when it moves, so it counts what is written first.
    // When it cannot grow, the writer stops: no room is left, so the loops that keep a cursor of
    // their own write nothing either.
    bool Grow(size_t needed)
    {
        if (m_Failed)
            return false;
        const size_t used = Position();
        m_Buffer.resize_uninitialized(used);
        if (m_Buffer.reserve(needed > 2 * m_Buffer.capacity() ? needed : 2 * m_Buffer.capacity(), kAllocateOptionReturnNullIfOutOfMemory) &&
            m_Buffer.capacity() >= needed)
        {
            Rebase(used);
            return true;
        }
        m_Failed = true;
        Rebase(used);
        m_Limit = m_At;
        return false;
    }

    dynamic_array<uint8_t>& m_Buffer;
    uint8_t* m_Begin;
    uint8_t* m_At;
    uint8_t* m_Limit;
    bool m_Failed = false;
};

const int32_t kTerminatorIndex = -1;

enum ValueShape : int32_t
{
    kShapeFloat = 0,
    kShapeVector = 1,
    kShapeMatrix = 2,
};

constexpr uint32_t kShapeElementSize[3] = {4, 16, 64};
constexpr ShaderPropertyKind kShapePropertyKind[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};

ValueShape ShapeAt(int32_t i, int32_t floatCount, int32_t vectorCount)
{
    return i < floatCount ? kShapeFloat : i < floatCount + vectorCount ? kShapeVector : kShapeMatrix;
}

bool NeedsPatch(PropertySourceKind source)
{
    return source == kPropertySourceGlobal || source == kPropertySourceBuiltin || source == kPropertySourceMissing;
}

// The local sheet's parallel arrays and the bounds of its float, vector, matrix and texture
// ranges, read once per stream and held in locals by the loops for the same reason as
// StreamWriter::Cursor. A missing sheet has empty ranges.
struct LocalSheetEntries
{
    const int32_t* names = nullptr;
    const uint32_t* descriptors = nullptr;
    const uint8_t* values = nullptr;
    int32_t bounds[kShaderPropTexture + 2] = {};

    explicit LocalSheetEntries(const ShaderPropertySheet* sheet)
    {
        if (sheet == nullptr)
            return;
        names = sheet->GetNameData();
        descriptors = sheet->GetDescriptorData();
        values = sheet->GetValueData();
        for (int32_t kind = 0; kind <= kShaderPropTexture; ++kind)
            bounds[kind] = sheet->GetRangeBegin(ShaderPropertyKind(kind));
        bounds[kShaderPropTexture + 1] = sheet->GetRangeEnd(kShaderPropTexture);
    }
};

struct GatherTarget
{
    const ShaderPropertySheet* localSheet;
    const ShaderPropertySheet* globalSheet;
    uint64_t baseOffset;
    ValuePatchSink* patches;
    LocalSheetEntries local;
};

// One record, its value looked up with the full search. Out of line: it is the rare path of the
// gathering loops, whose own values should keep the registers.
template<ValueShape kShape>
__attribute__((noinline)) void WriteValueRecord(StreamWriter& out, const ValueParameter& parameter, int32_t recordIndex, const GatherTarget& target, PropertySearchHint& hint)
{
    constexpr uint32_t kElementSize = kShapeElementSize[kShape];
    const PropertyLookupResult found = FindValueProperty(kShapePropertyKind[kShape], target.localSheet, target.globalSheet, parameter.nameId, hint);
    const uint32_t needed = uint32_t(std::max(parameter.arraySize, 1));
    const uint32_t copied = std::min(needed, uint32_t(std::max(found.count, 0)));
    out.PutRecordHeader(recordIndex, needed);
    const size_t dataPosition = out.Position();
    out.Append(found.value, size_t(copied) * kElementSize);
    if (copied < needed)
        out.Zero(size_t(needed - copied) * kElementSize);
    if (target.patches != nullptr && NeedsPatch(found.source))
    {
        target.patches->patches[kShape].push_back(ValuePatch{target.baseOffset + dataPosition, parameter.nameId, found.position, 0, 0,
                                                            uint16_t(std::clamp(found.count, 0, 0xFFFF)), uint16_t(needed)});
        target.patches->totals[kShape] += int32_t(needed);
    }
}

// The first i in [from, to) with names[i] == nameId, -1 without one; four names per compare.
inline int32_t FindFirstName(const int32_t* names, int32_t from, int32_t to, int32_t nameId)
{
    const __m128i wanted = _mm_set1_epi32(nameId);
    int32_t i = from;
    for (; i + 4 <= to; i += 4)
    {
        const int32_t hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), wanted)));
        if (hits != 0)
            return i + __builtin_ctz(uint32_t(hits));
    }
    for (; i < to; ++i)
        if (names[i] == nameId)
            return i;
    return -1;
}

// The hinted search's answer once its first compare, at `start`, failed: the rest of the range in
// the same order (on to the end, then from the range's start), -1 when the sheet lacks the name.
// The range comes as values, so that the caller's copy of it can stay in registers.
__attribute__((noinline)) int32_t SearchOnAfterFirstMiss(const int32_t* names, int32_t begin, int32_t end, int32_t nameId, int32_t start)
{
    const int32_t after = FindFirstName(names, start + 1, end, nameId);
    return after >= 0 ? after : FindFirstName(names, begin, start, nameId);
}

// Whether the four single-value names from `wanted` are those of the four sheet entries from
// `held`, each entry with at least one element (`descriptors`): then each parameter's hinted
// search answers at its first compare and the four records are plain copies. One branch for all
// the tests; the mark of a parameter that is no single value has built-in bits, which fail it
// whatever the sheet holds.
inline bool FourInSheetOrder(const int32_t* wanted, const int32_t* held, const uint32_t* descriptors)
{
    static_assert(FastPropertyName::kBuiltinMask == int32_t(0xC0000000u), "the two top bits, tested through their sign bits");
    const __m128i wantedNames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wanted));
    const __m128i heldNames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(held));
    const __m128i heldDescriptors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(descriptors));
    const __m128i arraySizeBits = _mm_set1_epi32(int32_t(kShaderPropArraySizeMask << kShaderPropArraySizeShift));
    const int32_t sameName = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(wantedNames, heldNames)));
    const int32_t builtin = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(wantedNames, _mm_slli_epi32(wantedNames, 1))));
    const int32_t empty = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(heldDescriptors, arraySizeBits), _mm_setzero_si128())));
    return ((sameName ^ 0xF) | builtin | empty) == 0;
}

// One record of a single value: its header word (index, count 1), then the value's bytes.
template<size_t kValueSize>
inline uint8_t* CopySingleRecord(uint8_t* at, uint32_t header, const uint8_t* values, uint32_t descriptor)
{
    std::memcpy(at, &header, 4);
    std::memcpy(at + 4, values + ShaderPropertySheet::GetOffset(descriptor), kValueSize);
    return at + 4 + kValueSize;
}

// Copies the records from parameter i on while each one's hinted search would answer with a
// local single value, and returns the parameter it stopped at (end when none is left). Sheets are
// mostly built in the program's order, so such runs are the common case; their answers equal the
// full search's (a local value needs no patch). Four records per step where four in a row
// qualify; the steps stop at the range's end, where the search wraps round to its start. A
// finalised block has at most 32767 parameters, so every header index fits its 16 bits.
template<ValueShape kShape>
inline int32_t CopyRecordsInSheetOrder(StreamWriter& out, const int32_t* singleNames, int32_t first, int32_t end, const LocalSheetEntries& local,
                                       int32_t rangeBegin, int32_t rangeEnd, PropertySearchHint& hint)
{
    constexpr size_t kValueSize = kShapeElementSize[kShape];
    constexpr size_t kRecordSize = 4 + kValueSize;
    // Locals: the stream's byte stores may alias the entries' own fields. The positions are as
    // wide as pointers: a value the compiler puts aside and reads back at another width would
    // have to wait for its store.
    const int32_t* const names = local.names;
    const uint32_t* const sheetDescriptors = local.descriptors;
    const uint8_t* const values = local.values;
    const ptrdiff_t begin = rangeBegin;
    const ptrdiff_t stop = rangeEnd;
    uint8_t* at = out.Cursor();
    ptrdiff_t localHint = hint.local;
    // As many records as the room left holds, so that the loop needs no capacity check.
    ptrdiff_t i = first;
    const ptrdiff_t runEnd = i + ptrdiff_t(std::min<size_t>(size_t(end - first), size_t(out.Limit() - at) / kRecordSize));
    ptrdiff_t index = FirstSearchIndex(rangeBegin, rangeEnd, hint.local);
    for (; i < runEnd; ++i)
    {
        while (i + 4 <= runEnd && index + 4 <= stop && FourInSheetOrder(singleNames + i, names + index, sheetDescriptors + index))
        {
            // The four header words differ only in their low half.
            const uint32_t header = uint32_t(i) | (1u << 16);
            const uint32_t* descriptors = sheetDescriptors + index;
            at = CopySingleRecord<kValueSize>(at, header, values, descriptors[0]);
            at = CopySingleRecord<kValueSize>(at, header + 1, values, descriptors[1]);
            at = CopySingleRecord<kValueSize>(at, header + 2, values, descriptors[2]);
            at = CopySingleRecord<kValueSize>(at, header + 3, values, descriptors[3]);
            i += 4;
            localHint = index + 3;
            index = index + 4 < stop ? index + 4 : begin;
        }
        if (i >= runEnd)
            break;
        // One record: its search may have to look further than the first compare.
        const int32_t nameId = singleNames[i];
        if ((nameId & FastPropertyName::kBuiltinMask) != 0)
            break;
        if (names[index] != nameId)
        {
            index = SearchOnAfterFirstMiss(names, rangeBegin, rangeEnd, nameId, int32_t(index));
            if (index < 0)
                break;
        }
        const uint32_t descriptor = sheetDescriptors[index];
        if (ShaderPropertySheet::GetArraySize(descriptor) < 1)
            break;
        at = CopySingleRecord<kValueSize>(at, uint32_t(i) | (1u << 16), values, descriptor);
        localHint = index;
        index = index + 1 < stop ? index + 1 : begin;
    }
    out.MoveCursor(at);
    hint.local = int32_t(localHint);
    return int32_t(i);
}

// The records of parameters [first, end), all of one shape; singleNames is the block's list of
// single-value names, or null to look every value up with the full search. Runs in the local
// sheet's order are copied; any other parameter takes the full path.
template<ValueShape kShape>
void WriteValueRecords(StreamWriter& out, const ValueParameter* parameters, const int32_t* singleNames, int32_t first, int32_t end,
                       const GatherTarget& target, PropertySearchHint& hint)
{
    const int32_t rangeBegin = target.local.bounds[kShapePropertyKind[kShape]];
    const int32_t rangeEnd = target.local.bounds[kShapePropertyKind[kShape] + 1];
    const bool shortcut = singleNames != nullptr && rangeBegin != rangeEnd;
    for (int32_t i = first; i < end; ++i)
    {
        if (shortcut)
        {
            i = CopyRecordsInSheetOrder<kShape>(out, singleNames, i, end, target.local, rangeBegin, rangeEnd, hint);
            if (i >= end)
                break;
        }
        WriteValueRecord<kShape>(out, parameters[i], i, target, hint);
    }
}

// Parameters are sorted by shape: floats, then vectors, then matrices.
void WriteFullValueBlock(StreamWriter& out, const dynamic_array<ValueParameter>& parameters, const dynamic_array<int32_t>& singleValueNames,
                         int32_t floatCount, int32_t vectorCount, const GatherTarget& target)
{
    PropertySearchHint hint;
    const int32_t count = int32_t(parameters.size());
    const int32_t vectorsBegin = std::min(floatCount, count);
    const int32_t matricesBegin = std::min(floatCount + vectorCount, count);
    const int32_t* singleNames = singleValueNames.size() == parameters.size() ? singleValueNames.data() : nullptr;
    WriteValueRecords<kShapeFloat>(out, parameters.data(), singleNames, 0, vectorsBegin, target, hint);
    WriteValueRecords<kShapeVector>(out, parameters.data(), singleNames, vectorsBegin, matricesBegin, target, hint);
    WriteValueRecords<kShapeMatrix>(out, parameters.data(), singleNames, matricesBegin, count, target, hint);
    out.PutRecordHeader(kTerminatorIndex, 0);
}

// The texture of a parameter the local sheet's entries do not answer, through the full lookup;
// records the patch or the missing texture a recording needs. Kept out of the list's loop so that
// the loop's values stay in registers.
__attribute__((noinline)) int32_t ResolveTexture(const gpuprogramtables::TextureParameter& texture, const GatherTarget& target, size_t recordPosition,
                                                 bool& missingTexture)
{
    const TextureLookupResult found = FindTextureProperty(target.localSheet, target.globalSheet, texture.nameId, texture.dimension);
    if (target.patches != nullptr && (found.source == kPropertySourceGlobal || found.source == kPropertySourceBuiltin))
    {
        target.patches->patches[kValuePatchTexture].push_back(ValuePatch{target.baseOffset + recordPosition, texture.nameId, found.position,
                                                                        texture.index, int16_t(texture.samplerIndex), 1, 1});
        target.patches->totals[kValuePatchTexture] += 1;
    }
    else if (target.patches != nullptr && found.source == kPropertySourceMissing)
        missingTexture = true;
    return found.textureId != 0 ? found.textureId : GetDefaultTextureIdForDimension(texture.dimension);
}

// Every texture parameter writes one record, so the list's size is known before the lookups: it
// is taken from the writer at once and filled through a local cursor, which lets one texture's
// lookups overlap the next one's instead of each record waiting on the writer's cursor.
void WriteFullTextureList(StreamWriter& out, const dynamic_array<gpuprogramtables::TextureParameter>& textures, const GatherTarget& target, bool& missingTexture)
{
    const uint32_t count = uint32_t(textures.size());
    const size_t listPosition = out.Position();
    uint8_t* const list = out.Take(sizeof(uint32_t) + size_t(count) * sizeof(GfxTextureBinding));
    if (list == nullptr)
        return;
    std::memcpy(list, &count, sizeof(count));
    uint8_t* at = list + sizeof(count);
    const int32_t* names = target.local.names;
    const uint32_t* descriptors = target.local.descriptors;
    const uint8_t* values = target.local.values;
    const int32_t begin = target.local.bounds[kShaderPropTexture];
    const int32_t end = target.local.bounds[kShaderPropTexture + 1];
    for (const gpuprogramtables::TextureParameter& texture : textures)
    {
        // The texture the local sheet binds by the name, read where FindTextureProperty finds it
        // (the first entry of the name); 0 takes the full lookup, which handles built-in names,
        // defaults and the global sheet.
        int32_t textureId = 0;
        if ((texture.nameId & FastPropertyName::kBuiltinMask) == 0)
        {
            const int32_t i = FindFirstName(names, begin, end, texture.nameId);
            if (i >= 0)
            {
                const TexturePropertyEntry* entry = reinterpret_cast<const TexturePropertyEntry*>(values + ShaderPropertySheet::GetOffset(descriptors[i]));
                if (texture.dimension == kTexDimAny || entry->boundDimension == texture.dimension)
                    textureId = entry->textureId;
            }
        }
        if (textureId == 0) [[unlikely]]
            textureId = ResolveTexture(texture, target, listPosition + size_t(at - list), missingTexture);
        std::memcpy(at, &texture.index, sizeof(int32_t));
        std::memcpy(at + 4, &texture.samplerIndex, sizeof(int32_t));
        std::memcpy(at + 8, &textureId, sizeof(int32_t));
        at += sizeof(GfxTextureBinding);
    }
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
    const uint32_t count = uint32_t(samplers.size());
    uint8_t* at = out.Take(sizeof(uint32_t) + size_t(count) * sizeof(GfxSamplerBinding));
    if (at == nullptr)
        return;
    std::memcpy(at, &count, sizeof(count));
    at += sizeof(count);
    for (const gpuprogramtables::SamplerParameter& sampler : samplers)
    {
        const GfxSamplerBinding binding{sampler.bindPoint, sampler.samplerState};
        std::memcpy(at, &binding, sizeof(binding));
        at += sizeof(binding);
    }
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

namespace
{
// The whole stream's room at once: the tables' own size bounds what the writers below write.
bool ReserveValues(dynamic_array<uint8_t>& buffer, int32_t valuesSize)
{
    const size_t needed = buffer.size() + size_t(valuesSize > 0 ? valuesSize : 0);
    if (buffer.reserve(needed, kAllocateOptionReturnNullIfOutOfMemory) && buffer.capacity() >= needed)
        return true;
    ErrorStringFormat("Shader program parameter values need %d bytes that could not be allocated; the draw is skipped.", valuesSize);
    return false;
}

bool ReportIncompleteValues(const StreamWriter& out)
{
    if (out.Failed())
        ErrorString("Shader program parameter values did not fit their buffer; the draw is skipped.");
    return !out.Failed();
}
}

bool GpuProgramParameters::PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, dynamic_array<uint8_t>& buffer,
                                         uint64_t baseOffset, ValuePatchSink* patches, bool* missingTexture) const
{
    if (!ReserveValues(buffer, valuesSize))
        return false;
    StreamWriter out(buffer);
    const GatherTarget target{localSheet, globalSheet, baseOffset, patches, LocalSheetEntries(localSheet)};
    // The global block, then one per constant buffer. The block writer has this one call, so the
    // compiler builds it in here, where the writer and the sheet's entries are locals.
    for (int32_t block = -1; block < int32_t(constantBuffers.size()); ++block)
    {
        const ConstantBufferInfo* constantBuffer = block >= 0 ? &constantBuffers[size_t(block)] : nullptr;
        // Instancing and device-filled buffers get their values elsewhere.
        if (constantBuffer != nullptr && constantBuffer->kind != kConstantBufferOrdinary)
        {
            out.PutRecordHeader(kTerminatorIndex, 0);
            continue;
        }
        WriteFullValueBlock(out, constantBuffer != nullptr ? constantBuffer->valueParameters : valueParameters,
                            constantBuffer != nullptr ? constantBuffer->singleValueNames : singleValueNames,
                            constantBuffer != nullptr ? constantBuffer->floatCount : floatCount,
                            constantBuffer != nullptr ? constantBuffer->vectorCount : vectorCount, target);
    }
    bool missing = false;
    WriteFullTextureList(out, textureParameters, target, missing);
    WriteFullBufferRecords(out, bufferParameters, target);
    WriteSamplerList(out, samplers);
    if (missingTexture != nullptr)
        *missingTexture = missing;
    return ReportIncompleteValues(out);
}

bool GpuProgramParameters::PrepareOverrideValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const
{
    if (!ReserveValues(buffer, valuesSize))
        return false;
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
    return ReportIncompleteValues(out);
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
bool WriteProgramValues(GpuProgramParameters& parameters, const void* propertySource, void* context, dynamic_array<uint8_t>& buffer)
{
    const ProgramValuesContext defaults;
    const ProgramValuesContext& values = context != nullptr ? *static_cast<const ProgramValuesContext*>(context) : defaults;
    return parameters.PrepareValues(static_cast<const ShaderPropertySheet*>(propertySource), values.globalSheet, buffer, values.baseOffset, values.patches,
                             values.missingTexture);
}
}

void InstallProgramValuesWriter()
{
    SetWriteProgramValuesHook(&WriteProgramValues);
}
