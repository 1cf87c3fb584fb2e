/*
 * Turns stored compute-shader variants into device programs and runs their kernels. Loading
 * empties faulty variants, then creates a program and a state record for each kernel of the
 * variant that fits the current renderer, and lays the constant buffers end to end in one CPU
 * block. Setters write into that block and into the kernel states, while values that no constant
 * buffer declares go straight to the programs. A dispatch checks the kernel, hands block and
 * bindings to the device, runs the program and then clears dirty bits. One kernel index serves
 * both the variant's kernel list and the state list.
 */
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/BuiltinSkinningShader.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"

IMPLEMENT_OBJECT_CLASS(ComputeShader, {.persistentTypeID = 72, .callbacks = {.initialize = InstallBuiltinSkinningShaderHooks}})

static_assert(kMaxComputeConstantBuffers >= kMaxComputeShaderSlots, "the device's set holds every constant buffer of a variant");

namespace
{
const int32_t kDimension2D = 2;
// Three uint32 thread group counts of 4 bytes each.
const uint32_t kIndirectArgumentsBytes = 12;

bool IsOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

int32_t DeviceGLLevel()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->gl.glLevel : 0;
}

bool ComputeShadersSupported()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && (caps->shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0;
}

// The variant of the running OpenGL level, else the highest lower level of the same kind (ES
// levels 1..4, core levels 5..12); the first wins among equals. Null when none fits.
ComputeShaderVariant* FindOpenGLVariant(dynamic_array<ComputeShaderVariant>& variants, int32_t renderer, int32_t level)
{
    // The two kinds do not mix: level 3 can fall back to 1 or 2, level 8 to 5, 6 or 7. Level 0,
    // which DeviceGLLevel gives when no caps exist, has no lower candidate, so only a variant
    // stored with level 0 matches it.
    const bool es = level >= 1 && level <= 4;
    const int32_t lowest = es ? 1 : 5;
    const int32_t highest = es ? 4 : 12;
    ComputeShaderVariant* candidate = nullptr;
    for (ComputeShaderVariant& variant : variants)
    {
        if (variant.targetRenderer != renderer)
            continue;
        if (variant.targetLevel == level)
            return &variant;
        const int32_t candidateLevel = variant.targetLevel;
        // With stored levels 5, 7 and 9 and a running level of 8, 5 is taken first, 7 replaces it
        // and 9 is passed over as too high.
        if (candidateLevel >= lowest && candidateLevel <= highest && candidateLevel < level &&
            (candidate == nullptr || candidateLevel > candidate->targetLevel))
            candidate = &variant;
    }
    return candidate;
}

// Gives the position of the first entry with this name, or -1. Callers need the position because
// the arrays of a kernel state run parallel to these lists.
template<class List>
int32_t FindComputeEntry(const List& list, FastPropertyName name)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].name == name)
            return int32_t(i);
    }
    return -1;
}

// Keeps loops over the stored lists inside the fixed-size arrays of the kernel state, however long
// a list is.
size_t CappedSlotCount(size_t count)
{
    return count < size_t(kMaxComputeShaderSlots) ? count : size_t(kMaxComputeShaderSlots);
}
}

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Variants(kMemShader), m_KernelStates(kMemShader), m_ConstantBufferData(kMemShader)
{
}

ComputeShader::~ComputeShader()
{
    ForgetBuiltinSkinningShader(this);
}

// A lookup that finds nothing grows m_Variants, so a reference to one of its elements should not
// be held across a call that may add one.
ComputeShaderVariant& ComputeShader::GetActiveVariant()
{
    const int32_t renderer = GetGfxDevice().GetRenderer();
    const bool openGL = IsOpenGLFamily(renderer);
    const int32_t level = openGL ? DeviceGLLevel() : 0;
    if (openGL)
    {
        if (ComputeShaderVariant* variant = FindOpenGLVariant(m_Variants, renderer, level))
            return *variant;
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.targetRenderer == renderer)
                return variant;
        }
    }
    // Found by later lookups, so on this device the shader then has no kernels.
    ComputeShaderVariant& added = m_Variants.emplace_back();
    // Both keys are stored so that the next lookup matches this entry: by renderer alone outside
    // OpenGL, by renderer and exact level within it.
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The device objects go first, while the states still hold the program handles needed to
    // destroy them. Clearing the states before this call would lose those handles.
    DestroyKernels();
    m_KernelStates.clear();
    m_ConstantBufferData.clear();
    m_ConstantBuffers = ComputeConstantBufferSet();
    // Validation has to precede CreateKernels, which copies the stored buffer sizes into a
    // fixed-size array and allocates the CPU block from them.
    RefuseFaultyVariants();
    CreateKernels();
}

void ComputeShader::MainThreadCleanup()
{
    DestroyKernels();
    Super::MainThreadCleanup();
}

void ComputeShader::RefuseFaultyVariants()
{
    for (ComputeShaderVariant& variant : m_Variants)
    {
        const char* fault = FindComputeVariantFault(variant);
        if (fault == nullptr)
            continue;
        ErrorStringObjectFormat(GetInstanceID(), "Compute shader '%s': the variant for renderer %d level %d is not used: %s", GetName(),
                                variant.targetRenderer, variant.targetLevel, fault);
        // The variant is emptied but stays in the list, so the lookup still finds it and the
        // shader has no kernels there, instead of quietly falling back to another variant.
        variant.kernels.clear();
        variant.constantBuffers.clear();
    }
}

// Works in three passes: create each program and read its resources, fill each kernel state, then
// lay out the constant buffers. The layout comes last because on OpenGL each program can still add
// buffers to the variant's list.
void ComputeShader::CreateKernels()
{
    GfxDevice& device = GetGfxDevice();
    ComputeShaderVariant& variant = GetActiveVariant();
    const bool openGL = IsOpenGLFamily(device.GetRenderer());
    // The OpenGL device finds the constant buffers in the linked programs.
    if (openGL)
        variant.constantBuffers.clear();
    m_KernelStates.resize_initialized(variant.kernels.size());
    for (size_t i = 0; i < variant.kernels.size(); ++i)
    {
        ComputeShaderKernel& kernel = variant.kernels[i];
        ComputeShaderKernelState& state = m_KernelStates[i];
        // The device takes zero-terminated text; the stored code has no terminator, and an empty
        // one has no storage to copy from.
        core::string source(kMemTempAlloc);
        if (!kernel.code.empty())
            source.assign(reinterpret_cast<const char*>(kernel.code.data()), kernel.code.size());
        ComputeProgramCode code;
        // The code is passed twice, as terminated text and as raw bytes with a length. The text
        // pointer is valid only while the local string lives, which is this pass of the loop.
        code.source = source.c_str();
        code.bytes = kernel.code.data();
        code.size = kernel.code.size();
        state.program = device.CreateComputeProgram(code);
        core::string programName = FormatString("%s.%s", GetName(), kernel.name.GetName());
        device.SetComputeProgramName(state.program, programName.c_str());
        device.ResolveComputeProgramResources(state.program, state.resources, false);
        // A program that could not be created has nothing to adopt. Its kernel keeps the stored
        // lists, and CheckCanDispatch refuses it later.
        if (openGL && state.program.object != nullptr)
            AdoptReflectedResources(variant, kernel, state.resources);
    }
    for (size_t i = 0; i < variant.kernels.size(); ++i)
        SetUpKernelState(variant, variant.kernels[i], m_KernelStates[i]);

    // Buffers are packed back to back: sizes 64, 32 and 16 get the offsets 0, 64 and 96 and a
    // block of 112 bytes.
    uint32_t total = 0;
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    const int32_t bufferCount = int32_t(variant.constantBuffers.size());
    for (int32_t i = 0; i < bufferCount; ++i)
    {
        sizes[i] = uint32_t(variant.constantBuffers[i].byteSize);
        m_ConstantBuffers.sizes[i] = sizes[i];
        m_ConstantBuffers.offsets[i] = total;
        total += sizes[i];
    }
    m_ConstantBufferData.resize_initialized(total, 0);
    m_ConstantBuffers.dirtyMask = 0;
    device.CreateComputeConstantBuffers(bufferCount, sizes, m_ConstantBuffers);
    // This count bounds what SetValueParam and the dispatch code touch, and tells DestroyKernels
    // whether there are buffers to release.
    m_ConstantBuffers.count = bufferCount;
}

// What the linked program declares replaces the stored lists: its constant buffers always, its
// other resources unless the stored lists are final. Storage buffers and images are random-write
// bindings on OpenGL.
void ComputeShader::AdoptReflectedResources(ComputeShaderVariant& variant, ComputeShaderKernel& kernel, const ComputeKernelResources& found)
{
    kernel.cbs.clear();
    for (size_t j = 0; j < found.constantBuffers.size(); ++j)
    {
        const FastPropertyName name(found.constantBuffers[j].nameId);
        // Kernels share constant buffers by name. The first kernel that reports one adds it to the
        // variant; later kernels reuse that entry and its size.
        int32_t index = FindComputeEntry(variant.constantBuffers, name);
        if (index < 0 && variant.constantBuffers.size() < size_t(kMaxComputeShaderSlots))
        {
            ComputeShaderCB& added = variant.constantBuffers.emplace_back();
            added.name = name;
            // A negative reported size becomes 0, because CreateKernels converts the size to
            // unsigned and adds it to the block total.
            added.byteSize = found.constantBuffers[j].byteSize > 0 ? found.constantBuffers[j].byteSize : 0;
        }
        // The bind point is the position in this program's own list, so a buffer shared by two
        // kernels may sit at 0 in one and at 2 in the other.
        if (kernel.cbs.size() < size_t(kMaxComputeShaderSlots))
            kernel.cbs.push_back(ComputeShaderResource{name, name, int32_t(j), ComputeBufferCounter()});
    }
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = uint32_t(found.threadGroupSize[i]);
    if (variant.resourcesResolved)
        return;
    kernel.textures.clear();
    kernel.inBuffers.clear();
    kernel.outBuffers.clear();
    for (const ComputeNamedBinding& texture : found.textures)
    {
        if (kernel.textures.size() < size_t(kMaxComputeShaderSlots))
            kernel.textures.push_back(ComputeShaderResource{FastPropertyName(texture.nameId), FastPropertyName(texture.nameId), texture.binding, ComputeBufferCounter()});
    }
    // Storage buffers enter the list before images and share its slots with them, so buffers that
    // fill every slot leave no room for an image.
    for (size_t j = 0; j < found.buffers.size() && kernel.outBuffers.size() < size_t(kMaxComputeShaderSlots); ++j)
    {
        ComputeBufferCounter counter;
        // Counters are paired with buffers by position; a buffer past the end of the counter list
        // keeps a default counter.
        if (j < found.counters.size())
            counter = ComputeBufferCounter{found.counters[j].binding, found.counters[j].offset};
        const FastPropertyName name(found.buffers[j].nameId);
        kernel.outBuffers.push_back(ComputeShaderResource{name, name, found.buffers[j].binding, counter});
    }
    for (const ComputeNamedBinding& image : found.images)
    {
        if (kernel.outBuffers.size() < size_t(kMaxComputeShaderSlots))
            kernel.outBuffers.push_back(ComputeShaderResource{FastPropertyName(image.nameId), FastPropertyName(image.nameId), image.binding, ComputeBufferCounter()});
    }
}

void ComputeShader::SetUpKernelState(const ComputeShaderVariant& variant, const ComputeShaderKernel& kernel, ComputeShaderKernelState& state)
{
    for (int j = 0; j < kMaxComputeShaderSlots; ++j)
    {
        // The -1 marks a constant buffer this kernel does not use, and ClearKernelDirtyBits relies
        // on it. The other bind points start at 0 with no such mark, so their readers go by the
        // length of the stored lists instead.
        state.cbBindPoints[j] = -1;
        state.textureBindPoints[j] = state.inBufferBindPoints[j] = 0;
        state.textureIds[j] = state.outTextureIds[j] = 0;
        state.inBufferIds[j] = state.outBufferIds[j] = 0;
        state.textureDimensions[j] = state.outTextureDimensions[j] = kDimension2D;
        state.builtinSamplers[j] = 0;
        state.outBindPoints[j] = 0;
        state.inBufferCounters[j] = state.outCounters[j] = ComputeBufferCounter();
    }
    for (const ComputeShaderResource& cb : kernel.cbs)
    {
        // The slot is the buffer's index in the variant, not its place in the kernel's list. A
        // kernel that lists only the variant's third buffer, at bind point 5, sets cbBindPoints[2]
        // to 5 and leaves the rest at -1.
        const int32_t index = FindComputeEntry(variant.constantBuffers, cb.name);
        if (index >= 0 && index < kMaxComputeShaderSlots)
            state.cbBindPoints[index] = cb.bindPoint;
    }
    for (size_t j = 0; j < CappedSlotCount(kernel.textures.size()); ++j)
        state.textureBindPoints[j] = kernel.textures[j].bindPoint;
    // The sampler goes into the high half and the bind point into the low half: sampler 3 at bind
    // point 2 becomes 0x30002. Validation has already limited the bind point to 65535, so the mask
    // drops nothing.
    for (size_t j = 0; j < CappedSlotCount(kernel.builtinSamplers.size()); ++j)
        state.builtinSamplers[j] = (kernel.builtinSamplers[j].sampler << 16) | (uint32_t(kernel.builtinSamplers[j].bindPoint) & 0xFFFFu);
    for (size_t j = 0; j < CappedSlotCount(kernel.inBuffers.size()); ++j)
    {
        state.inBufferBindPoints[j] = kernel.inBuffers[j].bindPoint;
        state.inBufferCounters[j] = kernel.inBuffers[j].counter;
    }
    for (size_t j = 0; j < CappedSlotCount(kernel.outBuffers.size()); ++j)
    {
        state.outBindPoints[j] = uint32_t(kernel.outBuffers[j].bindPoint);
        state.outCounters[j] = kernel.outBuffers[j].counter;
    }
}

void ComputeShader::DestroyKernels()
{
    // With no states and no constant buffers there is nothing to destroy, so the device is not
    // even fetched.
    if (m_KernelStates.empty() && m_ConstantBuffers.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    for (ComputeShaderKernelState& state : m_KernelStates)
    {
        device.DestroyComputeProgram(state.program);
        // SetValueParam walks these uniforms, so they are dropped together with the program they
        // describe.
        state.resources.uniforms.clear();
    }
    device.DestroyComputeConstantBuffers(m_ConstantBuffers);
}

// A miss is logged as an error; HasKernel does the same search silently and suits callers that
// only probe.
int32_t ComputeShader::FindKernel(FastPropertyName name)
{
    const int32_t index = FindComputeEntry(GetActiveVariant().kernels, name);
    if (index < 0)
        ErrorStringObjectFormat(GetInstanceID(), "Kernel '%s' not found", name.GetName());
    return index;
}

bool ComputeShader::HasKernel(FastPropertyName name)
{
    return FindComputeEntry(GetActiveVariant().kernels, name) >= 0;
}

// When the result is false the three outputs are left unwritten, so callers must test it before
// using them.
bool ComputeShader::GetKernelThreadGroupSizes(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const ComputeShaderVariant& variant = GetActiveVariant();
    if (kernel < 0 || size_t(kernel) >= variant.kernels.size())
        return false;
    const uint32_t* size = variant.kernels[kernel].threadGroupSize;
    x = size[0];
    y = size[1];
    z = size[2];
    return true;
}

// The value belongs to the whole shader, not to one kernel. The result is true on every path, also
// for empty input or a name nothing declares, so it does not tell whether a value was stored.
bool ComputeShader::SetValueParam(FastPropertyName name, int32_t byteCount, const void* data)
{
    if (data == nullptr || byteCount <= 0)
        return true;
    const ComputeShaderVariant& variant = GetActiveVariant();
    // Only buffers laid out when the kernels were created have room in the data block.
    const size_t laidOut = size_t(m_ConstantBuffers.count) < variant.constantBuffers.size() ? size_t(m_ConstantBuffers.count) : variant.constantBuffers.size();
    for (size_t i = 0; i < laidOut; ++i)
    {
        const ComputeShaderCB& buffer = variant.constantBuffers[i];
        const int32_t index = FindComputeEntry(buffer.params, name);
        if (index < 0)
            continue;
        const ComputeShaderParam& param = buffer.params[index];
        const int64_t bufferSize = int64_t(m_ConstantBuffers.sizes[i]);
        // Past this check at least one byte lies between the offset and the end of the buffer, so
        // the limits below cannot produce a negative length.
        if (param.offset < 0 || param.offset >= bufferSize)
            return true;
        // The smallest of three limits wins: the parameter's room, the bytes supplied and the rest
        // of the buffer. A parameter of one row and four columns at offset 48 of a 64-byte buffer,
        // given 64 bytes, copies 16.
        int64_t bytes = ComputeParamRoom(param);
        if (bytes > byteCount)
            bytes = byteCount;
        if (bytes > bufferSize - param.offset)
            bytes = bufferSize - param.offset;
        m_ConstantBuffers.dirtyMask |= 1u << i;
        memcpy(m_ConstantBufferData.data() + m_ConstantBuffers.offsets[i] + param.offset, data, size_t(bytes));
        return true;
    }
    // No laid-out constant buffer declares the name, so the value goes at once to each kernel
    // program that has such a uniform. No CPU copy is kept and no dirty bit is set.
    GfxDevice& device = GetGfxDevice();
    for (ComputeShaderKernelState& state : m_KernelStates)
    {
        for (const ComputeUniformDesc& uniform : state.resources.uniforms)
        {
            if (uniform.nameId == name.index)
                device.SetComputeUniform(state.program, uniform, size_t(byteCount), data);
        }
    }
    return true;
}

bool ComputeShader::SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension)
{
    // A bad index returns false without an error here, unlike in SetBufferParam.
    if (kernel < 0 || kernel >= GetKernelStateCount())
        return false;
    // The range was checked against the states, which CreateKernels sized from this kernel list.
    // The check covers both lookups as long as the variants are not changed after the shader
    // awakes.
    const ComputeShaderKernel& stored = GetActiveVariant().kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    // The search goes on after a match, so a texture listed more than once under one name gets all
    // its slots set.
    for (size_t j = 0; j < CappedSlotCount(stored.textures.size()); ++j)
    {
        if (stored.textures[j].name != name)
            continue;
        state.textureIds[j] = texture;
        state.textureDimensions[j] = dimension;
    }
    // The same name may also be a random-write output. Such a slot holds either a texture or a
    // buffer, and the latest setter call decides which.
    const int32_t out = FindComputeEntry(stored.outBuffers, name);
    if (out >= 0 && out < kMaxComputeShaderSlots)
    {
        state.outTextureIds[out] = texture;
        state.outTextureDimensions[out] = dimension;
        // A slot at bind point 3 reads 0x80000003 from here on, and 3 again once SetBufferParam
        // takes it over.
        state.outBindPoints[out] |= kOutTextureBit;
    }
    return true;
}

bool ComputeShader::SetBufferParam(int32_t kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel < 0 || kernel >= GetKernelStateCount())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    const ComputeShaderKernel& stored = GetActiveVariant().kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    const int32_t in = FindComputeEntry(stored.inBuffers, name);
    if (in >= 0 && in < kMaxComputeShaderSlots)
        state.inBufferIds[in] = buffer;
    const int32_t out = FindComputeEntry(stored.outBuffers, name);
    if (out >= 0 && out < kMaxComputeShaderSlots)
    {
        state.outBufferIds[out] = buffer;
        // Only the marker is cleared. The old texture id stays in the state, but
        // BindKernelResources does not read it while the bit is off.
        state.outBindPoints[out] &= ~kOutTextureBit;
    }
    return true;
}

// Both dispatch paths pass through here before they touch any state. The range test must come
// before the program test, which indexes the state list.
bool ComputeShader::CheckCanDispatch(int32_t kernel)
{
    if (!ComputeShadersSupported())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel < 0 || kernel >= GetKernelStateCount())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    if (m_KernelStates[kernel].program.object == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Kernel at index (%i) is invalid", kernel);
        return false;
    }
    return true;
}

void ComputeShader::BindKernelResources(int32_t kernel)
{
    GfxDevice& device = GetGfxDevice();
    const ComputeShaderKernel& stored = GetActiveVariant().kernels[kernel];
    const ComputeShaderKernelState& state = m_KernelStates[kernel];
    // The buffer set is shared by all kernels, so its bind points are rewritten for the kernel
    // about to run, with -1 for each buffer it does not use.
    for (int32_t i = 0; i < m_ConstantBuffers.count; ++i)
        m_ConstantBuffers.bindings[i] = state.cbBindPoints[i];
    // Taken anew for each dispatch, because awaking again can move the block.
    m_ConstantBuffers.data = m_ConstantBufferData.data();
    device.UpdateComputeConstantBuffers(m_ConstantBuffers);

    ComputeResourceBindings bindings;
    for (size_t j = 0; j < CappedSlotCount(stored.textures.size()); ++j)
    {
        ComputeTextureResource& texture = bindings.textures.emplace_back();
        texture.texture = state.textureIds[j];
        texture.dimension = state.textureDimensions[j];
        texture.unit = state.textureBindPoints[j];
        // A sampler the kernel declares for this unit replaces the texture's own.
        for (size_t s = 0; s < CappedSlotCount(stored.builtinSamplers.size()); ++s)
        {
            // Unpacks what SetUpKernelState stored: 0x30002 puts sampler 3 on the texture at unit
            // 2. If two samplers name the same unit, the later one wins.
            if (int32_t(state.builtinSamplers[s] & 0xFFFFu) == texture.unit)
                texture.samplerKey = int32_t(state.builtinSamplers[s] >> 16);
        }
    }
    for (size_t j = 0; j < CappedSlotCount(stored.inBuffers.size()); ++j)
    {
        ComputeBufferResource& buffer = bindings.buffers.emplace_back();
        buffer.buffer = state.inBufferIds[j];
        buffer.binding = state.inBufferBindPoints[j];
        buffer.counter = ComputeCounterBinding{state.inBufferCounters[j].bindpoint, state.inBufferCounters[j].offset};
    }
    for (size_t j = 0; j < CappedSlotCount(stored.outBuffers.size()); ++j)
    {
        ComputeImageResource& image = bindings.images.emplace_back();
        const bool texture = (state.outBindPoints[j] & kOutTextureBit) != 0;
        image.id = texture ? state.outTextureIds[j] : state.outBufferIds[j];
        // The binding keeps bit 31 for a texture, so the marker travels to the device together
        // with the slot number.
        image.binding = int32_t(state.outBindPoints[j]);
        image.counter = ComputeCounterBinding{state.outCounters[j].bindpoint, state.outCounters[j].offset};
    }
    device.UpdateComputeResources(bindings);
}

// Buffers that this kernel does not bind keep their bits, so a later kernel that uses them still
// uploads their values. With buffers 0 and 2 dirty and only 0 bound, the mask goes from 5 to 4.
void ComputeShader::ClearKernelDirtyBits(int32_t kernel)
{
    const ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (int32_t i = 0; i < m_ConstantBuffers.count; ++i)
    {
        if (state.cbBindPoints[i] >= 0)
            m_ConstantBuffers.dirtyMask &= ~(1u << i);
    }
}

bool ComputeShader::DispatchComputeShader(int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    if (!CheckCanDispatch(kernel))
        return false;
    // Refusing negative counts also protects the unsigned conversion below, which would turn -1
    // into 4294967295 groups.
    if (x <= 0 || y <= 0 || z <= 0)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Thread group counts (%i, %i, %i) must be positive", x, y, z);
        return false;
    }
    // The dirty mask must still be set when this call hands it to the device, so the bits are
    // cleared only at the end.
    BindKernelResources(kernel);
    GetGfxDevice().DispatchComputeProgram(m_KernelStates[kernel].program, uint32_t(x), uint32_t(y), uint32_t(z));
    ClearKernelDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchComputeShaderIndirect(int32_t kernel, const ComputeBuffer* arguments, uint32_t offset)
{
    if (!CheckCanDispatch(kernel))
        return false;
    if (arguments == nullptr || arguments->GetBufferID() == 0 || (arguments->GetType() & ComputeBuffer::kTypeIndirectArguments) == 0)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Indirect dispatch needs a buffer of the indirect-arguments type");
        return false;
    }
    // The sum is formed in 64 bits because an offset near the top of the 32-bit range would wrap
    // and pass. In a 24-byte buffer the offset 12 is accepted, while 16 is refused since 28
    // exceeds 24.
    if (offset % 4 != 0 || uint64_t(offset) + kIndirectArgumentsBytes > arguments->GetByteSize())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Indirect arguments offset (%u) must be a multiple of 4 and leave 12 bytes inside the buffer", offset);
        return false;
    }
    BindKernelResources(kernel);
    GetGfxDevice().DispatchComputeProgramIndirect(m_KernelStates[kernel].program, arguments->GetBufferID(), offset);
    ClearKernelDirtyBits(kernel);
    return true;
}
