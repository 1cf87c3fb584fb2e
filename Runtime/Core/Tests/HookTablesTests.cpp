/*
 * Exercises tables of function pointers whose slots accept one writer at a time. Two tables are
 * registered for the whole process: one with plain empty slots and one whose null object supplies
 * a default. The tests install and clear hooks and read the captured log to see which refusals and
 * empty slots are reported. Both tables are shared by the tests, so the fixture clears them after
 * each one.
 */
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
int AnswerOne() { return 1; }
int AnswerTwo() { return 2; }
void DoNothing() {}

struct SampleHooks
{
    int (*answer)() = nullptr;
    void (*notify)() = nullptr;
    // Its callers handle its absence themselves.
    void (*optional)() = nullptr;
};

// Registered once for the process: the registry keeps the address.
SampleHooks s_Sample;
// Slot names let a message say SampleHooks.answer instead of giving an address. The last slot is
// marked so that the start-up check passes over it.
const HookSlotName kSampleSlots[] = {HOOK_SLOT(SampleHooks, answer), HOOK_SLOT(SampleHooks, notify),
                                     HOOK_SLOT_MAY_STAY_EMPTY(SampleHooks, optional)};
RegisterHookTable s_SampleTable("SampleHooks", s_Sample, kSampleSlots);

// A subsystem that is not built: its null object answers neutrally.
struct AbsentHooks
{
    int (*answer)();
};
constexpr AbsentHooks kAbsentNullObject = {NULL_HOOK(AbsentHooks, answer)};
AbsentHooks s_Absent = kAbsentNullObject;
const HookSlotName kAbsentSlots[] = {HOOK_SLOT(AbsentHooks, answer)};
// The null object is handed to the registry too, so that clearing a slot can put the default back
// instead of a null pointer.
RegisterHookTable s_AbsentTable("AbsentHooks", s_Absent, kAbsentSlots, &kAbsentNullObject);

class HookTablesTest : public ::testing::Test
{
protected:
    // The tables outlive a test: a writer left in a slot would make the next test's different
    // writer be refused.
    void TearDown() override
    {
        ClearHooks(s_Sample);
        ClearHooks(s_Absent);
    }
};
}

TEST_F(HookTablesTest, SecondWriterIsRefusedAndNamed)
{
    LogCapture log;
    EXPECT_TRUE(InstallHook(s_Sample.answer, &AnswerOne));
    // A refusal returns false, logs one error and leaves the first writer in place.
    EXPECT_FALSE(InstallHook(s_Sample.answer, &AnswerTwo));
    EXPECT_EQ(s_Sample.answer, &AnswerOne);
    EXPECT_TRUE(log.Contains("Hook slot SampleHooks.answer already has a writer")) << log.All();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST_F(HookTablesTest, SameWriterAgainAndClearingAreAllowed)
{
    LogCapture log;
    EXPECT_TRUE(InstallHook(s_Sample.answer, &AnswerOne));
    // Installing the function that is already there counts as success, so repeated set-up code
    // logs nothing. Another function needs the slot cleared first.
    EXPECT_TRUE(InstallHook(s_Sample.answer, &AnswerOne));
    ClearHook(s_Sample.answer);
    EXPECT_EQ(s_Sample.answer, nullptr);
    EXPECT_TRUE(InstallHook(s_Sample.answer, &AnswerTwo));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}

// A one-slot setter: null takes its writer out, so that another may come; a second writer
// without that is refused like any other.
TEST_F(HookTablesTest, OneSlotSetterClearsOnNullAndRefusesASecondWriter)
{
    LogCapture log;
    EXPECT_TRUE(InstallOrClearHook(s_Sample.answer, &AnswerOne));
    EXPECT_FALSE(InstallOrClearHook(s_Sample.answer, &AnswerTwo));
    EXPECT_EQ(s_Sample.answer, &AnswerOne);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(InstallOrClearHook(s_Sample.answer, nullptr));
    EXPECT_EQ(s_Sample.answer, nullptr);
    EXPECT_TRUE(InstallOrClearHook(s_Absent.answer, &AnswerTwo));
    EXPECT_TRUE(InstallOrClearHook(s_Absent.answer, nullptr));
    // For a table with a null object, clearing restores the default, so the slot stays callable.
    EXPECT_EQ(s_Absent.answer, kAbsentNullObject.answer);
}

TEST_F(HookTablesTest, WholeTableInstallsSlotBySlot)
{
    InstallHook(s_Sample.answer, &AnswerOne);
    LogCapture log;
    SampleHooks values;
    values.answer = &AnswerTwo;
    values.notify = &DoNothing;
    // One refused slot makes the whole call return false, but the others are still installed:
    // answer keeps AnswerOne while notify receives DoNothing. There is no rollback.
    EXPECT_FALSE(InstallHooks(s_Sample, values));
    EXPECT_EQ(s_Sample.answer, &AnswerOne);
    EXPECT_EQ(s_Sample.notify, &DoNothing);
    EXPECT_TRUE(log.Contains("SampleHooks.answer already has a writer")) << log.All();

    // A setter handed an empty record clears the table instead.
    EXPECT_TRUE(InstallOrClearHooks(s_Sample, SampleHooks()));
    EXPECT_EQ(s_Sample.answer, nullptr);
    EXPECT_EQ(s_Sample.notify, nullptr);
}

TEST_F(HookTablesTest, NullObjectIsTheDefaultAndGivesWayToTheRealWriter)
{
    // The default answers 0 and does not count as a writer, so the install below succeeds without
    // clearing first.
    ASSERT_EQ(s_Absent.answer(), 0);
    LogCapture log;
    EXPECT_TRUE(InstallHook(s_Absent.answer, &AnswerOne));
    EXPECT_FALSE(InstallHook(s_Absent.answer, &AnswerTwo));
    ClearHook(s_Absent.answer);
    EXPECT_EQ(s_Absent.answer, kAbsentNullObject.answer);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
}

TEST_F(HookTablesTest, StartupCheckNamesEachEmptySlotButNotNullObjectsOrDeclaredAbsences)
{
    InstallHook(s_Sample.answer, &AnswerOne);
    LogCapture log;
    ReportEmptyHookSlots();
    // Only notify is reported: answer is filled and optional is declared as allowed to stay empty.
    // Counting by table name keeps messages about other tables out of the result.
    EXPECT_EQ(log.Count("SampleHooks."), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Hook slot SampleHooks.notify is empty after start-up")) << log.All();
    EXPECT_FALSE(log.Contains("SampleHooks.answer"));
    EXPECT_FALSE(log.Contains("AbsentHooks"));

    InstallHook(s_Sample.notify, &DoNothing);
    // Without this the message from the first check would still be found below.
    log.Clear();
    ReportEmptyHookSlots();
    EXPECT_FALSE(log.Contains("SampleHooks")) << log.All();
}
