#pragma once
// The screen manager of a player without a window of its own (no platform screen manager
// installed, or batch mode): it keeps the size it is asked for and switches nothing.
#include "Runtime/Settings/ScreenManager.h"

class HeadlessScreenManager : public ScreenManager
{
public:
    static const int kDefaultWidth = 640;
    static const int kDefaultHeight = 480;

    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }

private:
    int m_Width = kDefaultWidth;
    int m_Height = kDefaultHeight;
};

// Installs the headless screen manager's factory unless the platform installed one.
void InstallHeadlessScreenManagerUnlessPlatformHasOne();
