#pragma once
// The Linux screen manager: the player's one window, its size and full-screen state, the
// desktop mode, the selectable resolutions, the cursor and stereo rendering. Full screen below
// the desktop size is rendered off screen and stretched onto the desktop-sized window (the
// downscaled viewport). Every change is saved in the player prefs and announced to the engine.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Math/Vector2f.h"
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"

struct WindowSystemWindow;
struct GraphicsContextRecord;
using GLContext = GraphicsContextRecord;
struct QualitySetting;

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    // Opens the window; always true, even when the window system refused the window.
    bool Initialize(bool batchMode, int width, int height, bool fullScreen, int qualityLevel, int monitor, bool popupWindow);

    WindowSystemWindow* GetWindow() const { return m_Window; }
    void SetWindow(WindowSystemWindow* window);

    // The table's entries that fit (and whose aspect ratio the player settings allow), appended.
    static void BuildResolutionList(dynamic_array<Resolution>& resolutions, int maxWidth, int maxHeight);

    void OnWindowResized(int windowWidth, int windowHeight);
    void OnWindowDisplayChanged(int display);
    // Window pixels to render pixels.
    Vector2f WindowToRenderPoint(const Vector2f& point) const;
    // Once per presented frame, before the swap.
    void BlitDownscaledViewport();
    // 640 x 480 without a window, announced as any change is; always true.
    bool SetupBatchModeResolution();
    void ReleaseDownscaledViewport();
    void ReleaseDeviceSurfaces() override;
    // Switches to full screen at display 0's size the first time; the stored outcome after.
    bool ActivateMultiDisplay();
    // Brings the window to the front once start-up is done; a batch-mode run, which has no
    // user looking at it, leaves it where it is.
    void ActivateWindow(bool batchMode);

    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    void GetResolutions(dynamic_array<Resolution>& resolutions) const override;
    Resolution GetCurrentResolution() const override;
    bool GetShowCursor() const override { return m_RequestedCursorVisible; }
    void SetShowCursor(bool show) override;
    int GetLockCursor() const override { return m_CursorLockMode; }
    void SetLockCursor(int mode) override;
    int GetWidth() const override { return m_RenderWidth; }
    int GetHeight() const override { return m_RenderHeight; }
    bool IsStereoscopic() const override { return m_Stereoscopic; }
    bool IgnoresWindowResize() const override { return m_MultiDisplayActivated; }

    int GetWindowWidth() const { return m_WindowWidth; }
    int GetWindowHeight() const { return m_WindowHeight; }
    int GetSelectedDisplay() const { return m_SelectedDisplay; }
    bool HasDownscaledViewport() const { return m_DownscaleColor != nullptr; }

private:
    void ReadDesktopMode(int display);
    void CreateMainWindow(int width, int height, bool fullScreen);
    void SetupDownscaledViewport(int width, int height);
    void DestroyDownscaledViewport();
    void RestoreBackBuffer();
    void SaveResolutionAndNotify(GLContext* context, int32_t renderer);
    void NotifyResolutionChanged(int width, int height, bool fullScreen, GLContext* context);
    void ResizeSwapChain(int refreshRate);
    int32_t VSyncCount() const;

    WindowSystemWindow* m_Window = nullptr;
    bool m_RequestedCursorVisible = true;
    int32_t m_CursorLockMode = kCursorLockNone;
    bool m_CursorShown = true;
    bool m_CursorShownByWindowSystem = true;
    int32_t m_DesktopWidth = 0;
    int32_t m_DesktopHeight = 0;
    int32_t m_DesktopRefreshRate = 0;
    dynamic_array<Resolution> m_Resolutions;
    int32_t m_RenderWidth = 0;
    int32_t m_RenderHeight = 0;
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
    int32_t m_DisplayOriginX = 0;
    int32_t m_DisplayOriginY = 0;
    int32_t m_RequestedRefreshRate = 60;
    int32_t m_SelectedDisplay = -1;
    bool m_PopupWindow = false;
    bool m_NativeFullScreen = false;
    const QualitySetting* m_QualityLevel = nullptr;
    RenderSurfaceHandle m_DownscaleColor = nullptr;
    RenderSurfaceHandle m_DownscaleDepth = nullptr;
    RenderSurfaceHandle m_SavedBackBufferColor = nullptr;
    RenderSurfaceHandle m_SavedBackBufferDepth = nullptr;
    bool m_Stereoscopic = false;
    bool m_MultiDisplayActivated = false;
};

// The global screen manager as the Linux one; null when none exists.
ScreenManagerLinux* GetScreenManagerLinuxPtr();
// Installs the factory that makes a ScreenManagerLinux.
void InstallScreenManagerLinuxFactory();
