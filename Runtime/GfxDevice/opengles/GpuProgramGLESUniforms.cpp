// Applying a GL program: makes it current and sends one draw's parameter values. Loose uniforms
// go through glUniform calls, skipped where the program's value cache already holds them;
// constant-buffer members are written into the device's constant buffers, which upload only
// changed bytes.
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kValueTypeFloat = 0;
// Any type other than these two is converted as a signed integer.
const int32_t kValueTypeUnsignedInt = 5;
// Larger parameters are sent without comparing.
const uint32_t kMaxCachedWords = 64;
// Packing below this many bytes stays on the stack.
const size_t kStackScratchBytes = 2000;
// Texture and sampler lists of a program go to the device's stage argument 1.
const int kProgramBindingStage = 1;

// Both limits are powers of two, 2^31 and 2^32, which a float holds exactly. INT32_MAX and
// UINT32_MAX have no exact float form, so the clamps compare against the first value that no
// longer fits.
const float kInt32Limit = 2147483648.0f;
const float kUInt32Limit = 4294967296.0f;

// Float to int conversions that truncate toward zero where the value fits and clamp where it does
// not; NaN gives 0 (a plain conversion of either is undefined).
int32_t ToInt32Clamped(float value)
{
    // NaN is the only value that differs from itself.
    if (value != value)
        return 0;
    if (value >= kInt32Limit)
        return INT32_MAX;
    if (value <= -kInt32Limit)
        return INT32_MIN;
    return int32_t(value);
}

uint32_t ToUInt32Clamped(float value)
{
    // Written as a negated test so that NaN, for which each ordered comparison is false, gives 0
    // along with zero and the negatives.
    if (!(value > 0.0f))
        return 0;
    if (value >= kUInt32Limit)
        return UINT32_MAX;
    return uint32_t(value);
}

// Returns the 32 bits that GL is to receive for one component. A float keeps its bit pattern; the
// integer types are converted by value, so 3.7 becomes 3, while -1.0 becomes 0 as unsigned and
// 0xFFFFFFFF as signed.
uint32_t ConvertWord(float value, int32_t type)
{
    if (type == kValueTypeFloat)
    {
        uint32_t word;
        memcpy(&word, &value, sizeof(word));
        return word;
    }
    return type == kValueTypeUnsignedInt ? ToUInt32Clamped(value) : uint32_t(ToInt32Clamped(value));
}

// Words for packing: on the stack while small, from the temporary allocator otherwise.
class ScratchWords
{
public:
    // The limit is exclusive: 499 words (1996 bytes) fit on the stack, 500 words (2000 bytes) are
    // allocated. The words start uninitialised in both cases, so callers fill or clear them before
    // use.
    explicit ScratchWords(size_t count)
        : m_Words(count * sizeof(uint32_t) < kStackScratchBytes ? m_Local
                                                               : static_cast<uint32_t*>(TOVAN_MALLOC(kMemTempAlloc, count * sizeof(uint32_t))))
    {
    }
    ~ScratchWords()
    {
        // The pointer itself records where the words came from, so no separate flag is needed.
        if (m_Words != m_Local)
            TOVAN_FREE(kMemTempAlloc, m_Words);
    }
    // A copy would either point into another object's local array or free the same allocation
    // twice.
    ScratchWords(const ScratchWords&) = delete;
    ScratchWords& operator=(const ScratchWords&) = delete;
    uint32_t* Data() { return m_Words; }

private:
    uint32_t m_Local[kStackScratchBytes / sizeof(uint32_t)];
    uint32_t* m_Words;
};
}

// Sends the records of one value block: loose uniforms (constant buffer -1) or one constant
// buffer's members.
class UniformUploadContext
{
public:
    UniformUploadContext(UniformValueCache& cache, GLFunctionsGLES& wrapper, ConstantBuffersGLES* constantBuffers, int32_t constantBuffer)
        : m_Cache(cache), m_Wrapper(wrapper), m_ConstantBuffers(constantBuffers), m_ConstantBuffer(constantBuffer)
    {
    }

    // In all three setters parameter.index has two meanings: a uniform location for a loose
    // parameter, a byte offset into the buffer for a constant-buffer member.
    void SetScalars(const ValueParameter& parameter, int32_t cacheIndex, const float* values, uint32_t count);
    void SetVectors(const ValueParameter& parameter, int32_t cacheIndex, const float* values, uint32_t count);
    void SetMatrices(const ValueParameter& parameter, const float* values, uint32_t count);

private:
    // True when the words differ from the cached ones (or cannot be compared) and so must be
    // sent; the cache then holds them.
    bool CacheChanged(int32_t cacheIndex, const void* words, uint32_t wordCount);
    void WriteConstantBuffer(int32_t offset, const void* data, size_t bytes);
    bool IsLoose() const { return m_ConstantBuffer < 0; }

    UniformValueCache& m_Cache;
    GLFunctionsGLES& m_Wrapper;
    ConstantBuffersGLES* m_ConstantBuffers;
    int32_t m_ConstantBuffer;
};

// Finds the parameter's cached words through its entry in the offsets table. The comparison is on
// bits, not on float values, so an unchanged NaN counts as equal, and 0.0 and -0.0 count as
// different. Without a cache slot, or with too few words left in it, nothing is stored and the
// caller sends every time.
bool UniformUploadContext::CacheChanged(int32_t cacheIndex, const void* words, uint32_t wordCount)
{
    if (cacheIndex < 0 || size_t(cacheIndex) >= m_Cache.offsets.size())
        return true;
    const size_t offset = size_t(m_Cache.offsets[size_t(cacheIndex)]);
    if (offset + wordCount > m_Cache.values.size())
        return true;
    float* cached = m_Cache.values.data() + offset;
    // Most values are one four-component vector: compared and stored inline rather than through
    // the library's calls, which cost more than the sixteen bytes themselves.
    if (wordCount == 4)
    {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cached));
        const __m128i now = _mm_loadu_si128(static_cast<const __m128i*>(words));
        // The mask has one bit for each equal byte, so 0xFFFF means that all sixteen bytes match.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(before, now)) == 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cached), now);
        return true;
    }
    // An array of 16 four-component vectors is 64 words and is still compared; one of 17 is 68
    // words and is stored and sent each time.
    if (wordCount <= kMaxCachedWords && memcmp(cached, words, wordCount * sizeof(uint32_t)) == 0)
        return false;
    memcpy(cached, words, wordCount * sizeof(uint32_t));
    return true;
}

void UniformUploadContext::WriteConstantBuffer(int32_t offset, const void* data, size_t bytes)
{
    if (m_ConstantBuffers != nullptr && offset >= 0)
        m_ConstantBuffers->Write(m_ConstantBuffer, uint32_t(offset), data, uint32_t(bytes));
}

// Scalars arrive tightly packed, one float each, whatever the parameter's type. Float uniforms can
// therefore be sent straight from the stream, while integer types and constant-buffer members go
// through a scratch copy.
void UniformUploadContext::SetScalars(const ValueParameter& parameter, int32_t cacheIndex, const float* values, uint32_t count)
{
    const bool isFloat = parameter.type == kValueTypeFloat;
    if (!IsLoose())
    {
        // Array elements of a uniform block keep a 16-byte stride.
        const uint32_t stride = parameter.arraySize > 0 ? 4 : 1;
        // Three elements of an array take 12 words (48 bytes), with the values at words 0, 4 and
        // 8; a single scalar takes one word.
        ScratchWords words(size_t(count) * stride);
        // Clears the padding between elements, which would otherwise carry indeterminate scratch
        // contents into the buffer and look like changed data.
        memset(words.Data(), 0, size_t(count) * stride * sizeof(uint32_t));
        for (uint32_t i = 0; i < count; ++i)
            words.Data()[i * stride] = ConvertWord(values[i], parameter.type);
        WriteConstantBuffer(parameter.index, words.Data(), size_t(count) * stride * sizeof(uint32_t));
        return;
    }
    // The cache holds the floats as they came, before conversion, so an integer uniform going from
    // 1.2 to 1.4 is sent again although both convert to 1.
    if (!CacheChanged(cacheIndex, values, count))
        return;
    if (isFloat)
    {
        m_Wrapper.gl.glUniform1fv(parameter.index, GLsizei(count), values);
        return;
    }
    ScratchWords words(count);
    for (uint32_t i = 0; i < count; ++i)
        words.Data()[i] = ConvertWord(values[i], parameter.type);
    if (parameter.type == kValueTypeUnsignedInt)
        m_Wrapper.gl.glUniform1uiv(parameter.index, GLsizei(count), words.Data());
    else
        m_Wrapper.gl.glUniform1iv(parameter.index, GLsizei(count), reinterpret_cast<const GLint*>(words.Data()));
}

// The stream holds four floats for each vector, whatever its column count. Loose uniforms are
// packed down to the real columns, as glUniform2* and glUniform3* expect: two three-component
// vectors take source floats 0, 1, 2, 4, 5, 6 and become six words. Constant-buffer arrays keep
// four words per element instead.
void UniformUploadContext::SetVectors(const ValueParameter& parameter, int32_t cacheIndex, const float* values, uint32_t count)
{
    const uint32_t columns = parameter.columns;
    // One-column parameters go to SetScalars. For any other unsupported count nothing is sent, but
    // UploadValueBlock still steps over the record.
    if (columns < 2 || columns > 4)
        return;
    const bool isFloat = parameter.type == kValueTypeFloat;
    if (!IsLoose())
    {
        const bool array = parameter.arraySize > 0;
        if (isFloat && array)
        {
            // The stream already has the 16-byte stride of a uniform block array, so it is copied
            // as it is; components beyond the column count land in padding.
            WriteConstantBuffer(parameter.index, values, size_t(count) * 16);
            return;
        }
        // A vector that is no array element writes only its own columns. A three-component one
        // writes 12 bytes, because the block layout may place another member in the four bytes
        // that follow.
        const uint32_t stride = array ? 4 : columns;
        ScratchWords words(size_t(count) * stride);
        memset(words.Data(), 0, size_t(count) * stride * sizeof(uint32_t));
        for (uint32_t i = 0; i < count; ++i)
        {
            for (uint32_t c = 0; c < columns; ++c)
                words.Data()[i * stride + c] = ConvertWord(values[i * 4 + c], parameter.type);
        }
        WriteConstantBuffer(parameter.index, words.Data(), size_t(count) * stride * sizeof(uint32_t));
        return;
    }
    if (isFloat && columns == 4)
    {
        // Four float columns are the one case where the stream's layout is already what GL takes,
        // so neither packing nor conversion is needed.
        if (CacheChanged(cacheIndex, values, count * 4))
            m_Wrapper.gl.glUniform4fv(parameter.index, GLsizei(count), values);
        return;
    }
    ScratchWords words(size_t(count) * columns);
    for (uint32_t i = 0; i < count; ++i)
    {
        for (uint32_t c = 0; c < columns; ++c)
            words.Data()[i * columns + c] = ConvertWord(values[i * 4 + c], parameter.type);
    }
    // Unlike SetScalars, this compares the converted and packed words, so an integer vector whose
    // floats change only in the fraction is not sent again. The cached length is count * columns
    // words, not count * 4.
    if (!CacheChanged(cacheIndex, words.Data(), count * columns))
        return;
    const GLint location = parameter.index;
    const GLsizei n = GLsizei(count);
    const uint32_t* packed = words.Data();
    const GLint* packedInts = reinterpret_cast<const GLint*>(packed);
    const GLfloat* packedFloats = reinterpret_cast<const GLfloat*>(packed);
    GLEntryPoints& gl = m_Wrapper.gl;
    // Four float columns have returned above, so only two or three remain for this branch; the
    // integer branches still have to tell all three counts apart.
    if (isFloat)
        (columns == 2 ? gl.glUniform2fv : gl.glUniform3fv)(location, n, packedFloats);
    else if (parameter.type == kValueTypeUnsignedInt)
        (columns == 2 ? gl.glUniform2uiv : columns == 3 ? gl.glUniform3uiv : gl.glUniform4uiv)(location, n, packed);
    else
        (columns == 2 ? gl.glUniform2iv : columns == 3 ? gl.glUniform3iv : gl.glUniform4iv)(location, n, packedInts);
}

// The stream holds 16 floats for each matrix, even for a 3x3 parameter. Matrices take no cache
// index and skip the value cache, so loose ones are sent on each apply. Sizes other than 4x4 and
// 3x3 are ignored.
void UniformUploadContext::SetMatrices(const ValueParameter& parameter, const float* values, uint32_t count)
{
    // With this flag the matrix is sent as an array of column vectors, four per 4x4 or three per
    // 3x3, instead of through the glUniformMatrix calls.
    const bool asVectors = (parameter.flags & 2) != 0;
    if (parameter.rows == 4 && parameter.columns == 4)
    {
        if (!IsLoose())
            WriteConstantBuffer(parameter.index, values, size_t(count) * 64);
        else if (asVectors)
            m_Wrapper.gl.glUniform4fv(parameter.index, GLsizei(count * 4), values);
        else
            m_Wrapper.gl.glUniformMatrix4fv(parameter.index, GLsizei(count), GL_FALSE, values);
        return;
    }
    if (parameter.rows != 3 || parameter.columns != 3)
        return;
    // The upper-left 3x3 of each 4x4, column by column.
    static const int kUpperLeft[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    ScratchWords words(size_t(count) * 9);
    float* matrices = reinterpret_cast<float*>(words.Data());
    for (uint32_t m = 0; m < count; ++m)
    {
        // Skips the fourth float of each source column: element 3, the top of the second column,
        // comes from source float 4, and element 8 from source float 10.
        for (int e = 0; e < 9; ++e)
            matrices[m * 9 + uint32_t(e)] = values[m * 16 + uint32_t(kUpperLeft[e])];
    }
    if (!IsLoose())
        WriteConstantBuffer(parameter.index, matrices, size_t(count) * 36);
    else if (asVectors)
        m_Wrapper.gl.glUniform3fv(parameter.index, GLsizei(count * 3), matrices);
    else
        m_Wrapper.gl.glUniformMatrix3fv(parameter.index, GLsizei(count), GL_FALSE, matrices);
}

// Walks records of a 16-bit parameter index, a 16-bit element count and then the elements, until
// an index of -1. Header and elements are multiples of four bytes, so the float pointer taken
// below keeps the alignment that the block started with.
const uint8_t* GpuProgramGLES::UploadValueBlock(GfxDeviceGLES& device, const dynamic_array<ValueParameter>& parameters, int32_t constantBuffer,
                                                const uint8_t* position)
{
    UniformUploadContext context(m_UniformCache, device.GetApi(), device.GetState().constantBuffers, constantBuffer);
    for (;;)
    {
        int16_t index = 0;
        uint16_t count = 0;
        memcpy(&index, position, sizeof(index));
        memcpy(&count, position + sizeof(index), sizeof(count));
        position += sizeof(index) + sizeof(count);
        // The terminator is a whole four-byte header whose count is ignored; the position is
        // already past it.
        if (index == -1)
            return position;
        // The element size comes from the parameter, so a record with an unknown index cannot be
        // stepped over. Null tells the caller that the rest of the stream is unreadable.
        if (index < 0 || size_t(index) >= parameters.size())
        {
            AssertMsg(false, "A parameter value record names no parameter of the program; the rest of its values are not sent");
            return nullptr;
        }
        const ValueParameter& parameter = parameters[size_t(index)];
        const float* values = reinterpret_cast<const float*>(position);
        // A record longer than the parameter would run past its cached words.
        const uint32_t capacity = uint32_t(parameter.arraySize > 1 ? parameter.arraySize : 1);
        // An array size of 0 or 1 means a single element. With an array size of 4 and a count of
        // 6, four elements are sent.
        const uint32_t sent = count < capacity ? count : capacity;
        // Cache slots belong to the loose parameters only. The same index in a constant buffer's
        // list names a different parameter, so it must not reach the cache.
        const int32_t cacheIndex = constantBuffer < 0 ? int32_t(index) : -1;
        size_t elementSize;
        if ((parameter.flags & kValueParameterMatrix) != 0)
        {
            elementSize = 64;
            context.SetMatrices(parameter, values, sent);
        }
        else if (parameter.columns == 1)
        {
            elementSize = 4;
            context.SetScalars(parameter, cacheIndex, values, sent);
        }
        else
        {
            elementSize = 16;
            context.SetVectors(parameter, cacheIndex, values, sent);
        }
        // Advances by the count in the record, not by the number sent, or the next header would be
        // read from the middle of a clamped record's data.
        position += size_t(count) * elementSize;
    }
}

// The stream has no section lengths, so it must be read in the order it was written: the loose
// block, one block per constant buffer in the order of parameters.constantBuffers, the textures,
// the buffers and last the samplers. Each step hands its end position to the next, and a null
// position ends the apply.
void GpuProgramGLES::ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values)
{
    if (m_Program == 0)
        return;
    GfxDeviceGLES* device = GetProgramDeviceGLES();
    if (device == nullptr)
        return;
    // Comes before the uploads because glUniform calls write to the program that is current.
    device->SetProgramState(m_Program, UsesTessellation(), m_PatchVertexCount, m_ClipDistanceMask);
    ConstantBuffersGLES* constantBuffers = device->GetState().constantBuffers;
    if (constantBuffers != nullptr)
        constantBuffers->ResetBindings();
    const uint8_t* position = UploadValueBlock(*device, parameters.valueParameters, -1, values);
    for (const ConstantBufferInfo& buffer : parameters.constantBuffers)
    {
        if (position == nullptr)
            return;
        // Binding comes before the upload because it yields the index under which the block's
        // members are written.
        const int32_t index = constantBuffers != nullptr ? constantBuffers->Bind(buffer.nameId, buffer.bindPoint, buffer.size) : -1;
        position = UploadValueBlock(*device, buffer.valueParameters, index, position);
    }
    // Catches a failure in the last constant buffer's block, or in the loose block when the
    // program has no constant buffers.
    if (position == nullptr)
        return;
    position = ApplyTextureList(position, *device, kProgramBindingStage);
    // Each entry is a parameter index followed by a buffer handle, 32 bits each. The list ends
    // with a lone -1 that has no handle after it.
    for (;;)
    {
        int32_t parameterIndex = 0;
        memcpy(&parameterIndex, position, sizeof(parameterIndex));
        position += sizeof(parameterIndex);
        if (parameterIndex == -1)
            break;
        int32_t handle = 0;
        memcpy(&handle, position, sizeof(handle));
        position += sizeof(handle);
        // Entries have a fixed size and both halves are already read, so unlike a bad value
        // record, a bad entry is skipped and the list goes on.
        if (handle == 0 || parameterIndex < 0 || size_t(parameterIndex) >= parameters.bufferParameters.size())
            continue;
        const BufferParameter& buffer = parameters.bufferParameters[size_t(parameterIndex)];
        device->BindShaderBuffer(handle, buffer.index, buffer.backEndValue1, buffer.backEndValue2);
    }
    ApplySamplerList(position, *device, kProgramBindingStage);
}
