/*
 * Turns a skinning request into a single dispatch record for the compute shader.
 * SkinOnGpuWithCompute has PrepareSkinningKernelDispatch choose the kernel, gather the property
 * ids and buffer ids and size the dispatch, and passes the record to the hook only if that
 * succeeds. The property ids are the only state kept between calls.
 */
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"

const char kSkinningComputeShaderName[] = "internalskinning.compute";

namespace
{
// The shader's five properties, registered on first use.
struct SkinningPropertyNames
{
    int32_t bones, sourceVertices, sourceSkin, output, vertexCount;
};

const SkinningPropertyNames& PropertyNames()
{
    // The initialisers are matched to the fields by position, so both lists must keep the same
    // order. A local static is initialised once, even when several threads arrive together.
    static const SkinningPropertyNames s_Names = {
        FastPropertyName::FromName("g_mBones").index,
        FastPropertyName::FromName("g_SourceVBO").index,
        FastPropertyName::FromName("g_SourceSkin").index,
        FastPropertyName::FromName("g_MeshVertsOut").index,
        FastPropertyName::FromName("g_VertCount").index,
    };
    return s_Names;
}

ComputeBufferID IdOf(const GfxBuffer* buffer)
{
    // A null buffer gives the same 0 as a buffer without an id, so the caller needs just one test
    // for both.
    return buffer != nullptr ? buffer->GetDesc().bufferId : ComputeBufferID(0);
}
}

int32_t SkinningKernelIndex(uint32_t channelMask, int bonesPerVertex)
{
    // The accepted bits add up to 1 + 2 + 128 = 131. A mask of 3 passes, while 5 fails because bit
    // 2 is set.
    if ((channelMask & kSkinningMaskPosition) == 0 || (channelMask & ~(kSkinningMaskPosition | kSkinningMaskNormal | kSkinningMaskTangent)) != 0)
        return -1;
    const int32_t bones = bonesPerVertex == 2 || bonesPerVertex == 4 ? bonesPerVertex : 1;
    const int32_t tangents = (channelMask & kSkinningMaskTangent) != 0 ? 1 : 0;
    const int32_t normals = (channelMask & kSkinningMaskNormal) != 0 ? 1 : 0;
    // Integer division turns 1, 2 and 4 bones into 0, 1 and 2. Four bones with tangents and
    // normals give 2 * 4 + 2 + 1 = 11, the last kernel.
    return bones / 2 * 4 + tangents * 2 + normals;
}

uint32_t SkinningThreadGroups(uint32_t vertexCount)
{
    // Rounds up: 64 vertices take 1 group, 65 take 2. The sum is 64-bit because adding 63 to a
    // count near the 32-bit limit would wrap.
    return uint32_t((uint64_t(vertexCount) + kSkinningThreadGroupSize - 1) / kSkinningThreadGroupSize);
}

bool PrepareSkinningKernelDispatch(GfxBuffer* source, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer, GfxBuffer* destination,
                                   uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask, SkinningKernelDispatch& dispatch)
{
    const int32_t kernel = SkinningKernelIndex(channelMask, bonesPerVertex);
    if (kernel < 0 || vertexCount == 0)
        return false;
    const SkinningPropertyNames& names = PropertyNames();
    const SkinningKernelBuffer buffers[4] = {
        {names.bones, IdOf(poseBuffer)},
        {names.sourceVertices, IdOf(source)},
        {names.sourceSkin, IdOf(skinBuffer)},
        {names.output, IdOf(destination)},
    };
    // A buffer the shader cannot name by id would leave its binding to whatever ran before.
    for (const SkinningKernelBuffer& buffer : buffers)
        if (buffer.buffer == 0)
            return false;
    // Writing starts only after the last check, which keeps the caller's record unchanged on
    // failure.
    dispatch.kernel = kernel;
    dispatch.vertexCountNameId = names.vertexCount;
    dispatch.vertexCount = vertexCount;
    for (int i = 0; i < 4; ++i)
        dispatch.buffers[i] = buffers[i];
    dispatch.threadGroups = SkinningThreadGroups(vertexCount);
    return true;
}

// The base device skins with the built-in compute shader on every device that runs compute; the
// shader's kernels are dispatched on the calling thread's device, which is the device the skinned
// renderer calls.
void GfxDevice::SkinOnGpuWithCompute(GfxBuffer* source, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer, GfxBuffer* destination,
                                     uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask)
{
    SkinningKernelDispatch dispatch;
    if (PrepareSkinningKernelDispatch(source, skinBuffer, poseBuffer, destination, vertexCount, bonesPerVertex, channelMask, dispatch))
        (void)GetGfxDeviceHooks().dispatchSkinningKernel(dispatch);
}
