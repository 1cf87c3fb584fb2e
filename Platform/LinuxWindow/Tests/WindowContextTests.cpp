#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Platform/LinuxWindow/GraphicsContextPlatformLinux.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Platform/LinuxWindow/WindowIcon.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace windowtests;

namespace
{
class ContextTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetSkipGraphicsContexts(false);
        SetMasterWindowGLContext(nullptr);
    }
    ScopedFakeWindowSystem windowSystem;
    FakeWindowSystem& fake = windowSystem.fake;
};
}

TEST_F(ContextTest, DefaultAttributesInOrderWithStereoOnlyWhenAsked)
{
    SetDefaultGLAttributes(false);
    std::vector<GLAttribute> expected = {GLAttribute::kRedSize, GLAttribute::kGreenSize, GLAttribute::kBlueSize, GLAttribute::kAlphaSize, GLAttribute::kDepthSize, GLAttribute::kStencilSize, GLAttribute::kDoubleBuffer, GLAttribute::kShareWithCurrentContext, GLAttribute::kMultisampleBuffers, GLAttribute::kMultisampleSamples};
    EXPECT_EQ(fake.glAttributeOrder, expected);
    SetDefaultGLAttributes(true);
    EXPECT_EQ(fake.glAttributes[GLAttribute::kStereo], 1);
}

TEST_F(ContextTest, VersionLevelsOutsideTheCoreRangeBecome45)
{
    struct Case
    {
        int32_t level;
        int32_t major;
        int32_t minor;
    };
    const Case cases[] = {{3, 4, 5}, {5, 3, 2}, {6, 3, 3}, {7, 4, 0}, {12, 4, 5}, {13, 4, 5}};
    for (const Case& c : cases)
    {
        SetGLContextVersion(c.level);
        EXPECT_EQ(fake.glAttributes[GLAttribute::kContextProfileMask], kGLContextProfileCore);
        EXPECT_EQ(fake.glAttributes[GLAttribute::kContextMajorVersion], c.major) << c.level;
        EXPECT_EQ(fake.glAttributes[GLAttribute::kContextMinorVersion], c.minor) << c.level;
        EXPECT_EQ(GetContextGLLevel(), c.level >= 5 && c.level <= 12 ? c.level : 12);
    }
}

TEST_F(ContextTest, ContextCreationStepsDownToTheDriversVersion)
{
    fake.highestGLVersion = 33;
    SetGLContextVersion(kGLLevelCore45);
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    ConsoleCapture console;
    WindowSystemGLContext context = CreateGLContext(window);
    ASSERT_NE(context, nullptr);
    std::vector<std::string> expected = {"4.5", "4.4", "4.3", "4.2", "4.1", "4.0", "3.3"};
    EXPECT_EQ(fake.contextAttempts, expected);
    char line[64];
    snprintf(line, sizeof(line), "New context %p created with attributes:\n", context);
    EXPECT_EQ(console.Text(), line);
    // The new context is not left current.
    EXPECT_EQ(fake.currentContext, nullptr);
}

TEST_F(ContextTest, NoCoreProfileAtAllGivesUpAfterEightTries)
{
    fake.highestGLVersion = 0;
    // A driver whose attributes read back as no core version starts again at 4.5 only once.
    fake.glAttributes[GLAttribute::kContextMajorVersion] = 2;
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    ConsoleCapture console;
    EXPECT_EQ(CreateGLContext(window), nullptr);
    EXPECT_EQ(fake.contextAttempts.size(), 9u);
    EXPECT_EQ(fake.contextAttempts.back(), "3.2");
    EXPECT_EQ(console.Text(), "Unable to find a supported OpenGL core profile\n");
}

TEST_F(ContextTest, SkippedContextsTouchNothingAndVSyncIsCapped)
{
    ScopedRecordingGraphicsDevice graphics;
    graphics.device.maxSwapInterval = 1;
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    SetSkipGraphicsContexts(true);
    EXPECT_EQ(CreateGraphicsContextForWindow(0, window), nullptr);
    EXPECT_TRUE(fake.contextAttempts.empty());
    SetSkipGraphicsContexts(false);

    SetGLContextVersion(kGLLevelCore45);
    CreateMainGraphicsContext(0, window);
    GLContext* master = GetMasterWindowGLContext();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->window, window);
    // The record is the OpenGL device's master itself, with the level the context got.
    EXPECT_EQ(GetMasterGraphicsContext(), master);
    EXPECT_EQ(GetMasterContextGLLevel(), int32_t(kGLLevelCore45));
    EXPECT_EQ(GetMasterWindowGLContextLevel(), int32_t(kGLLevelCore45));
    SetVSyncCount(master, 4);
    SetVSyncCount(nullptr, 2);
    EXPECT_EQ(fake.swapIntervals, std::vector<int32_t>{1});
    delete master;
}

TEST_F(ContextTest, SharedContextIsMadeWhileTheMasterIsCurrentAndLeftClearedAndCurrent)
{
    ScopedRecordingGraphicsDevice graphics;
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    WindowSystemGLContext master = CreateGLContext(window);
    ASSERT_TRUE(fake.MakeCurrent(window, master));
    graphics.device.calls.clear();

    GLContext* shared = CreateSharedGraphicsContext(kGLLevelCore45, window);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->window, window);
    EXPECT_NE(shared->context, master);
    EXPECT_EQ(fake.currentContext, shared->context);
    EXPECT_EQ(graphics.device.calls, std::vector<std::string>{"clear"});
    delete shared;

    SetSkipGraphicsContexts(true);
    EXPECT_EQ(CreateSharedGraphicsContext(kGLLevelCore45, window), nullptr);
}

TEST_F(ContextTest, TheDeviceContextHooksActOnTheWindowSystem)
{
    // Presenting advances the buffer manager's frame, which reads the device's caps.
    CreateGraphicsCapsInstance();
    InstallLinuxGraphicsContextPlatform();
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    WindowSystemGLContext context = CreateGLContext(window);
    GLContext* record = new GLContext;
    record->window = window;
    record->context = context;

    EXPECT_TRUE(MakeGraphicsContextCurrent(*record));
    EXPECT_EQ(fake.currentContext, context);
    EXPECT_EQ(GetCurrentWindowSystemContext(), context);
    PresentGraphicsContext(record);
    EXPECT_EQ(fake.swaps, 1);
    ReleaseGraphicsContextOnThread();
    EXPECT_EQ(fake.currentContext, nullptr);
    SetMasterGraphicsContext(record);
    DestroyMasterGraphicsContext();
    EXPECT_EQ(fake.deletedContexts, std::vector<WindowSystemGLContext>{context});
    EXPECT_EQ(GetMasterWindowGLContext(), nullptr);

    DestroyBufferManagerGLES();
    SetGraphicsContextPlatform(nullptr);
}

TEST_F(ContextTest, WindowFlagsAndIconFollowTheRequest)
{
    WindowSystemWindow* full = CreateMainSDLWindow("t", nullptr, 1920, 0, 800, 600, true, true);
    EXPECT_EQ(fake.Window(full).x, 1920);
    EXPECT_EQ(fake.Window(full).flags, uint32_t(kWindowFlagFullscreenDesktop | kWindowFlagOpenGL | kWindowFlagShown | kWindowFlagInputFocus | kWindowFlagMouseFocus | kWindowFlagResizable));
    WindowSystemWindow* missingIcon = CreateMainSDLWindow("t", "/no/such/icon.png", 0, 0, 800, 600, false, false);
    EXPECT_EQ(fake.Window(missingIcon).iconWidth, 0);
}

namespace
{
uint32_t IconChunkCrc(const unsigned char* bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}
}

TEST(WindowIcon, HeadersBeyondTheLimitAreRefusedBeforeDecoding)
{
    TemporaryFolder folder;
    struct Case
    {
        const char* name;
        uint32_t width;
        uint32_t height;
        IconDecodeResult expected;
    };
    // Valid PNG signature and header chunk; the image data is absent, so only the header is read
    // before the size check.
    const Case cases[] = {
        {"huge.png", 100000, 100000, IconDecodeResult::kTooLarge},
        {"wide.png", 4097, 1, IconDecodeResult::kTooLarge},
        {"truncated.png", 16, 16, IconDecodeResult::kUnreadable},
    };
    for (const Case& c : cases)
    {
        std::string path = folder.Join(c.name);
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        fwrite(signature, 1, sizeof(signature), file);
        unsigned char header[25] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (int i = 0; i < 4; ++i)
        {
            header[8 + i] = uint8_t(c.width >> (24 - 8 * i));
            header[12 + i] = uint8_t(c.height >> (24 - 8 * i));
        }
        header[16] = 8;  // bit depth
        header[17] = 6;  // RGBA
        uint32_t crc = IconChunkCrc(header + 4, 17);
        for (int i = 0; i < 4; ++i)
            header[21 + i] = uint8_t(crc >> (24 - 8 * i));
        fwrite(header, 1, sizeof(header), file);
        if (c.expected == IconDecodeResult::kTooLarge)
        {
            // The header is read up to the first image data chunk; its contents never are.
            unsigned char data[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
            uint32_t dataCrc = IconChunkCrc(data + 4, 4);
            for (int i = 0; i < 4; ++i)
                data[8 + i] = uint8_t(dataCrc >> (24 - 8 * i));
            fwrite(data, 1, sizeof(data), file);
        }
        fclose(file);
        dynamic_array<uint8_t> pixels;
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(DecodeIconPng(path.c_str(), pixels, &width, &height), c.expected) << c.name;
        EXPECT_TRUE(pixels.empty());
    }
}

TEST_F(ContextTest, X11InformationOnlyForX11Windows)
{
    struct Case
    {
        WindowBackendInfo backend;
        int32_t kind;
        const char* message;
    };
    int displayTag = 0;
    const Case cases[] = {
        {WindowBackendInfo{2, true, &displayTag, 77}, 1, ""},
        {WindowBackendInfo{6, false, nullptr, 0}, 0, "Unsupported backend 6\n"},
        {WindowBackendInfo{-1, false, nullptr, 0}, 0, "Error getting system window info: Invalid window\n"},
    };
    for (const Case& c : cases)
    {
        fake.backend = c.backend;
        ConsoleCapture console;
        X11WindowInfo info;
        info.kind = 9;
        GetX11WindowInfo(info, nullptr);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.display, c.kind == 1 ? static_cast<void*>(&displayTag) : nullptr);
        EXPECT_EQ(info.window, c.kind == 1 ? 77u : 0u);
        EXPECT_EQ(console.Text(), c.message);
    }
}

TEST_F(ContextTest, CurrentContextActivationAndTheThreadedRelease)
{
    ScopedRecordingGraphicsDevice graphics;
    EXPECT_FALSE(ActivateCurrentGraphicsContext());
    WindowSystemWindow* window = CreateCenteredSDLWindow("t", 64, 64);
    GLContext record;
    record.window = window;
    record.context = reinterpret_cast<WindowSystemGLContext>(uintptr_t(0x77));
    SetCurrentWindowGLContext(&record);
    EXPECT_TRUE(ActivateCurrentGraphicsContext());
    EXPECT_EQ(fake.currentContext, record.context);
    // A device on its own thread takes the context: none stays current here.
    ReleaseGraphicsContextWhenThreaded();
    EXPECT_EQ(fake.currentContext, record.context);
    graphics.device.threaded = true;
    ReleaseGraphicsContextWhenThreaded();
    EXPECT_EQ(fake.currentContext, nullptr);
    SetCurrentWindowGLContext(nullptr);
}

TEST_F(ContextTest, TheMaximumSwapIntervalIsTheLongestTheContextTakes)
{
    struct Case
    {
        int32_t longestTaken;
        int32_t expectedMax;
        int32_t vSyncSetAs;  // the swap interval a vsync count of 2 then sets
    };
    // A context taking none (a virtual X server) leaves the count to the software limiter.
    const Case cases[] = {{4, 4, 2}, {1, 1, 1}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.longestTaken);
        ScopedRecordingGraphicsDevice graphics;
        fake.longestSwapInterval = c.longestTaken;
        DetectMaxSwapInterval();
        EXPECT_EQ(graphics.device.GetMaxSwapInterval(), c.expectedMax);
        fake.swapIntervals.clear();
        GLContext context{};
        SetVSyncCount(&context, 2);
        EXPECT_EQ(fake.swapIntervals, std::vector<int32_t>{c.vSyncSetAs});
    }
}
