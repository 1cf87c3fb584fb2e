#pragma once
// The OpenGL contexts the GL device renders with: the process-wide master context (made with the
// main window) and the current one, activation on the calling thread with the device told about
// it, destruction and presentation. Windows and contexts themselves are made by the window layer,
// which sits above this one and reaches it through GraphicsContextPlatform (installed at start).
//
// Threads: the globals are plain variables, changed only by code that owns the real graphics
// device (the ownership bracket below) or before the render thread exists.
#include <cstdint>

class GfxDevice;

// One context and the window it draws to. Made with plain new by the window layer.
struct GraphicsContextRecord
{
    void* window = nullptr;   // the window system's window
    void* context = nullptr;  // the window system's GL context
    void* reserved = nullptr;
};
typedef GraphicsContextRecord* GraphicsContextHandle;

// A secondary display's window and context. A zeroed record is the empty state.
struct DisplayContext
{
    int32_t displayIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    GraphicsContextHandle context = nullptr;
    void* window = nullptr;
};

struct DisplayInfoGLES
{
    int32_t width = 0;
    int32_t height = 0;
    bool available = false;
};

// What this module needs of the window layer. Every member may be null: a missing one does
// nothing, answers null, false or 0.
struct GraphicsContextPlatform
{
    // Makes (window, context) current on the calling thread; (null, null) leaves none current.
    bool (*makeCurrent)(void* window, void* context);
    void (*deleteContext)(void* context);
    void (*swapWindow)(void* window);
    // The GL context current on the calling thread, null when none.
    void* (*currentContext)();
    // The screen manager's window.
    void* (*screenWindow)();
    // The screen manager's step before a present (blits a downscaled back buffer).
    void (*prepareForPresent)();
    // Asked for a master when there is none; on this platform it usually makes nothing.
    GraphicsContextHandle (*createMasterGraphicsContext)(int32_t level);
    int32_t (*displayCount)();
    bool (*displayInfo)(int32_t index, DisplayInfoGLES& info);
    // Creates the window and context of a display entry; true when it has one afterwards.
    bool (*createDisplay)(DisplayContext& entry, const DisplayInfoGLES& info, int32_t index);
    void (*destroyDisplay)(DisplayContext& entry);
    // Presents a display entry; true when it presented something.
    bool (*presentDisplay)(DisplayContext& entry);
};
// Null restores the empty set.
void SetGraphicsContextPlatform(const GraphicsContextPlatform* platform);

const int32_t kDefaultRequestedGLLevel = 12;

GraphicsContextHandle GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle handle);
void SetMasterContextGLLevel(int32_t level);
int32_t GetMasterContextGLLevel();
// The level forced at start (GetRequestedGLLevel of the device selection), else the default
// level: 12 until a GL device's Init stores its own.
int32_t GetRequestedOrDefaultGLLevel();
void SetDefaultGLLevel(int32_t level);

// Makes the context current on the calling thread and, unless skipped, tells an OpenGL device.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotification = false);
bool MakeGraphicsContextCurrent(const GraphicsContextRecord& record);
bool ReactivateCurrentGraphicsContext();
bool ActivateMasterGraphicsContext();
// Refuses the master (logs and keeps it); otherwise destroys the context and nulls the handle.
void DestroyGraphicsContext(GraphicsContextHandle& handle);
void DestroyMasterGraphicsContext();
void RevertToMasterGraphicsContext();
void PresentGraphicsContext(GraphicsContextHandle handle);
GraphicsContextRecord& GraphicsContextFromCurrent(GraphicsContextRecord& record);
// Leaves no context current on the calling thread.
void ReleaseGraphicsContextOnThread();
// The window system's context current on the calling thread, null when none.
void* GetCurrentWindowSystemContext();

// One DisplayContext per display, owned by the GL device and indexed by display index.
class DisplayContextList
{
public:
    DisplayContextList();
    ~DisplayContextList();
    DisplayContextList(const DisplayContextList&) = delete;
    DisplayContextList& operator=(const DisplayContextList&) = delete;

    bool Resize();
    bool Clear();
    bool ActivateDisplay(int32_t index);
    bool SetRenderTarget(int32_t index, GfxDevice& device);
    bool PresentAll();
    int32_t Size() const { return m_Size; }
    const DisplayContext& At(int32_t index) const { return m_Entries[index]; }

private:
    DisplayContext* m_Entries = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
};
