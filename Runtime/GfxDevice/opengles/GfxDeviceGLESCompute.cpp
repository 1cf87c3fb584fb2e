// Compute on the GL device: programs and their reflection, uniforms, constant buffers, the
// resources of a dispatch, buffer transfers and counters, random-write targets. Barriers follow
// MemoryBarriersGLES: GPU writes are stamped with the barrier clock and barriers are issued only
// where a later use needs them.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeBufferMapGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLComputeConstants.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// These two kinds are passed to AcquireBuffer, for constant buffers and for the shared counter
// buffer respectively.
const int32_t kComputeConstantBufferKind = 8;
const int32_t kCounterStagingKind = 10;
// One staging buffer holds the live counters of many compute buffers. At 4 bytes per counter, 1024
// bytes give 256 slots, numbered 0 to 255.
const uint64_t kCounterStagingBytes = 1024;
const int32_t kCounterBytes = 4;
const uint32_t kIndirectArgumentsFlag = 0x40;
const int32_t kTextureBufferViewFormat = 49;
// The two top bits of a buffer binding choose how the buffer is bound. With neither set it is a
// storage buffer; 0x80000002 means a sampled texture view on unit 2, and 0x40000003 an image view
// on unit 3.
const uint32_t kSampledViewBit = 0x80000000u;
const uint32_t kImageViewBit = 0x40000000u;

bool HasCompute()
{
    return (GetGraphicsCapsForGLES(nullptr).shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0;
}

// An empty handle yields null, so callers test the result before they touch the program.
const ComputeProgramGLES* ProgramOf(ComputeProgramHandle handle)
{
    return static_cast<const ComputeProgramGLES*>(handle.object);
}

// Dimensions 2 to 6 index the table after subtracting 2, so dimension 4 picks entry 2, the cube
// map. A dimension outside that range falls back to a 2D target instead of reading past the table.
uint32_t TextureTargetOfDimension(int32_t dimension)
{
    static const uint32_t kTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY};
    return dimension >= 2 && dimension <= 6 ? kTargets[dimension - 2] : GL_TEXTURE_2D;
}

// Used for error text, where a null name could not be passed to a %s format.
const char* UniformNameOf(int32_t nameId)
{
    const char* name = FastPropertyName(nameId).GetName();
    return name != nullptr ? name : "<unnamed>";
}

// Sets a uniform through the entry of its shape; false when no entry takes that shape.
bool SetUniformValues(GLEntryPoints& gl, uint32_t program, const ComputeUniformDesc& uniform, const void* data)
{
    const int32_t columns = uniform.columns;
    const int32_t rows = uniform.rows;
    // The tables below are indexed with rows and columns, so a shape outside 1 to 4 has to be
    // turned away first.
    if (columns < 1 || columns > 4 || rows < 1 || rows > 4)
        return false;
    const GLint location = uniform.location;
    const GLsizei count = uniform.arraySize;
    if (uniform.type == kComputeUniformInt || uniform.type == kComputeUniformUInt)
    {
        // GL has no integer matrix uniforms, so integer data is accepted as scalars and vectors
        // only.
        if (rows != 1)
            return false;
        const GLint* ints = static_cast<const GLint*>(data);
        const GLuint* uints = static_cast<const GLuint*>(data);
        const bool signedInts = uniform.type == kComputeUniformInt;
        switch (columns)
        {
            case 1: signedInts ? gl.glProgramUniform1iv(program, location, count, ints) : gl.glProgramUniform1uiv(program, location, count, uints); break;
            case 2: signedInts ? gl.glProgramUniform2iv(program, location, count, ints) : gl.glProgramUniform2uiv(program, location, count, uints); break;
            case 3: signedInts ? gl.glProgramUniform3iv(program, location, count, ints) : gl.glProgramUniform3uiv(program, location, count, uints); break;
            default: signedInts ? gl.glProgramUniform4iv(program, location, count, ints) : gl.glProgramUniform4uiv(program, location, count, uints); break;
        }
        return true;
    }
    if (uniform.type != kComputeUniformFloat)
        return false;
    const GLfloat* floats = static_cast<const GLfloat*>(data);
    typedef void (*VectorSetter)(GLuint, GLint, GLsizei, const GLfloat*);
    typedef void (*MatrixSetter)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
    if (rows == 1)
    {
        // The setters are members of the entry point table, so this array is filled from it on
        // each call. A row of three floats takes index 2, glProgramUniform3fv.
        const VectorSetter vectors[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv, gl.glProgramUniform4fv};
        vectors[columns - 1](program, location, count, floats);
        return true;
    }
    // A single column of several rows has no GL entry.
    if (columns == 1)
        return false;
    // GL names a matrix by columns and then rows, while the descriptor's rows hold GL's column
    // count. Rows 3 and columns 4 select matrices[1][2], glProgramUniformMatrix3x4fv. This must
    // stay in step with kShapes, which gives GL_FLOAT_MAT3x4 the same 3 and 4; swapping only one
    // of them would send non-square matrices to the wrong setter.
    const MatrixSetter matrices[3][3] = {
        {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
        {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
        {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv},
    };
    // GL_FALSE means the floats are taken in GL's own column order, without a transpose.
    matrices[rows - 2][columns - 2](program, location, count, GL_FALSE, floats);
    return true;
}

// The value type and shape of a GL uniform type; false for samplers, images and counters.
bool UniformShapeOf(GLenum glType, ComputeUniformDesc& uniform)
{
    struct Shape
    {
        GLenum glType;
        int32_t type, rows, columns;
    };
    // Each row is the GL type, the value type, then rows and columns. Booleans share value type 1
    // with the signed integers, since GL lets bool uniforms be set through the integer entries.
    static const Shape kShapes[] = {
        {GL_FLOAT, 0, 1, 1}, {GL_FLOAT_VEC2, 0, 1, 2}, {GL_FLOAT_VEC3, 0, 1, 3}, {GL_FLOAT_VEC4, 0, 1, 4},
        {GL_INT, 1, 1, 1}, {GL_INT_VEC2, 1, 1, 2}, {GL_INT_VEC3, 1, 1, 3}, {GL_INT_VEC4, 1, 1, 4},
        {GL_BOOL, 1, 1, 1}, {GL_BOOL_VEC2, 1, 1, 2}, {GL_BOOL_VEC3, 1, 1, 3}, {GL_BOOL_VEC4, 1, 1, 4},
        {GL_UNSIGNED_INT, 2, 1, 1}, {GL_UNSIGNED_INT_VEC2, 2, 1, 2}, {GL_UNSIGNED_INT_VEC3, 2, 1, 3}, {GL_UNSIGNED_INT_VEC4, 2, 1, 4},
        {GL_FLOAT_MAT2, 0, 2, 2}, {GL_FLOAT_MAT2x3, 0, 2, 3}, {GL_FLOAT_MAT2x4, 0, 2, 4},
        {GL_FLOAT_MAT3x2, 0, 3, 2}, {GL_FLOAT_MAT3, 0, 3, 3}, {GL_FLOAT_MAT3x4, 0, 3, 4},
        {GL_FLOAT_MAT4x2, 0, 4, 2}, {GL_FLOAT_MAT4x3, 0, 4, 3}, {GL_FLOAT_MAT4, 0, 4, 4},
    };
    for (const Shape& shape : kShapes)
    {
        if (shape.glType == glType)
        {
            // The fields are written only on a match, so after a false return the descriptor keeps
            // what it had and the caller must drop it.
            uniform.type = shape.type;
            uniform.rows = shape.rows;
            uniform.columns = shape.columns;
            return true;
        }
    }
    return false;
}

bool IsImageType(GLenum glType)
{
    // Type enums are tested as a contiguous range, both ends included.
    return glType >= 0x904C && glType <= 0x906C;
}

bool IsSamplerType(GLenum glType)
{
    // The sampler enums lie in several separate blocks, so each block has its own inclusive range.
    return (glType >= 0x8B5D && glType <= 0x8B64) || (glType >= 0x8DC0 && glType <= 0x8DD8) || (glType >= 0x900C && glType <= 0x900F) ||
           (glType >= 0x9108 && glType <= 0x910D);
}

// Turns a reflected GL name into the property index that the rest of the engine uses for lookups,
// so resources are matched by integer and not by string.
int32_t NameIdOfResource(GLEntryPoints& gl, uint32_t program, GLenum programInterface, GLuint index)
{
    char name[256];
    GLsizei length = 0;
    gl.glGetProgramResourceName(program, programInterface, index, GLsizei(sizeof(name)), &length, name);
    // The length starts at 0 and GL reports it without the terminator. If the query fails and
    // writes nothing, the name becomes an empty string instead of uninitialised stack bytes.
    name[length >= 0 && length < GLsizei(sizeof(name)) ? length : 0] = '\0';
    // Arrays report their first element.
    if (char* bracket = strchr(name, '['))
        *bracket = '\0';
    return FastPropertyName::FromName(name).index;
}

// The returned pointer refers into the list and is valid only until the list grows or loses
// entries. With duplicate names the first entry wins.
ComputeNamedBinding* FindByName(dynamic_array<ComputeNamedBinding>& list, int32_t nameId)
{
    for (ComputeNamedBinding& entry : list)
    {
        if (entry.nameId == nameId)
            return &entry;
    }
    return nullptr;
}
}

// Attaches the compute state to a buffer. A second call is harmless because an existing record is
// kept, along with its counter slot and write times.
void GfxDeviceGLES::AddComputeBufferRecord(BufferGLES& buffer)
{
    if (buffer.compute != nullptr)
        return;
    ComputeBufferRecordGLES* record = TOVAN_NEW(ComputeBufferRecordGLES, kMemGfxDevice)();
    record->owner = &buffer;
    buffer.compute = record;
    // A buffer without an id still gets its record but cannot be looked up by id. emplace leaves
    // an entry that already exists for the id in place.
    if (buffer.bufferId != 0)
        (void)m_ComputeBuffers->records.emplace(int32_t(buffer.bufferId), record);
}

// Undoes AddComputeBufferRecord and clears the references to the record held by the id map, the
// counter slots and the random-write slots. It has to run while buffer.compute still points at the
// record, since those references are compared against it.
void GfxDeviceGLES::RemoveComputeBufferRecord(BufferGLES& buffer)
{
    if (buffer.bufferId != 0)
    {
        auto found = m_ComputeBuffers->records.find(int32_t(buffer.bufferId));
        // The map may hold another record under this id, as emplace does not replace entries, so
        // only this buffer's own entry is erased.
        if (found != m_ComputeBuffers->records.end() && found->second == buffer.compute)
            m_ComputeBuffers->records.erase(found);
        FreeComputeBufferID(ComputeBufferID(buffer.bufferId));
    }
    ComputeBufferRecordGLES* record = buffer.compute;
    if (record == nullptr)
        return;
    // counterSlot keeps its number after the slot has passed to another buffer. Without the owner
    // comparison, removing this buffer would take the slot away from its new owner.
    if (record->counterSlot >= 0 && m_CounterSlotOwners[record->counterSlot] == record)
        m_CounterSlotOwners[record->counterSlot] = nullptr;
    if (record->textureView != 0)
        DeleteTexture(record->textureView);
    // A slot left with the id would make BindRandomWriteTargets look up a buffer whose id has been
    // freed and may be handed out again.
    for (int i = 0; i < kRandomWriteSlots; ++i)
    {
        if (m_State.randomWriteBuffers[i] == int32_t(buffer.bufferId) && buffer.bufferId != 0)
            m_State.randomWriteBuffers[i] = 0;
    }
    TOVAN_DELETE(record, kMemGfxDevice);
    buffer.compute = nullptr;
}

// Returns the device-wide compute buffers. The slot owners are cleared with the staging buffer
// because their values lived in it; PlaceCounter acquires a new one when a counter is next placed.
void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& entry : m_ComputeBuffers->constantBuffers)
        entry.second->Release();
    m_ComputeBuffers->constantBuffers.clear();
    if (m_CounterStaging != nullptr)
        m_CounterStaging->Release();
    m_CounterStaging = nullptr;
    for (ComputeBufferRecordGLES*& owner : m_CounterSlotOwners)
        owner = nullptr;
}

// Compiles and links one compute shader. The handle stays empty when compute is unsupported, the
// source is null, or compiling or linking fails, so callers detect failure by a null object.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const ComputeProgramCode& code)
{
    ComputeProgramHandle handle;
    if (!HasCompute() || code.source == nullptr)
        return handle;
    uint32_t shader = m_Api.CreateShader(kShaderStageKindCompute, code.source);
    if (!m_Api.CheckShader(shader))
        return handle;
    uint32_t program = m_Api.CreateProgramWithShader(shader);
    // Once the program is linked it no longer needs the shader object.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return handle;
    }
    ComputeProgramGLES* record = TOVAN_NEW(ComputeProgramGLES, kMemGfxDevice)();
    record->program = program;
    handle.object = record;
    return handle;
}

// The handle is taken by reference and emptied at the end, so destroying it a second time does
// nothing.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* record = static_cast<ComputeProgramGLES*>(handle.object);
    if (record == nullptr)
        return;
    // GL keeps a deleted program alive while it is current, so it is unbound first. This also
    // stops the state mirror from naming a program that is gone, whose number GL could give to a
    // new one. The object matrices are marked dirty because the next program has not received
    // them.
    if (m_Api.state.program == record->program)
    {
        m_Api.UseProgram(0, 0);
        m_State.objectMatricesDirty = true;
    }
    m_Api.DeleteProgram(record->program);
    TOVAN_DELETE(record, kMemGfxDevice);
    handle.object = nullptr;
}

// A dispatch between a pass and its draws (compute skinning, a command buffer) leaves the pass's
// program bound as it found it: draws do not bind their program again.
void GfxDeviceGLES::RestoreDrawProgram(uint32_t program, int32_t hasTessellation)
{
    // The values come from the mirror as it stood before the dispatch. Zero means nothing was
    // bound, and kDeletedObjectName marks a name that can no longer be bound; both leave the
    // compute program current.
    if (program != 0 && program != kDeletedObjectName && m_Api.state.program != program)
        m_Api.UseProgram(program, hasTessellation);
}

// Skips the bind when the program is already current. That shortcut relies on the state mirror, so
// with the mirror disabled the program is bound regardless.
void GfxDeviceGLES::BindProgramForDispatch(const ComputeProgramGLES& program)
{
    if (m_Api.state.program != program.program || !m_Api.state.mirrorEnabled)
    {
        m_Api.UseProgram(program.program, 0);
        m_State.objectMatricesDirty = true;
    }
}

// Fills the kernel from the linked program's reflection. A first resolve builds the lists from
// scratch. An update rebuilds the uniforms and constant buffers, but keeps the texture, image and
// buffer lists in their existing order and only refreshes their bindings, so positions already
// handed out for textures and images still hold.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeKernelResources& kernel, bool update)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr)
        return;
    BindProgramForDispatch(*record);
    GLEntryPoints& gl = m_Api.gl;
    const uint32_t program = record->program;
    kernel.constantBuffers.clear();
    if (!update)
    {
        kernel.buffers.clear();
        kernel.counters.clear();
        kernel.textures.clear();
        kernel.images.clear();
    }
    kernel.uniforms.clear();
    GLint groupSize[3] = {0, 0, 0};
    gl.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = groupSize[i];

    GLint uniformCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const GLenum properties[4] = {GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_BLOCK_INDEX};
        GLint values[4] = {0, 0, -1, -1};
        gl.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 4, properties, 4, nullptr, values);
        // A block index other than -1 marks a member of a uniform block, which is filled through
        // its constant buffer. A negative location means the uniform cannot be set on its own.
        if (values[3] != -1 || values[2] < 0)
            continue;
        const int32_t nameId = NameIdOfResource(gl, program, GL_UNIFORM, GLuint(i));
        const GLenum glType = GLenum(values[0]);
        if (IsSamplerType(glType) || IsImageType(glType))
        {
            GLint unit = 0;
            // For samplers and images the uniform's value is the unit it reads from, so the
            // binding is taken from the program itself.
            gl.glGetUniformiv(program, values[2], &unit);
            dynamic_array<ComputeNamedBinding>& list = IsImageType(glType) ? kernel.images : kernel.textures;
            // In update mode a name that the list does not already hold is ignored, so the list
            // does not grow.
            if (!update)
                list.push_back(ComputeNamedBinding{nameId, unit});
            else if (ComputeNamedBinding* entry = FindByName(list, nameId))
                entry->binding = unit;
            continue;
        }
        ComputeUniformDesc uniform;
        if (!UniformShapeOf(glType, uniform))
            continue;
        uniform.nameId = nameId;
        uniform.location = values[2];
        // A non-array counts as one element, which keeps the size check in SetComputeUniform from
        // expecting zero values.
        uniform.arraySize = values[1] > 0 ? values[1] : 1;
        kernel.uniforms.push_back(uniform);
    }

    GLint blockCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
    for (GLint i = 0; i < blockCount; ++i)
    {
        const GLenum property = GL_BUFFER_DATA_SIZE;
        GLint size = 0;
        gl.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(i), 1, &property, 1, nullptr, &size);
        // The size is GL's minimum data size for the block, which covers the layout's padding as
        // well as its members.
        kernel.constantBuffers.push_back(ComputeConstantBufferDesc{NameIdOfResource(gl, program, GL_UNIFORM_BLOCK, GLuint(i)), size});
    }

    GLint storageCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageCount);
    // Storage blocks are collected separately first, because update mode has to compare them with
    // the kernel's existing list before changing it.
    dynamic_array<ComputeNamedBinding> reflected(kMemGfxDevice);
    for (GLint i = 0; i < storageCount; ++i)
    {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
        reflected.push_back(ComputeNamedBinding{NameIdOfResource(gl, program, GL_SHADER_STORAGE_BLOCK, GLuint(i)), binding});
    }
    if (!update)
    {
        for (const ComputeNamedBinding& entry : reflected)
        {
            // buffers and counters are parallel lists: entry i of one belongs to entry i of the
            // other. The counter starts out as a default binding.
            kernel.buffers.push_back(entry);
            kernel.counters.push_back(ComputeCounterBinding());
        }
        return;
    }
    // Update mode keeps the buffers the program still lists, with their new bindings.
    for (size_t i = kernel.buffers.size(); i-- > 0;)
    {
        ComputeNamedBinding* found = FindByName(reflected, kernel.buffers[i].nameId);
        if (found == nullptr)
        {
            // The counter at the same index goes too, otherwise the later buffers would be paired
            // with the wrong counters.
            kernel.buffers.erase(kernel.buffers.begin() + i);
            if (i < kernel.counters.size())
                kernel.counters.erase(kernel.counters.begin() + i);
            continue;
        }
        kernel.buffers[i].binding = found->binding;
    }
}

// Creates one GL buffer per requested size and records its id in the set. The count is clamped to
// what the set can hold, and the clamped value is stored, so later walks over the set agree with
// what was created.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferSet& buffers)
{
    if (count < 0 || count > kMaxComputeConstantBuffers)
    {
        ErrorStringFormat("CreateComputeConstantBuffers: %d buffers requested, at most %d are supported", count, kMaxComputeConstantBuffers);
        count = count < 0 ? 0 : kMaxComputeConstantBuffers;
    }
    buffers.count = count;
    for (int i = 0; i < count; ++i)
    {
        // Id 0 means no buffer. It stays that way when compute is missing or no sizes are given,
        // and the update and destroy calls skip entries they cannot find.
        buffers.ids[i] = 0;
        if (!HasCompute() || sizes == nullptr)
            continue;
        const ComputeBufferID id = CreateComputeBufferID();
        DataBufferGLES* buffer = GetBufferManagerGLES()->AcquireBuffer(sizes[i], kComputeConstantBufferKind, false);
        // Storage is allocated here because a buffer may be bound by UpdateComputeConstantBuffers
        // before anything has been uploaded to it.
        buffer->EnsureStorage(sizes[i]);
        m_ComputeBuffers->constantBuffers[id] = buffer;
        buffers.ids[i] = id;
    }
}

// Releases the buffers and zeroes their ids, so a repeated call finds nothing left to release.
void GfxDeviceGLES::DestroyComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    const int count = buffers.count < kMaxComputeConstantBuffers ? buffers.count : kMaxComputeConstantBuffers;
    for (int i = 0; i < count; ++i)
    {
        auto found = buffers.ids[i] != 0 ? m_ComputeBuffers->constantBuffers.find(buffers.ids[i]) : m_ComputeBuffers->constantBuffers.end();
        if (found == m_ComputeBuffers->constantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeBuffers->constantBuffers.erase(found);
        buffers.ids[i] = 0;
    }
}

// Uploads the dirty constant buffers and binds those with a valid binding point. Clean ones are
// bound as well, because another kernel may have used the same binding point since.
void GfxDeviceGLES::UpdateComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    const int count = buffers.count < kMaxComputeConstantBuffers ? buffers.count : kMaxComputeConstantBuffers;
    for (int i = 0; i < count; ++i)
    {
        // A negative binding marks a buffer this kernel does not use; one at or above the limit
        // has no binding point to go to.
        if (buffers.bindings[i] < 0 || buffers.bindings[i] >= kGLMaxUniformBufferBindings)
            continue;
        auto found = m_ComputeBuffers->constantBuffers.find(buffers.ids[i]);
        if (found == m_ComputeBuffers->constantBuffers.end())
            continue;
        // This is a reference into the map, so assigning a replacement below also updates the
        // entry that later lookups find. A plain pointer copy would leave the map holding the
        // released buffer.
        DataBufferGLES*& buffer = found->second;
        if ((buffers.dirtyMask & (1u << i)) != 0 && buffers.data != nullptr)
        {
            // A buffer the GPU may still read is replaced rather than overwritten.
            if (buffer->IsInFlight())
            {
                buffer->Release();
                buffer = GetBufferManagerGLES()->AcquireBuffer(buffers.sizes[i], kComputeConstantBufferKind, false);
            }
            buffer->Upload(0, buffers.sizes[i], buffers.data + buffers.offsets[i]);
        }
        // Bound after the upload, since the replacement above may have changed the GL name.
        m_Api.BindUniformBuffer(uint32_t(buffers.bindings[i]), buffer->GetName());
        // Records the GPU use that the in-flight check consults at the next update.
        buffer->RecordRender();
    }
}

// Compares the data with the uniform's shape before handing it to GL, which reads as many values
// as the shape demands. Setting goes straight to the program, so it need not be the current one.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle handle, const ComputeUniformDesc& uniform, size_t size, const void* data)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr || data == nullptr)
        return;
    // Elements are 4-byte values. A four-component vector array of length 2 expects 4 * 1 * 2 = 8
    // of them: 36 bytes give 9 and only a warning, as GL reads just the first 8, while 28 bytes
    // give 7 and are refused because GL would read past the data.
    const int64_t elements = int64_t(size / 4);
    const int64_t expected = int64_t(uniform.columns) * uniform.rows * uniform.arraySize;
    if (elements > expected)
    {
        WarningStringFormat("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
                            int(elements), int(expected));
    }
    else if (elements < expected)
    {
        ErrorStringFormat("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", int(elements),
                          int(expected));
        return;
    }
    if (!SetUniformValues(m_Api.gl, record->program, uniform, data))
        ErrorStringFormat("ComputeShader: uniform %s has a shape (%d rows, %d columns) that cannot be set", UniformNameOf(uniform.nameId),
                          int(uniform.rows), int(uniform.columns));
}

// Binds what a dispatch reads and writes. Barriers are only marked along the way, to be applied
// together in the dispatch call, so this has to run before it.
void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    for (const ComputeTextureResource& texture : bindings.textures)
    {
        if (texture.texture == 0)
            continue;
        const GLTextureRecord* record = FindGLTextureRecord(texture.texture);
        // Sampling a texture that the GPU wrote earlier needs a fetch barrier, decided from the
        // time of that write.
        if (record != nullptr)
            MarkBarrierIfNeededGLES(m_State, GL_TEXTURE_FETCH_BARRIER_BIT, record->writeTime);
        // An id without a record binds name 0, which clears the unit so that a texture from
        // earlier work is not sampled by mistake.
        SetTexture(record != nullptr ? record->name : 0, TextureTargetOfDimension(texture.dimension), texture.unit, texture.samplerKey & 0xFFFF);
    }
    // Buffers in this list count as read by the dispatch: marked used but not written. Those in
    // the image list below are passed as written.
    for (const ComputeBufferResource& buffer : bindings.buffers)
        SetComputeBuffer(buffer.buffer, buffer.binding, buffer.counter.binding, buffer.counter.offset, true, false);
    for (const ComputeImageResource& image : bindings.images)
    {
        // The sign bit tells textures from buffers. A binding of 0x80000003 is negative and binds
        // a texture as image unit 3; a non-negative one names a compute buffer.
        if (image.binding < 0)
            BindImage(image.id, int32_t(uint32_t(image.binding) & 0x7FFFFFFFu));
        else
            SetComputeBuffer(image.id, image.binding, image.counter.binding, image.counter.offset, false, true);
    }
}

// Binds a buffer in the form its binding bits ask for, marks the barriers its last GPU write calls
// for, and places its counter if it has one. A call without a buffer binding still does the
// barrier and counter work.
void GfxDeviceGLES::SetComputeBuffer(ComputeBufferID bufferId, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool markUsed, bool written)
{
    ComputeBufferRecordGLES* record = FindComputeBuffer(bufferId);
    if (record == nullptr || record->owner == nullptr || record->owner->data == nullptr)
        return;
    BufferGLES& buffer = *record->owner;
    const uint32_t bits = uint32_t(binding);
    // The no-binding value is ruled out before the bits are read. With both top bits clear the
    // number cannot be negative, so only the upper limit is left to test.
    if (binding != kComputeNoBufferBinding && (bits & (kSampledViewBit | kImageViewBit)) == 0)
    {
        if (binding < kGLMaxShaderStorageBindings)
            m_Api.BindShaderStorageBuffer(bits, buffer.data->GetName());
        else
            ErrorStringFormat("Compute buffer binding %d is beyond the %d storage bindings", binding, kGLMaxShaderStorageBindings);
    }
    else if (binding != kComputeNoBufferBinding && GetGraphicsCapsForGLES(nullptr).gl.textureBuffers)
    {
        // The texture view over the buffer is made on first use and then kept on the record, which
        // deletes it in RemoveComputeBufferRecord.
        if (record->textureView == 0)
        {
            record->textureView = CreateTextureID();
            GLTextureRecord& view = GetOrCreateGLTextureRecord(record->textureView);
            view.name = m_Api.GenTexture();
            view.target = GL_TEXTURE_BUFFER;
            view.format = kTextureBufferViewFormat;
            m_Api.SetTextureBuffer(view.name, kTextureBufferViewFormat, buffer.data->GetName());
            view.internalFormat = m_Api.translationMaps->GetFormatDesc(kTextureBufferViewFormat).internalFormat;
        }
        if ((bits & kSampledViewBit) != 0)
        {
            const GLTextureRecord* view = FindGLTextureRecord(record->textureView);
            MarkBarrierIfNeededGLES(m_State, GL_TEXTURE_FETCH_BARRIER_BIT, record->writeTime);
            SetTexture(view != nullptr ? view->name : 0, GL_TEXTURE_BUFFER, int32_t(bits & 0xFFFF), -1);
        }
        else
        {
            BindImage(record->textureView, int32_t(bits & 0x3FFFFFFF));
        }
    }
    if (markUsed)
        buffer.data->RecordRender();
    // These marks compare against the previous write, so they must come before the stamp below.
    // Stamping first would replace the time of the write this use has to wait for.
    MarkBarrierIfNeededGLES(m_State, GL_SHADER_STORAGE_BARRIER_BIT, record->writeTime);
    if ((buffer.targetFlags & kIndirectArgumentsFlag) != 0)
        MarkBarrierIfNeededGLES(m_State, GL_COMMAND_BARRIER_BIT, record->writeTime);
    if (written)
    {
        // The new stamp lets later uses of the buffer tell that they follow this GPU write.
        record->writeTime = StampGpuWriteGLES(m_State);
        buffer.data->RecordUpdate();
    }
    if (counterBinding >= 0)
        PlaceCounter(*record, counterBinding, counterOffset);
}

// Moves a buffer's counter into a slot of the shared staging buffer and binds that buffer to the
// atomic-counter point. While a record owns a slot, the live value is in the slot and the buffer's
// own counter holds an older one. The caller has already ruled out negative bindings.
void GfxDeviceGLES::PlaceCounter(ComputeBufferRecordGLES& record, int32_t binding, int32_t offset)
{
    // The offset picks a 4-byte slot of the 1024-byte counter buffer; the binding an atomic-counter
    // binding point. Anything else would address outside them.
    if (offset < 0 || offset % kCounterBytes != 0 || uint64_t(offset) >= kCounterStagingBytes || binding >= kGLMaxAtomicCounterBindings)
    {
        ErrorStringFormat("Compute buffer counter at binding %d, offset %d is out of range (offsets 0 to %d in steps of 4, bindings below %d)", binding,
                          offset, int(kCounterStagingBytes) - kCounterBytes, kGLMaxAtomicCounterBindings);
        return;
    }
    BufferGLES& buffer = *record.owner;
    // A buffer created without a counter has no value to place.
    if (buffer.counter == nullptr)
        return;
    record.counterBinding = binding;
    record.counterOffset = offset;
    if (m_CounterStaging == nullptr)
    {
        m_CounterStaging = GetBufferManagerGLES()->AcquireBuffer(kCounterStagingBytes, kCounterStagingKind, true);
        m_CounterStaging->EnsureStorage(kCounterStagingBytes);
    }
    // Offset 8 gives slot 2. The owner below is a reference into the table, so assigning to it
    // changes who holds the slot.
    const int32_t slot = offset / kCounterBytes;
    ComputeBufferRecordGLES*& owner = m_CounterSlotOwners[slot];
    if (owner == &record)
    {
        // The value is already in place from an earlier dispatch, so nothing is copied; copying
        // the buffer's own counter here would undo what the shaders have counted since.
        MarkBarrierIfNeededGLES(m_State, GL_ATOMIC_COUNTER_BARRIER_BIT, record.counterWriteTime);
    }
    else
    {
        if (owner != nullptr)
        {
            // The slot's value belongs to another buffer: hand it back before reusing the slot.
            IssueBarrierIfNeededGLES(m_State, m_Api, GL_ATOMIC_COUNTER_BARRIER_BIT, owner->counterWriteTime);
            if (owner->owner != nullptr && owner->owner->counter != nullptr)
                owner->owner->counter->CopySubData(*m_CounterStaging, uint64_t(slot) * kCounterBytes, 0, kCounterBytes);
            // Its counterSlot stays: it tells CopyComputeBufferCount the buffer has a counter, and
            // the owner check sends the copy to the counter buffer.
            owner = nullptr;
        }
        // Issued immediately and not just marked, because the copy below runs now and cannot wait
        // for the dispatch to apply pending barriers.
        IssueBarrierIfNeededGLES(m_State, m_Api, GL_ATOMIC_COUNTER_BARRIER_BIT, record.counterWriteTime);
        // The live value comes from the record's other slot if it still owns one, and otherwise
        // from its own counter buffer. Source and target cannot be the same slot here, since
        // owning this slot would have taken the branch above. Moving from slot 2 to slot 5 copies
        // 4 bytes from offset 8 to offset 20.
        if (record.counterSlot >= 0 && m_CounterSlotOwners[record.counterSlot] == &record)
            m_CounterStaging->CopySubData(*m_CounterStaging, uint64_t(record.counterSlot) * kCounterBytes, uint64_t(slot) * kCounterBytes, kCounterBytes);
        else
            m_CounterStaging->CopySubData(*buffer.counter, 0, uint64_t(slot) * kCounterBytes, kCounterBytes);
    }
    record.counterWriteTime = m_State.barrierClock;
    // The old slot is freed only after its value has been copied out, and only if this record
    // still owns it. A record therefore owns at most one slot.
    if (record.counterSlot >= 0 && record.counterSlot != slot && m_CounterSlotOwners[record.counterSlot] == &record)
        m_CounterSlotOwners[record.counterSlot] = nullptr;
    owner = &record;
    record.counterSlot = slot;
    m_Api.BindAtomicCounterBuffer(uint32_t(binding), m_CounterStaging->GetName());
    m_CounterStaging->RecordRender();
}

// Binds mip 0 of a texture, with all its layers, for reading and writing. The shader's actual
// access is not known here, so each bind is treated as a GPU write.
void GfxDeviceGLES::BindImage(TextureID texture, int32_t unit)
{
    if (texture == 0)
        return;
    GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record == nullptr)
        return;
    uint32_t name = record->name;
    uint32_t format = record->internalFormat;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        // Images cannot be sRGB: they go through a linear view of the same storage.
        if (!GetGraphicsCapsForGLES(nullptr).gl.textureViews || m_Api.gl.glTextureView == nullptr)
            return;
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The linear view is created once and kept on the texture's record. It shares the
        // texture's storage, so what a shader writes through it appears in the original.
        if (record->linearViewName == 0)
        {
            m_Api.gl.glGenTextures(1, &record->linearViewName);
            m_Api.gl.glTextureView(record->linearViewName, record->target, record->name, linear, 0, GLuint(record->mipCount), 0, GLuint(record->depth));
        }
        name = record->linearViewName;
        format = linear;
    }
    // The mark has to see the earlier write time, so it precedes the new stamp.
    MarkBarrierIfNeededGLES(m_State, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, record->writeTime);
    record->writeTime = StampGpuWriteGLES(m_State);
    m_Api.gl.glBindImageTexture(GLuint(unit), name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr)
        return;
    // Read before the compute program is bound, because binding overwrites the mirror with the
    // compute program.
    const uint32_t drawProgram = m_Api.state.program;
    const int32_t drawTessellation = m_Api.state.programHasTessellation;
    BindProgramForDispatch(*record);
    // Tells the barrier code which barriers matter to a dispatch before the pending ones are
    // applied. Both steps come after the resources are bound, which is when the barriers are
    // marked, and before the work that depends on them.
    m_State.relevantBarriers = kDispatchRelevantBarriers;
    ApplyPendingBarriersGLES(m_State, m_Api);
    m_Api.DispatchCompute(x, y, z);
    RestoreDrawProgram(drawProgram, drawTessellation);
}

// Works like DispatchComputeProgram, but the group counts are read by the GPU from a buffer at the
// given byte offset. If that buffer cannot be found or has no data, nothing is dispatched and the
// bound program is left alone.
void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID args, uint32_t offset)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    ComputeBufferRecordGLES* arguments = FindComputeBuffer(args);
    if (record == nullptr || arguments == nullptr || arguments->owner == nullptr || arguments->owner->data == nullptr)
        return;
    const uint32_t drawProgram = m_Api.state.program;
    const int32_t drawTessellation = m_Api.state.programHasTessellation;
    BindProgramForDispatch(*record);
    m_State.relevantBarriers = kDispatchRelevantBarriers;
    ApplyPendingBarriersGLES(m_State, m_Api);
    // The GPU reads the arguments when the dispatch executes, so the buffer is recorded as in use.
    arguments->owner->data->RecordRender();
    m_Api.DispatchComputeIndirect(arguments->owner->data->GetName(), offset);
    RestoreDrawProgram(drawProgram, drawTessellation);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID bufferId, const void* data, size_t size, size_t offset)
{
    ComputeBufferRecordGLES* record = FindComputeBuffer(bufferId);
    if (record == nullptr || record->owner == nullptr || data == nullptr)
        return;
    BufferGLES& buffer = *record->owner;
    // A size of 0 stands for the whole buffer, so the caller's data must be that long. It fits
    // only at offset 0: for a 64-byte buffer with offset 16, 64 is more than the 48 bytes left and
    // the call is refused.
    if (size == 0)
        size = size_t(buffer.size);
    // The offset is tested first so that the subtraction cannot wrap. Adding offset and size
    // instead could overflow and let a huge size pass.
    if (offset > buffer.size || size > buffer.size - offset)
    {
        ErrorStringFormat("SetComputeBufferData: %zu bytes at offset %zu do not fit the buffer's %llu bytes", size, offset,
                          static_cast<unsigned long long>(buffer.size));
        return;
    }
    // Upload acts at once, so an earlier GPU write to this buffer needs its barrier issued here
    // and not left pending.
    IssueBarrierIfNeededGLES(m_State, m_Api, GL_BUFFER_UPDATE_BARRIER_BIT, record->writeTime);
    if (buffer.data == nullptr)
        return;
    buffer.data->Upload(offset, size, data);
    record->writeTime = m_State.barrierClock;
    MarkBarrierIfNeededGLES(m_State, GL_BUFFER_UPDATE_BARRIER_BIT, record->writeTime);
}

// Copies buffer contents back to the CPU through a read mapping. Unlike SetComputeBufferData, a
// size of 0 is not widened to the whole buffer.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID bufferId, void* destination, size_t size, size_t offset)
{
    ComputeBufferRecordGLES* record = FindComputeBuffer(bufferId);
    if (record == nullptr || record->owner == nullptr || record->owner->data == nullptr || destination == nullptr)
        return;
    BufferGLES& buffer = *record->owner;
    if (offset > buffer.size || size > buffer.size - offset)
    {
        ErrorStringFormat("GetComputeBufferData: %zu bytes at offset %zu do not fit the buffer's %llu bytes", size, offset,
                          static_cast<unsigned long long>(buffer.size));
        return;
    }
    IssueBarrierIfNeededGLES(m_State, m_Api, GL_BUFFER_UPDATE_BARRIER_BIT, record->writeTime);
    const void* mapped = buffer.data->Map(offset, size, GL_MAP_READ_BIT);
    // If mapping fails the destination is left untouched, and there is nothing to unmap.
    if (mapped == nullptr)
        return;
    memcpy(destination, mapped, size);
    buffer.data->Unmap();
}

void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID bufferId, uint32_t value)
{
    ComputeBufferRecordGLES* record = FindComputeBuffer(bufferId);
    if (record == nullptr || record->owner == nullptr || record->owner->counter == nullptr)
        return;
    // The buffer's own counter is written in any case, since PlaceCounter copies from it when the
    // record owns no slot.
    record->owner->counter->Upload(0, kCounterBytes, &value);
    // While the record owns a slot, that slot is the live value and PlaceCounter will not copy
    // into it again. Without this second upload the next dispatch would go on from the old count.
    if (record->counterSlot >= 0 && m_CounterStaging != nullptr && m_CounterSlotOwners[record->counterSlot] == record)
        m_CounterStaging->Upload(uint64_t(record->counterSlot) * kCounterBytes, kCounterBytes, &value);
}

// Copies a counter into another buffer on the GPU, for example as an element count in indirect
// arguments. The CPU does not read the value.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID sourceId, ComputeBufferID destinationId, uint32_t offset)
{
    ComputeBufferRecordGLES* source = FindComputeBuffer(sourceId);
    ComputeBufferRecordGLES* destination = FindComputeBuffer(destinationId);
    // A negative slot means the source's counter has not been placed for a shader yet, and then
    // nothing is copied.
    if (source == nullptr || destination == nullptr || source->counterSlot < 0 || m_CounterStaging == nullptr)
        return;
    // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap to a
    // small number and pass.
    if (destination->owner == nullptr || destination->owner->data == nullptr || uint64_t(offset) + kCounterBytes > destination->owner->size)
        return;
    IssueBarrierIfNeededGLES(m_State, m_Api, GL_BUFFER_UPDATE_BARRIER_BIT, source->writeTime);
    IssueBarrierIfNeededGLES(m_State, m_Api, GL_ATOMIC_COUNTER_BARRIER_BIT, source->counterWriteTime);
    IssueBarrierIfNeededGLES(m_State, m_Api, GL_BUFFER_UPDATE_BARRIER_BIT, destination->writeTime);
    // The slot's owner tells where the current count is: in the staging buffer while the source
    // holds the slot, or in its own counter buffer once PlaceCounter has handed the value back to
    // it.
    if (m_CounterSlotOwners[source->counterSlot] == source)
        destination->owner->data->CopySubData(*m_CounterStaging, uint64_t(source->counterOffset), offset, kCounterBytes);
    else if (source->owner != nullptr && source->owner->counter != nullptr)
        destination->owner->data->CopySubData(*source->owner->counter, 0, offset, kCounterBytes);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteSlot(index, texture, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteSlot(index, 0, buffer);
}

// A slot holds a texture or a buffer, not both. Each setter passes 0 for the other kind, so
// setting a buffer on a slot that held a texture replaces it. Nothing is bound to GL until
// BindRandomWriteTargets runs.
void GfxDeviceGLES::SetRandomWriteSlot(int index, TextureID texture, ComputeBufferID buffer)
{
    // Slot indices come from scripts: anything outside the slots is refused.
    if (index < 0 || index >= kRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // The highest index used so far limits the walks in the clear and bind calls. Setting slot 3
    // and then slot 1 leaves it at 3.
    m_State.randomWriteMaxIndex = index > m_State.randomWriteMaxIndex ? index : m_State.randomWriteMaxIndex;
    m_State.randomWriteTextures[index] = texture;
    m_State.randomWriteBuffers[index] = buffer;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_State.randomWriteMaxIndex && i < kRandomWriteSlots; ++i)
    {
        m_State.randomWriteTextures[i] = 0;
        m_State.randomWriteBuffers[i] = 0;
    }
    // -1 stands for no targets, the value that HasRandomWriteTargets tests.
    m_State.randomWriteMaxIndex = -1;
}

// Binds the stored targets for drawing, with the slot index serving as the image unit or storage
// binding.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (m_State.randomWriteMaxIndex < 0 || GetGraphicsCapsForGLES(nullptr).randomWriteTargetCount < 1)
        return;
    const GpuProgramGLES* program = static_cast<const GpuProgramGLES*>(m_State.program);
    // With no current program the count is 0, so buffers are skipped while textures are still
    // bound.
    const int32_t storageBindings = program != nullptr ? program->GetStorageBufferBindingCount() : 0;
    for (int32_t i = 0; i <= m_State.randomWriteMaxIndex && i < kRandomWriteSlots; ++i)
    {
        if (m_State.randomWriteTextures[i] != 0)
            BindImage(TextureID(m_State.randomWriteTextures[i]), i);
        else if (m_State.randomWriteBuffers[i] != 0 && i < storageBindings)
            SetComputeBuffer(ComputeBufferID(m_State.randomWriteBuffers[i]), i, -1, -1, false, true);
    }
}

bool GfxDeviceGLES::HasRandomWriteTargets()
{
    return m_State.randomWriteMaxIndex != -1;
}

void* GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID bufferId)
{
    const ComputeBufferRecordGLES* record = FindComputeBuffer(bufferId);
    if (record == nullptr || record->owner == nullptr || record->owner->data == nullptr)
        return nullptr;
    // The result is the GL buffer name carried in a pointer, not an address, and must not be
    // dereferenced. Callers cast it back to an integer.
    return reinterpret_cast<void*>(uintptr_t(record->owner->data->GetName()));
}
