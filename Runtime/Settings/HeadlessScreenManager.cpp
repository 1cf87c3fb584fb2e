/*
 * Remembers a requested screen size without touching a window, and offers itself as the screen
 * manager factory when none is set.
 */
#include "Runtime/Settings/HeadlessScreenManager.h"
#include "Runtime/Memory/MemoryMacros.h"

bool HeadlessScreenManager::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    // A size such as 0 by 600 is refused before anything is stored, so the previous size stays.
    if (width <= 0 || height <= 0)
        return false;
    m_Width = width;
    m_Height = height;
    SetFullscreenState(fullScreen);
    return true;
}

static ScreenManager* CreateHeadlessScreenManager()
{
    return TOVAN_NEW(HeadlessScreenManager, kMemManager)();
}

static void DestroyHeadlessScreenManager(ScreenManager* screenManager)
{
    TOVAN_DELETE(screenManager, kMemManager);
}

void InstallHeadlessScreenManagerUnlessPlatformHasOne()
{
    if (!HasScreenManagerFactory())
        SetScreenManagerFactory({&CreateHeadlessScreenManager, &DestroyHeadlessScreenManager});
}
