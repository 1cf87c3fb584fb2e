/*
 * Asks a linked GL program for its active resources and records them in GpuProgramParameters,
 * giving uniform blocks and samplers their binding points on the way. FillProgramParametersGLSL
 * runs the passes in a fixed order: uniform blocks, atomic counter buffers, uniforms, storage
 * blocks, then the final step. Uniforms look up bindings found by the counter pass and leave a
 * list of counters, which the storage pass pairs with its blocks by name. One name buffer is
 * shared by these passes and edited in place, so a name holds only until the next query.
 */
#include "Runtime/GfxDevice/opengles/ProgramReflectionGLES.h"
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kReflectionNameSize = 1024;
const char kMatrixPrefix[] = "hlslcc_mtx";
const int kMatrixPrefixLength = 10;
const int kMatrixEncodingLength = 13;  // prefix, rows digit, 'x', columns digit
const char kComparePrefix[] = "hlslcc_zcmp";
const int kComparePrefixLength = 11;
const char kCounterSuffix[] = "_counter";
const int kCounterSuffixLength = 8;
const char kInstancingBlockPrefix[] = "TovanInstancing";
const int kInstancingBlockPrefixLength = 15;
// Set on top of the texture unit to tell a buffer sampler from a storage buffer binding: unit 2 is
// recorded as 0x80000002.
const uint32_t kSamplerUnitIsBuffer = 0x80000000u;
const uint32_t kImageIsBuffer = 0x40000000u;
const int32_t kBufferTextureDimension = 7;
// Passed to AddValueParameter for matrices. The second flag is added when the name carries a
// matrix shape, meaning the shader declares the matrix as an array of vectors.
const int32_t kMatrixKindFlag = 1;
const int32_t kStoredAsVectorsFlag = 2;

// GL's float matrix type of that many columns and rows (2 to 4 each).
const uint32_t kMatrixTypes[3][3] = {
    {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
    {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
    {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4},
};

struct VectorType
{
    uint32_t glType;
    int32_t baseType;  // 0 float, 1 int, 2 bool, 5 uint
    int32_t components;
};
const VectorType kVectorTypes[] = {
    {GL_FLOAT, 0, 1}, {GL_FLOAT_VEC2, 0, 2}, {GL_FLOAT_VEC3, 0, 3}, {GL_FLOAT_VEC4, 0, 4},
    {GL_INT, 1, 1}, {GL_INT_VEC2, 1, 2}, {GL_INT_VEC3, 1, 3}, {GL_INT_VEC4, 1, 4},
    {GL_BOOL, 2, 1}, {GL_BOOL_VEC2, 2, 2}, {GL_BOOL_VEC3, 2, 3}, {GL_BOOL_VEC4, 2, 4},
    {GL_UNSIGNED_INT, 5, 1}, {GL_UNSIGNED_INT_VEC2, 5, 2}, {GL_UNSIGNED_INT_VEC3, 5, 3}, {GL_UNSIGNED_INT_VEC4, 5, 4},
};

// Rows and columns of a float matrix type; false for other types. MAT2x3 has 3 rows, 2 columns.
bool MatrixShape(uint32_t type, int32_t& rows, int32_t& columns)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            if (kMatrixTypes[c][r] == type)
            {
                columns = c + 2;
                rows = r + 2;
                return true;
            }
        }
    }
    return false;
}

// isBuffer is written only when the result is true.
bool IsImageType(uint32_t type, bool& isBuffer)
{
    const uint32_t buffers[] = {GL_IMAGE_BUFFER, GL_INT_IMAGE_BUFFER, GL_UNSIGNED_INT_IMAGE_BUFFER};
    const uint32_t others[] = {GL_IMAGE_2D, GL_IMAGE_3D, GL_IMAGE_CUBE, GL_IMAGE_2D_ARRAY, GL_INT_IMAGE_2D, GL_INT_IMAGE_3D,
                               GL_INT_IMAGE_CUBE, GL_INT_IMAGE_2D_ARRAY, GL_UNSIGNED_INT_IMAGE_2D, GL_UNSIGNED_INT_IMAGE_3D,
                               GL_UNSIGNED_INT_IMAGE_CUBE, GL_UNSIGNED_INT_IMAGE_2D_ARRAY};
    for (uint32_t t : buffers)
    {
        if (t == type)
        {
            isBuffer = true;
            return true;
        }
    }
    for (uint32_t t : others)
    {
        if (t == type)
        {
            isBuffer = false;
            return true;
        }
    }
    return false;
}

bool EndsWith(const char* name, int32_t length, const char* suffix, int32_t suffixLength)
{
    return length >= suffixLength && memcmp(name + length - suffixLength, suffix, size_t(suffixLength)) == 0;
}

int32_t NameIdOf(const char* name)
{
    return FastPropertyName::FromName(name).index;
}

// A counter found among the uniforms, waiting for the storage block of the same name. The name id
// is taken without the "_counter" ending, and the offset is the counter's place within its buffer.
struct AtomicCounterEntry
{
    int32_t nameId;
    int32_t binding;
    int32_t offset;
};

// One storage buffer binding. A name id of -1 marks a binding number that no block uses.
struct StorageBlockRow
{
    int32_t nameId;
    int32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};

void ReadUniformBlocks(GLFunctionsGLES& api, uint32_t program, GpuProgramParameters& parameters, char* name)
{
    GLint count = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    // The list is rebuilt from scratch, so a second fill of the same parameters doesn't add the
    // blocks twice.
    parameters.constantBuffers.clear();
    parameters.constantBuffers.reserve(size_t(count > 0 ? count : 0));
    for (GLint block = 0; block < count; ++block)
    {
        GLsizei length = 0;
        name[0] = '\0';
        api.gl.glGetActiveUniformBlockName(program, GLuint(block), kReflectionNameSize, &length, name);
        GLint size = 0;
        api.gl.glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Only the start of the name is compared, so whatever follows the prefix doesn't matter.
        const bool instancing = strncmp(name, kInstancingBlockPrefix, kInstancingBlockPrefixLength) == 0;
        (void)parameters.AddConstantBuffer(name, size, block, instancing ? kConstantBufferInstancing : kConstantBufferOrdinary);
        // Every block's binding point equals its index.
        api.gl.glUniformBlockBinding(program, GLuint(block), GLuint(block));
    }
}

void ReadAtomicCounterBuffers(GLFunctionsGLES& api, uint32_t program, GpuProgramParameters& parameters)
{
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
    if (count <= 0)
        return;
    parameters.atomicCounterBindings.clear();
    parameters.atomicCounterBindings.reserve(size_t(count));
    for (GLint buffer = 0; buffer < count; ++buffer)
    {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        api.gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(buffer), 1, &property, 1, nullptr, &binding);
        // Pushed in buffer order, because ReadUniform uses GL's atomic counter buffer index as the
        // position in this list.
        parameters.atomicCounterBindings.push_back(binding);
    }
}

// What the ReadUniform calls of one program share. nextTextureUnit runs on from call to call, so
// samplers get consecutive units in the order GL lists them.
struct UniformContext
{
    GLFunctionsGLES& api;
    uint32_t program;
    GpuProgramParameters& parameters;
    UsedPropertyNames* used;
    bool uniformBuffers;
    bool compute;
    int32_t nextTextureUnit;
    dynamic_array<AtomicCounterEntry>& counters;
};

// Cleans up the uniform's name first, then sorts it by type: vector, matrix, atomic counter,
// sampler, image. A type that fits none of these is dropped without a message.
void ReadUniform(UniformContext& context, GLuint index, char* name)
{
    GLFunctionsGLES& api = context.api;
    GLsizei length = 0;
    GLint arraySize = 0;
    GLenum type = 0;
    name[0] = '\0';
    api.gl.glGetActiveUniform(context.program, index, kReflectionNameSize, &length, &arraySize, &type, name);
    // Measured again from the buffer, since the trimming below cuts the text at positions counted
    // from this length.
    length = GLsizei(strlen(name));
    if (strncmp(name, "gl_", 3) == 0)
        return;

    GLint location = api.gl.glGetUniformLocation(context.program, name);
    GLint blockIndex = -1;
    // Members of uniform blocks and atomic counters have no location. For them the variable takes
    // the offset within their buffer instead, and blockIndex tells which buffer; it stays -1 for
    // an ordinary uniform.
    if (location == -1 && context.uniformBuffers)
    {
        api.gl.glGetActiveUniformsiv(context.program, 1, &index, GL_UNIFORM_OFFSET, &location);
        api.gl.glGetActiveUniformsiv(context.program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        // An atomic counter belongs to no uniform block, so its blockIndex becomes the index of
        // its counter buffer, a different numbering from that of the blocks.
        if (blockIndex < 0 && context.compute)
            api.gl.glGetActiveUniformsiv(context.program, 1, &index, GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX, &blockIndex);
    }
    const GLint uniformLocation = location;

    char* text = name;
    int32_t kind = kMatrixKindFlag;
    EncodedMatrixName shape;
    // A matrix may arrive as an array of vectors with its shape in the name.
    // "hlslcc_mtx4x4World[0]" with array size 4 becomes a GL_FLOAT_MAT4 named "World" with array
    // size 1. Three such matrices have size 12, which becomes 3, and keep their "[0]" for the
    // array check below.
    if (ParseEncodedMatrixName(text, length, shape))
    {
        // The type table starts at two columns and two rows, so a shape with a single row or
        // column keeps the vector type GL reported.
        if (shape.columns > 1 && shape.rows >= 2)
            type = kMatrixTypes[shape.columns - 2][shape.rows - 2];
        arraySize /= shape.columns;
        text += kMatrixEncodingLength;
        length -= kMatrixEncodingLength;
        kind = kMatrixKindFlag | kStoredAsVectorsFlag;
        // A lone matrix is not an array to the engine, so the index that GL adds for the vectors
        // is cut off.
        if (arraySize == 1 && EndsWith(text, length, "[0]", 3))
        {
            length -= 3;
            text[length] = '\0';
        }
    }

    bool endsWithIndex = false;
    if (!IsArrayUniformName(text, length, arraySize, &endsWithIndex))
    {
        // Zero tells the parameter calls that this is not an array, whereas GL reports 1 for a
        // single value.
        arraySize = 0;
        if (const char* plain = StripShadowComparePrefix(text))
        {
            // Moves text itself rather than using plain, because the name must stay writable.
            // "hlslcc_zcmpShadow" is recorded as "Shadow", and array names don't take this path.
            text += plain - text;
            length -= kComparePrefixLength;
        }
    }
    else if (!endsWithIndex)
    {
        ErrorStringFormat("GLSL: unsupported array parameter '%s'", text);
        return;
    }
    else
    {
        // Drops the "[0]" so the array is recorded under its plain name.
        length -= 3;
        text[length] = '\0';
    }

    for (const VectorType& vector : kVectorTypes)
    {
        if (vector.glType == type)
        {
            // The location is a uniform location when blockIndex is -1 and an offset within that
            // block otherwise.
            context.parameters.AddVectorParameter(text, location, arraySize, vector.baseType, vector.components, blockIndex, context.used);
            return;
        }
    }
    int32_t rows = 0;
    int32_t columns = 0;
    if (MatrixShape(type, rows, columns))
    {
        context.parameters.AddValueParameter(text, location, arraySize, 0, rows, columns, blockIndex, uint32_t(kind), context.used);
        return;
    }
    if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
    {
        // Only counters tied to a buffer by their name are kept, and something must be left in
        // front of the ending.
        if (!context.compute || length <= kCounterSuffixLength || !EndsWith(text, length, kCounterSuffix, kCounterSuffixLength))
            return;
        // "Particles_counter" becomes "Particles", the name ReadStorageBlocks looks for.
        text[length - kCounterSuffixLength] = '\0';
        // Turns the counter buffer's index into its binding point. The range check gives -1 when
        // the index was not found or the list has no entry for it.
        const int32_t binding = blockIndex >= 0 && size_t(blockIndex) < context.parameters.atomicCounterBindings.size()
                                    ? context.parameters.atomicCounterBindings[size_t(blockIndex)]
                                    : -1;
        context.counters.push_back(AtomicCounterEntry{NameIdOf(text), binding, location});
        return;
    }
    const int32_t dimension = api.translationMaps != nullptr ? api.translationMaps->GetSamplerDimension(type) : -1;
    if (dimension != -1)
    {
        const int32_t unit = context.nextTextureUnit++;
        // glUniform1i acts on the program in use, so this program must be current while its
        // parameters are read.
        api.gl.glUniform1i(uniformLocation, unit);
        if (dimension == kBufferTextureDimension)
            context.parameters.AddBufferParameter(text, int32_t(uint32_t(unit) | kSamplerUnitIsBuffer), context.used, -1, -1);
        else
            context.parameters.AddTextureParameter(text, unit, -1, dimension, context.used);
        return;
    }
    bool imageBuffer = false;
    if (IsImageType(type, imageBuffer))
    {
        // OpenGL ES fixes an image's unit in the shader's layout, so the unit is read back here
        // instead of being assigned as for samplers.
        GLint unit = 0;
        api.gl.glGetUniformiv(context.program, uniformLocation, &unit);
        uint32_t flaggedUnit = uint32_t(unit);
        if (imageBuffer)
            flaggedUnit |= kImageIsBuffer;
        const int32_t nameId = NameIdOf(text);
        // The name id fills the low half and the flagged unit the high half: id 5 with buffer
        // image unit 2 gives 0x4000000200000005. Casting the id to unsigned first keeps a negative
        // one from spilling into the high half.
        context.parameters.imageBindings.push_back(uint64_t(uint32_t(nameId)) | (uint64_t(flaggedUnit) << 32));
    }
}

// Gathers the blocks into rows indexed by binding, so they are added in binding order whatever
// order GL lists them in. The counters list is used up as blocks claim their entries.
void ReadStorageBlocks(GLFunctionsGLES& api, uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* used,
                       dynamic_array<AtomicCounterEntry>& counters, char* name)
{
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    dynamic_array<StorageBlockRow> rows;
    for (GLint block = 0; block < count; ++block)
    {
        GLsizei length = 0;
        name[0] = '\0';
        api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(block), kReflectionNameSize, &length, name);
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        api.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(block), 1, &property, 1, nullptr, &binding);
        // The binding serves as an array index below, so a negative one can't be used.
        if (binding < 0)
            continue;
        const int32_t nameId = NameIdOf(name);
        int32_t counterBinding = -1;
        int32_t counterOffset = 0;
        for (size_t i = 0; i < counters.size(); ++i)
        {
            if (counters[i].nameId == nameId)
            {
                counterBinding = counters[i].binding;
                counterOffset = counters[i].offset;
                // A claimed counter leaves the list, so that the last loop doesn't add it a second
                // time. Erasing shifts the later entries, and the search ends right after it.
                counters.erase(counters.begin() + i);
                break;
            }
        }
        // Fills the gap up to this binding with unnamed rows. If the first block has binding 3,
        // four rows are added and the last is overwritten at once.
        while (rows.size() < size_t(binding) + 1)
            rows.push_back(StorageBlockRow{-1, 0, -1, -1});
        rows[size_t(binding)] = StorageBlockRow{nameId, binding, counterBinding, counterOffset};
    }
    for (const StorageBlockRow& row : rows)
    {
        // An unused binding still gets an entry, pushed directly because it has no name to
        // register.
        if (row.nameId == -1)
            parameters.bufferParameters.push_back(BufferParameter{-1, row.binding, row.counterBinding, row.counterOffset});
        else
            parameters.AddBufferParameter(FastPropertyName(row.nameId).GetName(), row.binding, used, row.counterBinding, row.counterOffset);
    }
    // Counters that no storage block claimed are kept as well, with -1 in place of a buffer
    // binding.
    for (const AtomicCounterEntry& counter : counters)
        parameters.AddBufferParameter(FastPropertyName(counter.nameId).GetName(), -1, used, counter.binding, counter.offset);
}
}

// Returns a pointer into the given name, not a copy, or null when the prefix is absent.
const char* StripShadowComparePrefix(const char* name)
{
    return strncmp(name, kComparePrefix, kComparePrefixLength) == 0 ? name + kComparePrefixLength : nullptr;
}

bool ParseEncodedMatrixName(const char* name, int32_t length, EncodedMatrixName& shape)
{
    // The length check comes first so that both digits read below lie inside the name.
    if (length < kMatrixEncodingLength || strncmp(name, kMatrixPrefix, kMatrixPrefixLength) != 0)
        return false;
    const char rows = name[kMatrixPrefixLength];
    const char columns = name[kMatrixPrefixLength + 2];
    // Digits outside 1 to 4 make it an ordinary name, and shape is left untouched.
    if (rows < '1' || rows > '4' || columns < '1' || columns > '4')
        return false;
    shape.rows = rows - '0';
    shape.columns = columns - '0';
    return true;
}

// Gives the highest binding plus one rather than the number of blocks: blocks at bindings 0 and 5
// give 6. A program without storage blocks gives 0, as does a driver lacking the query functions.
int32_t StorageBufferBindingCountGLSL(GLFunctionsGLES& api, uint32_t program)
{
    if (api.gl.glGetProgramInterfaceiv == nullptr || api.gl.glGetProgramResourceiv == nullptr)
        return 0;
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    int32_t bindings = 0;
    for (GLint block = 0; block < count; ++block)
    {
        const GLenum property = GL_BUFFER_BINDING;
        // Starts at -1 so that a query that writes nothing doesn't raise the result.
        GLint binding = -1;
        api.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(block), 1, &property, 1, nullptr, &binding);
        if (binding >= bindings)
            bindings = binding + 1;
    }
    return bindings;
}

bool FillProgramParametersGLSL(GLFunctionsGLES& api, uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    const bool uniformBuffers = caps.gl.uniformBuffers;
    const bool compute = (caps.shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0;
    char name[kReflectionNameSize];

    if (uniformBuffers)
        ReadUniformBlocks(api, program, parameters, name);
    // Has to come before the uniforms, which turn counter buffer indices into bindings through the
    // list filled here.
    if (compute)
        ReadAtomicCounterBuffers(api, program, parameters);

    dynamic_array<AtomicCounterEntry> counters;
    UniformContext context{api, program, parameters, usedPropertyNames, uniformBuffers, compute, 0, counters};
    GLint uniformCount = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
        ReadUniform(context, GLuint(i), name);

    // Runs after the uniforms because it needs the full list of counters, which is only filled
    // when compute is supported.
    if (compute)
        ReadStorageBlocks(api, program, parameters, usedPropertyNames, counters, name);
    // Comes last, once the passes have added their parameters, and its result is the answer to the
    // caller.
    return parameters.FinalizeParameters();
}
