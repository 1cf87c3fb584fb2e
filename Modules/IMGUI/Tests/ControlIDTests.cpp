// Control ids, keyboard focus, event filtering and the native button on one GUI state, without the
// scripting runtime (the capture calls and the master event then have no managed side).
#include <gtest/gtest.h>
#include <vector>
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The tests drive the process-wide GUI state directly, playing the part of a behaviour: set the
// event type, begin an OnGUI call on an id list, ask for controls, end the call. The lists are
// locals that outlive several such calls, which is how ids are compared across events and frames.
// Because the state itself outlives each test, the fixture clears the focus before a test and
// resets the event after it. The last two tests do without the fixture and undo their own pushes
// and begins.
const int32_t kHintA = 11;
const int32_t kHintB = 22;
// The focus type of controls that Tab is expected to reach.
const int32_t kKeyboard = 1;

class ControlIDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The state is shared by all tests, so a focus left by an earlier one would change how
        // events are filtered and where Tab starts.
        state = &GetGUIState();
        state->keyboardControl = 0;
        state->global->hotControl = 0;
    }
    void TearDown() override
    {
        // Closes a call that a test left open, so the next one starts without a current list.
        if (state->currentIDList != nullptr)
            state->EndOnGUI();
        state->event->Init(0);
    }

    // One OnGUI call of `list` for an event of `type`: the ids of the requested hints.
    std::vector<int32_t> Call(ControlIDList& list, uint64_t type, const std::vector<int32_t>& hints, int32_t focusType = 0)
    {
        // Has to be set before the ids are asked for, since the event type decides the answer: a
        // used event gives -1.
        state->event->type = type;
        state->BeginOnGUI(&list);
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(state->GetControlID(hint, focusType));
        state->EndOnGUI();
        return ids;
    }

    void PressTab(bool shift)
    {
        state->event->Init(0);
        state->event->type = kKeyDown;
        // 9 is the tab character. The key press is recognised by it, as
        // CheckForTabEventUsesATabAndCycles shows by changing only the character.
        state->event->character = 9;
        state->event->modifiers = shift ? InputEventModifiers::Shift : 0;
    }

    // Points at the shared state and owns nothing.
    GUIState* state = nullptr;
};

TEST_F(ControlIDTest, IdsStayAcrossEventsAndFollowTheHints)
{
    ControlIDList list;
    const std::vector<int32_t> layout = Call(list, kLayout, {kHintA, kHintA});
    EXPECT_EQ(Call(list, kRepaint, {kHintA, kHintA}), layout);
    EXPECT_NE(layout[0], layout[1]);

    // A control of another hint in front, between or gone again changes none of the others' ids,
    // across the events of a frame and across frames.
    const std::vector<int32_t> withOther = Call(list, kLayout, {kHintB, kHintA, kHintA});
    EXPECT_EQ(withOther[1], layout[0]);
    EXPECT_EQ(withOther[2], layout[1]);
    EXPECT_EQ(Call(list, kRepaint, {kHintB, kHintA, kHintA}), withOther);
    EXPECT_EQ(Call(list, kLayout, {kHintB, kHintA, kHintA}), withOther);
    // withOther[0] is the id of the one kHintB control. Moved between the other two, it keeps that
    // id, and the kHintA controls are still told apart by their order: first, then second.
    EXPECT_EQ(Call(list, kLayout, {kHintA, kHintB, kHintA}), (std::vector<int32_t>{layout[0], withOther[0], layout[1]}));
    EXPECT_EQ(Call(list, kLayout, {kHintA, kHintA}), layout);
    // The kHintB control was missing from the call before and still gets its old id back, so the
    // list does not forget a control that skips a frame.
    EXPECT_EQ(Call(list, kLayout, {kHintB, kHintA, kHintA}), withOther);

    // One more of the same hint in front shifts the matching: the last one is new.
    ControlIDList shifted;
    const std::vector<int32_t> first = Call(shifted, kLayout, {kHintA, kHintA});
    // Equal hints can only be told apart by order, so it does not matter which of the three was
    // added: the first two take the known ids and the third gets a new one.
    const std::vector<int32_t> second = Call(shifted, kLayout, {kHintA, kHintA, kHintA});
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_NE(second[2], first[0]);
    EXPECT_NE(second[2], first[1]);

    // The list knows kHintA, yet a used event gives -1, so a control cannot react to an event
    // another has already taken.
    EXPECT_EQ(Call(list, kUsed, {kHintA}), std::vector<int32_t>{-1});
}

TEST_F(ControlIDTest, OutsideACallIdsComeFromTheSharedCounter)
{
    // No BeginOnGUI was called, so there is no list to match against: the same hint gives a new
    // number each time. Permanent ids draw on the same counter, hence a, a + 1 and a + 2.
    const int32_t a = state->GetControlID(kHintA, 0);
    EXPECT_EQ(state->GetControlID(kHintA, 0), a + 1);
    EXPECT_EQ(state->GetPermanentControlID(), a + 2);
}

// The ids are not known until a case runs, so controls are named by list and by index within it.
struct TabCase
{
    const char* name;
    std::vector<int32_t> focusableCounts; // per list
    int32_t focusList;                     // list of the keyboard control, -1 for none
    int32_t focusIndex;                    // its index in that list; -1: last
    bool shift;
    int32_t expectedList;                  // -1: keyboard control 0
    int32_t expectedIndex;                 // -1: last
};

TEST_F(ControlIDTest, TabCyclesOverTheFocusableControls)
{
    const TabCase cases[] = {
        {"forward from the last wraps to the first", {3}, 0, -1, false, 0, 0},
        {"forward moves to the next", {3}, 0, 0, false, 0, 1},
        {"backward from the first of the first list goes to the last of the last", {2, 3}, 0, 0, true, 1, -1},
        {"forward from the last of a list goes to the next list", {2, 3}, 0, -1, false, 1, 0},
        {"no keyboard control: forward picks the first", {2, 2}, -1, 0, false, 0, 0},
        {"nothing focusable gives 0", {0, 0}, -1, 0, false, -1, 0},
    };
    for (const TabCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sized once and never resized afterwards: pointers to its elements are collected below,
        // and growing the vector would leave them dangling.
        std::vector<ControlIDList> lists(c.focusableCounts.size());
        std::vector<std::vector<int32_t>> ids;
        // A first layout call on each list hands out the ids that the case's indexes refer to.
        for (size_t i = 0; i < lists.size(); ++i)
            ids.push_back(Call(lists[i], kLayout, std::vector<int32_t>(size_t(c.focusableCounts[i]), kHintA), kKeyboard));
        // An index below 0 means the last id of the list. The list must not be empty, so the case
        // with nothing focusable uses -1 as its list and never gets here.
        auto pick = [&](int32_t list, int32_t index) { return index < 0 ? ids[size_t(list)].back() : ids[size_t(list)][size_t(index)]; };
        state->keyboardControl = c.focusList < 0 ? 0 : pick(c.focusList, c.focusIndex);

        PressTab(c.shift);
        std::vector<ControlIDList*> pointers;
        // The same controls are asked for again under the Tab press, as behaviours would do for a
        // real event, before the focus moves.
        for (size_t i = 0; i < lists.size(); ++i)
        {
            (void)Call(lists[i], kKeyDown, std::vector<int32_t>(size_t(c.focusableCounts[i]), kHintA), kKeyboard);
            pointers.push_back(&lists[i]);
        }
        // Shift reverses the direction. With lists of 2 and 3 controls and the focus on the very
        // first, going backward lands on the third control of the second list.
        CycleKeyboardFocus(*state, pointers.data(), int32_t(pointers.size()), !c.shift);
        EXPECT_EQ(state->keyboardControl, c.expectedList < 0 ? 0 : pick(c.expectedList, c.expectedIndex));
    }
}

// Behaviours without GUI layout and no focused window give no list to cycle over.
TEST_F(ControlIDTest, TabOverNoListChangesNothing)
{
    // 42 belongs to no control. It has to survive, unlike in the case of lists with nothing
    // focusable, where the focus becomes 0. The null pointer is fine with a count of 0.
    state->keyboardControl = 42;
    CycleKeyboardFocus(*state, nullptr, 0, true);
    EXPECT_EQ(state->keyboardControl, 42);
}

TEST_F(ControlIDTest, CheckForTabEventUsesATabAndCycles)
{
    ControlIDList list;
    const std::vector<int32_t> ids = Call(list, kLayout, {kHintA, kHintA}, kKeyboard);
    // The focus starts on the first of two controls, so a forward Tab has exactly one place to go.
    state->keyboardControl = ids[0];
    PressTab(false);
    state->BeginOnGUI(&list);
    (void)state->GetControlID(kHintA, kKeyboard);
    (void)state->GetControlID(kHintA, kKeyboard);
    // Called while the OnGUI call is still open, since the ids to cycle over are those of the
    // current list.
    EXPECT_TRUE(CheckForTabEvent(*state, *state->event));
    EXPECT_EQ(state->event->type, uint64_t(kUsed));
    EXPECT_EQ(state->keyboardControl, ids[1]);

    // The first check turned the event into a used one, so the type is set back. Only the
    // character then makes the difference.
    state->event->type = kKeyDown;
    state->event->character = 'a';
    EXPECT_FALSE(CheckForTabEvent(*state, *state->event));
    EXPECT_EQ(state->event->type, uint64_t(kKeyDown));
    state->EndOnGUI();
    // With no call open there is no current list, and the answer has to be false all the same.
    EXPECT_FALSE(CheckForTabEvent(*state, *state->event));
}

TEST_F(ControlIDTest, NamesMoveToTheLatestControl)
{
    ControlIDList list;
    state->event->type = kLayout;
    state->BeginOnGUI(&list);
    // A name goes to the next control id handed out, so it has to be set before the id is asked
    // for.
    state->SetNextControlName(core::string("field"));
    const int32_t first = state->GetControlID(kHintA, kKeyboard);
    state->SetNextControlName(core::string("field"));
    const int32_t second = state->GetControlID(kHintA, kKeyboard);
    // Both controls took the name "field", and the later one holds it.
    state->FocusControl(core::string("field"));
    EXPECT_EQ(state->keyboardControl, second);
    EXPECT_NE(first, second);

    // A second name for the same id replaces the first.
    state->SetNextControlName(core::string("other"));
    const int32_t third = state->GetControlID(kHintB, kKeyboard);
    state->EndOnGUI();
    // In this second pass the two kHintA controls go unnamed but are still asked for, to repeat
    // the first pass in full; the kHintB control then gets its id back.
    state->BeginOnGUI(&list);
    (void)state->GetControlID(kHintA, kKeyboard);
    (void)state->GetControlID(kHintA, kKeyboard);
    state->SetNextControlName(core::string("renamed"));
    EXPECT_EQ(state->GetControlID(kHintB, kKeyboard), third);
    state->keyboardControl = third;
    EXPECT_EQ(state->GetNameOfFocusedControl(), core::string("renamed"));
    state->FocusControl(core::string("other"));
    // An unknown name clears the focus instead of leaving it on the third control.
    EXPECT_EQ(state->keyboardControl, 0);
}

TEST_F(ControlIDTest, TypeForControlFiltersByHotControlAndClip)
{
    struct Case
    {
        uint64_t type;
        int32_t hot;
        bool enabled;
        bool mouseInside;
        int32_t id;
        uint64_t expected;
    };
    // The control under test is 5, and 9 in the table stands for some other control.
    const int32_t me = 5;
    // With no hot control, a mouse press needs the pointer inside the clip and a key needs an
    // enabled GUI. The hot control gets its mouse release even from outside, so that a drag can
    // end anywhere. While another control is hot, mouse and key events are ignored. Repaint passes
    // in every case.
    const Case cases[] = {
        {kMouseDown, 0, true, true, me, kMouseDown},
        {kMouseDown, 0, true, false, me, kIgnore},
        {kKeyDown, 0, true, false, me, kKeyDown},
        {kKeyDown, 0, false, true, me, kIgnore},
        {kRepaint, 0, false, true, me, kRepaint},
        {kMouseUp, me, true, false, me, kMouseUp},
        {kMouseUp, 9, true, false, me, kIgnore},
        {kMouseDrag, 9, false, true, me, kIgnore},
        {kKeyDown, 9, true, false, me, kIgnore},
        {kRepaint, 9, true, false, me, kRepaint},
    };
    for (const Case& c : cases)
    {
        InputEvent event;
        event.Init(0);
        event.type = c.type;
        // The root clip covers (-10000, -10000) to (30000, 30000).
        event.mousePosition = c.mouseInside ? Vector2f(5.0f, 5.0f) : Vector2f(-20000.0f, 5.0f);
        // Takes the event with its mouse position already set. The outside position has x =
        // -20000, left of the clip's edge at -10000.
        state->clipState.BeginOnGUI(event);
        state->global->hotControl = c.hot;
        state->enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(state->GetTypeForControl(event, c.id), c.expected) << "type " << c.type << " hot " << c.hot;
    }
    // SetUp does not restore the enabled flag, so it is put back here for the tests that follow.
    state->enabled = 1;
    state->global->hotControl = 0;
}

// A press that ends outside returns false and still releases the mouse.
TEST_F(ControlIDTest, ButtonClicksOnlyWhenReleasedOverIt)
{
    // One list serves all the presses, so the button has the same id on the release as on the
    // press and can recognise itself as the hot control.
    ControlIDList list;
    const Rectf rect(0.0f, 0.0f, 100.0f, 20.0f);
    GUIContent content;
    auto press = [&](uint64_t type, float x) {
        state->event->Init(0);
        state->event->type = type;
        state->event->mousePosition = Vector2f(x, 10.0f);
        state->clipState.BeginOnGUI(*state->event);
        state->BeginOnGUI(&list);
        const bool clicked = DoButton(rect, content, nullptr);
        // Read while the call is still open, as the flag belongs to this call.
        const int32_t changed = state->changed;
        state->EndOnGUI();
        state->clipState.EndOnGUI(*state->event);
        return std::make_pair(clicked, changed);
    };
    // The press at (10, 10) is inside the 100 by 20 button. It makes the button hot but is not yet
    // a click.
    EXPECT_EQ(press(kMouseDown, 10.0f), std::make_pair(false, 0));
    EXPECT_NE(state->global->hotControl, 0);
    // x = 500 is past the button's right edge at 100.
    EXPECT_EQ(press(kMouseUp, 500.0f), std::make_pair(false, 0));
    EXPECT_EQ(state->global->hotControl, 0);

    EXPECT_EQ(press(kMouseDown, 10.0f), std::make_pair(false, 0));
    EXPECT_EQ(press(kMouseUp, 10.0f), std::make_pair(true, 1));
    // A release without a press before it is no click, even over the button: the previous release
    // had already cleared the hot control.
    EXPECT_EQ(press(kMouseUp, 10.0f), std::make_pair(false, 0));
}

TEST(GUIDisplayStack, RefusesDisplaysOutsideTheRangeAndDeepNesting)
{
    LogCapture log;
    // Made first when no earlier test made it: the two calls of one comparison may run in any order.
    GUIState& current = GetGUIState();
    EXPECT_EQ(&current, GetGUIStateForDisplay(0));
    // 9 and -1 lie on either side of the range. Each refusal logs one message, which makes the two
    // counted below.
    EXPECT_FALSE(PushGUIDisplay(9));
    EXPECT_FALSE(PushGUIDisplay(-1));
    EXPECT_EQ(log.Count("displays are numbered 0 to 7"), 2u);
    int32_t pushed = 0;
    // The remainder keeps each display number in range, so only the depth can refuse a push. At a
    // depth of 128, 128 pushes succeed and the other 72 are refused, each with its own message.
    for (int32_t i = 0; i < 200; ++i)
        pushed += PushGUIDisplay(i % kGUIDisplayCount) ? 1 : 0;
    EXPECT_EQ(pushed, kGUIDisplayStackDepth);
    EXPECT_EQ(GetGUIDisplayStackDepth(), kGUIDisplayStackDepth);
    EXPECT_EQ(log.Count("nested more than 128 deep"), size_t(200 - kGUIDisplayStackDepth));
    // Pops once for each accepted push. A refused one left nothing on the stack, and the stack has
    // to be empty again for other tests.
    for (int32_t i = 0; i < kGUIDisplayStackDepth; ++i)
        PopGUIDisplay();
    EXPECT_EQ(GetGUIDisplayStackDepth(), 0);
}

TEST(GUIStateCalls, BeginResetsTheCallStateAndCountsNesting)
{
    GUIState& state = GetGUIState();
    ControlIDList outer;
    ControlIDList inner;
    state.BeginOnGUI(&outer);
    // Colour and depth are moved off their starting values, so the checks after the inner begin
    // can tell a reset from values that were never touched.
    state.color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    state.depth = 7;
    state.BeginOnGUI(&inner);
    // The counter is the one thing here that adds up over nested calls; depth goes from 7 back to
    // 1 and the colour back to full red.
    EXPECT_EQ(state.guiDepthCounter, 2);
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(state.color.r, 1.0f);
    state.SetMouseTooltip(UTF16String("tip", kMemTempAlloc));
    ASSERT_NE(state.GetTooltip(), nullptr);
    state.EndOnGUI();
    // The tooltip set in the inner call does not survive its end.
    EXPECT_EQ(state.GetTooltip(), nullptr);
    // Ending the inner call does not bring the outer list back: there is no current list, although
    // one call is still counted.
    EXPECT_EQ(state.currentIDList, nullptr);
    // Without the fixture's TearDown, the outer call has to be ended by hand to bring the shared
    // counter back to 0.
    state.EndOnGUI();
    EXPECT_EQ(state.guiDepthCounter, 0);
}
}
