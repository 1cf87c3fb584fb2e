#pragma once
// The compute-shader asset (persistent type 72). Awaking picks the variant compiled for the
// running device, creates one compute program per kernel and the variant's constant buffers;
// callers then find kernels, set values, bind textures and buffers per kernel and dispatch.
// Values go into CPU copies of the constant buffers and reach the GPU at the next dispatch of a
// kernel that binds them; a dispatch uploads only dirty buffers and clears only its own.
// Data that could write past the runtime state (sizes, counts, offsets, bind points) is refused
// when the shader awakes: the variant is emptied, with one error naming the shader.
// Threads: one thread at a time (scripts and command buffers on the main thread); device calls go
// to the calling thread's device.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/ShaderRuntime/ComputeShaderData.h"

class ComputeBuffer;

// The runtime state of one kernel; each list is indexed like the kernel's matching list.
struct ComputeShaderKernelState
{
    ComputeProgramHandle program;   // null when its creation failed
    int32_t cbBindPoints[kMaxComputeShaderSlots];   // by constant-buffer index; -1 when unused
    int32_t textureBindPoints[kMaxComputeShaderSlots];
    TextureID textureIds[kMaxComputeShaderSlots];
    int32_t textureDimensions[kMaxComputeShaderSlots];
    uint32_t builtinSamplers[kMaxComputeShaderSlots];   // sampler << 16 | bind point
    int32_t inBufferBindPoints[kMaxComputeShaderSlots];
    ComputeBufferCounter inBufferCounters[kMaxComputeShaderSlots];
    ComputeBufferID inBufferIds[kMaxComputeShaderSlots];
    uint32_t outBindPoints[kMaxComputeShaderSlots];   // bit 31 set while a texture is bound there
    ComputeBufferCounter outCounters[kMaxComputeShaderSlots];
    ComputeBufferID outBufferIds[kMaxComputeShaderSlots];
    TextureID outTextureIds[kMaxComputeShaderSlots];
    int32_t outTextureDimensions[kMaxComputeShaderSlots];
    // What the device found in the program; its uniforms are the values no constant buffer
    // declares, set on the program itself.
    ComputeKernelResources resources;
};

class ComputeShader : public NamedObject
{
    DECLARE_OBJECT_CLASS(ComputeShader, NamedObject)
public:
    static const uint32_t kOutTextureBit = 0x80000000u;

    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // The variant for the calling thread's device; an empty one is added when none fits.
    ComputeShaderVariant& GetActiveVariant();

    // -1 (and the error "Kernel '%s' not found") when the active variant has no such kernel.
    int32_t FindKernel(FastPropertyName name);
    bool HasKernel(FastPropertyName name);
    bool GetKernelThreadGroupSizes(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z);

    // Copies into the first param of that name; without one, sets the programs' own uniforms.
    bool SetValueParam(FastPropertyName name, int32_t byteCount, const void* data);
    bool SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension);
    bool SetBufferParam(int32_t kernel, FastPropertyName name, ComputeBufferID buffer);

    bool DispatchComputeShader(int32_t kernel, int32_t x, int32_t y, int32_t z);
    // The arguments (three uint32 group counts) come from an indirect-arguments buffer at a
    // 4-byte aligned offset that leaves all 12 bytes inside it.
    bool DispatchComputeShaderIndirect(int32_t kernel, const ComputeBuffer* arguments, uint32_t offset);

    // Runtime state, for the device code and tests.
    int32_t GetKernelStateCount() const { return int32_t(m_KernelStates.size()); }
    const ComputeShaderKernelState& GetKernelState(int32_t kernel) const { return m_KernelStates[kernel]; }
    uint32_t GetDirtyMask() const { return m_ConstantBuffers.dirtyMask; }
    const uint8_t* GetConstantBufferData() const { return m_ConstantBufferData.data(); }
    const ComputeConstantBufferSet& GetConstantBuffers() const { return m_ConstantBuffers; }

private:
    void CreateKernels();
    void DestroyKernels();
    void RefuseFaultyVariants();
    void AdoptReflectedResources(ComputeShaderVariant& variant, ComputeShaderKernel& kernel, const ComputeKernelResources& found);
    void SetUpKernelState(const ComputeShaderVariant& variant, const ComputeShaderKernel& kernel, ComputeShaderKernelState& state);
    bool CheckCanDispatch(int32_t kernel);
    void BindKernelResources(int32_t kernel);
    void ClearKernelDirtyBits(int32_t kernel);

    dynamic_array<ComputeShaderVariant> m_Variants;
    dynamic_array<ComputeShaderKernelState> m_KernelStates;
    dynamic_array<uint8_t> m_ConstantBufferData;
    ComputeConstantBufferSet m_ConstantBuffers;
};
