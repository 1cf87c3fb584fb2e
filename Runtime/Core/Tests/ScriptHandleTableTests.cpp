/*
 * Checks that a handle table gives out handles that stop working once released, even after their
 * slot is taken again. The tests read a handle as two halves: the low 32 bits hold the slot number
 * plus one, and the high 32 bits hold a generation that changes with each reuse. Resolve and
 * Release must both refuse a handle whose halves do not match a live slot.
 */
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
// The tests compare the addresses of these records and do not read their values.
int s_RecordA = 1;
int s_RecordB = 2;
}

TEST(ScriptHandleTable, AReleasedHandleIsRefusedEvenWhenItsSlotHoldsALaterRecord)
{
    ScriptHandleTable table(kMemDefault);
    ScriptHandle first = table.Register(&s_RecordA);
    ASSERT_NE(first, kNullScriptHandle);
    EXPECT_TRUE(table.Release(first));
    ScriptHandle second = table.Register(&s_RecordB);
    // Equal low halves prove that both handles name the same slot, so the refusal of the first one
    // below can come from the generation alone.
    EXPECT_EQ(second & 0xFFFFFFFFu, first & 0xFFFFFFFFu) << "the slot is reused";

    ScriptHandleStatus status;
    EXPECT_EQ(table.Resolve(first, status), nullptr);
    EXPECT_EQ(status, kScriptHandleInvalid);
    EXPECT_EQ(table.Resolve(second, status), &s_RecordB);
    EXPECT_EQ(status, kScriptHandleValid);
    EXPECT_FALSE(table.Release(first)) << "a second release of a stale handle changes nothing";
    EXPECT_EQ(table.Resolve(second, status), &s_RecordB);
    EXPECT_EQ(table.GetLiveCount(), 1u);
}

TEST(ScriptHandleTable, TheLiveHandlesAreTheRegistrationsNotYetReleased)
{
    ScriptHandleTable table(kMemDefault);
    // Releasing the first of two records leaves a gap in the lower slot. The next registration
    // fills it, so the list, which follows slot order, names the newest handle before the older
    // one.
    ScriptHandle released = table.Register(&s_RecordA);
    ScriptHandle kept = table.Register(&s_RecordB);
    ASSERT_TRUE(table.Release(released));
    ScriptHandle reused = table.Register(&s_RecordA);
    dynamic_array<ScriptHandle> live(kMemDefault);
    table.GetLiveHandles(live);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0], reused) << "the reused slot comes first, with its new generation";
    EXPECT_EQ(live[1], kept);
}

TEST(ScriptHandleTable, NullAndForgedHandlesAreRefused)
{
    ScriptHandleTable table(kMemDefault);
    ScriptHandle live = table.Register(&s_RecordA);
    struct Case { const char* what; ScriptHandle handle; ScriptHandleStatus expected; };
    // The forged handles change one half at a time: a low half of 0 names no slot, 5000 lies past
    // the single slot in use, and adding 1 << 32 raises the generation by one.
    const Case cases[] = {
        {"null", kNullScriptHandle, kScriptHandleNull},
        {"slot 0 with a generation", ScriptHandle(1) << 32, kScriptHandleInvalid},
        {"slot past the end", (live & ~ScriptHandle(0xFFFFFFFFu)) | 5000, kScriptHandleInvalid},
        {"wrong generation", live + (ScriptHandle(1) << 32), kScriptHandleInvalid},
        {"all bits set", ~ScriptHandle(0), kScriptHandleInvalid},
    };
    for (const Case& c : cases)
    {
        // Starting from the valid status makes the test fail if Resolve returns without setting
        // it.
        ScriptHandleStatus status = kScriptHandleValid;
        EXPECT_EQ(table.Resolve(c.handle, status), nullptr) << c.what;
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_FALSE(table.Release(c.handle)) << c.what;
    }
    // The refused releases above must not have disturbed the live record.
    ScriptHandleStatus status;
    EXPECT_EQ(table.Resolve(live, status), &s_RecordA);
}

TEST(ScriptHandleTable, ANullRecordGetsNoHandle)
{
    ScriptHandleTable table(kMemDefault);
    LogCapture log;
    EXPECT_EQ(table.Register(nullptr), kNullScriptHandle);
    EXPECT_TRUE(log.Contains("A null record cannot be given a script handle."));
    EXPECT_EQ(table.GetLiveCount(), 0u);
}

TEST(ScriptHandleTable, ASlotAtItsLastGenerationIsRetiredInsteadOfWrapping)
{
    ScriptHandleTable table(kMemDefault);
    ScriptHandle first = table.Register(&s_RecordA);
    ASSERT_TRUE(table.Release(first));
    // Reaching the last generation by real registrations would take billions of rounds. From
    // 0xFFFFFFFE the next registration moves to 0xFFFFFFFF, the highest value 32 bits can hold.
    table.SetSlotGenerationForTest(0, 0xFFFFFFFEu);
    ScriptHandle last = table.Register(&s_RecordA);
    EXPECT_EQ(last >> 32, 0xFFFFFFFFu);
    EXPECT_EQ(last & 0xFFFFFFFFu, 1u);
    ASSERT_TRUE(table.Release(last));

    // Had the generation wrapped, the slot's next handles would repeat the first ones.
    ScriptHandle next = table.Register(&s_RecordB);
    EXPECT_EQ(next & 0xFFFFFFFFu, 2u) << "a fresh slot, not the retired one";
    ScriptHandleStatus status;
    EXPECT_EQ(table.Resolve(first, status), nullptr);
    EXPECT_EQ(table.Resolve(last, status), nullptr);
    EXPECT_EQ(table.GetLiveCount(), 1u);
}
