// Webcam textures over fake capture devices: the device list and names, the choice of size and
// pixel format, capture into the image (YUYV converted, RGB32 copied, both with the first captured
// row on top), and pause, stop and restart.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include "Modules/Audio/Video/Tests/FakeCaptureDevice.h"
#include "Modules/Audio/Video/Tests/VideoTextureTestSupport.h"
#include "Modules/Audio/Video/WebCamTexture.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

using namespace videotexturetest;

namespace
{
class WebCamTextureTest : public VideoTextureDeviceTest
{
protected:
    // The device table is emptied before a test as well as after it, so that cameras found through
    // one test's fake nodes do not turn up in another.
    void SetUp() override
    {
        VideoTextureDeviceTest::SetUp();
        ClearCaptureDeviceTable();
    }
    void TearDown() override
    {
        VideoTextureDeviceTest::TearDown();
        ClearCaptureDeviceTable();
    }
    // The camera goes on the list for TearDown. A test that wants it gone sooner must use
    // DestroyVideoTexture, which also takes it off the list.
    WebCamTexture* NewCamera(const char* name, int width, int height, int fps = 0)
    {
        WebCamTexture* camera = CreateWebCamTextureForScript(core::string(name), width, height, fps);
        Keep(camera);
        return camera;
    }
    // Plays, delivers one frame and updates the video textures.
    void CaptureOneFrame(WebCamTexture& camera)
    {
        if (!camera.IsPlaying())
            camera.Play();
        // The frame has to arrive between Play, which opens the device, and the update that
        // fetches it.
        system.DeliverFrame();
        UpdateVideoTextures();
    }
    // Counts in whole pixels before the cast to bytes: in a 64-wide image, x 5 of row 31 is
    // element 31 * 64 + 5 = 1989. Rows run from the bottom of the picture up, and the camera must
    // have an image buffer.
    const uint8_t* PixelBytes(const WebCamTexture& camera, int x, int row)
    {
        return reinterpret_cast<const uint8_t*>(camera.GetImageBuffer() + size_t(row) * camera.GetDataWidth() + x);
    }

    // As a member it outlives TearDown, so cameras destroyed there still close and unmap against
    // the fake.
    FakeCaptureSystem system;
};

WebCamTexture* RegisteredFactory(const char*)
{
    return NewObject<WebCamTexture>();
}
} // namespace

// A process starts with no video texture listed and no webcam device known: the lists fill as
// textures are made and devices enumerated. A fresh process, so that no earlier test's leftovers
// count.
TEST_F(WebCamTextureTest, VideoTextureAndDeviceListsStartEmpty)
{
    // Each check has its own code, so the exit code tells which one failed.
    const ChildResult result = RunInFreshProcess([] {
        CHILD_CHECK_CODE(GetVideoTextureCount() == 0, 1);
        std::vector<WebCamDeviceEntry> registered;
        AppendRegisteredWebCamDevices(registered);
        CHILD_CHECK_CODE(registered.empty(), 2);
        // The fake capture system has no node yet.
        std::vector<WebCamDeviceEntry> devices;
        EnumerateWebCamDevices(devices, false);
        CHILD_CHECK_CODE(devices.empty(), 3);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(WebCamTextureTest, DevicesAreListedInPathOrderWithRepeatedNamesCounted)
{
    system.AddNode(0).card = "X";
    system.AddNode(1).card = "X";
    // A node that cannot capture is left out without ending the scan, so node 3 is still found; a
    // missing node does end it.
    system.AddNode(2).canCapture = false;
    system.AddNode(3).card = "X";
    system.AddNode(5).card = "Y"; // after the gap at 4: never scanned
    LogCapture log;
    std::vector<WebCamDeviceEntry> devices;
    EnumerateWebCamDevices(devices, true);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "X");
    EXPECT_EQ(devices[1].name, "X 1");
    // The count is added to the name as already changed: the third X clashes with "X" and becomes
    // "X 1", clashes again and becomes "X 1 2".
    EXPECT_EQ(devices[2].name, "X 1 2");
    EXPECT_EQ(devices[0].flags, 1);
    EXPECT_TRUE(log.Contains("Camera 0: X (/dev/video0)"));
    EXPECT_FALSE(log.Contains("/dev/video2"));
    // Listing opens the nodes to question them and must close them again.
    EXPECT_EQ(system.openDescriptors, 0);

    // Registered devices follow once, without repeating a name the platform reported.
    RegisterWebCamDevice("X", false, &RegisteredFactory);
    RegisterWebCamDevice("Extra", true, &RegisteredFactory);
    // The first registration of a name decides its flag: this one changes nothing, so the flag is
    // still 1 below.
    RegisterWebCamDevice("Extra", false, &RegisteredFactory);
    const std::vector<WebCamDeviceEntry> forScripts = GetWebCamDevicesForScripts();
    ASSERT_EQ(forScripts.size(), 4u);
    EXPECT_EQ(forScripts[3].name, "Extra");
    EXPECT_EQ(forScripts[3].flags, 1);
    // The test takes back its own registrations, so that later tests in the same process do not
    // list them.
    UnregisterWebCamDevice("X");
    UnregisterWebCamDevice("Extra");
    EXPECT_FALSE(IsWebCamDeviceRegistered("Extra"));
}

TEST_F(WebCamTextureTest, EmptyNameTakesTheFirstCameraOrSaysThereIsNone)
{
    WebCamTexture* without = NewCamera("", 0, 0, 30);
    EXPECT_EQ(without->GetDeviceName(), "no camera available.");
    EXPECT_FLOAT_EQ(without->GetRequestedFPS(), 30.0f);
    // A texture without a camera is still a valid object: Play leaves it stopped instead of
    // failing.
    without->Play();
    EXPECT_FALSE(without->IsRunning());
    EXPECT_FALSE(without->IsPlaying());

    // Emptied before the nodes are added, as in SetUp, so that the lookup below starts from no
    // earlier result.
    ClearCaptureDeviceTable();
    system.AddNode(0).card = "Front";
    system.AddNode(1).card = "Back";
    WebCamTexture* first = NewCamera("", 0, 0);
    EXPECT_EQ(first->GetDeviceName(), "Front");
    // Changing the request later only stores it.
    first->SetRequestedWidth(1234);
    EXPECT_EQ(first->GetRequestedWidth(), 1234);
    EXPECT_FALSE(first->IsRunning());
}

TEST_F(WebCamTextureTest, RequestedSizeIsTheImageSizeAndZeroTakesTheDevicesSize)
{
    system.AddNode(0).card = "X";
    struct Case
    {
        int width, height;
        int expectedWidth, expectedHeight;
    } cases[] = {{0, 0, 640, 480}, {320, 240, 320, 240}};
    for (const Case& c : cases)
    {
        WebCamTexture* camera = NewCamera("X", c.width, c.height, 15);
        camera->Play();
        ASSERT_TRUE(camera->IsRunning());
        EXPECT_TRUE(camera->IsPlaying());
        // Once the device is open, a request of 0 by 0 reads as the 640 by 480 it settled on.
        EXPECT_EQ(camera->GetRequestedWidth(), c.expectedWidth);
        EXPECT_EQ(camera->GetRequestedHeight(), c.expectedHeight);
        EXPECT_EQ(camera->GetDataWidth(), c.expectedWidth);
        EXPECT_EQ(camera->GetDataHeight(), c.expectedHeight);
        EXPECT_EQ(system.setWidth, uint32_t(c.expectedWidth));
        // The rate is handed over as a frame period of 1/15 second, hence 15 in the denominator.
        EXPECT_EQ(system.periodDenominator, 15u);
        EXPECT_EQ(camera->GetPixelFormat(), uint32_t(V4L2_PIX_FMT_YUYV));
        // The cameras of both cases use one node and the first is still alive when the second
        // plays, so it has to give the device up here.
        camera->Stop();
    }
}

TEST_F(WebCamTextureTest, YuyvFramesAreConvertedWithTheFirstRowOnTop)
{
    system.AddNode(0).card = "X";
    WebCamTexture* camera = NewCamera("X", 64, 32);
    CaptureOneFrame(*camera);
    ASSERT_TRUE(camera->DidUpdateThisFrame());
    // Steps of 7 and 5 reach odd and even rows and columns, so both pixels of a YUYV pair are
    // checked.
    for (int row = 0; row < 32; row += 7)
        for (int x = 0; x < 64; x += 5)
        {
            // Video-range luma widened to 0..255 in 8-bit fixed point, with 128 added for
            // rounding: 16 gives 0, 128 gives 33504 >> 8 = 130, and 235 gives 65390 >> 8 = 255.
            const int grey = std::clamp((298 * (FakeCaptureSystem::Luma(x, row) - 16) + 128) >> 8, 0, 255);
            const uint8_t* pixel = PixelBytes(*camera, x, 31 - row);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], grey) << x << "," << row;
            EXPECT_EQ(pixel[3], grey) << x << "," << row;
        }
    // No new frame: nothing is uploaded and the flag clears at the next update.
    UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());
}

TEST_F(WebCamTextureTest, DeviceRefusingYuyvFallsBackToRgb32)
{
    system.AddNode(0).acceptsYuyv = false;
    WebCamTexture* camera = NewCamera("X", 32, 16);
    // The capture must be in place before the first Play, where the format is chosen and the
    // message logged.
    LogCapture log;
    CaptureOneFrame(*camera);
    EXPECT_TRUE(log.Contains("YUYV unavailable - falling back to RGB32"));
    ASSERT_TRUE(camera->IsRunning());
    EXPECT_EQ(camera->GetPixelFormat(), uint32_t(V4L2_PIX_FMT_RGB32));
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 32; ++x)
        {
            // A value of 0x00112233 must appear as 0x11, 0x22 and 0x33 in bytes 1, 2 and 3; byte 0
            // is not compared.
            const uint32_t expected = FakeCaptureSystem::Rgb32(x, row);
            const uint8_t* pixel = PixelBytes(*camera, x, 15 - row);
            ASSERT_EQ(pixel[1], uint8_t(expected >> 16)) << x << "," << row;
            ASSERT_EQ(pixel[2], uint8_t(expected >> 8)) << x << "," << row;
            ASSERT_EQ(pixel[3], uint8_t(expected)) << x << "," << row;
        }
}

TEST_F(WebCamTextureTest, DeviceRefusingBothFormatsStaysClosed)
{
    FakeCameraNode& node = system.AddNode(0);
    node.acceptsYuyv = false;
    node.acceptsRgb32 = false;
    WebCamTexture* camera = NewCamera("X", 32, 16);
    LogCapture log;
    camera->Play();
    EXPECT_TRUE(log.Contains("No usable formats available!"));
    EXPECT_FALSE(camera->IsRunning());
    EXPECT_FALSE(camera->IsPlaying());
}

TEST_F(WebCamTextureTest, FewerBuffersThanAskedForStillCapture)
{
    // A driver may grant fewer buffers than it was asked for, so the count it returns has to be
    // used from then on.
    system.AddNode(0).buffersGranted = 3;
    WebCamTexture* camera = NewCamera("X", 32, 16);
    LogCapture log;
    CaptureOneFrame(*camera);
    EXPECT_TRUE(log.Contains("Got 3 buffers instead of expected 8, continuing..."));
    EXPECT_TRUE(log.Contains("Only able to queue 3 buffers, continuing..."));
    EXPECT_TRUE(camera->DidUpdateThisFrame());
    EXPECT_EQ(system.mappedBuffers, 3);
}

TEST_F(WebCamTextureTest, PauseStopAndRestartKeepTheSize)
{
    system.AddNode(0).card = "X";
    WebCamTexture* camera = NewCamera("X", 0, 0);
    CaptureOneFrame(*camera);
    camera->Pause();
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_TRUE(camera->IsRunning());
    // The device still delivers during a pause, but the texture must not take the frame.
    system.DeliverFrame();
    UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());
    camera->Play();
    EXPECT_TRUE(camera->IsPlaying());
    // Resuming uses the buffers already mapped; a second set beside them would show as 16.
    EXPECT_EQ(system.mappedBuffers, 8);

    camera->Stop();
    EXPECT_FALSE(camera->IsRunning());
    EXPECT_EQ(camera->GetImageBuffer(), nullptr);
    EXPECT_EQ(system.mappedBuffers, 0);
    EXPECT_EQ(system.openDescriptors, 0);
    // The size the device chose outlives the image buffer, so the restart below does not fall back
    // to the 0 by 0 first asked for.
    EXPECT_EQ(camera->GetDataWidth(), 640);
    EXPECT_EQ(camera->GetDataHeight(), 480);
    CaptureOneFrame(*camera);
    EXPECT_TRUE(camera->IsRunning());
    EXPECT_EQ(camera->GetDataWidth(), 640);
    EXPECT_EQ(camera->GetDataHeight(), 480);
    EXPECT_TRUE(camera->DidUpdateThisFrame());
}

TEST_F(WebCamTextureTest, DestroyingAPlayingCameraReleasesItsBuffersAndDevice)
{
    system.AddNode(0).card = "X";
    // Made without NewCamera, because the test destroys the camera itself and TearDown would
    // otherwise destroy it again.
    WebCamTexture* camera = CreateWebCamTextureForScript(core::string("X"), 32, 16, 0);
    CaptureOneFrame(*camera);
    ASSERT_EQ(system.mappedBuffers, 8);
    ASSERT_EQ(system.openDescriptors, 1);
    DestroySingleObject(camera);
    EXPECT_EQ(system.mappedBuffers, 0);
    EXPECT_EQ(system.openDescriptors, 0);
    // The count covers the whole process, so this also relies on earlier tests having destroyed
    // their textures.
    EXPECT_EQ(GetVideoTextureCount(), 0u);
}
