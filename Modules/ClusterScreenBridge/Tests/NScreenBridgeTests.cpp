// The screen bridge against a block made here as its host would make it: opening and its
// refusals, the resolution request and the clipped picture copy with alpha 255, key and mouse
// input with the GUI events they produce, the reset request, a host holding the mutex, a host
// that died holding it, and the start from the command line.
#include <gtest/gtest.h>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include "Modules/ClusterScreenBridge/NScreenBridge.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Settings/HeadlessScreenManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Input/InputTestSupport.h"

// The failed line's number becomes the child's exit status.
#define BRIDGE_CHECK(condition) CHILD_CHECK_CODE(condition, __LINE__ % 250 + 1)

namespace
{
// A device whose picture is opaque-less red: every pixel FF 00 00 00, so the copy's alpha fix shows.
class RedPictureDevice final : public NullGfxDevice
{
public:
    // Records the size asked for, so that tests can see the clipping, and fills just that many
    // rows and columns.
    bool ReadbackImage(ImageReference& image, int, int, int width, int height, int, int) override
    {
        readWidth = width;
        readHeight = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                memcpy(image.GetRowPtr(y) + 4 * x, "\xFF\x00\x00\x00", 4);
        return true;
    }
    int readWidth = 0;
    int readHeight = 0;
};

std::string s_Console;
// Collects console output alone in s_Console, cut to 511 characters a message; other output kinds
// are left out.
bool CaptureConsole(int32_t outputType, const char* format, va_list args)
{
    if (outputType != kLogOutputConsole)
        return true;
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console += buffer;
    return false;
}

// A screen id no other test process of this machine uses at the same time.
int32_t UniqueScreenId() { return 700000 + int32_t(getpid() % 100000); }

// Plays both sides in one process: `host` owns the block as the host process would, and `bridge`
// opens the same block by name through a second mapping. SetUp leaves the bridge uninitialised, so
// each test calls Initialize itself, after changing the block if it needs to. Frame runs one
// exchange, and Events drains what it queued.
class ScreenBridgeTest : public inputtests::InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        GetInputEventQueue()->Clear();
        ResetBridgedMouseEvents();
        screenId = UniqueScreenId();
        host = new NScreenSharedMem(kNScreenPixelBytes, true, NScreenSharedMemoryName(screenId));
        ASSERT_TRUE(host->Open());
        // A new block is all zeros, and state 0 means pressed. Without this every test would start
        // with button 0 going down.
        header().mouseButtonState = 2;
        bridge = NewObject<NScreenBridge>();
    }
    void TearDown() override
    {
        // The bridge goes first, while the block it may have mapped still has its owner; deleting
        // the host destroys the mutex and unlinks the name.
        DestroySingleObject(bridge);
        delete host;
        GetInputEventQueue()->Clear();
        InputManagerTest::TearDown();
    }
    NScreenHeader& header() { return *host->GetHeader(); }
    NScreenExchange Frame()
    {
        // Ends the previous input frame first, so the down and up bits a test reads after Frame
        // come from this exchange.
        input->InputEndFrame();
        return bridge->Exchange(screen, &device, input);
    }
    std::vector<InputEvent> Events()
    {
        std::vector<InputEvent> events;
        for (uint64_t i = 0; i < GetInputEventQueue()->GetEventCount(); ++i)
            events.push_back(GetInputEventQueue()->GetEvent(int32_t(i)));
        // Emptying the queue makes each call return only the events queued since the last one.
        GetInputEventQueue()->Clear();
        return events;
    }

    int32_t screenId = 0;
    NScreenSharedMem* host = nullptr;
    NScreenBridge* bridge = nullptr;
    HeadlessScreenManager screen;
    RedPictureDevice device;
};
}

TEST_F(ScreenBridgeTest, OpeningRefusesAMissingOrSmallBlock)
{
    struct Case
    {
        const char* what;
        int32_t pixelBytes;  // of the block the host makes; -1 for none
        const char* message;
    };
    // The second case gives 100 - 336 = -236 pixel bytes, which becomes a 100-byte block once the
    // header size is added back. It stays distinct from the -1 that stands for no block.
    const Case cases[] = {
        {"missing", -1, "NScreenSharedMem: Unable to open shared memory: -1, errno: No such file or directory\n"},
        {"100 bytes", 100 - kNScreenHeaderSize, "NScreenSharedMem: Shared memory is 100 bytes, 3686736 expected\n"},
    };
    // The block from SetUp has the same name and would be found by the first case. The null
    // pointer keeps TearDown from deleting the host twice.
    delete host;
    host = nullptr;
    for (const Case& c : cases)
    {
        const core::string name = NScreenSharedMemoryName(screenId);
        if (c.pixelBytes != -1)
        {
            const int fd = shm_open(("/" + name).c_str(), O_CREAT | O_RDWR, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, c.pixelBytes + kNScreenHeaderSize), 0);
            close(fd);
        }
        s_Console.clear();
        SetLogOutputHook(&CaptureConsole);
        bridge->Initialize(screenId);
        // Unhooked before the expectations, so the captured text is what Initialize printed and
        // nothing else.
        SetLogOutputHook(nullptr);
        EXPECT_EQ(s_Console, c.message) << c.what;
        EXPECT_FALSE(bridge->IsActive()) << c.what;
        // A bridge whose block was refused can still be asked for an exchange; it answers
        // Inactive.
        EXPECT_EQ(bridge->Exchange(screen, &device, input), NScreenExchange::Inactive);
        bridge->Close();
        // Removes the hand-made block, which has no owner object to unlink it. In the missing case
        // there is nothing to remove, and the result is ignored.
        shm_unlink(("/" + name).c_str());
    }
}

TEST_F(ScreenBridgeTest, ResolutionIsRequestedFirstThenThePictureIsCopiedOpaque)
{
    bridge->Initialize(screenId);
    ASSERT_TRUE(bridge->IsActive());
    header().requestedWidth = 320;
    header().requestedHeight = 240;
    // A marker in the first four pixels: it must survive the frame that only switches the
    // resolution and be overwritten by the next one.
    memset(host->GetPixels(), 0x11, 16);
    EXPECT_EQ(Frame(), NScreenExchange::ResolutionRequested);
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(host->GetPixels()[0], 0x11);
    EXPECT_EQ(Frame(), NScreenExchange::PictureCopied);
    const uint8_t* pixels = host->GetPixels();
    // Checks the first and last pixels of the picture, indices 0 and 76799. The device delivers
    // alpha 0, so the 0xFF must come from the bridge.
    for (size_t i : {size_t(0), size_t(320 * 240 - 1)})
    {
        EXPECT_EQ(pixels[4 * i + 0], 0xFF);
        EXPECT_EQ(pixels[4 * i + 1], 0x00);
        EXPECT_EQ(pixels[4 * i + 3], 0xFF);
    }
    // This is the alpha byte of the first pixel behind the picture. It keeps the new block's zero,
    // so the alpha pass stops where the picture ends.
    EXPECT_EQ(pixels[4 * 320 * 240 + 3], 0x00);
}

TEST_F(ScreenBridgeTest, APictureLargerThanTheAreaIsClippedToIt)
{
    bridge->Initialize(screenId);
    header().requestedWidth = 4096;
    header().requestedHeight = 4096;
    EXPECT_EQ(Frame(), NScreenExchange::ResolutionRequested);
    EXPECT_EQ(Frame(), NScreenExchange::PictureCopied);
    EXPECT_EQ(device.readWidth, 4096);
    // A row takes 4096 * 4 = 16384 bytes, and 3686400 / 16384 is exactly 225 rows. The clipped
    // picture therefore fills the area to its last byte, which is an alpha byte.
    EXPECT_EQ(device.readHeight, kNScreenPixelBytes / (4096 * 4));
    EXPECT_EQ(host->GetPixels()[kNScreenPixelBytes - 1], 0xFF);
}

TEST_F(ScreenBridgeTest, KeyEventsOfOneFrameLeaveBothBitsAndAClearedCount)
{
    bridge->Initialize(screenId);
    // Key 97 goes down (4) and up (5) within one exchange. Both events must stay visible in that
    // frame, though the key ends up released.
    header().keyEventCount = 2;
    header().keyCodes[0] = 97;
    header().keyEventKinds[0] = 4;
    header().keyCodes[1] = 97;
    header().keyEventKinds[1] = 5;
    Frame();
    EXPECT_TRUE(input->GetKeyDown(97));
    EXPECT_TRUE(input->GetKeyUp(97));
    EXPECT_EQ(header().keyEventCount, 0);
    // Released: once the frame's bits are gone, the key is not held.
    input->InputEndFrame();
    EXPECT_FALSE(input->GetKey(97));

    // A host's count beyond the table reads the 32 entries there are.
    for (int32_t i = 0; i < kNScreenMaxKeyEvents; ++i)
    {
        header().keyCodes[i] = 98 + (i % 3);
        // Entries 0 to 30 get kind 7, which is neither down nor up, so only the last entry can
        // press a key.
        header().keyEventKinds[i] = i < 31 ? 7 : 4;
    }
    header().keyEventCount = 1000;
    Frame();
    EXPECT_EQ(header().keyEventCount, 0);
    // Entry 31 holds key 98 + 31 % 3 = 99. Seeing it down shows that a count of 1000 still reads
    // the table to its end.
    EXPECT_TRUE(input->GetKeyDown(98 + 31 % 3));
    // A negative count must also be set back to zero.
    header().keyEventCount = -5;
    Frame();
    EXPECT_EQ(header().keyEventCount, 0);
}

TEST_F(ScreenBridgeTest, AHeldButtonGivesOneDownAndItsReleaseTwoUps)
{
    bridge->Initialize(screenId);
    // Asking for the current size keeps the exchange from switching the resolution, so the screen
    // height used for flipping y stays the same.
    header().requestedWidth = screen.GetWidth();
    header().requestedHeight = screen.GetHeight();
    header().mouseX = 10;
    header().mouseY = 20;
    header().mouseButton = 0;
    header().mouseButtonState = 0;
    Frame();
    std::vector<InputEvent> first = Events();
    // The move from (0, 0), then the press.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].type, kMouseMove);
    EXPECT_EQ(first[1].type, kMouseDown);
    // The host counts y from the other edge than the input manager, so 20 becomes the screen
    // height minus 20.
    EXPECT_EQ(first[1].mousePosition.y, float(screen.GetHeight() - 20));
    // The header still says pressed at the same place. With no movement and no button change no
    // event is queued, yet the button counts as held.
    Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(input->GetMouseButton(0));
    header().mouseX = 15;
    Frame();
    std::vector<InputEvent> drag = Events();
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].type, kMouseDrag);
    // The pointer went from x 10 to 15, and the held button turns the move into a drag with a
    // delta of 5.
    EXPECT_EQ(drag[0].delta.x, 5.0f);
    header().mouseButtonState = 1;
    Frame();
    std::vector<InputEvent> release = Events();
    // A release queues two ups: the first at the pointer, the second with its x at FLT_MAX.
    ASSERT_EQ(release.size(), 2u);
    EXPECT_EQ(release[0].type, kMouseUp);
    EXPECT_EQ(release[0].mousePosition.x, 15.0f);
    EXPECT_EQ(release[1].type, kMouseUp);
    EXPECT_EQ(release[1].mousePosition.x, FLT_MAX);
    EXPECT_FALSE(input->GetMouseButton(0));
}

TEST_F(ScreenBridgeTest, AResetRequestResetsInputAndLeavesTheButtonAlone)
{
    bridge->Initialize(screenId);
    input->SetKeyState(120, true);
    // A press and three key events are pending together with the reset. The exchange must drop
    // them, setting the state to 2 and the count to 0, instead of applying them after the reset.
    header().mouseButtonState = 0;
    header().resetRequest = 1;
    header().keyEventCount = 3;
    Frame();
    EXPECT_EQ(header().mouseButtonState, 2);
    EXPECT_EQ(header().resetRequest, 0);
    EXPECT_EQ(header().keyEventCount, 0);
    EXPECT_FALSE(input->GetKey(120));
    EXPECT_EQ(input->GetAxes().size(), 18u);
}

TEST_F(ScreenBridgeTest, AHostHoldingTheMutexCostsOnlyThatFramesExchange)
{
    bridge->Initialize(screenId);
    std::mutex gate;
    std::condition_variable changed;
    bool held = false, release = false;
    // One thread both locks and unlocks, because a robust mutex can be released only by the thread
    // that holds it.
    std::thread holder([&] {
        host->Lock();
        {
            std::lock_guard<std::mutex> lock(gate);
            held = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> lock(gate);
        // The predicate covers a release that is signalled before this wait begins.
        changed.wait(lock, [&] { return release; });
        host->Unlock();
    });
    {
        // The exchange may start only once the mutex is really held; otherwise it could win the
        // lock and the test would fail by chance.
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return held; });
    }
    header().keyEventCount = 1;
    EXPECT_EQ(Frame(), NScreenExchange::SkippedLockTimedOut);
    // The key count is untouched, so the skipped exchange loses no input: the next one, after the
    // holder has let go, consumes it.
    EXPECT_EQ(header().keyEventCount, 1);
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    holder.join();
    Frame();
    EXPECT_EQ(header().keyEventCount, 0);
}

TEST_F(ScreenBridgeTest, AHostThatDiedHoldingTheMutexIsRecoveredFrom)
{
    bridge->Initialize(screenId);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The mapping is shared across the fork, so the child locks the very mutex that the bridge
        // will try.
        pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(reinterpret_cast<uint8_t*>(host->GetHeader()) + kNScreenMutexOffset));
        // Leaves without running destructors, and so without unlocking the mutex or unlinking the
        // parent's block.
        _exit(0);
    }
    int status = 0;
    // Waiting for the child ensures that its death has been recorded before the exchange tries the
    // lock.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    header().keyEventCount = 1;
    Frame();
    EXPECT_EQ(header().keyEventCount, 0);
    Frame();
    EXPECT_EQ(header().keyEventCount, 0);
}

TEST(ScreenBridgeStart, TheCommandLineOptionMakesTheBridgeAndItsSlot)
{
    // Each start runs in its own child process, since the parsed command line, the bridge and the
    // loop slots are process-wide state.
    const ChildResult without = RunInChild([] {
        inputtests::EnsureInputObjectModel();
        const char* argv[] = {"player", "-batchmode"};
        ParseCommandLine(2, argv);
        NScreenBridgeOnEngineInitialized();
        BRIDGE_CHECK(GetNScreenBridge() == nullptr);
        return 0;
    });
    // A failed check exits with a code from 1 to 250, so 0 means that all of them held.
    EXPECT_EQ(without.exitCode, 0) << without.output;
    const ChildResult with = RunInChild([] {
        inputtests::EnsureInputObjectModel();
        const std::string id = std::to_string(UniqueScreenId());
        // The block has to exist before the engine hook runs, because the bridge opens a block but
        // does not create one.
        NScreenSharedMem host(kNScreenPixelBytes, true, NScreenSharedMemoryName(UniqueScreenId()));
        BRIDGE_CHECK(host.Open());
        const char* argv[] = {"player", "-nscreenid", id.c_str()};
        ParseCommandLine(3, argv);
        NScreenBridgeOnEngineInitialized();
        NScreenBridge* bridge = GetNScreenBridge();
        BRIDGE_CHECK(bridge != nullptr && bridge->IsActive());
        BRIDGE_CHECK(bridge->GetScreenId() == UniqueScreenId());
        BRIDGE_CHECK(bridge->GetHideFlags() == 61);
        BRIDGE_CHECK(GetPlayerLoopSlotWriter(kNScreenBridgeLoopSlot).library != nullptr);
        // Cleanup must both drop the bridge and empty its loop slot, or the loop would keep
        // calling into a bridge that is gone.
        NScreenBridgeOnEngineCleanup();
        BRIDGE_CHECK(GetNScreenBridge() == nullptr);
        BRIDGE_CHECK(GetPlayerLoopCallbacks().slots[kNScreenBridgeLoopSlot] == nullptr);
        return 0;
    });
    EXPECT_EQ(with.exitCode, 0) << with.output;
}
