/*
 * Tracks the master and the current GL context and carries out window-system work through a table
 * of platform callbacks, which has to be installed before contexts can be created or switched. The
 * master context is created on first request, and the current handle falls back to it when the
 * context it names is destroyed. Switching goes through ActivateGraphicsContext, which makes a
 * context current on the calling thread and then notifies the graphics device. Destroying,
 * reverting and presenting run while the calling thread owns the device. A separate list holds one
 * context entry per display and activates, targets and presents them. The handles are plain
 * file-level variables without a lock.
 */
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// Each callback is tested for null before it is called, so a platform may supply only some of
// them.
GraphicsContextPlatform s_Platform;
GraphicsContextHandle s_MasterContext;
GraphicsContextHandle s_CurrentContext;
int32_t s_MasterLevel;
int32_t s_DefaultLevel = kDefaultRequestedGLLevel;

// ActivateGraphicsContext and RevertToMasterGraphicsContext rely on this test before they cast a
// device to GfxDeviceGLES.
bool IsOpenGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

// Without a callback this reports failure, the same as a switch that the platform refused.
bool PlatformMakeCurrent(void* window, void* context)
{
    return s_Platform.makeCurrent != nullptr && s_Platform.makeCurrent(window, context);
}

// Takes the real device's ownership for the calling thread when another thread holds it.
class OwnershipBracket
{
public:
    OwnershipBracket()
    {
        // m_Device is set only when ownership is taken here, so the destructor never releases
        // ownership that the thread already held.
        if (IsGfxDevice() && !IsRealGfxDeviceThreadOwner())
        {
            m_Device = &GetGfxDevice();
            m_Device->AcquireThreadOwnership();
        }
    }
    ~OwnershipBracket()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    OwnershipBracket(const OwnershipBracket&) = delete;
    OwnershipBracket& operator=(const OwnershipBracket&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

// Deletes the context and frees the record; the current handle falls back to the master.
void FreeContextRecord(GraphicsContextHandle& handle)
{
    // Moves the handle before the record is freed, so that it does not name freed memory. Only the
    // handle changes, no context is made current, and the master may be created by this call.
    if (s_CurrentContext == handle)
        s_CurrentContext = GetMasterGraphicsContext();
    if (s_Platform.deleteContext != nullptr && handle->context != nullptr)
        s_Platform.deleteContext(handle->context);
    handle->window = nullptr;
    handle->context = nullptr;
    delete handle;
    handle = nullptr;
}
}

void SetGraphicsContextPlatform(const GraphicsContextPlatform* platform)
{
    // The table is copied, so the caller's need not stay alive. Null clears all callbacks.
    s_Platform = platform != nullptr ? *platform : GraphicsContextPlatform();
}

// A failed creation leaves the handle null, so the next call tries again. HasMasterGraphicsContext
// tests for a master without creating one.
GraphicsContextHandle GetMasterGraphicsContext()
{
    if (s_MasterContext == nullptr && s_Platform.createMasterGraphicsContext != nullptr)
        s_MasterContext = s_Platform.createMasterGraphicsContext(GetRequestedOrDefaultGLLevel());
    return s_MasterContext;
}

bool HasMasterGraphicsContext() { return s_MasterContext != nullptr; }
void SetMasterGraphicsContext(GraphicsContextHandle handle) { s_MasterContext = handle; }
GraphicsContextHandle GetCurrentGraphicsContext() { return s_CurrentContext; }
void SetCurrentGraphicsContext(GraphicsContextHandle handle) { s_CurrentContext = handle; }
void SetMasterContextGLLevel(int32_t level) { s_MasterLevel = level; }
int32_t GetMasterContextGLLevel() { return s_MasterLevel; }
int32_t GetRequestedOrDefaultGLLevel()
{
    // A requested level of 0 counts as no request and selects the default.
    const int32_t forced = int32_t(GetRequestedGLLevel());
    return forced != 0 ? forced : s_DefaultLevel;
}
void SetDefaultGLLevel(int32_t level) { s_DefaultLevel = level; }

void* GetCurrentWindowSystemContext()
{
    return s_Platform.currentContext != nullptr ? s_Platform.currentContext() : nullptr;
}

void ReleaseGraphicsContextOnThread()
{
    (void)PlatformMakeCurrent(nullptr, nullptr);
}

bool MakeGraphicsContextCurrent(const GraphicsContextRecord& record)
{
    if (PlatformMakeCurrent(record.window, record.context))
        return true;
    PrintConsole("GLContext: failed to activate %p\n", record.context);
    return false;
}

// The handle must not be null. This does not update s_CurrentContext; callers that want the handle
// to follow set it themselves.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotification)
{
    const bool onMain = IsMainThread();
    const bool hasDevice = IsGfxDevice();
    // On the main thread the switch happens while that thread owns the device; ownership is given
    // back before the device is notified.
    if (onMain && hasDevice)
        GetGfxDevice().AcquireThreadOwnership();
    const bool activated = MakeGraphicsContextCurrent(*handle);
    if (onMain && hasDevice)
        GetGfxDevice().ReleaseThreadOwnership();

    if (!skipDeviceNotification && hasDevice)
    {
        // The main thread notifies the device it works with, which may be a client in front of the
        // real one. Other threads go to the real device directly.
        GfxDevice* device = onMain ? &GetGfxDevice() : GetRealGfxDevice();
        if (device != nullptr && IsOpenGLRenderer(device->GetRenderer()))
        {
            // The real device of an OpenGL renderer is the GL device; a client passes the
            // notification on to it by itself.
            if (device == GetRealGfxDeviceUnchecked())
                static_cast<GfxDeviceGLES*>(device)->OnContextActivated(handle);
            else
                device->OnContextActivated();
        }
    }
    return activated;
}

bool ReactivateCurrentGraphicsContext()
{
    return s_CurrentContext != nullptr && ActivateGraphicsContext(s_CurrentContext);
}

bool ActivateMasterGraphicsContext()
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return false;
    }
    return ActivateGraphicsContext(master);
}

void DestroyGraphicsContext(GraphicsContextHandle& handle)
{
    // Null is tested first because GetMasterGraphicsContext would otherwise create a master just
    // to compare it with an empty handle.
    if (handle != nullptr && GetMasterGraphicsContext() == handle)
    {
        // Destroying it would leave the master handle naming a freed record.
        ErrorString("GetMasterGraphicsContext() == contextHandle");
        return;
    }
    if (handle == nullptr)
        return;
    OwnershipBracket ownership;
    FreeContextRecord(handle);
}

// Reads s_MasterContext directly, since the getter would create a master only to delete it.
// FreeContextRecord does not fit here either: its fallback for the current handle is the very
// context being deleted.
void DestroyMasterGraphicsContext()
{
    if (s_MasterContext == nullptr)
        return;
    OwnershipBracket ownership;
    (void)PlatformMakeCurrent(nullptr, nullptr);
    if (s_CurrentContext == s_MasterContext)
        s_CurrentContext = nullptr;
    GraphicsContextHandle master = s_MasterContext;
    // Cleared before the deletion, so a later GetMasterGraphicsContext creates a new master
    // instead of returning the freed one.
    s_MasterContext = nullptr;
    if (s_Platform.deleteContext != nullptr && master->context != nullptr)
        s_Platform.deleteContext(master->context);
    master->window = nullptr;
    master->context = nullptr;
    delete master;
}

// Destroys the current context and leaves the master in its place. The order matters: finish the
// old context's work, switch to the master, then free the old record.
void RevertToMasterGraphicsContext()
{
    OwnershipBracket ownership;
    GraphicsContextHandle old = s_CurrentContext;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (old == master)
        return;
    // With no current context there is nothing to finish or free, so only the handle moves and the
    // master is not activated.
    if (old == nullptr)
    {
        s_CurrentContext = master;
        return;
    }
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // Has to run while the old context is still current, because its pending commands cannot be
    // finished from the master.
    if (IsGfxDevice() && real != nullptr && IsOpenGLRenderer(real->GetRenderer()))
        static_cast<GfxDeviceGLES*>(real)->GetApi().Submit(kGLSubmitFinish);
    if (master != nullptr)
        (void)ActivateGraphicsContext(master);
    FreeContextRecord(old);
    s_CurrentContext = master;
}

void PresentGraphicsContext(GraphicsContextHandle handle)
{
    OwnershipBracket ownership;
    // A null handle neither swaps nor advances the buffer pool's frame.
    if (handle == nullptr)
        return;
    if (s_Platform.prepareForPresent != nullptr)
        s_Platform.prepareForPresent();
    if (s_Platform.swapWindow != nullptr)
        s_Platform.swapWindow(handle->window);
    // One presented frame: the buffer pool learns which of its buffers the GPU may still read.
    AdvanceBufferManagerGLESFrame();
}

// Fills the caller's record with the window and context that the window system reports now.
// Nothing is created or owned, and the record can be given to MakeGraphicsContextCurrent later to
// return to that context.
GraphicsContextRecord& GraphicsContextFromCurrent(GraphicsContextRecord& record)
{
    record.window = s_Platform.screenWindow != nullptr ? s_Platform.screenWindow() : nullptr;
    record.context = GetCurrentWindowSystemContext();
    record.reserved = nullptr;
    return record;
}

DisplayContextList::DisplayContextList() = default;

DisplayContextList::~DisplayContextList()
{
    (void)Clear();
}

// Matches the list to the platform's display count and keeps the entries that remain. Going from
// three displays to one destroys entries 1 and 2 but keeps room for three, so growing back needs
// no allocation. Returns false when there are no displays.
bool DisplayContextList::Resize()
{
    const int32_t count = s_Platform.displayCount != nullptr ? s_Platform.displayCount() : 0;
    for (int32_t i = count; i < m_Size; ++i)
    {
        if (s_Platform.destroyDisplay != nullptr)
            s_Platform.destroyDisplay(m_Entries[i]);
        m_Entries[i] = DisplayContext();
    }
    if (count > m_Capacity)
    {
        DisplayContext* grown = static_cast<DisplayContext*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(DisplayContext) * size_t(count)));
        // Storage grows only when count exceeds the capacity, which is never below m_Size, so the
        // old entries fit.
        for (int32_t i = 0; i < m_Size; ++i)
            grown[i] = m_Entries[i];
        if (m_Entries != nullptr)
            TOVAN_FREE(kMemGfxDevice, m_Entries);
        m_Entries = grown;
        m_Capacity = count;
    }
    for (int32_t i = m_Size; i < count; ++i)
        m_Entries[i] = DisplayContext();
    m_Size = count;
    return m_Size != 0;
}

bool DisplayContextList::Clear()
{
    for (int32_t i = 0; i < m_Size; ++i)
    {
        // Entries that were never activated are passed too, so the callback has to accept one in
        // its default state.
        if (s_Platform.destroyDisplay != nullptr)
            s_Platform.destroyDisplay(m_Entries[i]);
    }
    if (m_Entries != nullptr)
        TOVAN_FREE(kMemGfxDevice, m_Entries);
    // Back to the state of a new list, so Resize can fill it again and the destructor's own Clear
    // finds nothing to free.
    m_Entries = nullptr;
    m_Size = 0;
    m_Capacity = 0;
    return true;
}

bool DisplayContextList::ActivateDisplay(int32_t index)
{
    DisplayInfoGLES info;
    // Index 0 is refused here, although SetRenderTarget accepts it. The order of the tests
    // matters: displayInfo must have filled info before its available field is read.
    if (index <= 0 || index >= m_Size || s_Platform.displayInfo == nullptr || !s_Platform.displayInfo(index, info) || !info.available)
        return false;
    return s_Platform.createDisplay != nullptr && s_Platform.createDisplay(m_Entries[index], info, index);
}

bool DisplayContextList::SetRenderTarget(int32_t index, GfxDevice& device)
{
    // An entry has no window until its display has been created, so it cannot be a target before
    // that.
    if (index < 0 || index >= m_Size || m_Entries[index].window == nullptr)
        return false;
    // The cast is unchecked, so the device passed in must be the GL device. It learns of the
    // display's context before the viewport is set.
    static_cast<GfxDeviceGLES&>(device).OnContextActivated(m_Entries[index].context);
    RectInt rect;
    rect.width = m_Entries[index].width;
    rect.height = m_Entries[index].height;
    device.SetViewport(rect);
    return true;
}

bool DisplayContextList::PresentAll()
{
    bool presented = false;
    for (int32_t i = 0; i < m_Size; ++i)
    {
        if (s_Platform.presentDisplay != nullptr && s_Platform.presentDisplay(m_Entries[i]))
            presented = true;
    }
    // Presenting a display can leave another context current, so the tracked one is activated
    // again, but only if a display was really presented.
    if (presented)
        (void)ActivateGraphicsContext(GetCurrentGraphicsContext());
    return presented;
}
