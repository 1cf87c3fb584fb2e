/*
 * Drives the kit's error reporter and the completion task directly, without a scene. The reporter
 * tests read the results from a captured log. The task tests count references down by hand, since
 * dropping the last one is what runs the task and releases a waiting thread.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "Modules/Physics/PhysicsCompletionTask.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
TEST(PhysicsErrorReporter, DropsWarningsAndPrefixesTheRest)
{
    LogCapture log;
    PhysicsErrorReporter& reporter = GetPhysicsErrorReporter();
    reporter.reportError(pk::kDebugWarning, "a debug warning", "kit.cpp", 1);
    reporter.reportError(pk::kPerfWarning, "a performance warning", "kit.cpp", 2);
    EXPECT_TRUE(log.Entries().empty());

    // Info is logged twice with the same text, first as a plain log entry and then as an error,
    // while the invalid parameter below gives one error.
    reporter.reportError(pk::kDebugInfo, "some info", "kit.cpp", 3);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "[Physics.PhysX] some info");
    EXPECT_EQ(log.Entries()[0].type, kLogTypeLog);
    EXPECT_EQ(log.Entries()[1].message, "[Physics.PhysX] some info");
    EXPECT_EQ(log.Entries()[1].type, kLogTypeError);

    log.Clear();
    reporter.reportError(pk::kInvalidParameter, "bad", "kit.cpp", 4);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
}

TEST(PhysicsErrorReporter, CutsLongMessages)
{
    LogCapture log;
    const std::string message(12000, 'x');
    GetPhysicsErrorReporter().reportError(pk::kInternalError, message.c_str(), "kit.cpp", 5);
    ASSERT_EQ(log.Entries().size(), 1u);
    // The 16-character prefix counts towards the limit: 12016 characters are cut to 10239, which
    // leaves 10223 of the message.
    EXPECT_EQ(log.Entries()[0].message.size(), 10239u);
    EXPECT_EQ(log.Entries()[0].message.rfind("[Physics.PhysX] xxx", 0), 0u);
}

TEST(PhysicsCompletionTask, WaitReturnsOnceTheStepRanItsTask)
{
    PhysicsCompletionTask task;
    task.setReference(1);
    // Runs the task by hand, so the wait below finds it done and returns at once.
    task.run();
    EXPECT_TRUE(task.IsDone());
    EXPECT_TRUE(task.WaitForCompletion());
    EXPECT_STREQ(task.getName(), "Completion Task");
}

TEST(PhysicsCompletionTask, WithoutJobSystemTheWaitSpinsUntilAnotherThreadRunsIt)
{
    PhysicsCompletionTask task;
    task.setReference(1);
    // Dropping the single reference runs the task on the other thread, before or during the wait.
    std::thread finisher([&task] { task.removeReference(); });
    EXPECT_TRUE(task.WaitForCompletion());
    EXPECT_TRUE(task.IsDone());
    // The thread must be joined before both locals go out of scope: it holds a reference to the
    // task, and destroying a joinable std::thread ends the process.
    finisher.join();
}

TEST(PhysicsCompletionTask, RunsWhenItsLastReferenceGoes)
{
    PhysicsCompletionTask task;
    task.setReference(2);
    task.removeReference();
    EXPECT_FALSE(task.IsDone());
    task.removeReference();
    EXPECT_TRUE(task.IsDone());
}
} // namespace physicstests
