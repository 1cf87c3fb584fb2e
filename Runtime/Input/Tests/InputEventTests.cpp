/*
 * Checks input events on their own and then the queue that holds them. The event tests build one
 * event, run its text description, key normalisation or copying, and compare the fields left
 * behind. The queue tests share one queue obtained from the runtime, so the fixture empties it
 * before and after each test. They tag events with small button numbers and read those back to see
 * which events remain and in what order.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Testing/Input/InputTestSupport.h"

using namespace inputtests;

namespace
{
// Init runs first and the type and button are set over it, so a test starts from initialised
// fields and states just what it cares about.
InputEvent MakeEvent(uint64_t type, int32_t display = 0, int32_t button = 0)
{
    InputEvent event;
    event.Init(display);
    event.type = type;
    event.button = button;
    return event;
}

TEST(InputEventDescribe, KeyDownPrintsFiveLines)
{
    InputEvent event = MakeEvent(kKeyDown);
    event.character = 97;
    event.keyCode = 97;
    event.modifiers = InputEventModifiers::Shift | InputEventModifiers::Control;
    // The character prints as a letter but the key code as a number, although both are 97.
    // Modifiers print in a fixed order, each followed by a space, which is why a space stands
    // before the last newline.
    EXPECT_STREQ(event.DescribeText().c_str(), "Event: kKeyDown for display 0\n  character: 'a'\n  keycode: '97'\n  keyRepeat: false\n  Mod: shift ctrl \n");
}

TEST(InputEventDescribe, OtherKinds)
{
    // Type 18 has no printable name and no details of its own, so just the header and the modifier
    // line appear.
    EXPECT_STREQ(MakeEvent(18, 2).DescribeText().c_str(), "Event: <unknown> for display 2\n  Mod: none \n");
    InputEvent mouse = MakeEvent(kTouchMouseEvent1, 0, 1);
    mouse.clickCount = 2;
    mouse.modifiers = InputEventModifiers::FunctionKey;
    // The event gets the mouse layout even though its kind prints as unknown. There is no newline
    // between the click count and the modifiers.
    EXPECT_STREQ(mouse.DescribeText().c_str(),
                 "Event: <unknown> for display 0\n  Pos (0.000000, 0.000000) \t   Delta: (0.000000, 0.000000)\n  Button: 1  Click count: 2  Mod: fkey \n");
    InputEvent scroll = MakeEvent(kScrollWheel);
    // Character 7 is a control character, so its number is printed in place of a quoted letter.
    scroll.character = 7;
    EXPECT_NE(scroll.DescribeText().find("  character: code 7\n"), core::string::npos);
}

TEST(InputEventNormalize, KeyEvents)
{
    struct Case { uint16_t keyCode, character; int32_t modifiers; uint16_t expectedCharacter; bool functionKey; };
    // Both the character and the FunctionKey flag are rewritten. Carriage return 13 becomes
    // newline 10, also under key code 277, so the character decides that case. Codes 273, 8 and
    // 127 lose their character and gain the flag, while 260 without a character loses a flag it
    // came in with. Control held with 97 drops the character.
    const Case cases[] = {
        {273, 273, 0, 0, true},
        {13, 13, 0, 10, false},
        {277, 13, 0, 10, false},
        {260, 0, InputEventModifiers::FunctionKey, 0, false},
        {97, 97, InputEventModifiers::Control, 0, false},
        {8, 8, 0, 0, true},
        {127, 127, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        InputEvent event = MakeEvent(kKeyDown);
        event.keyCode = c.keyCode;
        event.character = c.character;
        event.modifiers = c.modifiers;
        event.NormalizeKeyEvent();
        EXPECT_EQ(event.character, c.expectedCharacter) << c.keyCode;
        EXPECT_EQ((event.modifiers & InputEventModifiers::FunctionKey) != 0, c.functionKey) << c.keyCode;
    }
}

TEST(InputEventCopies, OwnTheirCommandNames)
{
    InputEvent command;
    command.InitCommand(core::string("Copy"), true);
    EXPECT_EQ(command.type, uint64_t(kExecuteCommand));
    InputEvent copy(command);
    InputEvent assigned;
    assigned = command;
    // Reusing the source for another command must not reach the two copies, so each needs its own
    // storage for the name.
    command.InitCommand(core::string("Paste"), false);
    EXPECT_EQ(command.type, uint64_t(kValidateCommand));
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_STREQ(assigned.commandName, "Copy");
    // Assigning an event without a command over one that has a name must leave null, not the old
    // name.
    assigned = MakeEvent(kKeyUp);
    EXPECT_EQ(assigned.commandName, nullptr);
}

class InputEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureInputObjectModel();
        queue = GetInputEventQueue();
        ASSERT_NE(queue, nullptr);
        queue->Clear();
    }
    void TearDown() override { queue->Clear(); }
    // Writes one digit per queued event, front first, so the order can be compared as a string.
    // This works for button numbers 0 to 9.
    std::string Buttons()
    {
        std::string text;
        for (uint64_t i = 0; i < queue->GetEventCount(); ++i)
            text += char('0' + queue->GetEvent(int32_t(i)).button);
        return text;
    }
    InputEventQueue* queue = nullptr;
};

TEST_F(InputEventQueueTest, IgnoredKindsAreNotQueued)
{
    queue->QueueEvent(MakeEvent(kIgnore));
    queue->QueueEvent(MakeEvent(kMouseEnterWindow));
    EXPECT_EQ(queue->GetEventCount(), 0u);
    queue->QueueEvent(MakeEvent(kMouseLeaveWindow));
    EXPECT_EQ(queue->GetEventCount(), 1u);
}

TEST_F(InputEventQueueTest, PopsInOrder)
{
    // The 7 is a marker: popping from an empty queue returns false and leaves the output event as
    // it was.
    InputEvent out = MakeEvent(kKeyDown, 0, 7);
    EXPECT_FALSE(queue->PopEvent(out));
    EXPECT_EQ(out.button, 7);
    for (int32_t i = 0; i < 9; ++i)
        queue->QueueEvent(MakeEvent(kMouseDown, 0, i));
    for (int32_t i = 0; i < 9; ++i)
    {
        ASSERT_TRUE(queue->PopEvent(out));
        EXPECT_EQ(out.button, i);
    }
    EXPECT_FALSE(queue->PopEvent(out));
}

TEST_F(InputEventQueueTest, PoppedCommandOutlivesClear)
{
    InputEvent command;
    command.InitCommand(core::string("SelectAll"), false);
    queue->QueueEvent(command);
    // Queued twice so that one event is still in the queue when Clear runs; the popped one must
    // keep its name regardless.
    queue->QueueEvent(command);
    InputEvent out;
    ASSERT_TRUE(queue->PopEvent(out));
    queue->Clear();
    EXPECT_STREQ(out.commandName, "SelectAll");
    EXPECT_EQ(queue->GetEventCount(), 0u);
}

TEST_F(InputEventQueueTest, EraseKeepsOrder)
{
    for (int32_t i = 0; i < 5; ++i)
        queue->QueueEvent(MakeEvent(kMouseDown, 0, i));
    // Positions count from the current front and shift after each erase: 01234 without position 2
    // is 0134, then without position 0 is 134, then without position 2 is 13.
    queue->EraseEvent(2);
    EXPECT_EQ(Buttons(), "0134");
    queue->EraseEvent(0);
    EXPECT_EQ(Buttons(), "134");
    queue->EraseEvent(2);
    EXPECT_EQ(Buttons(), "13");
}

// A number names its event after the front was popped, where a remembered position would name the
// next one; a popped event's number is gone.
TEST_F(InputEventQueueTest, EraseBySequenceSurvivesAPoppedFront)
{
    for (int32_t i = 0; i < 4; ++i)
        queue->QueueEvent(MakeEvent(kMouseDown, 0, i));
    const uint64_t first = queue->GetEventSequence(0);
    const uint64_t third = queue->GetEventSequence(2);
    EXPECT_LT(first, third);
    InputEvent out;
    ASSERT_TRUE(queue->PopEvent(out));
    // With event 0 popped, the queue holds 1, 2, 3, so the third event has moved from position 2
    // to 1. After it is erased two events remain, and a search past the newest number returns that
    // count, 2.
    EXPECT_EQ(queue->FindFirstAtOrAfter(third), 1);
    EXPECT_TRUE(queue->EraseEventBySequence(third));
    EXPECT_FALSE(queue->EraseEventBySequence(first));
    EXPECT_EQ(Buttons(), "13");
    EXPECT_EQ(queue->FindFirstAtOrAfter(third + 100), 2);
}

TEST_F(InputEventQueueTest, FindsNewestEventOfADisplay)
{
    for (int32_t i = 0; i < 3; ++i)
        queue->QueueEvent(MakeEvent(kMouseMove, 0, i));
    queue->QueueEvent(MakeEvent(kMouseMove, 1, 9));
    InputEvent* found = queue->FindLastEventForDisplay(0);
    ASSERT_NE(found, nullptr);
    // The newest event overall is on display 1 with button 9, so the search has to pass over it to
    // reach button 2.
    EXPECT_EQ(found->button, 2);
    EXPECT_EQ(queue->FindLastEventForDisplay(5), nullptr);
}
}
