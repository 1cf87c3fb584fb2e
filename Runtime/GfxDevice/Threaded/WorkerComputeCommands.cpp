// The render worker's side of the client's compute, read-back, grab and copy commands.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientComputeRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

// Each command reads its payload from the stream in the order it was written, calls the worker's
// real device and returns false, which keeps the loop that runs the commands going. Answers travel
// back through pointers inside the record, here record.destination, so the memory they name has to
// stay valid until the command has run. Program handles that arrive as a bare object pointer are
// wrapped again before the device sees them.
bool ExecuteGetComputeBufferData(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ComputeBufferReadRecord record = stream.ReadValue<ComputeBufferReadRecord>();
    worker.GetRealDevice()->GetComputeBufferData(record.buffer, record.destination, size_t(record.size), size_t(record.offset));
    return false;
}

bool ExecuteReadbackImage(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // The image and the result are dereferenced without a check, so the client has to send both.
    // The outcome is stored as 1 or 0 through record.result.
    const ImageReadbackRecord record = stream.ReadValue<ImageReadbackRecord>();
    const bool read = worker.GetRealDevice()->ReadbackImage(*record.image, record.x, record.y, record.width, record.height, record.destinationX,
                                                            record.destinationY);
    *record.result = read ? 1 : 0;
    return false;
}

bool ExecuteCreateComputeProgram(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // The code is read from the client's memory and the new handle is written back through
    // record.program, so both must outlive the command.
    const ComputeProgramCreateRecord record = stream.ReadValue<ComputeProgramCreateRecord>();
    *record.program = worker.GetRealDevice()->CreateComputeProgram(*record.code);
    return false;
}

bool ExecuteDestroyComputeProgram(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ComputeProgramHandle program;
    // Only the object pointer travels in the stream; the handle around it is rebuilt here.
    program.object = stream.ReadValue<void*>();
    worker.GetRealDevice()->DestroyComputeProgram(program);
    return false;
}

bool ExecuteResolveComputeProgramResources(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ComputeResolveRecord record = stream.ReadValue<ComputeResolveRecord>();
    ComputeProgramHandle program;
    program.object = record.program;
    // The kernel is passed by reference to the client's own object, so what the device resolves
    // into it lands there directly. The update field is an integer in the record, and any value
    // but 0 counts as true.
    worker.GetRealDevice()->ResolveComputeProgramResources(program, *record.kernel, record.update != 0);
    return false;
}

bool ExecuteCreateComputeConstantBuffers(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // The create, destroy and update commands share this record type. Only creation uses count and
    // sizes; the other two read just the buffers pointer.
    const ConstantBufferSetRecord record = stream.ReadValue<ConstantBufferSetRecord>();
    worker.GetRealDevice()->CreateComputeConstantBuffers(record.count, record.sizes, *record.buffers);
    return false;
}

bool ExecuteDestroyComputeConstantBuffers(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ConstantBufferSetRecord record = stream.ReadValue<ConstantBufferSetRecord>();
    worker.GetRealDevice()->DestroyComputeConstantBuffers(*record.buffers);
    return false;
}

bool ExecuteUpdateComputeConstantBuffers(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ConstantBufferSetRecord record = stream.ReadValue<ConstantBufferSetRecord>();
    worker.GetRealDevice()->UpdateComputeConstantBuffers(*record.buffers);
    return false;
}

bool ExecuteUpdateComputeResources(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // All three counts come before the first entry. With counts 2, 1 and 0 the loops read two
    // textures, then one buffer and no image. No tag separates the entries, so this order has to
    // match the writer's exactly.
    const uint32_t textureCount = stream.ReadValue<uint32_t>();
    const uint32_t bufferCount = stream.ReadValue<uint32_t>();
    const uint32_t imageCount = stream.ReadValue<uint32_t>();
    ComputeResourceBindings bindings;
    for (uint32_t i = 0; i < textureCount; ++i)
        bindings.textures.push_back(stream.ReadValue<ComputeTextureResource>());
    for (uint32_t i = 0; i < bufferCount; ++i)
        bindings.buffers.push_back(stream.ReadValue<ComputeBufferResource>());
    for (uint32_t i = 0; i < imageCount; ++i)
        bindings.images.push_back(stream.ReadValue<ComputeImageResource>());
    worker.GetRealDevice()->UpdateComputeResources(bindings);
    return false;
}

bool ExecuteSetComputeUniform(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ComputeProgramHandle program;
    program.object = stream.ReadValue<void*>();
    const ComputeUniformDesc uniform = stream.ReadValue<ComputeUniformDesc>();
    // The size stands before the values because it sets both the length of the temporary buffer
    // and the number of bytes to take from the stream.
    const uint32_t size = stream.ReadValue<uint32_t>();
    dynamic_array<uint8_t> values(kMemDynamicArray);
    // The bytes can stay uninitialized, since they reach the device only after ReadData has
    // reported success.
    values.resize_uninitialized(size);
    // A block whose length differs from the size field is consumed and reported, not applied.
    if (stream.ReadData(values.data(), size, 4, 4096))
        worker.GetRealDevice()->SetComputeUniform(program, uniform, size, values.data());
    return false;
}

bool ExecuteGrabIntoRenderTexture(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const GrabRecord record = stream.ReadValue<GrabRecord>();
    // The client's records are swapped for the device surfaces inside them. A missing record
    // becomes a null handle, and the grab is still passed on with it.
    RenderSurfaceHandle color = record.color != nullptr ? record.color->deviceSurface : nullptr;
    RenderSurfaceHandle depth = record.depth != nullptr ? record.depth->deviceSurface : nullptr;
    worker.GetRealDevice()->GrabIntoRenderTexture(color, depth, record.x, record.y, record.width, record.height);
    return false;
}

bool ExecuteCopyTextureRegion(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // The region goes to the device just as it was recorded; nothing in it is translated here.
    const TextureCopyRegion region = stream.ReadValue<TextureCopyRegion>();
    worker.GetRealDevice()->CopyTextureRegion(region);
    return false;
}
