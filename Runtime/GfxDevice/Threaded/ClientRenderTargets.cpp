// The client's render surfaces and targets: it hands out its own surface records, keeps the bound
// targets itself and answers every target query from that copy, without the worker.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Null is accepted, so callers can walk the target slots without testing for empty ones.
void SetContentsState(RenderSurfaceBase* surface, int32_t state)
{
    if (surface != nullptr)
        ClientSurfaceOf(surface)->contentsState = state;
}

// The description, extra word and contents state travel together; the device surface stays.
void CopyClientDescription(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Both arguments must be client records: the casts reach fields beyond the 32-byte
    // description, which a device surface does not have in this layout. Keeping the destination's
    // device pointer lets a record take a new description without losing the object it owns.
    ClientRenderSurface* to = ClientSurfaceOf(destination);
    const ClientRenderSurface* from = reinterpret_cast<const ClientRenderSurface*>(source);
    to->description = from->description;
    to->extraWord = from->extraWord;
    to->contentsState = from->contentsState;
}
}

bool GfxDeviceClient::IsCollectingStats() const
{
    // The cast is needed because GetFrameStats is called on a non-const device. This answer
    // decides whether contents states are updated by target changes, clears and draws.
    return const_cast<GfxDeviceClient*>(this)->GetFrameStats().timerRunning;
}

// Colour and depth records have the same 48-byte layout, so the argument makes no difference.
size_t GfxDeviceClient::GetRenderSurfaceSize(bool) { return sizeof(ClientRenderSurface); }

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    // The record is made first in both modes, since the queued command carries its address. The
    // caller can use the record at once, while the worker fills in the device surface later, in
    // stream order.
    RenderSurfaceBase* record = AllocateClientSurfaceRecord(color);
    if (!m_Serializing)
    {
        ClientSurfaceOf(record)->deviceSurface = m_Real->AllocRenderSurface(color);
        return record;
    }
    BeginCommand(kGfxCommandAllocRenderSurface);
    m_CurrentStream->WriteValue(AllocSurfaceRecord{ClientSurfaceOf(record), uint8_t(color ? 1 : 0)});
    return record;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (m_Serializing)
    {
        // The worker frees the record after the device surface.
        BeginCommand(kGfxCommandDeallocRenderSurface);
        // From here the record belongs to the worker, and the client must not touch it again.
        m_CurrentStream->WriteValue(ClientSurfaceOf(surface));
        return;
    }
    // The device surface goes first because the record holds the only pointer used to reach it
    // here.
    if (RenderSurfaceBase* device = DeviceSurfaceOf(surface))
        m_Real->DeallocRenderSurface(device);
    TOVAN_FREE(kMemGfxThread, surface);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // The client's record changes immediately in both modes, so later queries and creation
    // commands on this thread see the new description.
    CopyClientDescription(destination, source);
    GFX_CLIENT_DISPATCH(CopyRenderSurfaceDesc, destination, source);
}

namespace
{
// The device surface takes the record's description before the real device creates it.
void CopyDescriptionToDevice(RenderSurfaceBase* record)
{
    // Only the common description is assigned. A record without a device surface is left alone.
    if (RenderSurfaceBase* device = DeviceSurfaceOf(record))
        *device = ClientSurfaceOf(record)->description;
}

// The worker gives the device surface the description as it was when the command was recorded:
// the client goes on changing its record (the pending load and store actions of each binding)
// while the worker runs behind it, so the worker never reads the record itself.
void WriteSurfaceCreateRecord(GfxCommandStream& stream, RenderSurfaceBase* surface, int32_t format)
{
    // The reader must take the record first and the 32-byte description after it.
    stream.WriteValue(SurfaceCreateRecord{ClientSurfaceOf(surface), format});
    stream.WriteValue(ClientSurfaceOf(surface)->description);
}
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (!m_Serializing)
    {
        CopyDescriptionToDevice(surface);
        return m_Real->CreateColorSurfacePlatform(DeviceSurfaceOf(surface), format);
    }
    BeginCommand(kGfxCommandCreateColorSurfacePlatform);
    WriteSurfaceCreateRecord(*m_CurrentStream, surface, format);
    // True means that the command was recorded. The real device's result is not known yet, unlike
    // on the direct path, which returns it.
    return true;
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (!m_Serializing)
    {
        CopyDescriptionToDevice(surface);
        return m_Real->CreateDepthSurfacePlatform(DeviceSurfaceOf(surface), depthFormat);
    }
    BeginCommand(kGfxCommandCreateDepthSurfacePlatform);
    // The record's format field carries the depth format here.
    WriteSurfaceCreateRecord(*m_CurrentStream, surface, depthFormat);
    return true;
}

void GfxDeviceClient::AliasRenderSurface(TextureID oldTexture, RenderSurfaceBase* surface)
{
    if (!m_Serializing)
    {
        CopyDescriptionToDevice(surface);
        m_Real->AliasRenderSurface(oldTexture, DeviceSurfaceOf(surface));
        return;
    }
    BeginCommand(kGfxCommandAliasRenderSurface);
    // The format field carries the old texture id here, so the reader has to convert it back to a
    // texture id.
    WriteSurfaceCreateRecord(*m_CurrentStream, surface, int32_t(oldTexture));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    ClientRenderSurface* record = ClientSurfaceOf(surface);
    // Both changes are made on the client's record before the modes part. The untracked state
    // keeps SetRenderTargetsImpl from later marking the surface as left with contents.
    record->contentsState = kSurfaceContentsUntracked;
    record->description.loadAction = kRenderTargetDontCare;
    if (m_Serializing)
    {
        BeginCommand(kGfxCommandDiscardContents);
        m_CurrentStream->WriteValue(record);
        return;
    }
    // The real device takes the handle by reference, so it gets a local one and cannot alter the
    // pointer stored in the record.
    RenderSurfaceHandle device = record->deviceSurface;
    m_Real->DiscardContents(device);
}

void GfxDeviceClient::SetSurfaceLoadAction(int)
{
    // The action passed in is not used: the call only resets contents tracking. Unused slots are
    // null and are skipped.
    for (RenderSurfaceBase* surface : m_ActiveColor)
        SetContentsState(surface, kSurfaceContentsUntracked);
    SetContentsState(m_ActiveDepth, kSurfaceContentsUntracked);
}

void GfxDeviceClient::SurfaceResolveHook(RenderSurfaceHandle surface)
{
    SetContentsState(surface, kSurfaceContentsUntracked);
}

void* GfxDeviceClient::GetNativeRenderBufferPointer(RenderSurfaceHandle surface)
{
    // The result is the device surface object held by the record, or null for a null handle.
    return DeviceSurfaceOf(surface);
}

// Surfaces are made and destroyed through the client's own records.
RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension,
                                                              int format, uint32_t createFlags)
{
    // The qualified name picks the base implementation; an unqualified call would come straight
    // back to this override.
    return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, createFlags);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, int dimension,
                                                              int format, uint32_t createFlags)
{
    return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, depth, dimension, format, createFlags);
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    GfxDevice::DestroyRenderSurface(surface);
}

// ---- targets ----

void GfxDeviceClient::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    // The count is brought into range before it bounds the loops: -1 becomes 0, and anything above
    // the maximum becomes the maximum.
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
    // Zero-filling leaves null in the slots past count, which clears targets of the previous setup
    // and lets the loops over all slots skip them.
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = setup.color[i];
    // This must run before the new targets are stored, since it compares old with new. Going from
    // A, B to A, C marks B as left bound if it had been cleared or drawn, while A keeps its state.
    // The comparison is by slot, so a surface that moves to another slot also counts as leaving.
    if (IsCollectingStats())
    {
        // A surface that leaves the targets with contents keeps them.
        for (int i = 0; i < kMaxColorRenderTargets; ++i)
            if ((i >= count || m_ActiveColor[i] != colors[i]) && m_ActiveColor[i] != nullptr &&
                ClientSurfaceOf(m_ActiveColor[i])->contentsState != kSurfaceContentsUntracked)
                ClientSurfaceOf(m_ActiveColor[i])->contentsState = kSurfaceContentsLeftBound;
        if (m_ActiveDepth != setup.depth && m_ActiveDepth != nullptr && ClientSurfaceOf(m_ActiveDepth)->contentsState != kSurfaceContentsUntracked)
            ClientSurfaceOf(m_ActiveDepth)->contentsState = kSurfaceContentsLeftBound;
    }
    memcpy(m_ActiveColor, colors, sizeof(colors));
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = setup.colorCount;

    // Only the first colour target is compared with the depth target, and a back buffer is exempt.
    // A mismatch is reported, but the binding still goes ahead.
    RenderSurfaceBase* const color0 = m_ActiveColor[0];
    if (color0 != nullptr && !color0->backBuffer && m_ActiveDepth != nullptr &&
        (color0->width != m_ActiveDepth->width || color0->height != m_ActiveDepth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");

    if (m_Serializing)
    {
        BeginCommand(kGfxCommandSetRenderTargetsImpl);
        // The setup is written with client records in it, so the reader has to swap them for
        // device surfaces, as the direct path below does.
        m_CurrentStream->WriteValue(setup);
        EndCommand(kAfterPublish);
        return;
    }
    // The swap is done on a copy, because the caller's setup must keep naming client records.
    RenderSurfaceSetup real = setup;
    for (int i = 0; i < count; ++i)
    {
        // A null slot and a record without a device surface both fall back to the real device's
        // back buffer.
        RenderSurfaceBase* device = DeviceSurfaceOf(setup.color[i]);
        real.color[i] = device != nullptr ? device : m_Real->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = DeviceSurfaceOf(setup.depth);
    real.depth = depth != nullptr ? depth : m_Real->GetBackBufferDepthSurface();
    m_Real->SetRenderTargets(real);
}

// Outside a render pass, where the sub-pass is -1, the stored targets answer. Inside one, the
// index goes through two tables: if the sub-pass lists colour attachments 2 and 0, index 0 yields
// the surface of the pass's attachment 2.
RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    const int subPass = GetCurrentSubPass();
    if (subPass == -1)
        return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
    // The index is used as a subscript below, so it is checked against the sub-pass's own count.
    if (index < 0 || index >= GetActiveRenderTargetCount())
        return nullptr;
    const RenderPassSetup& pass = GetRenderPassState().pass;
    const int32_t attachment = pass.subPasses[size_t(subPass)].colorAttachments[size_t(index)];
    return pass.attachments[size_t(attachment)].surface;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface()
{
    if (GetCurrentSubPass() == -1)
        return m_ActiveDepth;
    const RenderPassSetup& pass = GetRenderPassState().pass;
    // Depth is chosen for the whole pass, not per sub-pass, and -1 means that the pass has none.
    return pass.depthAttachment == -1 ? nullptr : pass.attachments[size_t(pass.depthAttachment)].surface;
}

int GfxDeviceClient::GetActiveRenderTargetCount()
{
    const int subPass = GetCurrentSubPass();
    if (subPass == -1)
        return m_ActiveColorCount;
    return int(GetRenderPassState().pass.subPasses[size_t(subPass)].colorAttachments.size());
}

int GfxDeviceClient::GetActiveRenderSurfaces(RenderSurfaceHandle* colors, RenderSurfaceHandle* depth)
{
    return GfxDevice::GetActiveRenderSurfaces(colors, depth);
}

// A record made before its size was known (a back buffer) answers its device surface's size.
int GfxDeviceClient::GetActiveRenderTargetWidth()
{
    const RenderSurfaceBase* color0 = m_ActiveColor[0];
    // Only colour slot 0 is asked, so a depth-only setup answers 0.
    if (color0 == nullptr)
        return 0;
    if (color0->width != 0)
        return color0->width;
    // A record of width 0 whose device surface is 1920 wide answers 1920, and 0 remains if there
    // is no device surface either.
    const RenderSurfaceBase* device = DeviceSurfaceOf(color0);
    return device != nullptr ? device->width : 0;
}

int GfxDeviceClient::GetActiveRenderTargetHeight()
{
    const RenderSurfaceBase* color0 = m_ActiveColor[0];
    if (color0 == nullptr)
        return 0;
    // Height is tested separately from width, so either one can come from the device surface.
    if (color0->height != 0)
        return color0->height;
    const RenderSurfaceBase* device = DeviceSurfaceOf(color0);
    return device != nullptr ? device->height : 0;
}

bool GfxDeviceClient::IsRenderingToBackBuffer()
{
    // Slot 0 alone decides. The flag is set on the client's own back-buffer records by
    // SetBackBufferSurfaces.
    return m_ActiveColor[0] != nullptr && m_ActiveColor[0]->backBuffer;
}

// Callers get the client's records. Context activation and SetBackBufferSurfaces update these in
// place, so a handle held by a caller stays the same across both.
RenderSurfaceHandle GfxDeviceClient::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceHandle GfxDeviceClient::GetBackBufferDepthSurface() { return m_BackBufferDepth; }

void GfxDeviceClient::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GFX_CLIENT_DISPATCH(SetBackBufferSurfaces, color, depth);
    if (color != nullptr)
    {
        CopyClientDescription(m_BackBufferColor, color);
        // The copy has just overwritten the flag with the source's value, so it must be set
        // afterwards. A null argument leaves the matching record unchanged.
        m_BackBufferColor->backBuffer = true;
    }
    if (depth != nullptr)
    {
        CopyClientDescription(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

void GfxDeviceClient::OnContextActivated()
{
    if (m_Serializing)
    {
        // The worker re-points the back-buffer records before it acknowledges.
        BeginCommand(kGfxCommandOnContextActivated);
        m_CurrentStream->WriteValue(ContextActivatedRecord{0, ClientSurfaceOf(m_BackBufferColor), ClientSurfaceOf(m_BackBufferDepth)});
        // Because of the wait, the records already name the current device surfaces on return, as
        // they do after the direct path.
        EndCommand(kAfterPublish | kAfterWait);
        return;
    }
    m_Real->OnContextActivated();
    // These are read only after activation, so that the records take the surfaces the real device
    // has then.
    ClientSurfaceOf(m_BackBufferColor)->deviceSurface = m_Real->GetBackBufferColorSurface();
    ClientSurfaceOf(m_BackBufferDepth)->deviceSurface = m_Real->GetBackBufferDepthSurface();
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float* color, float depth, uint32_t stencil)
{
    if (IsCollectingStats())
    {
        // Bit 1 marks the colour targets, and either bit of 6 marks the depth surface: flags of 7
        // mark both, flags of 4 only depth.
        if ((clearFlags & 1) != 0)
            for (RenderSurfaceBase* surface : m_ActiveColor)
                SetContentsState(surface, kSurfaceContentsCleared);
        if ((clearFlags & 6) != 0)
            SetContentsState(m_ActiveDepth, kSurfaceContentsCleared);
    }
    if (!m_Serializing)
    {
        m_Real->Clear(clearFlags, color, depth, stencil);
        return;
    }
    // A null colour is recorded as four zeros. The values are copied into the record, so the
    // caller's array need not outlive the call.
    ClearRecord record = {clearFlags, {0, 0, 0, 0}, depth, stencil};
    if (color != nullptr)
        memcpy(record.color, color, sizeof(record.color));
    BeginCommand(kGfxCommandClear);
    m_CurrentStream->WriteValue(record);
    EndCommand(kAfterPublish);
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (!IsCollectingStats())
        return;
    // Drawn replaces cleared here, and SetRenderTargetsImpl turns it into left bound when the
    // surface leaves its slot.
    for (RenderSurfaceBase* surface : m_ActiveColor)
        SetContentsState(surface, kSurfaceContentsDrawn);
    SetContentsState(m_ActiveDepth, kSurfaceContentsDrawn);
}
