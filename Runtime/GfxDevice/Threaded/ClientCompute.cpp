// The client's compute and read-back operations. Those that answer the caller (program creation,
// reflection, constant-buffer ids, buffer and image read-backs) write their command with the
// addresses of the caller's arguments and wait for the worker; the resources of a dispatch are
// copied into the stream. While a display list is recorded nobody waits for its commands, so the
// answering operations then take the real device over for the call.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientComputeRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"

namespace
{
// More resources than any program binds: a larger list is refused rather than streamed.
const size_t kMaxComputeResources = 1024;
// Far more than any uniform holds (a 4 x 4 matrix array of 1024 entries): the bytes are streamed.
const size_t kMaxComputeUniformBytes = 64 * 1024;
}

bool GfxDeviceClient::WritesAnsweredCommand() const
{
    return m_Serializing && m_CurrentStream == m_LiveStream;
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::GetComputeBufferData, buffer, destination, size, offset);
    BeginCommand(kGfxCommandGetComputeBufferData);
    m_CurrentStream->WriteValue(ComputeBufferReadRecord{buffer, 0, destination, uint64_t(size), uint64_t(offset)});
    EndCommand(kAfterPublish | kAfterWait);
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::ReadbackImage, image, x, y, width, height, destinationX, destinationY);
    uint8_t result = 0;
    BeginCommand(kGfxCommandReadbackImage);
    m_CurrentStream->WriteValue(ImageReadbackRecord{&image, &result, x, y, width, height, destinationX, destinationY});
    EndCommand(kAfterPublish | kAfterWait);
    return result != 0;
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const ComputeProgramCode& code)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::CreateComputeProgram, code);
    ComputeProgramHandle program;
    BeginCommand(kGfxCommandCreateComputeProgram);
    m_CurrentStream->WriteValue(ComputeProgramCreateRecord{&code, &program});
    EndCommand(kAfterPublish | kAfterWait | kAfterNotCacheable);
    return program;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!m_Serializing)
        return m_Real->DestroyComputeProgram(program);
    if (program.object == nullptr)
        return;
    BeginCommand(kGfxCommandDestroyComputeProgram);
    m_CurrentStream->WriteValue(program.object);
    EndCommand(kAfterNothing);
    program = ComputeProgramHandle();
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel, bool update)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::ResolveComputeProgramResources, program, kernel, update);
    BeginCommand(kGfxCommandResolveComputeProgramResources);
    m_CurrentStream->WriteValue(ComputeResolveRecord{program.object, &kernel, update ? 1u : 0u, 0});
    EndCommand(kAfterPublish | kAfterWait);
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferSet& buffers)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::CreateComputeConstantBuffers, count, sizes, buffers);
    BeginCommand(kGfxCommandCreateComputeConstantBuffers);
    m_CurrentStream->WriteValue(ConstantBufferSetRecord{&buffers, sizes, count, 0});
    EndCommand(kAfterPublish | kAfterWait);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::DestroyComputeConstantBuffers, buffers);
    BeginCommand(kGfxCommandDestroyComputeConstantBuffers);
    m_CurrentStream->WriteValue(ConstantBufferSetRecord{&buffers, nullptr, 0, 0});
    EndCommand(kAfterPublish | kAfterWait);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    // The buffers' bytes stay the caller's until the worker has uploaded them.
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::UpdateComputeConstantBuffers, buffers);
    BeginCommand(kGfxCommandUpdateComputeConstantBuffers);
    m_CurrentStream->WriteValue(ConstantBufferSetRecord{&buffers, nullptr, 0, 0});
    EndCommand(kAfterPublish | kAfterWait);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    if (!m_Serializing)
        return m_Real->UpdateComputeResources(bindings);
    if (bindings.textures.size() > kMaxComputeResources || bindings.buffers.size() > kMaxComputeResources ||
        bindings.images.size() > kMaxComputeResources)
    {
        ErrorStringFormat("UpdateComputeResources: more than %d resources of one kind are not bound", int(kMaxComputeResources));
        return;
    }
    BeginCommand(kGfxCommandUpdateComputeResources);
    m_CurrentStream->WriteValue(uint32_t(bindings.textures.size()));
    m_CurrentStream->WriteValue(uint32_t(bindings.buffers.size()));
    m_CurrentStream->WriteValue(uint32_t(bindings.images.size()));
    for (const ComputeTextureResource& texture : bindings.textures)
        m_CurrentStream->WriteValue(texture);
    for (const ComputeBufferResource& buffer : bindings.buffers)
        m_CurrentStream->WriteValue(buffer);
    for (const ComputeImageResource& image : bindings.images)
        m_CurrentStream->WriteValue(image);
    EndCommand(kAfterNothing);
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDesc& uniform, size_t size, const void* data)
{
    if (!m_Serializing)
        return m_Real->SetComputeUniform(program, uniform, size, data);
    // The values are copied: the caller may change them as soon as this returns.
    if (size > kMaxComputeUniformBytes || (data == nullptr && size != 0))
    {
        ErrorStringFormat("SetComputeUniform: %zu bytes cannot be set on a uniform", size);
        return;
    }
    BeginCommand(kGfxCommandSetComputeUniform);
    m_CurrentStream->WriteValue(program.object);
    m_CurrentStream->WriteValue(uniform);
    m_CurrentStream->WriteValue(uint32_t(size));
    (void)m_CurrentStream->WriteData(data, uint32_t(size), 4, 4096);
    EndCommand(kAfterNothing);
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    if (!m_Serializing)
        return m_Real->GrabIntoRenderTexture(DeviceSurfaceOf(color), DeviceSurfaceOf(depth), x, y, width, height);
    // The device surfaces may be made by the worker later: it looks them up when it grabs.
    BeginCommand(kGfxCommandGrabIntoRenderTexture);
    m_CurrentStream->WriteValue(GrabRecord{ClientSurfaceOf(color), ClientSurfaceOf(depth), x, y, width, height});
    EndCommand(kAfterPublish);
}

void GfxDeviceClient::CopyTextureRegion(const TextureCopyRegion& region)
{
    if (!ShouldQueue(kRuleTS))
        return m_Real->CopyTextureRegion(region);
    BeginCommand(kGfxCommandCopyTextureRegion);
    m_CurrentStream->WriteValue(region);
    EndCommand(kAfterNotCacheable);
}
