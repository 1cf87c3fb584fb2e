// The pending request, the end-of-frame step and the writer thread.
#include "Modules/ScreenCapture/ScreenCapture.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A non-null path is what marks a request as pending; the multiplier counts only while it is set.
char* s_PendingPath = nullptr;
int s_PendingMultiplier = 0;
Thread* s_Writer = nullptr;

// Holds its own copy of the path, so the pending path can be released while the writer is still
// busy.
struct ScreenshotJob
{
    core::string path{kMemString};
    CapturedScreenImage* image = nullptr;
};

void ReleasePendingPath()
{
    if (s_PendingPath != nullptr)
        TOVAN_FREE(kMemScreenCapture, s_PendingPath);
    s_PendingPath = nullptr;
}

// Runs on the writer thread, or directly on the caller's when that thread cannot start. Either way
// it ends the job: StoreCapturedImage deletes the image, then the job goes, after its path was
// last used.
void* WriteScreenshot(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    StoreCapturedImage(job->image, job->path.c_str());
    TOVAN_DELETE(job, kMemScreenCapture);
    return nullptr;
}
} // namespace

void StoreCapturedImage(CapturedScreenImage* image, const char* path)
{
    // PNG screenshots carry no alpha.
    const ImageReference& captured = image->View();
    Image rgb(captured.GetWidth(), captured.GetHeight(), TextureFormat::RGB24);
    // The pixels must be copied before the image is deleted, because the captured view lives
    // inside it.
    rgb.BlitImage(0, 0, captured, 0, kImageBlitCopy, false);
    TOVAN_DELETE(image, kMemScreenCapture);
    if (!rgb.IsValidImage() || !rgb.EncodeToPNGFile(path))
        ErrorStringFormat("Failed to store screen shot (%s)", path);
}

CapturedScreenImage::~CapturedScreenImage()
{
    if (m_Block != nullptr)
        TOVAN_FREE(kMemScreenCapture, m_Block);
}

bool CapturedScreenImage::Allocate(int width, int height)
{
    const int64_t bytes = CalculateImageSize(width, height, TextureFormat::RGBA32);
    if (width <= 0 || height <= 0 || bytes <= 0)
        return false;
    m_Block = TOVAN_MALLOC_NULL(kMemScreenCapture, size_t(bytes));
    if (m_Block == nullptr)
        return false;
    memset(m_Block, 0, size_t(bytes));
    m_View = ImageReference(width, height, width * 4, TextureFormat::RGBA32, m_Block);
    return true;
}

void RequestScreenshot(const char* path, int multiplier)
{
    // Built before the old path is freed, so a caller may pass in the pointer from
    // GetPendingScreenshotPath.
    const core::string absolute = ToAbsolutePath(core::string(path != nullptr ? path : ""));
    ReleasePendingPath();
    s_PendingPath = static_cast<char*>(TOVAN_MALLOC(kMemScreenCapture, absolute.size() + 1));
    memcpy(s_PendingPath, absolute.c_str(), absolute.size() + 1);
    // A multiplier of 20 becomes 16 and -3 becomes 0.
    s_PendingMultiplier = std::clamp(multiplier, 0, kMaxScreenshotMultiplier);
}

bool IsScreenshotPending() { return s_PendingPath != nullptr; }
const char* GetPendingScreenshotPath() { return s_PendingPath; }
int GetPendingScreenshotMultiplier() { return s_PendingPath != nullptr ? s_PendingMultiplier : 0; }

void WaitForScreenshotWriter()
{
    if (s_Writer != nullptr)
        s_Writer->WaitForExit(true);
}

void ProcessPendingScreenshot()
{
    if (s_PendingPath == nullptr)
        return;
    CapturedScreenImage* image = CaptureScreenImage(s_PendingMultiplier);
    if (image == nullptr)
        ErrorString("Failed to capture screen shot");
    else
    {
        ScreenshotJob* job = TOVAN_NEW(ScreenshotJob, kMemScreenCapture)();
        job->path = s_PendingPath;
        job->image = image;
        // One thread object serves every screenshot, so the previous job must end before Run is
        // called again. A second screenshot soon after the first therefore holds the main thread
        // until the first is written.
        WaitForScreenshotWriter();
        if (s_Writer == nullptr)
            s_Writer = TOVAN_NEW(Thread, kMemScreenCapture)();
        if (!s_Writer->Run(WriteScreenshot, job))
        {
            // No thread to hand it to: write it here rather than lose it.
            WriteScreenshot(job);
        }
    }
    // Released after a failed capture too, so the same request is not tried again on the next
    // frame.
    ReleasePendingPath();
}

void ShutdownScreenshotWriter()
{
    // The thread may still be encoding, so it is waited for before its object is deleted.
    WaitForScreenshotWriter();
    if (s_Writer != nullptr)
        TOVAN_DELETE(s_Writer, kMemScreenCapture);
    s_Writer = nullptr;
    ReleasePendingPath();
}
