/*
 * Checks how a safety handle goes stale. A handle pairs a pointer to a version word with the
 * version it was given, and the tests copy, release or bump handles and then see which copies
 * still match. Failed checks reach a hook that the fixture installs, which records the message and
 * lets the test carry on, so a test can count raises step by step. Misuse of the calls that change
 * a node is reported through the log instead, which is why those parts open a LogCapture first.
 */
#include "Runtime/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The hook is a plain function without a user argument, so its messages collect in a variable
// outside the fixture. No lock guards it: keep checks that can raise on the test's own thread. The
// threaded tests below call just Create, IsValid and Release.
std::vector<std::string> g_SafetyRaised;
void RecordSafetyRaise(const char* message) { g_SafetyRaised.push_back(message); }

class SafetyHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateSafetyHandleNodePool();
        // The vector outlives each test, and the tests compare absolute counts, so leftovers from
        // an earlier test would break them.
        g_SafetyRaised.clear();
        SetAtomicSafetyRaiseHook(&RecordSafetyRaise);
    }
    void TearDown() override { SetAtomicSafetyRaiseHook(nullptr); }
};
}

TEST_F(SafetyHandleTest, ReleasedHandleFailsItsChecksAndASecondReleaseIsLogged)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(handle);
    AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(handle);
    AtomicSafetyHandle::CheckDeallocateAndThrow(handle);
    EXPECT_TRUE(g_SafetyRaised.empty());

    // Release leaves the caller's copy as it was, so handle still carries the old version and the
    // next read check finds the mismatch.
    AtomicSafetyHandle::Release(handle);
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(handle);
    ASSERT_EQ(g_SafetyRaised.size(), 1u);
    EXPECT_EQ(g_SafetyRaised[0], "The Buffer has been deallocated.");

    LogCapture log;
    AtomicSafetyHandle::Release(handle);
    EXPECT_EQ(log.Count("The Handle has already been released."), 1u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST_F(SafetyHandleTest, ExemptionBitsSkipOnlyTheirOwnCheck)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle stale = handle;
    AtomicSafetyHandle::Release(handle);
    // The exemption bit goes into this copy's own version, not into the shared word. The released
    // node no longer matches, yet the read check stays silent, while the write check, whose bit is
    // not set, raises.
    stale.version |= kSafetyReadCheckExempt;
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(stale);
    EXPECT_TRUE(g_SafetyRaised.empty());
    AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(stale);
    EXPECT_EQ(g_SafetyRaised.size(), 1u);

    // Exemption does not extend to a missing node: with both bits set, each of the three checks
    // still raises, taking the count from 1 to 4.
    AtomicSafetyHandle nullHandle{ nullptr, kSafetyReadCheckExempt | kSafetyWriteCheckExempt };
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(nullHandle);
    AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(nullHandle);
    AtomicSafetyHandle::CheckDeallocateAndThrow(nullHandle);
    EXPECT_EQ(g_SafetyRaised.size(), 4u);
}

TEST_F(SafetyHandleTest, UndisposableHandleFailsTheDeallocationCheckAndIsRefusedByRelease)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::PrepareUndisposable(handle);
    AtomicSafetyHandle::CheckDeallocateAndThrow(handle);
    EXPECT_EQ(g_SafetyRaised.size(), 1u);
    // Reads and writes are still allowed.
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(handle);
    EXPECT_EQ(g_SafetyRaised.size(), 1u);

    LogCapture log;
    // A refused release logs the same text as a double release although the handle is still live,
    // so the message alone does not tell the two cases apart.
    AtomicSafetyHandle::Release(handle);
    EXPECT_TRUE(log.Contains("The Handle has already been released."));
}

TEST_F(SafetyHandleTest, BumpingTheSecondaryVersionInvalidatesOnlySecondaryHandles)
{
    AtomicSafetyHandle primary = AtomicSafetyHandle::Create();
    AtomicSafetyHandle secondary = primary;
    AtomicSafetyHandle::UseSecondaryVersion(secondary);
    // The secondary version is the word right after the primary one. Switching moves the pointer
    // one word on and also takes over that word's version, so the handle is valid at once.
    EXPECT_EQ(secondary.versionNode, primary.versionNode + 1);
    EXPECT_TRUE(AtomicSafetyHandle::IsValid(secondary));

    AtomicSafetyHandle::BumpSecondaryVersion(primary);
    EXPECT_TRUE(AtomicSafetyHandle::IsValid(primary));
    EXPECT_FALSE(AtomicSafetyHandle::IsValid(secondary));
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(primary);
    EXPECT_TRUE(g_SafetyRaised.empty());
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(secondary);
    EXPECT_EQ(g_SafetyRaised.size(), 1u);

    // Releasing through the primary handle invalidates every handle of the node.
    AtomicSafetyHandle fresh = secondary;
    // The earlier bump already made this copy stale. Reloading the version makes it current again,
    // so that its failure after the release can come from the release alone.
    fresh.version = *fresh.versionNode;
    AtomicSafetyHandle::Release(primary);
    EXPECT_FALSE(AtomicSafetyHandle::IsValid(fresh));

    LogCapture log;
    AtomicSafetyHandle::UseSecondaryVersion(primary);
    EXPECT_TRUE(log.Contains("The Handle has already been released."));
    // Bumping through a secondary or null handle would write outside the node's words.
    AtomicSafetyHandle::BumpSecondaryVersion(secondary);
    AtomicSafetyHandle::BumpSecondaryVersion(AtomicSafetyHandle{ nullptr, 0 });
    EXPECT_EQ(log.Count("BumpSecondaryVersion needs a handle on its primary version."), 2u);
}

TEST_F(SafetyHandleTest, MoreHandlesThanThePoolHoldsAllocateNodesAndReleasedNodesAreReused)
{
    std::vector<AtomicSafetyHandle> handles;
    std::set<uint32_t*> words;
    for (int i = 0; i < 300; ++i)
    {
        handles.push_back(AtomicSafetyHandle::Create());
        words.insert(handles.back().versionNode);
    }
    // A set keeps distinct addresses, so 300 entries mean that no two live handles share a version
    // word.
    EXPECT_EQ(words.size(), 300u);
    for (const AtomicSafetyHandle& handle : handles)
        EXPECT_TRUE(AtomicSafetyHandle::IsValid(handle));

    AtomicSafetyHandle::Release(handles[7]);
    AtomicSafetyHandle reused = AtomicSafetyHandle::Create();
    // The node just released is the next one handed out, with its version one step further on. The
    // old copy in handles[7] points at the same word and is told apart by that step alone.
    EXPECT_EQ(reused.versionNode, handles[7].versionNode);
    EXPECT_EQ(reused.version, handles[7].version + kSafetyVersionStep);
    EXPECT_FALSE(AtomicSafetyHandle::IsValid(handles[7]));
    // Without this the loop would release the stale copy, which is refused, and the reused node
    // would stay taken.
    handles[7] = reused;
    for (const AtomicSafetyHandle& handle : handles)
        AtomicSafetyHandle::Release(handle);
}

TEST_F(SafetyHandleTest, ThreadsCreateAndReleaseConcurrently)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i)
            {
                AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
                // Only the creating thread knows this handle, so an invalid one here would mean
                // that two threads were given the same node.
                EXPECT_TRUE(AtomicSafetyHandle::IsValid(handle));
                AtomicSafetyHandle::Release(handle);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(SafetyHandleTest, ChecksRacingReleasesSeeEitherVersion)
{
    AtomicSafetyHandle watched = AtomicSafetyHandle::Create();
    std::thread checker([watched] {
        for (int i = 0; i < 5000; ++i)
            (void)AtomicSafetyHandle::IsValid(watched);
    });
    std::thread releaser([watched] {
        AtomicSafetyHandle::Release(watched);
        // These rounds may take the watched node again and move its version on while the checker
        // reads it. Inside the race either answer is right, so results are judged only after both
        // joins, when the old version must not have come back.
        for (int i = 0; i < 2000; ++i)
            AtomicSafetyHandle::Release(AtomicSafetyHandle::Create());
    });
    checker.join();
    releaser.join();
    EXPECT_FALSE(AtomicSafetyHandle::IsValid(watched));
}
