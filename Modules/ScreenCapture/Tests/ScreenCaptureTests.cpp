/*
 * Exercises screenshot capture from the stored request to the written PNG, including multiplied
 * captures and failures. The fixtures replace the device's image read-back with one that paints
 * each pixel with its own coordinates and the read-back's number, so an expected colour can be
 * worked out from a position. A test that writes a file calls RequestScreenshot, then
 * ProcessPendingScreenshot, and must call WaitForScreenshotWriter before it looks at the disk. The
 * camera fixture also records projection, display and mip bias at each render, to check what a
 * capture changes and puts back.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"
#include "Runtime/Settings/HeadlessScreenManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/ThreadSanitizer.h"

namespace
{
// Screenshots are written through the engine's file layer, relative to its current directory.
void EnsureLocalFileSystem()
{
    // The file system is shared by the whole process. If one exists already, its factory and the
    // current directory are left alone, so a test that changes the directory has to change it
    // back.
    if (IsFileSystemCreated())
        return;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    SetCurrentDirectory(core::string("/tmp"));
}

// The read-back paints pixel (x, y) of read-back n as (x, y, n, 255).
void PaintReadback(ImageReference& image, int x, int y, int w, int h, int dx, int dy, int readback)
{
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
        {
            // The colour comes from the source position and the address from the destination, at
            // four bytes a pixel. Coordinates wrap at 256: source column 300 is stored as 44 and
            // row 479 as 223, so expected values need the same uint8_t cast.
            uint8_t* p = image.GetRowPtr(dy + row) + (dx + column) * 4;
            p[0] = uint8_t(x + column);
            p[1] = uint8_t(y + row);
            p[2] = uint8_t(readback);
            p[3] = 255;
        }
}

// Gives a test a 640 x 480 screen and a painted read-back that can be told to fail at a chosen
// call.
class ScreenCaptureTest : public texturetest::TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        EnsureLocalFileSystem();
        InstallHeadlessScreenManagerUnlessPlatformHasOne();
        // Creation is the fallback for when the step above has left no manager; GetScreenManager
        // is used right after it.
        if (GetScreenManagerPtr() == nullptr)
        {
            ASSERT_TRUE(CreateScreenManager());
        }
        // The sizes and row numbers expected by the tests below follow from this resolution.
        ASSERT_TRUE(GetScreenManager().SetResolutionImmediate(640, 480, false, 0));
        device->answers.ReadbackImage = [this](ImageReference& image, int x, int y, int w, int h, int dx, int dy) {
            // Counted before painting, so the first read-back carries 1 in its blue channel, not
            // 0.
            ++readbacks;
            if (readbacks == failingReadback)
                return false;
            PaintReadback(image, x, y, w, h, dx, dy, readbacks);
            return true;
        };
    }

    void TearDown() override
    {
        // The writer may still be busy with an image when a test ends, so it is waited for before
        // the base fixture is taken down.
        WaitForScreenshotWriter();
        TextureDeviceTest::TearDown();
    }

    int readbacks = 0;
    // Number of the read-back that fails, counted from 1. The default 0 is never reached by the
    // counter, so nothing fails.
    int failingReadback = 0;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that can't be opened gives an empty vector, which the callers' size checks turn into
    // a test failure.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    // A file counts as existing when it can be opened for reading.
    std::ifstream file(path);
    return file.good();
}

TEST(ScreenCaptureRequest, MultiplierIsClampedAndThePathMadeAbsoluteAtTheRequest)
{
    const struct
    {
        int asked;
        // Negative factors become 0 and those above 16 become 16; 0 is kept as 0, not raised to 1.
        int stored;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {16, 16}, {40, 16}};
    EnsureLocalFileSystem();
    for (const auto& c : cases)
    {
        // Each request replaces the one before it. Nothing in this test processes a frame, so its
        // last request is still pending when it returns.
        RequestScreenshot("/tmp/shot.png", c.asked);
        EXPECT_EQ(GetPendingScreenshotMultiplier(), c.stored) << c.asked;
    }
    RequestScreenshot("relative/shot.png", 1);
    ASSERT_TRUE(IsScreenshotPending());
    // The relative path is joined to /tmp, the current directory at the time of the request.
    EXPECT_EQ(std::string(GetPendingScreenshotPath()), "/tmp/relative/shot.png");
    // A later change of directory does not move a pending request.
    SetCurrentDirectory(core::string("/var"));
    EXPECT_EQ(std::string(GetPendingScreenshotPath()), "/tmp/relative/shot.png");
    // The directory belongs to the whole process, so it goes back to /tmp for the requests and
    // tests that follow.
    SetCurrentDirectory(core::string("/tmp"));
    RequestScreenshot("/tmp/other.png", 0);
    EXPECT_EQ(std::string(GetPendingScreenshotPath()), "/tmp/other.png");
}

TEST_F(ScreenCaptureTest, OnlyTheLastRequestOfAFrameIsWrittenAsAnRGBPNG)
{
    TemporaryFolder folder;
    const std::string first = folder.Path() + "/first.png";
    const std::string second = folder.Path() + "/second.png";
    RequestScreenshot(first.c_str(), 0);
    // Both requests come before the single processing call, so the second has replaced the first
    // by then.
    RequestScreenshot(second.c_str(), 1);
    ProcessPendingScreenshot();
    EXPECT_FALSE(IsScreenshotPending());
    WaitForScreenshotWriter();
    // Looked for only after the wait; before it, a missing file could just mean that the writer
    // hasn't got there yet.
    EXPECT_FALSE(FileExists(first));
    std::vector<uint8_t> bytes = ReadFileBytes(second);
    // In a PNG, an 8-byte signature, 8 bytes of chunk length and type, 8 of width and height and 1
    // of bit depth put the colour type at offset 25. The file must therefore have at least 26
    // bytes, and colour type 2 is RGB.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], 2) << "no alpha channel";
    // A multiplier of 1 takes one read-back, with no tiles.
    EXPECT_EQ(readbacks, 1);

    PngImageDecoder decoder;
    decoder.OpenMemory(bytes.data(), bytes.size());
    ASSERT_EQ(decoder.GetWidth(), 640);
    ASSERT_EQ(decoder.GetHeight(), 480);
    // Four bytes a pixel although the file holds three, because the decoder is asked for RGBA32.
    std::vector<uint8_t> pixels(640 * 480 * 4);
    decoder.Decode(pixels.data(), 640 * 4, false, TextureFormat::RGBA32);
    ASSERT_FALSE(decoder.HasFailed());
    // The first file row is the frame's last row.
    EXPECT_EQ(pixels[0 * 4 + 1], uint8_t(479));
    EXPECT_EQ(pixels[(5 * 640 + 300) * 4 + 0], uint8_t(300));
    // File row 5 is frame row 479 - 5 = 474, stored as 474 - 256 = 218.
    EXPECT_EQ(pixels[(5 * 640 + 300) * 4 + 1], uint8_t(474));
}

// A capture in the next frame waits for the writer to finish the previous image and then hands
// its own to it: both files are written.
TEST_F(ScreenCaptureTest, TwoCapturesInSuccessionWriteBothImages)
{
    TemporaryFolder folder;
    const std::string first = folder.Path() + "/first.png";
    const std::string second = folder.Path() + "/second.png";
    RequestScreenshot(first.c_str(), 0);
    ProcessPendingScreenshot();
    // Requested without waiting, so the writer may still be working on the first image.
    RequestScreenshot(second.c_str(), 0);
    ProcessPendingScreenshot();
    WaitForScreenshotWriter();
    for (const std::string& path : {first, second})
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 26u) << path;
        // Byte 1 of the PNG signature is the letter P, enough to tell that a PNG was written.
        EXPECT_EQ(bytes[1], 'P') << path;
    }
    EXPECT_EQ(readbacks, 2);
}

// A multiplied capture re-renders the captured display's own cameras through the render manager:
// each camera's render is recorded with its projection, the device's display and a texture's bias.
struct CameraRender
{
    InstanceID camera;
    int32_t display;
    Matrix4x4f projection;
    float bias;
};
// Kept at file scope because the render callback is registered as a plain function and has no
// fixture to reach.
std::vector<CameraRender> s_Renders;
// The device's display target: the frame may end on another display than the captured one.
int32_t s_DeviceDisplay = -1;
// One entry per read-back, in order.
std::vector<int32_t> s_DisplayAtReadback;
Texture2D* s_BiasedTexture = nullptr;

// Reads the values while the camera is about to render, since the capture puts them back
// afterwards. s_BiasedTexture must be set for as long as this is registered.
void RecordCameraRender(Camera& camera)
{
    s_Renders.push_back({camera.GetInstanceID(), s_DeviceDisplay, camera.GetProjectionMatrix(), s_BiasedTexture->GetMipMapBias()});
}

class ScreenCaptureCamerasTest : public cameratest::RenderingCameraTest
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        RenderingCameraTest::SetUp();
        texturetest::EnsureTextureEnvironment();
        texturetest::ResetTextureCaps();
        SetScreenSize(640, 480);
        s_Renders.clear();
        s_DisplayAtReadback.clear();
        // The device starts on display 1 while display 0 is to be captured, so a capture that
        // failed to switch would show up in the records.
        s_DeviceDisplay = 1;
        device->answers.SetDisplayTarget = [](int display) { s_DeviceDisplay = display; };
        device->answers.ReadbackImage = [this](ImageReference& image, int x, int y, int w, int h, int dx, int dy) {
            ++readbacks;
            s_DisplayAtReadback.push_back(s_DeviceDisplay);
            PaintReadback(image, x, y, w, h, dx, dy, readbacks);
            return true;
        };
        s_BiasedTexture = NewObject<Texture2D>();
        // Registered last, once the texture that the callback dereferences exists.
        GetGlobalCallbacks().beforeCameraRender.Register(&RecordCameraRender);
    }
    void TearDown() override
    {
        // Unregistered before the texture is destroyed, for the same reason.
        GetGlobalCallbacks().beforeCameraRender.Unregister(&RecordCameraRender);
        DestroySingleObject(s_BiasedTexture);
        s_BiasedTexture = nullptr;
        RenderingCameraTest::TearDown();
    }
    // Keeps the order of rendering, so for a multiplied capture the index in the result is the
    // tile's number counted from 0.
    std::vector<CameraRender> RendersOf(const Camera& camera) const
    {
        std::vector<CameraRender> renders;
        for (const CameraRender& render : s_Renders)
            if (render.camera == camera.GetInstanceID())
                renders.push_back(render);
        return renders;
    }

    int readbacks = 0;
};

TEST_F(ScreenCaptureCamerasTest, MultipliedCaptureInterleavesTilesAndRestoresCamerasAndTextures)
{
    // A perspective camera with a script's projection, an orthographic one with its own in a
    // quarter of the screen, and a camera of display 1.
    Camera* perspective = NewCamera();
    Matrix4x4f custom = perspective->GetProjectionMatrix();
    // An off-centre term that isn't zero lets the test tell a restored script projection from a
    // recomputed one.
    custom.Get(0, 2) = 0.125f;
    perspective->SetProjectionMatrix(custom);
    Camera* orthographic = NewCamera();
    orthographic->SetOrthographic(true);
    orthographic->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 0.5f));
    orthographic->SetDepth(1.0f);
    // Taken after the viewport is set, so it is the matrix that the shifted ones are compared
    // with.
    const Matrix4x4f implicit = orthographic->GetProjectionMatrix();
    Camera* otherDisplay = NewCamera();
    otherDisplay->SetTargetDisplay(1);
    ASSERT_TRUE(s_BiasedTexture->InitTexture(8, 8, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1));
    // A bias other than 0 distinguishes putting the old value back from resetting it.
    s_BiasedTexture->SetMipMapBias(0.25f);

    // The caller owns the returned image and deletes it below with the module's memory label.
    CapturedScreenImage* image = CaptureScreenImage(2);
    ASSERT_NE(image, nullptr);
    const ImageReference& view = image->View();
    EXPECT_EQ(view.GetWidth(), 1280);
    EXPECT_EQ(view.GetHeight(), 960);
    // Tile (i, j) is read back as tile j * 2 + i + 1; its pixel (x, y) lands at (2x + i, 2y + j).
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            // For tile (1, 0) this is column 601 of row 14, and the expected colour starts with
            // 44, 7, 2: source column 300 wrapped, source row 7, second read-back.
            const uint8_t* p = view.GetRowPtr(2 * 7 + j) + (2 * 300 + i) * 4;
            EXPECT_EQ(p[0], uint8_t(300));
            EXPECT_EQ(p[1], 7);
            EXPECT_EQ(p[2], j * 2 + i + 1);
        }
    TOVAN_DELETE(image, kMemScreenCapture);

    // Four renders, each camera shifted by -0.5 and 0 pixels on each axis of its own pixel size.
    const std::vector<CameraRender> shifted = RendersOf(*perspective);
    // A factor of 2 gives 2 x 2 tiles, so each camera of the display renders four times.
    ASSERT_EQ(shifted.size(), 4u);
    // Clip space is 2 wide, so one of 640 pixels measures 2 / 640 = 1 / 320 and half a pixel 0.5 /
    // 320. Vertically, 480 pixels give 1 / 240.
    EXPECT_FLOAT_EQ(shifted[0].projection.Get(0, 2), 0.125f - 0.5f / 320.0f);
    EXPECT_FLOAT_EQ(shifted[1].projection.Get(0, 2), 0.125f);
    EXPECT_FLOAT_EQ(shifted[0].projection.Get(1, 2), custom.Get(1, 2) - 0.5f / 240.0f);
    // Render 2 is tile (0, 1), the first of the second row, where the vertical shift is 0.
    EXPECT_FLOAT_EQ(shifted[2].projection.Get(1, 2), custom.Get(1, 2));
    EXPECT_FALSE(perspective->IsImplicitProjectionMatrix()) << "a script's projection is kept";
    EXPECT_FLOAT_EQ(perspective->GetProjectionMatrix().Get(0, 2), 0.125f);
    const std::vector<CameraRender> ortho = RendersOf(*orthographic);
    ASSERT_EQ(ortho.size(), 4u);
    // This camera covers half the width, 320 pixels, so its pixel measures 2 / 320 = 1 / 160. Its
    // shift goes into the translation column, with the opposite sign to the perspective one.
    EXPECT_FLOAT_EQ(ortho[0].projection.Get(0, 3), implicit.Get(0, 3) + 0.5f / 160.0f);
    EXPECT_TRUE(orthographic->IsImplicitProjectionMatrix()) << "an implicit projection goes back to implicit";
    EXPECT_EQ(orthographic->GetNormalizedViewportRect(), Rectf(0.5f, 0, 0.5f, 0.5f));

    // Only the captured display is drawn and read back, though the frame ended on display 1; the
    // other display's camera is neither drawn nor shifted.
    for (const CameraRender& render : s_Renders)
        EXPECT_EQ(render.display, 0);
    // Parentheses make this four zeros; braces would make it the two values 4 and 0.
    EXPECT_EQ(s_DisplayAtReadback, std::vector<int32_t>(4, 0));
    EXPECT_TRUE(RendersOf(*otherDisplay).empty());
    EXPECT_TRUE(otherDisplay->IsImplicitProjectionMatrix());

    // Textures are sampled one mip level sharper and more for the tiles, then put back.
    for (const CameraRender& render : s_Renders)
        EXPECT_FLOAT_EQ(render.bias, 0.25f - 2.0f);
    EXPECT_FLOAT_EQ(s_BiasedTexture->GetMipMapBias(), 0.25f);
}

TEST_F(ScreenCaptureTest, AFailedTileReadBackFailsTheCapture)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/tiles.png";
    // A factor of 2 needs four read-backs, so the third fails with one still to come. The final
    // count of 3 shows that the capture stops there.
    failingReadback = 3;
    RequestScreenshot(path.c_str(), 2);
    // Created before processing, so that the error is logged while it is listening.
    LogCapture log;
    ProcessPendingScreenshot();
    WaitForScreenshotWriter();
    EXPECT_TRUE(log.Contains("Failed to capture screen shot")) << log.All();
    // A failed capture still uses up its request, so it isn't tried again in the next frame.
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(readbacks, 3);
}

TEST_F(ScreenCaptureTest, ARefusedLargeImageFailsTheCaptureAndThePlayerGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || TOVAN_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/large.png";
    // Runs in a child process because the address space limit would otherwise hold for the tests
    // that follow.
    ChildResult result = RunInChild([&] {
        // 640 x 480 x 16 needs 300 MB for the large image.
        LimitAddressSpace(size_t(128) << 20);
        RequestScreenshot(path.c_str(), 16);
        LogCapture log;
        ProcessPendingScreenshot();
        WaitForScreenshotWriter();
        // The verdict travels back as the exit code: 2 for a request left pending or a file
        // written, 3 for a missing error message, 0 for success.
        if (IsScreenshotPending() || FileExists(path))
            return 2;
        return log.Contains("Failed to capture screen shot") ? 0 : 3;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
#endif
}
} // namespace
