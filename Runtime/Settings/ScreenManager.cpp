/*
 * Queues resolution requests and supplies the platform-neutral behaviour of the window.
 * RequestResolution only records values; ApplyPendingResolution later fills the unset ones from
 * the current state, passes the result to the virtual SetResolutionImmediate and clears the
 * request. The one instance and two installed function tables live here as globals. The factory
 * must be set before CreateScreenManager, while a missing display table only leaves displays other
 * than 0 without a rectangle.
 */
#include "Runtime/Settings/ScreenManager.h"
#include <cstdlib>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
ScreenManagerFactory s_Factory = {};
ScreenDisplayTable s_DisplayTable = {};
}

ScreenManager::ScreenManager() = default;
ScreenManager::~ScreenManager() = default;

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    // A second request before the apply replaces the first one whole. A width, height or rate of
    // -1 counts as unset.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::HasPendingRequest() const
{
    // One set field is enough, so a request made through RequestSetFullscreen alone is pending
    // too.
    return m_RequestedWidth != -1 || m_RequestedHeight != -1 || m_RequestedFullScreen != -1 || m_RequestedRefreshRate != -1;
}

// The pending values with every unset one taken from the current state.
Resolution ScreenManager::FillFromCurrent(bool& fullScreen) const
{
    // With only full screen requested on an 800 x 600 window, the result is 800 x 600 at the
    // current refresh rate, and fullScreen comes back true.
    Resolution resolution;
    resolution.refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : IsFullscreen();
    resolution.height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    resolution.width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    return resolution;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (!HasPendingRequest())
        return false;
    bool fullScreen = false;
    Resolution target = FillFromCurrent(fullScreen);
    if (!SetResolutionImmediate(target.width, target.height, fullScreen, target.refreshRate))
        ErrorStringFormat("The screen refused the resolution %d x %d (%s, %d Hz)", target.width, target.height,
                          fullScreen ? "full screen" : "windowed", target.refreshRate);
    // Cleared after a refusal as well, otherwise each later call would try the same mode and log
    // the error again.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    // Without a platform override, an applied request ends as refused.
    return false;
}

void ScreenManager::GetResolutions(dynamic_array<Resolution>& resolutions) const
{
    resolutions.clear();
}

Resolution ScreenManager::GetCurrentResolution() const
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    // The base class knows no rate, so a request with an unset rate passes 0 on to the mode switch
    // unless a subclass overrides this.
    resolution.refreshRate = 0;
    return resolution;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Lets the platform look at the cursor again with the pointer's new place.
    if (GetShowCursor() && GetLockCursor() != kCursorLocked)
        SetShowCursor(true);
}

void ScreenManager::RequestCurrentResolution()
{
    bool fullScreen = false;
    Resolution target = FillFromCurrent(fullScreen);
    // Values already pending win over the current ones, so a queued change is completed here and
    // not lost.
    RequestResolution(target.width, target.height, fullScreen, target.refreshRate);
}

void ScreenManager::SetAllowedOrientation(int bit, bool allowed)
{
    // The bit works as a mask: with 1 and 4 allowed the value is 5, and disallowing 1 leaves 4.
    if (allowed)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Allowing the lock again later does not restore it; the caller has to lock anew.
    if (!allow)
        SetLockCursor(kCursorLockNone);
}

Rectf ScreenManager::GetDisplayRect(int display) const
{
    // Answered from the window itself, so display 0 needs no table.
    if (display == 0)
        return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
    int count = s_DisplayTable.getDisplayCount != nullptr ? s_DisplayTable.getDisplayCount() : 0;
    int width = 0;
    int height = 0;
    if (display < 0 || display >= count || s_DisplayTable.getDisplaySize == nullptr || !s_DisplayTable.getDisplaySize(display, &width, &height))
        return Rectf();
    return Rectf(0.0f, 0.0f, float(width), float(height));
}

int ScreenManager::FindClosestResolution(const dynamic_array<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    long long bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        // Widened to long long so that the differences cannot overflow int. For a wanted 1280 x
        // 720, 1920 x 1080 is 640 + 360 = 1000 away and 1024 x 768 is 256 + 48 = 304, so the
        // second wins.
        long long distance = llabs((long long)resolutions[i].width - width) + llabs((long long)resolutions[i].height - height);
        if (best == -1 || distance < bestDistance)
        {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

void SetScreenDisplayTable(const ScreenDisplayTable& table)
{
    s_DisplayTable = table;
}

void SetScreenManagerFactory(const ScreenManagerFactory& factory)
{
    // An instance is destroyed through the factory set at that time, so replace the factory only
    // while no instance exists.
    s_Factory = factory;
}

bool HasScreenManagerFactory()
{
    return s_Factory.create != nullptr && s_Factory.destroy != nullptr;
}

bool CreateScreenManager()
{
    if (s_Factory.create == nullptr || s_Factory.destroy == nullptr)
    {
        ErrorString("No screen manager for this platform");
        return false;
    }
    // The old instance goes before the new one is made, so pointers and references to it end here.
    ReleaseScreenManager();
    s_ScreenManager = s_Factory.create();
    return s_ScreenManager != nullptr;
}

void ReleaseScreenManager()
{
    if (s_ScreenManager != nullptr)
        s_Factory.destroy(s_ScreenManager);
    s_ScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    // Needs a created instance; GetScreenManagerPtr serves callers that may run without one.
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}
