#pragma once
// The game window as the rest of the engine sees it: size and full-screen state, resolution
// requests queued until the end of the frame, cursor visibility and lock, orientation and the
// display being rendered. Every platform operation has a harmless default here; the platform
// subclass opens the window and does the real mode switches. One instance, in a global.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

enum CursorLockMode : int32_t
{
    kCursorLockNone = 0,
    kCursorLocked = 1,
    kCursorConfined = 2,
};

enum ScreenOrientationBit : int32_t
{
    kAutorotatePortrait = 1,
    kAutorotatePortraitUpsideDown = 2,
    kAutorotateLandscapeLeft = 4,
    kAutorotateLandscapeRight = 8,
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();

    // Stores the pending request (full screen as 0 or 1); applied at the end of the frame.
    virtual void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // Applies a pending request, filling its unset values from the current state; false when
    // nothing was pending. The request counts as handled even when the platform refused it.
    virtual bool ApplyPendingResolution();
    // The platform's mode switch; false when it did not happen.
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual void SetRenderingDisplay(int display) {}
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) const;
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    virtual int GetLockCursor() const { return kCursorLockNone; }
    virtual void SetLockCursor(int mode) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int timeout) {}
    virtual bool IsFocused() const { return true; }
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // A complete request for what is current, so that the window and its back buffer are set up
    // again at the end of the frame.
    virtual void RequestCurrentResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_FullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool IgnoresWindowResize() const { return false; }
    // Frees what the screen made on the graphics device (a downscaled back buffer); the engine's
    // clean-up calls it while the device still exists.
    virtual void ReleaseDeviceSurfaces() {}
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    virtual void SetAllowedOrientation(int bit, bool allowed);

    // Only the full-screen value of the pending request.
    void RequestSetFullscreen(bool fullScreen) { m_RequestedFullScreen = fullScreen ? 1 : 0; }
    // The pending full-screen value when one is pending, the window's state otherwise.
    bool GetRequestedOrCurrentFullscreen() const { return m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : IsFullscreen(); }
    bool HasPendingRequest() const;
    // Refusing the lock also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    bool IsOrientationAllowed(int bit) const { return (m_AllowedOrientations & bit) != 0; }
    // Display 0 is the window's; other displays come from the platform's display table. A
    // display the table does not have gives an empty rectangle.
    Rectf GetDisplayRect(int display) const;
    // The lower-resolution blit has no texture of its own until rendering makes one.
    bool HasLowerResBlitTexture() const { return false; }

    // The entry with the smallest sum of width and height differences, the first on a tie; -1
    // for an empty list.
    static int FindClosestResolution(const dynamic_array<Resolution>& resolutions, int width, int height);

    // The names the platform layer uses for the same operations. Its switching
    // "RequestResolution" is SetResolutionImmediate here.
    void SetResolution(int width, int height, bool fullScreen, int refreshRate) { RequestResolution(width, height, fullScreen, refreshRate); }
    bool ApplyRequestedResolution() { return ApplyPendingResolution(); }
    void ReapplyResolution() { RequestCurrentResolution(); }
    void SetIsFocused(bool focused) { SetAllowCursorLock(focused); }
    bool GetIsFocused() const { return GetAllowCursorLock(); }

protected:
    // Kept by the platform subclass.
    void SetFullscreenState(bool fullScreen) { m_FullScreen = fullScreen; }

private:
    Resolution FillFromCurrent(bool& fullScreen) const;

    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullScreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
};

// The platform's display table, installed by the platform layer: how many displays there are and
// each one's size in pixels.
struct ScreenDisplayTable
{
    int (*getDisplayCount)();
    // False when the display has no record.
    bool (*getDisplaySize)(int display, int* width, int* height);
};
void SetScreenDisplayTable(const ScreenDisplayTable& table);

// The platform's factory for its screen manager and the matching destruction, installed by the
// platform layer before engine initialisation.
struct ScreenManagerFactory
{
    ScreenManager* (*create)();
    void (*destroy)(ScreenManager* screenManager);
};
void SetScreenManagerFactory(const ScreenManagerFactory& factory);
bool HasScreenManagerFactory();
// Creates the instance through the factory; false when no factory is installed.
[[nodiscard]] bool CreateScreenManager();
void ReleaseScreenManager();
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
