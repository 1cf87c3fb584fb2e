/*
 * Checks the order in which PlayerLoop calls its callback slots, the hook entry points, the
 * position lookup and the rule of one writer per slot. The driver tests fill the slots with
 * recorders that note their own number, run a frame and compare the list with one built
 * separately. Their fixture saves the global table and puts it back, and the globals for granted
 * steps and recursion are set before the frame they steer. The schedule test works on an emptied
 * table instead and restores the saved one itself.
 */
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopFixedStep.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<int> g_LoopCalls;
int g_FixedStepsLeft = 0;
// A slot number here makes that slot's recorder call PlayerLoop again; -1 matches none.
int g_RecursionSlot = -1;

// One function per slot number, because a slot takes a function without arguments, which could not
// tell which slot it was called for. The number is noted before the nested call, so a refused
// recursion leaves the list as it would be without it.
template<int Slot>
void RecordSlot()
{
    g_LoopCalls.push_back(Slot);
    if (Slot == g_RecursionSlot)
        PlayerLoop();
}

template<int... Slots>
void StoreRecorders(std::integer_sequence<int, Slots...>)
{
    ((GetPlayerLoopCallbacks().slots[Slots] = &RecordSlot<Slots>), ...);
}

// The driver asks until it hears false, so a frame gets as many fixed steps as the counter held,
// and the counter is back at 0 afterwards.
bool GrantFixedStep()
{
    if (g_FixedStepsLeft == 0)
        return false;
    --g_FixedStepsLeft;
    return true;
}

// The order the table prescribes, written out independently of the driver's table.
std::vector<int> ExpectedFrame(int fixedSteps)
{
    // With no fixed steps the list has 100 entries; each step adds 14, namely 39, 52 and the
    // twelve slots 40 to 51.
    std::vector<int> order;
    for (int slot = 0; slot <= 28; ++slot)
        if (slot != 7)
            order.push_back(slot);
    std::swap(order[2], order[3]); // 3 runs before 2
    order.push_back(37);
    for (int slot = 29; slot <= 36; ++slot)
        order.push_back(slot);
    order.push_back(38);
    for (int step = 0; step < fixedSteps; ++step)
    {
        order.push_back(39);
        order.push_back(52);
        for (int slot = 40; slot <= 51; ++slot)
            order.push_back(slot);
    }
    for (int slot : {53, 54, 55, 56, 61, 57, 58, 59, 60})
        order.push_back(slot);
    for (int slot = 62; slot <= 76; ++slot)
        order.push_back(slot);
    for (int slot : {81, 82, 114, 77, 78, 79})
        order.push_back(slot);
    for (int slot = 83; slot <= 92; ++slot)
        order.push_back(slot);
    for (int slot : {80, 93, 94, 95, 115, 96, 97, 98, 99, 100, 101, 113})
        order.push_back(slot);
    for (int slot = 103; slot <= 112; ++slot)
        order.push_back(slot);
    return order;
}

class PlayerLoopDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetPlayerLoopCallbacks();
        // Hook slots get recorders too, so a hook called by mistake from the driver shows up in
        // the list.
        StoreRecorders(std::make_integer_sequence<int, PlayerLoopCallbacks::kSlotCount>());
        SetPlayerLoopFixedStepSource(&GrantFixedStep);
        g_LoopCalls.clear();
        g_FixedStepsLeft = 0;
        g_RecursionSlot = -1;
    }
    void TearDown() override
    {
        GetPlayerLoopCallbacks() = saved;
        ResetPlayerLoopFixedStepSource();
    }
    PlayerLoopCallbacks saved;
};
}

TEST_F(PlayerLoopDriverTest, CallsTheStageSlotsInTableOrderWithAFixedStepPerGrantedStep)
{
    for (int steps : {0, 1, 3})
    {
        SCOPED_TRACE(steps);
        g_LoopCalls.clear();
        g_FixedStepsLeft = steps;
        PlayerLoop();
        EXPECT_EQ(g_LoopCalls, ExpectedFrame(steps));
    }
}

TEST_F(PlayerLoopDriverTest, NeverCallsTheHookSlotsOrSlots7And116)
{
    g_FixedStepsLeft = 2;
    PlayerLoop();
    for (int slot : {7, 116, 102, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128})
        EXPECT_EQ(std::count(g_LoopCalls.begin(), g_LoopCalls.end(), slot), 0) << slot;
    // 100 calls outside the fixed step and 14 in each of the two steps, 128 in all.
    EXPECT_EQ(g_LoopCalls.size(), size_t(100 + 2 * 14));
}

TEST_F(PlayerLoopDriverTest, SkipsASlotStoredNull)
{
    GetPlayerLoopCallbacks().slots[62] = nullptr;
    PlayerLoop();
    std::vector<int> expected = ExpectedFrame(0);
    expected.erase(std::find(expected.begin(), expected.end(), 62));
    EXPECT_EQ(g_LoopCalls, expected);
}

TEST_F(PlayerLoopDriverTest, ARecursiveCallIsRefusedOnceAndTheOuterFrameCompletes)
{
    g_RecursionSlot = 62;
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                        "Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it."),
              1u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // The refused inner call must not disturb the frame around it: slot 62 and those after it run
    // as usual.
    EXPECT_EQ(g_LoopCalls, ExpectedFrame(0));

    // The next frame runs normally again.
    g_RecursionSlot = -1;
    g_LoopCalls.clear();
    PlayerLoop();
    EXPECT_EQ(g_LoopCalls, ExpectedFrame(0));
}

TEST_F(PlayerLoopDriverTest, HookEntryPointsCallTheirPairsInOrderAndPassTheDisplay)
{
    static int s_Display = -1;
    // The fixture's recorder fills the slot; a slot has one writer, so it is emptied first.
    GetPlayerLoopCallbacks().SetDisplayHook(kDisplayOverlayHookSlot, nullptr);
    GetPlayerLoopCallbacks().SetDisplayHook(kDisplayOverlayHookSlot, [](int32_t display) { s_Display = display; });
    InvokeCanvasBatchHooks();
    InvokeCanvasRenderHooks();
    // The render pair runs 120 before 119, not in number order.
    EXPECT_EQ(g_LoopCalls, (std::vector<int>{117, 118, 120, 119}));
    InvokeDisplayOverlayHook(3);
    EXPECT_EQ(s_Display, 3);
    GetPlayerLoopCallbacks().slots[kDisplayCamerasRenderedHookSlot] = nullptr;
    InvokeDisplayCamerasRenderedHook(1); // a null hook is skipped
}

TEST(PlayerLoopPositions, EveryStageSlotHasOnePosition)
{
    std::vector<int> seen(PlayerLoopCallbacks::kSlotCount, 0);
    // Positions count from 1 and there are 114 of them: slots 0 to 116 without 7, 102 and 116.
    // Positions 0 and 115 therefore lie just outside and must give -1.
    for (int position = 1; position <= kPlayerLoopPositionCount; ++position)
        ++seen[size_t(GetPlayerLoopSlotAtPosition(position))];
    for (int slot = 0; slot < PlayerLoopCallbacks::kSlotCount; ++slot)
    {
        bool hook = slot == 7 || slot == 116 || slot == 102 || slot >= 117;
        EXPECT_EQ(seen[size_t(slot)], hook ? 0 : 1) << slot;
    }
    EXPECT_EQ(GetPlayerLoopSlotAtPosition(0), -1);
    EXPECT_EQ(GetPlayerLoopSlotAtPosition(115), -1);
}

namespace
{
void FirstWriter() {}
void SecondWriter() {}
}

// Each slot has one writer, named by its number when a second one comes; the schedule lists the
// filled slots in call order with their writers, the hook slots after them.
TEST(PlayerLoopSchedule, SlotsHaveOneWriterAndTheScheduleNamesEachWriter)
{
    const PlayerLoopCallbacks saved = GetPlayerLoopCallbacks();
    GetPlayerLoopCallbacks() = PlayerLoopCallbacks{};
    {
        LogCapture log;
        EXPECT_TRUE(INSTALL_PLAYER_LOOP_SLOT(52, &FirstWriter, "Physics"));
        EXPECT_TRUE(INSTALL_PLAYER_LOOP_SLOT(52, &FirstWriter, "Physics"));  // the same writer again
        // A different function for a filled slot is refused with one message; the repeat above,
        // with the same function, logs nothing.
        EXPECT_FALSE(INSTALL_PLAYER_LOOP_SLOT(52, SecondWriter, "Audio"));
        EXPECT_EQ(log.Count("Hook slot PlayerLoopCallbacks.52 already has a writer; the second one is ignored"), 1u);
        // The slot count is one past the last valid index, so this is refused as well.
        EXPECT_FALSE(INSTALL_PLAYER_LOOP_SLOT(PlayerLoopCallbacks::kSlotCount, SecondWriter, "Audio"));
    }
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[52], &FirstWriter);
    EXPECT_TRUE(INSTALL_PLAYER_LOOP_SLOT(3, SecondWriter, "Audio"));
    EXPECT_TRUE(INSTALL_PLAYER_LOOP_SLOT(kCanvasBatchHookSlot, SecondWriter, "UI"));
    // Slot 3 runs at position 3, slot 52 at the fixed step's second position (40).
    EXPECT_EQ(FormatFrameSchedule(), core::string("Frame schedule: position slot library function\n"
                                                  "  3   3 Audio SecondWriter\n"
                                                  " 40  52 Physics FirstWriter\n"
                                                  "  - 117 UI SecondWriter\n"));

    ClearPlayerLoopSlot(52);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[52], nullptr);
    // Clearing drops the recorded writer along with the function, which lets another one take the
    // slot next.
    EXPECT_EQ(GetPlayerLoopSlotWriter(52).library, nullptr);
    EXPECT_TRUE(INSTALL_PLAYER_LOOP_SLOT(52, SecondWriter, "Audio"));  // a new writer once it is empty
    EXPECT_STREQ(GetPlayerLoopSlotWriter(52).library, "Audio");
    // Clears each slot this test filled, writer record included, before the saved table returns.
    for (int32_t slot : {3, 52, int32_t(kCanvasBatchHookSlot)})
        ClearPlayerLoopSlot(slot);
    GetPlayerLoopCallbacks() = saved;
}
