/*
 * Runs small game scripts in a child process and checks when their coroutines resume, when they
 * end and when their records are released. The helper starts the script domain, then a test
 * attaches one script to a new game object and advances the game with RunTimedScriptFrame.
 * Evidence comes from two sides: the script's log lines, joined in order with "|", and the
 * behaviour's own view of its coroutines. As the joined log is compared whole, a step that is
 * missing, repeated or out of order fails the check.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Seconds per frame. The frame numbers expected below follow from it, so changing it moves the
// frame in which a timed wait ends.
const double kFrameTime = 0.02;

// The body runs in the child after the domain has started and returns the child's exit code, 0 for
// success. A failure there reaches the parent through that code, and the child's output is printed
// with it.
template<class Body>
void RunWithCoroutineScripts(Body body)
{
    ChildResult result = RunInChild([&body] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        return body();
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

MonoBehaviour* AddRunningScript(const char* className)
{
    return AddScriptBehaviour(*MakeGameObject(className, true), MakeGameScript(className));
}

// The lambda captures nothing and gets its counter through the void pointer. Null enumerators are
// visited but not counted.
int CountEnumerators(MonoBehaviour& behaviour)
{
    int count = 0;
    behaviour.VisitCoroutineEnumerators([](ScriptingObjectPtr enumerator, void* counter) {
        *static_cast<int*>(counter) += enumerator != nullptr ? 1 : 0;
    }, &count);
    return count;
}
}

TEST(ScriptCoroutines, YieldsResumeAfterUpdateAtEndOfFrameAndWhenTheWaitHasPassed)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        AddRunningScript("CoroutineYielder");
        double start = GetTestGameTime();
        // The wait starts at the end of frame 2; it ends in the first frame whose clock reaches it.
        double due = start + 2 * kFrameTime + double(0.1f);
        int waitFrame = 0;
        double clock = start;
        for (int frame = 1; waitFrame == 0; ++frame)
        {
            clock += kFrameTime;
            // With a start of 0, double(0.1f) is about 0.1000000015, so due is just above 0.14:
            // frame 7 at 0.14 falls short and frame 8 at 0.16 is the first to reach it. The clock
            // is summed frame by frame rather than multiplied out, because rounding could decide
            // such a close case.
            if (clock >= due)
                waitFrame = frame;
        }
        CHILD_CHECK(waitFrame == 8);
        std::string expected = "step 0";
        // Goes one frame past the wait, so a coroutine that resumed again after its end would show
        // up as an extra entry.
        for (int frame = 1; frame <= waitFrame + 1; ++frame)
        {
            RunTimedScriptFrame(kFrameTime);
            std::string n = std::to_string(frame);
            expected += "|Update " + n;
            if (frame == 2)
                expected += "|step 1";
            if (frame == waitFrame)
                expected += "|waited";
            expected += "|LateUpdate " + n;
            // Frame 2 holds both kinds of resumption: "step 1" between Update and LateUpdate, "end
            // of frame" only after LateUpdate.
            if (frame == 2)
                expected += "|end of frame";
        }
        CHILD_CHECK(JoinedLogLines(log) == expected);
        return 0;
    });
}

TEST(ScriptCoroutines, ANestedEnumeratorResumesItsParentInTheStepWhereItEnds)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("NestedCoroutines");
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "parent start|child 1");
        // Parent and child are both listed while the parent waits for the child.
        CHILD_CHECK(CountEnumerators(*behaviour) == 2);
        RunTimedScriptFrame(kFrameTime);
        RunTimedScriptFrame(kFrameTime);
        // The second frame logs "child 2"; in the third the child ends and the parent goes on at
        // once, with no extra frame between them.
        CHILD_CHECK(JoinedLogLines(log) == "parent start|child 1|child 2|parent resumed");
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        return 0;
    });
}

TEST(ScriptCoroutines, StoppingByNameFromInsideItsOwnStepEndsIt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("SelfStopper");
        // Four frames are more than the two ticks need, so a coroutine that survived its own stop
        // would log "tick 2".
        for (int frame = 0; frame < 4; ++frame)
            RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "tick 0|tick 1");
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        // The stopped coroutine must not leave a delayed call behind that would resume it later.
        CHILD_CHECK(GetDelayedCallManager()->GetCallCount() == 0);
        return 0;
    });
}

TEST(ScriptCoroutines, WaitingForNaNSecondsIsReported)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        AddRunningScript("NaNWaiter");
        RunTimedScriptFrame(kFrameTime);
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(log.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.") == 1);
        // The warning is counted above while the joined lines stay empty: the script logged
        // nothing, so its wait has not ended after two frames.
        CHILD_CHECK(JoinedLogLines(log).empty());
        return 0;
    });
}

TEST(ScriptCoroutines, DeactivatingTheGameObjectStopsItsCoroutines)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("SelfStopper");
        RunTimedScriptFrame(kFrameTime);
        behaviour->SetEnabled(false);
        // Disabling the behaviour leaves its coroutines running; it is the deactivation of the
        // game object that ends them.
        CHILD_CHECK(behaviour->HasActiveCoroutines());
        behaviour->GetGameObject().Deactivate(kNormalDeactivate);
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "tick 0");
        return 0;
    });
}

TEST(ScriptCoroutines, CollectedCoroutineObjectsReleaseTheirRecordsOnTheMainThread)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("ManyCoroutines");
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(CountEnumerators(*behaviour) == 21);
        ScriptingClassPtr klass = FindGameClass("", "ManyCoroutines");
        InvokeStaticMethod(klass, "Collect", nullptr);
        // The finalizer thread only queued the records: every one is still linked and running.
        size_t queued = GetQueuedCoroutineReleaseCount();
        CHILD_CHECK(queued > 0);
        CHILD_CHECK(CountEnumerators(*behaviour) == 21);
        RunTimedScriptFrame(kFrameTime);
        // The frame empties the queue. Releasing a record does not stop its coroutine: 20 of the
        // 21 enumerators are still there afterwards.
        CHILD_CHECK(GetQueuedCoroutineReleaseCount() == 0);
        CHILD_CHECK(CountEnumerators(*behaviour) == 20);
        // Records that end before their managed objects are collected wait for the finalizer.
        behaviour->StopAllCoroutines();
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        InvokeStaticMethod(klass, "Collect", nullptr);
        // No frame runs after this second collection, so the queue has to be emptied by hand
        // before it is checked.
        ReleaseQueuedCoroutines();
        CHILD_CHECK(GetQueuedCoroutineReleaseCount() == 0);
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 0);
        return 0;
    });
}

TEST(ScriptCoroutines, AFirstStepThatThrowsIsLoggedAgainstTheBehaviourAndStartsNothing)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("ThrowingCoroutine");
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "null");
        CHILD_CHECK(log.CountOfType(kLogTypeException) == 1);
        bool againstBehaviour = false;
        // Type and instance ID must match on the same entry; an exception logged without the
        // behaviour's ID would not count.
        for (const LogCapture::Entry& entry : log.Entries())
            againstBehaviour |= entry.type == kLogTypeException && entry.instanceId == behaviour->GetInstanceID();
        CHILD_CHECK(againstBehaviour);
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        return 0;
    });
}

TEST(ScriptCoroutines, StoppingAParentByItsCoroutineAlsoEndsTheNestedOneItWaitsFor)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithCoroutineScripts([] {
        LogCapture log;
        MonoBehaviour* behaviour = AddRunningScript("ParentStopper");
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(CountEnumerators(*behaviour) == 2);
        // Stops only the parent by request, yet the nested enumerator must vanish with it, leaving
        // no active coroutine.
        CHILD_CHECK(behaviour->CallMethodByName("StopParent"));
        CHILD_CHECK(!behaviour->HasActiveCoroutines());
        RunTimedScriptFrame(kFrameTime);
        RunTimedScriptFrame(kFrameTime);
        // Two more frames have passed since the stop, so an orphaned child would have had time to
        // log again.
        CHILD_CHECK(JoinedLogLines(log) == "parent|child");
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 0);
        return 0;
    });
}
