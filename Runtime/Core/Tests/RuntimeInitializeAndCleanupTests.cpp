// The initialiser table is process-wide, so every case runs in a child process.
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Modules/RuntimeStatic.h"
#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

namespace
{
// Each entry's user data is its name; the functions print what ran.
void Initialize(void* name) { printf("init %s\n", static_cast<const char*>(name)); }
// Runs on the same name as the initialiser, so the two sequences in the output can be compared
// name by name.
void Cleanup(void* name) { printf("cleanup %s\n", static_cast<const char*>(name)); }

// Counts its constructions and destructions, so a holder's creation mode shows.
struct Counted
{
    // The counters belong to the process and are not reset by the test; running each case in its
    // own child is what makes them start at 0.
    static inline int constructed = 0;
    static inline int destroyed = 0;
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
};

// Collects the rest of each output line that begins with the prefix, with a space after each.
// "init a\ncleanup a\ninit b\n" with the prefix "init " gives "a b ", which is why the expected
// texts below end in a space.
std::string Lines(const std::string& output, const char* prefix)
{
    std::string result;
    size_t start = 0;
    while (start < output.size())
    {
        // A last line without a newline ends at the end of the output; start then moves past the
        // size and the loop stops.
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        // Searching backwards from position 0 can match at the start of the line and nowhere else,
        // so this is a prefix test.
        if (line.rfind(prefix, 0) == 0)
            result += line.substr(strlen(prefix)) + " ";
        start = end + 1;
    }
    return result;
}
}

TEST(RuntimeInitializeAndCleanup, InitialisersRunByOrderOnceAndCleanupsInReverse)
{
    ChildResult child = RunInChild([] {
        static const char* const kNames[] = {"fiveA", "minusOne", "fiveB", "noInit"};
        RegisterRuntimeInitializeAndCleanup::Register(Initialize, Cleanup, 5, const_cast<char*>(kNames[0]));
        RegisterRuntimeInitializeAndCleanup::Register(Initialize, Cleanup, -1, const_cast<char*>(kNames[1]));
        RegisterRuntimeInitializeAndCleanup::Register(Initialize, Cleanup, 5, const_cast<char*>(kNames[2]));
        // An entry without an initialiser must still get its clean-up. Order 10 puts it last in
        // the table, so its clean-up is expected first.
        RegisterRuntimeInitializeAndCleanup::Register(nullptr, Cleanup, 10, const_cast<char*>(kNames[3]));
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        // A second pass must print nothing; a repeated name would make the list of inits differ
        // from both accepted texts.
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanups();
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string inits = Lines(child.output, "init ");
    // The order-5 entries may run in either order; both run, after -1, once each.
    EXPECT_TRUE(inits == "minusOne fiveA fiveB " || inits == "minusOne fiveB fiveA ") << inits;
    // The two order-5 entries have no fixed order between them, so the expected clean-ups are
    // derived from the order that really ran. If fiveA ran before fiveB, the clean-ups must read
    // "noInit fiveB fiveA minusOne ".
    std::string expectedCleanups = "noInit ";
    expectedCleanups += inits == "minusOne fiveA fiveB " ? "fiveB fiveA minusOne " : "fiveA fiveB minusOne ";
    EXPECT_EQ(Lines(child.output, "cleanup "), expectedCleanups);
}

TEST(RuntimeInitializeAndCleanup, LaterRegistrationsRunInTheNextPassOrTheCurrentOne)
{
    ChildResult child = RunInChild([] {
        // Static storage lets the inner lambda, which captures nothing, use this array.
        static const char* const kNames[] = {"first", "late", "fromInitializer"};
        RegisterRuntimeInitializeAndCleanup::Register(
            [](void*) {
                printf("init first\n");
                // This registration happens while a pass is under way, with an order below that of
                // the running entry. The new entry is expected after "first", which has already
                // printed, and before "late".
                RegisterRuntimeInitializeAndCleanup::Register(Initialize, nullptr, -100, const_cast<char*>(kNames[2]));
            },
            nullptr, 0, nullptr);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        // The pass before this line has ended, so it takes another one to run this entry. Its
        // order of -5 cannot move it ahead of "first", and "first" must not run again.
        RegisterRuntimeInitializeAndCleanup::Register(Initialize, nullptr, -5, const_cast<char*>(kNames[1]));
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(Lines(child.output, "init "), "first fromInitializer late ");
}

TEST(RuntimeInitializeAndCleanup, FiveHundredAndFirstRegistrationEndsTheProcess)
{
    ChildResult child = RunInChild([] {
        // The count goes well past the limit of 500. If no registration ended the process, the
        // child would return 0 and the exit code check would fail.
        for (int i = 0; i < 600; ++i)
            RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 255);
    // The count in the message shows that exactly 500 registrations succeeded.
    EXPECT_NE(child.output.find("RegisterRuntimeInitializeAndCleanup::Register has reached the limit 500 MaxLimit 500"), std::string::npos)
        << child.output;
}

// Mode 0 creates at once, mode 1 when the initialisers run, mode 2 never; the clean-up destroys
// whatever exists, in every mode.
TEST(RuntimeInitializeAndCleanup, RuntimeStaticsAreCreatedByTheirModeAndAlwaysDestroyed)
{
    // The two middle fields say whether the object should exist after construction and after the
    // initialiser pass. The last one makes the test call Create itself, which gives the clean-up
    // something to destroy even in the mode that creates nothing.
    struct Case { RuntimeStaticCreation mode; bool existsAtOnce; bool existsAfterInitializers; bool createdByOwner; };
    const Case cases[] = {
        {kRuntimeStaticCreateNow, true, true, false},
        {kRuntimeStaticCreateAtInitialization, false, true, false},
        {kRuntimeStaticCreateNever, false, false, false},
        {kRuntimeStaticCreateNever, false, false, true},
    };
    for (const Case& c : cases)
    {
        // A child for each case keeps the counters and the registered holders of one mode out of
        // the next.
        ChildResult child = RunInChild([&c] {
            RuntimeStatic<Counted>* holder = new RuntimeStatic<Counted>(kMemDefault, c.mode, 0);
            // The checks use different codes, 10 to 13, so that the stage that failed can be told
            // from the result.
            CHILD_CHECK_CODE((holder->Get() != nullptr) == c.existsAtOnce, 10);
            RegisterRuntimeInitializeAndCleanup::RunInitializers();
            CHILD_CHECK_CODE((holder->Get() != nullptr) == c.existsAfterInitializers, 11);
            if (c.createdByOwner)
                holder->Create();
            // Taken before the clean-ups so that destructions can be compared with it: 1 and 1
            // where an object was made, 0 and 0 for the mode that never creates one.
            const int made = Counted::constructed;
            CHILD_CHECK_CODE(made == ((c.existsAfterInitializers || c.createdByOwner) ? 1 : 0), 12);
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanups();
            // The holder itself outlives the clean-ups, which must leave it empty and so readable
            // here.
            CHILD_CHECK_CODE(holder->Get() == nullptr && Counted::destroyed == made, 13);
            return 0;
        });
        EXPECT_EQ(child.exitCode, 0) << "mode " << c.mode << (c.createdByOwner ? ", created by its owner" : "") << "\n" << child.output;
    }
}
