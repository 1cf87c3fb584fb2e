// The render worker's side of render surfaces, targets and passes: client records in the payload
// become the device surfaces inside them.
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The device surface takes the description recorded with the command (the client's record may
// have changed since) before it is created; a failure marks both.
bool CreateSurfaceFromRecord(GfxDeviceWorker& worker, GfxCommandStream& stream, bool color)
{
    // Both values are read before the null check, so an early return still leaves the stream at
    // the next command.
    const SurfaceCreateRecord record = stream.ReadValue<SurfaceCreateRecord>();
    const RenderSurfaceBase description = stream.ReadValue<RenderSurfaceBase>();
    ClientRenderSurface* client = record.surface;
    if (client == nullptr || client->deviceSurface == nullptr)
        return false;
    RenderSurfaceBase* device = client->deviceSurface;
    *device = description;
    // The format field is handed on unchanged, and the color flag alone picks which of the two
    // creation calls receives it.
    GfxDevice& real = *worker.GetRealDevice();
    const bool created = color ? real.CreateColorSurfacePlatform(device, record.format) : real.CreateDepthSurfacePlatform(device, record.format);
    if (!created)
    {
        // The device surface holds its own copy of the description, so a flag set on one side
        // would not show on the other.
        device->flags |= kSurfaceCreateFailedPlaceholder;
        client->description.flags |= kSurfaceCreateFailedPlaceholder;
    }
    return false;
}
}

bool ExecuteClear(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ClearRecord record = stream.ReadValue<ClearRecord>();
    worker.GetRealDevice()->Clear(record.flags, record.color, record.depth, record.stencil);
    return false;
}

bool ExecuteCreateColorSurfacePlatform(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return CreateSurfaceFromRecord(worker, stream, true);
}

bool ExecuteCreateDepthSurfacePlatform(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return CreateSurfaceFromRecord(worker, stream, false);
}

bool ExecuteAliasRenderSurface(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // Aliasing reuses the record of surface creation, but here its format field carries the
    // texture ID that the surface is to alias. As in creation, the description is read before any
    // check to keep the stream in step.
    const SurfaceCreateRecord record = stream.ReadValue<SurfaceCreateRecord>();
    const RenderSurfaceBase description = stream.ReadValue<RenderSurfaceBase>();
    if (record.surface == nullptr || record.surface->deviceSurface == nullptr)
        return false;
    *record.surface->deviceSurface = description;
    worker.GetRealDevice()->AliasRenderSurface(TextureID(record.format), record.surface->deviceSurface);
    return false;
}

bool ExecuteDiscardContents(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ClientRenderSurface* record = stream.ReadValue<ClientRenderSurface*>();
    // A null record is not skipped: the device is still called, with a null surface.
    RenderSurfaceHandle device = record != nullptr ? record->deviceSurface : nullptr;
    worker.GetRealDevice()->DiscardContents(device);
    return false;
}

bool ExecuteSetRenderTargetsImpl(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    // This is a local copy, so its client surfaces can be replaced in place before the device gets
    // it.
    RenderSurfaceSetup setup = stream.ReadValue<RenderSurfaceSetup>();
    GfxDevice& real = *worker.GetRealDevice();
    // A count of -1 gives 0 and one above kMaxColorRenderTargets gives that maximum, so the loop
    // touches no entry beyond the last allowed target.
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* device = DeviceSurfaceOf(setup.color[i]);
        // A slot without a device surface stands for the back buffer, so it takes the real
        // device's own color surface; depth is treated the same way below.
        setup.color[i] = device != nullptr ? device : real.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = DeviceSurfaceOf(setup.depth);
    setup.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    real.SetRenderTargets(setup);
    return false;
}

// The client waits while the back-buffer records are re-pointed.
bool ExecuteOnContextActivated(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const ContextActivatedRecord record = stream.ReadValue<ContextActivatedRecord>();
    GfxDevice& real = *worker.GetRealDevice();
    // Activation comes first, so that the surfaces asked for below are those the device has with
    // the context active. Either record may be missing and is then left out.
    real.OnContextActivated();
    if (record.backBufferColor != nullptr)
        record.backBufferColor->deviceSurface = real.GetBackBufferColorSurface();
    if (record.backBufferDepth != nullptr)
        record.backBufferDepth->deviceSurface = real.GetBackBufferDepthSurface();
    return false;
}

bool ExecuteAllocRenderSurface(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const AllocSurfaceRecord record = stream.ReadValue<AllocSurfaceRecord>();
    // The new surface is stored in the client's record, where the later creation, target and
    // discard commands look for it. A null record allocates nothing.
    if (record.surface != nullptr)
        record.surface->deviceSurface = worker.GetRealDevice()->AllocRenderSurface(record.color != 0);
    return false;
}

bool ExecuteDeallocRenderSurface(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ClientRenderSurface* record = stream.ReadValue<ClientRenderSurface*>();
    if (record == nullptr)
        return false;
    // The device surface has to go before the record, which holds the only pointer to it used
    // here. After this command nothing in the stream may name the record again.
    if (record->deviceSurface != nullptr)
        worker.GetRealDevice()->DeallocRenderSurface(record->deviceSurface);
    TOVAN_FREE(kMemGfxThread, record);
    return false;
}

namespace
{
// Reads a 64-bit count followed by that many 32-bit indices: a count of 3 is followed by 12 bytes.
void ReadIndexList(GfxCommandStream& stream, dynamic_array<int32_t>& indices)
{
    const uint64_t count = stream.ReadValue<uint64_t>();
    const uint8_t* bytes = stream.ReadBytes(uint32_t(count * sizeof(int32_t)));
    // Emptying the list first means that a count of 0 or a failed read leaves it empty instead of
    // keeping old indices.
    indices.clear_dealloc();
    if (count != 0 && bytes != nullptr)
    {
        indices.resize_uninitialized(size_t(count));
        memcpy(indices.data(), bytes, size_t(count) * sizeof(int32_t));
    }
}
}

bool ExecuteBeginRenderPassImpl(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    RenderPassSetup setup;
    // The payload order is fixed: the sub-pass count, then for each sub-pass its inputs, color
    // attachments and read-only depth byte, then the attachment count, the attachments and the
    // depth index.
    const uint64_t subPassCount = stream.ReadValue<uint64_t>();
    // The elements must be constructed, since ReadIndexList works on the dynamic arrays inside
    // them.
    setup.subPasses.resize_initialized(size_t(subPassCount));
    for (SubPassDesc& sub : setup.subPasses)
    {
        ReadIndexList(stream, sub.inputs);
        ReadIndexList(stream, sub.colorAttachments);
        sub.readOnlyDepth = stream.ReadValue<uint8_t>() != 0;
    }
    const uint64_t attachmentCount = stream.ReadValue<uint64_t>();
    if (attachmentCount != 0)
    {
        // The padding is skipped only when attachments follow, so the writer must align under the
        // same condition. Otherwise the depth index would be read from the wrong place.
        stream.AlignRead(8);
        const uint8_t* bytes = stream.ReadBytes(uint32_t(attachmentCount * sizeof(RenderPassSetup::Attachment)));
        if (bytes != nullptr)
        {
            setup.attachments.resize_uninitialized(size_t(attachmentCount));
            // Attachments are copied as raw bytes, so the type must not gain members that own
            // memory or need a constructor. The cast to void* tells the compiler that the byte
            // copy is intended.
            memcpy(static_cast<void*>(setup.attachments.data()), bytes, size_t(attachmentCount) * sizeof(RenderPassSetup::Attachment));
        }
    }
    setup.depthAttachment = stream.ReadValue<int32_t>();
    // Up to here the attachments still name client surfaces. Each must be replaced before
    // BeginRenderPass, because the real device works on its own surfaces.
    for (RenderPassSetup::Attachment& attachment : setup.attachments)
        attachment.surface = DeviceSurfaceOf(attachment.surface);
    worker.GetRealDevice()->BeginRenderPass(setup);
    return false;
}

// The command has no payload, so the stream is not touched; the same holds for the end of the
// pass.
bool ExecuteNextSubPassImpl(GfxDeviceWorker& worker, GfxCommandStream&)
{
    worker.GetRealDevice()->NextSubPass();
    return false;
}

bool ExecuteEndRenderPassImpl(GfxDeviceWorker& worker, GfxCommandStream&)
{
    worker.GetRealDevice()->EndRenderPass();
    return false;
}
