#pragma once
// Screenshots: a script asks for one, the frame captures it at its end (before the device ends
// the frame), and one writer thread encodes and writes the PNG so the frame never waits for the
// disk. A multiplier of 2 or more renders the frame again s x s times with sub-pixel offsets and
// interleaves the tiles into one image s times the screen size.
// Threads: requests, capture and rendering on the main thread; the writer owns its job.
#include <cstdint>
#include "Runtime/Image/ImageReference.h"

// The module's interface object, published while the module is loaded.
class ScreenCaptureInterface
{
public:
    virtual ~ScreenCaptureInterface() = default;
    virtual bool IsScreenshotPending() = 0;
    virtual void ProcessPendingScreenshot() = 0;
};

const int kMaxScreenshotMultiplier = 16;

// The path is made absolute now; a request not yet processed is replaced. The multiplier is
// clamped to 0..16.
void RequestScreenshot(const char* path, int multiplier);
bool IsScreenshotPending();
// The pending request's path and multiplier (null / 0 when nothing is pending), for tests.
const char* GetPendingScreenshotPath();
int GetPendingScreenshotMultiplier();
// The end-of-frame step: captures a pending request and hands it to the writer.
void ProcessPendingScreenshot();
// Waits until the writer has finished its job.
void WaitForScreenshotWriter();

// An RGBA32 image whose block came from a may-fail allocation.
class CapturedScreenImage
{
public:
    CapturedScreenImage() = default;
    ~CapturedScreenImage();
    CapturedScreenImage(const CapturedScreenImage&) = delete;
    CapturedScreenImage& operator=(const CapturedScreenImage&) = delete;

    // False, holding nothing, when the memory is not there.
    [[nodiscard]] bool Allocate(int width, int height);
    ImageReference& View() { return m_View; }
    const ImageReference& View() const { return m_View; }

private:
    void* m_Block = nullptr;
    ImageReference m_View;
};

// A screenshot is of the game window: the main display, whose size the screen manager gives.
constexpr int32_t kCapturedDisplay = 0;

// The screen (the screen manager's size) read back from the device, rendered s x s times for a
// multiplier s of 2 or more from the cameras of the captured display; null when it could not be
// captured. The captured display is made the device's target first, whichever display the frame
// rendered last. The caller deletes the image under kMemScreenCapture.
CapturedScreenImage* CaptureScreenImage(int multiplier);
// Writes the image as an RGB PNG and deletes it; a failure is logged with the path.
void StoreCapturedImage(CapturedScreenImage* image, const char* path);
// Reads back a rectangle of the screen and writes it as a PNG at once, on the calling thread.
void CaptureScreenRectToFile(const char* path, int x, int y, int width, int height);

