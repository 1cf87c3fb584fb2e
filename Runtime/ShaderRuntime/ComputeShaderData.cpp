// Validation of compute-shader data and the transfers of its records, compiled once here for
// every transfer kind (the records are transferred only through the compute shader).
#include "Runtime/ShaderRuntime/ComputeShaderData.h"

#include <algorithm>
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The largest 16-bit value. The runtime state packs a built-in sampler's bind point into that many
// bits beside the sampler.
const int64_t kMaxBindPoint = 65535;
// Vulkan kernels bind by binding word: the binding in bits 0-15 and the set (0-3) above it.
const int64_t kMaxVulkanBindPoint = (int64_t(4) << 16) - 1;

// A property name stored as its text; "<noninit>" stands for no name.
template<class TransferFunction>
void TransferComputeName(TransferFunction& transfer, FastPropertyName& name, const char* fieldName)
{
    // The text starts out as the current name, which is what a writing transfer stores.
    core::string text(name.GetName(), kMemTempAlloc);
    transfer.Transfer(text, fieldName);
    if constexpr (TransferFunction::kIsReading)
    {
        // A transfer that can report a missing field leaves the old name in place when the field
        // was absent; one that cannot is taken to have read it.
        bool read = true;
        if constexpr (requires { transfer.DidReadLastProperty(); })
            read = transfer.DidReadLastProperty();
        if (read)
            name = FastPropertyName::FromName(text.c_str());
    }
}

template<class List>
bool FitsComputeSlots(const List& list)
{
    return list.size() <= size_t(kMaxComputeShaderSlots);
}

bool ResourcesFit(const dynamic_array<ComputeShaderResource>& list, int64_t maxBindPoint)
{
    if (!FitsComputeSlots(list))
        return false;
    for (const ComputeShaderResource& resource : list)
    {
        if (resource.bindPoint > maxBindPoint || resource.counter.bindpoint > maxBindPoint)
            return false;
    }
    return true;
}

const char* FindKernelFault(const ComputeShaderKernel& kernel, int64_t maxBindPoint)
{
    // The counts are tested on their own first so that the message names the real cause.
    // ResourcesFit also fails on a list that is too long, but its failure is reported as a bind
    // point fault.
    if (!FitsComputeSlots(kernel.cbs) || !FitsComputeSlots(kernel.textures) || !FitsComputeSlots(kernel.builtinSamplers) || !FitsComputeSlots(kernel.inBuffers) ||
        !FitsComputeSlots(kernel.outBuffers))
        return "a kernel lists more than 16 resources of one kind";
    // The limit also selects the wording, as Vulkan variants get the larger one. The highest word
    // accepted there is 262143, which is binding 65535 in set 3.
    if (!ResourcesFit(kernel.cbs, maxBindPoint) || !ResourcesFit(kernel.textures, maxBindPoint) || !ResourcesFit(kernel.inBuffers, maxBindPoint) ||
        !ResourcesFit(kernel.outBuffers, maxBindPoint))
        return maxBindPoint == kMaxBindPoint ? "a kernel has a bind point of 65536 or more" : "a kernel has a binding word past set 3";
    // Samplers are held to 16 bits for Vulkan variants too, because the packed form in the kernel
    // state has no room for a set.
    for (const ComputeShaderBuiltinSampler& sampler : kernel.builtinSamplers)
    {
        if (sampler.bindPoint < 0 || sampler.bindPoint > kMaxBindPoint)
            return "a built-in sampler's bind point is outside 0 to 65535";
    }
    return nullptr;
}

const char* FindBufferFault(const ComputeShaderCB& buffer)
{
    if (buffer.byteSize < 0)
        return "a constant buffer has a negative size";
    // The CPU copies of all buffers are allocated at once: a stored size must not size it freely.
    if (buffer.byteSize > kMaxComputeConstantBufferBytes)
        return "a constant buffer is larger than 65536 bytes";
    for (const ComputeShaderParam& param : buffer.params)
    {
        // The array size is not tested here, since ComputeParamRoom treats a negative one as no
        // array.
        if (param.offset < 0 || param.rowCount < 0 || param.colCount < 0)
            return "a parameter has a negative offset or size";
        // One row of four columns needs 16 bytes, so at offset 56 it would end at 72 and is
        // refused in a 64-byte buffer.
        if (int64_t(param.offset) + ComputeParamRoom(param) > int64_t(buffer.byteSize))
            return "a parameter reaches past the end of its constant buffer";
    }
    return nullptr;
}
}

// Gives the bytes a parameter's value may take: 16 for each matrix column, 16 for each element of
// a vector array, 4 for each column of a single vector. A 4 by 4 matrix gives 64 and an array of
// three gives 192; a three-column vector gives 12 and an array of five gives 80. Validation and
// SetValueParam both use it, so what is checked at load is also what a write may cover.
int64_t ComputeParamRoom(const ComputeShaderParam& param)
{
    // No buffer holds more than kMaxComputeConstantBufferBytes, so a count above that already
    // reaches past every buffer: capping it keeps the product of two stored counts in range.
    const int64_t cap = int64_t(kMaxComputeConstantBufferBytes) + 1;
    const int64_t columns = std::clamp<int64_t>(param.colCount, 0, cap);
    const int64_t elements = std::clamp<int64_t>(param.arraySize, 0, cap);
    if (param.rowCount > 1)
        return elements > 0 ? elements * columns * 16 : columns * 16;
    return elements > 0 ? elements * 16 : columns * 4;
}

// Returns the first fault found as a string literal, which nobody has to free, or null when there
// is none. The bind point limit follows the variant's own target, since variants for other
// renderers than the running one are checked too.
const char* FindComputeVariantFault(const ComputeShaderVariant& variant)
{
    if (!FitsComputeSlots(variant.constantBuffers))
        return "more than 16 constant buffers";
    for (const ComputeShaderCB& buffer : variant.constantBuffers)
    {
        if (const char* fault = FindBufferFault(buffer))
            return fault;
    }
    for (const ComputeShaderKernel& kernel : variant.kernels)
    {
        if (const char* fault = FindKernelFault(kernel, variant.targetRenderer == kGfxRendererVulkan ? kMaxVulkanBindPoint : kMaxBindPoint))
            return fault;
    }
    return nullptr;
}

// The thread-group size is stored as a "staticvector" of three values. More stored values are
// not valid data: the first three are kept, whichever reader reads them.
struct ThreadGroupSizeField
{
    // Refers to the kernel's own array, so reading through this short-lived wrapper fills the
    // kernel directly.
    uint32_t (&values)[3];
};

template<>
struct SerializeTraits<ThreadGroupSizeField>
{
    static const char* GetTypeString(const ThreadGroupSizeField*) { return "staticvector"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(ThreadGroupSizeField& field, TransferFunction& transfer)
    {
        dynamic_array<uint32_t> stored(kMemTempAlloc);
        if constexpr (TransferFunction::kIsWriting || std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
            stored.assign(field.values, field.values + 3);
        transfer.TransferSTLStyleArray(stored, kNoTransferFlags);
        if constexpr (TransferFunction::kIsReading)
        {
            // With fewer than three stored values the remaining entries keep what they had: a
            // stored pair sets the first two only.
            for (size_t i = 0; i < stored.size() && i < 3; ++i)
                field.values[i] = stored[i];
        }
    }
};

template<class TransferFunction>
void ComputeBufferCounter::Transfer(TransferFunction& transfer)
{
    TRANSFER(bindpoint);
    TRANSFER(offset);
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    TransferComputeName(transfer, generatedName, "generatedName");
    TRANSFER(bindPoint);
    TRANSFER(counter);
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    TRANSFER(cbs);
    TRANSFER(textures);
    TRANSFER(builtinSamplers);
    TRANSFER(inBuffers);
    TRANSFER(outBuffers);
    // The code can have any byte length, so the align flag is given here to let the thread group
    // size after it start at an aligned position.
    TRANSFER_WITH_FLAGS(code, kAlignBytesFlag);
    ThreadGroupSizeField groupSize{threadGroupSize};
    transfer.Transfer(groupSize, "threadGroupSize");
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    TRANSFER(type);
    TRANSFER(offset);
    TRANSFER(arraySize);
    TRANSFER(rowCount);
    TRANSFER(colCount);
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    TRANSFER(byteSize);
    TRANSFER(params);
}

template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    TRANSFER(targetRenderer);
    TRANSFER(targetLevel);
    TRANSFER(kernels);
    TRANSFER(constantBuffers);
    TRANSFER_WITH_FLAGS(resourcesResolved, kAlignBytesFlag);
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // All the records above are reached through this one call: a variant transfers its kernels and
    // constant buffers, and those transfer their resources and parameters.
    transfer.Transfer(m_Variants, "variants");
}

IMPLEMENT_TRANSFERS(ComputeShader)
