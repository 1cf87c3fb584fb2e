/*
 * Keeps a fixed table of the displays the window system reports, and creates, presents and tears
 * down output windows for them. InitDisplayList fills the table and hands function pointers to the
 * screen code and the frame, so that their later queries read the live table. DisplayActivate then
 * turns on further displays through the screen manager and the graphics device. The window
 * functions keep their state in the caller's DisplayOutputWindow, which InitDisplayWindow has to
 * clear before CreateDisplayWindow sees it.
 */
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Runtime/Settings/DisplayActivation.h"
#include <cstring>
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/GfxDeviceShared/RendererType.h"

namespace
{
DisplayInfo s_Displays[kMaxDisplays];
int32_t s_DisplayCount = 0;

bool InTable(int32_t index)
{
    return index >= 0 && index < s_DisplayCount;
}

int32_t TableDisplayCount()
{
    return s_DisplayCount;
}

bool TableDisplaySize(int32_t display, int32_t* width, int32_t* height)
{
    if (!InTable(display))
        return false;
    *width = s_Displays[display].renderingWidth;
    *height = s_Displays[display].renderingHeight;
    return true;
}
}

bool InitDisplayList(int32_t renderer)
{
    // With the null renderer the table and the hooks stay as they were.
    if (renderer == kGfxRendererNull)
        return false;
    WindowSystem* system = GetWindowSystem();
    int32_t count = system != nullptr ? system->GetDisplayCount() : 0;
    // Only the first displays have records; the count says no more than the table holds.
    s_DisplayCount = count < 0 ? 0 : (count > kMaxDisplays ? kMaxDisplays : count);
    // Without a window system the count is 0, so the loop never uses the null pointer.
    for (int32_t i = 0; i < s_DisplayCount; ++i)
    {
        DisplayInfo& info = s_Displays[i];
        memset(&info, 0, sizeof(info));
        DisplayBounds bounds;
        // A display without bounds keeps a zero size.
        if (!system->GetDisplayBounds(i, &bounds))
            bounds = DisplayBounds();
        info.displayIndex = i;
        info.windowSystemDisplayIndex = i;
        info.systemWidth = info.renderingWidth = bounds.width;
        info.systemHeight = info.renderingHeight = bounds.height;
        info.originX = info.renderingOriginX = bounds.x;
        info.originY = info.renderingOriginY = bounds.y;
        info.connected = true;
        info.primary = i == 0;
        // The copy stops one byte short of the field, and the memset above left a 0 there, so a
        // long name is cut but still terminated.
        if (const char* name = system->GetDisplayName(i))
            strncpy(info.name, name, sizeof(info.name) - 1);
    }
    if (s_DisplayCount > 0)
        s_Displays[0].connected = s_Displays[0].active = true;
    SetScreenDisplayTable(ScreenDisplayTable{&TableDisplayCount, &TableDisplaySize});
    // The frame renders every active display of the table; with no display found it keeps its
    // single display 0.
    if (s_DisplayCount > 0)
        SetDisplayActivationHooks(DisplayActivationHooks{&GetDisplayCount, &IsDisplayActive});
    return true;
}

void ResetDisplayList()
{
    memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
    SetDisplayActivationHooks(DisplayActivationHooks{});
}

int32_t GetDisplayCount()
{
    return s_DisplayCount;
}

const DisplayInfo* GetDisplayInfo(int32_t index)
{
    // Points into the static table: the caller frees nothing, and the next InitDisplayList or
    // ResetDisplayList changes what it reads.
    return InTable(index) ? &s_Displays[index] : nullptr;
}

bool IsDisplayActive(int32_t index)
{
    // Display 0 counts as active even while the table is empty.
    if (index == 0)
        return true;
    return InTable(index) && s_Displays[index].active;
}

bool DisplayGetActive(int32_t index)
{
    return IsDisplayActive(index);
}

bool DisplayActivate(int32_t index)
{
    if (!InTable(index) || !s_Displays[index].connected)
        return false;
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    // The screen manager has to agree first. Display 0 needs nothing more, so it returns before
    // the device is touched.
    bool outcome = screen != nullptr && screen->ActivateMultiDisplay();
    if (!outcome || index == 0)
        return outcome;
    // Held until the return, so that it covers both the lookup of the device and the activation.
    ScopedGraphicsThreadOwnership ownership;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    s_Displays[index].active = device != nullptr && device->ActivateDisplay(s_Displays[index].windowSystemDisplayIndex);
    return outcome;
}

void DisplayGetRenderingExt(int32_t index, int32_t* width, int32_t* height)
{
    if (!InTable(index))
        return;
    // Display 0 reports the screen manager's present size, which can differ from the one
    // InitDisplayList recorded.
    if (index == 0)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        *width = screen != nullptr ? screen->GetWidth() : 0;
        *height = screen != nullptr ? screen->GetHeight() : 0;
        return;
    }
    *width = s_Displays[index].renderingWidth;
    *height = s_Displays[index].renderingHeight;
}

void DisplayGetSystemExt(int32_t index, int32_t* width, int32_t* height)
{
    // An index outside the table leaves both outputs as the caller set them.
    if (!InTable(index))
        return;
    *width = s_Displays[index].systemWidth;
    *height = s_Displays[index].systemHeight;
}

int32_t DisplayRelativeMouseAt(float x, float y, int32_t* outX, int32_t* outY)
{
    (void)x;
    (void)y;
    *outX = 0;
    *outY = 0;
    return 0;
}

void InitDisplayWindow(DisplayOutputWindow& output)
{
    // A null window and context are how the functions below tell that nothing exists yet.
    memset(&output, 0, sizeof(output));
}

bool CreateDisplayWindow(DisplayOutputWindow& output, const DisplayInfo& display, int32_t index)
{
    // A window that exists is kept, so a repeated call does not open a second one.
    if (output.window != nullptr)
        return true;
    output.displayIndex = index;
    output.width = display.renderingWidth;
    output.height = display.renderingHeight;
    output.window = CreateDisplaySDLWindow("", output.width, output.height, index, index != 0);
    if (output.window == nullptr)
        return false;
    output.context = CreateGraphicsContextForWindow(0, output.window);
    return output.context != nullptr;
}

bool PresentDisplayWindow(DisplayOutputWindow& output)
{
    if (output.window == nullptr)
        return false;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    bool activated = device != nullptr && device->ActivateGraphicsContext(output.context);
    if (WindowSystem* system = GetWindowSystem())
        system->SwapWindow(output.window);
    return activated;
}

void DestroyDisplayWindowContext(DisplayOutputWindow& output)
{
    if (output.window == nullptr || output.context == nullptr)
        return;
    // The GL context goes first, because its handle is stored in the record deleted next. Clearing
    // the pointer makes a second call do nothing; the window itself stays open.
    if (WindowSystem* system = GetWindowSystem())
        system->DeleteGLContext(output.context->context);
    delete output.context;
    output.context = nullptr;
}
