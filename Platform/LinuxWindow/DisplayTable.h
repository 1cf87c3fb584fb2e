#pragma once
// The machine's displays, read once from the window system when the engine initialises.
// Display 0 is the main window's and always active; scripts activate the others, which puts
// the main window in full screen and asks the graphics device to drive the display.
// Threads: main thread only.
#include <cstdint>

struct GraphicsContextRecord;
using GLContext = GraphicsContextRecord;
struct WindowSystemWindow;

constexpr int32_t kMaxDisplays = 8;

struct DisplayInfo
{
    int32_t displayIndex;
    int32_t windowSystemDisplayIndex;
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t originX;
    int32_t originY;
    int32_t renderingOriginX;
    int32_t renderingOriginY;
    char name[32];
    bool connected;
    bool active;
    bool primary;
};

// False without doing anything for the null graphics device.
[[nodiscard]] bool InitDisplayList(int32_t renderer);
// At most kMaxDisplays: displays past the table are not offered.
int32_t GetDisplayCount();
// Null for indices outside 0 to the count.
const DisplayInfo* GetDisplayInfo(int32_t index);
bool IsDisplayActive(int32_t index);
inline int32_t GetMainDisplayIndex() { return 0; }
// Clears the table (engine shut-down and tests).
void ResetDisplayList();

// The script calls of the display class, by display handle (the index).
bool DisplayGetActive(int32_t index);
bool DisplayActivate(int32_t index);
// Nothing written for indices outside the table.
void DisplayGetRenderingExt(int32_t index, int32_t* width, int32_t* height);
void DisplayGetSystemExt(int32_t index, int32_t* width, int32_t* height);
int32_t DisplayRelativeMouseAt(float x, float y, int32_t* outX, int32_t* outY);
// Displays have no parameters, rendering sizes or buffers of their own to set or hand out on
// Linux: these leave everything as it is.
inline bool DisplaySetParams(int32_t) { return false; }
inline void DisplaySetRenderingResolution(int32_t, int32_t, int32_t) {}
inline void DisplayGetRenderingBuffers(int32_t, void*, void*) {}

// The OpenGL device's output window on one display.
struct DisplayOutputWindow
{
    int32_t displayIndex;
    int32_t width;
    int32_t height;
    GLContext* context;
    WindowSystemWindow* window;
};
void InitDisplayWindow(DisplayOutputWindow& output);
[[nodiscard]] bool CreateDisplayWindow(DisplayOutputWindow& output, const DisplayInfo& display, int32_t index);
[[nodiscard]] bool PresentDisplayWindow(DisplayOutputWindow& output);
// Deletes the context; the window stays.
void DestroyDisplayWindowContext(DisplayOutputWindow& output);
