// Scripts set the clock's settings through the core module's Time class; the manager clamps them.
#include <gtest/gtest.h>
#include "Runtime/Settings/TimeBindings.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cmath>
#include <string>

namespace time_bindings_tests
{
// Set inside the child process, before the first property call.
ScriptingClassPtr s_Time = nullptr;
std::string s_Errors;

void RecordErrors(const char* text, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int64_t) { s_Errors += text; }

// Calls the static getter, such as get_timeScale, and reads the float out of the boxed object it
// returns.
float GetFloat(const char* property)
{
    bool threw = false;
    ScriptingObjectPtr boxed = InvokeStaticMethod(s_Time, (std::string("get_") + property).c_str(), nullptr, &threw);
    return threw || boxed == nullptr ? NAN : *static_cast<float*>(UnboxScriptingObject(boxed));
}

// Reports only whether the setter threw. A value the manager refuses still gives true, so the test
// has to read the property back to see the effect.
bool SetFloat(const char* property, float value)
{
    bool threw = false;
    // A value-type argument is passed by address, so the array holds a pointer to the float and
    // not the float itself.
    void* arguments[] = { &value };
    InvokeStaticMethod(s_Time, (std::string("set_") + property).c_str(), arguments, &threw);
    return !threw;
}

TEST(TimeBindings, ScriptSettingsAreClampedAndAnOutOfRangeScaleIsRefusedWithItsError)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The child process keeps the started runtime, the registered bindings and the replaced
    // manager away from the other tests.
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        RegisterTimeBindings();
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManagerSlot, time);
        ScriptingImagePtr image = LoadTestAssembly("TovanEngine.CoreModule.dll");
        CHILD_CHECK(image != nullptr);
        s_Time = FindTestClass(image, "TovanEngine", "Time");
        CHILD_CHECK(s_Time != nullptr);

        struct Case { const char* property; float value; const char* readBack; float expected; };
        // The order of the rows matters, as each starts from the state the earlier ones left.
        // After 0.5 has raised the maximum, the step goes back to 0.02, so the next two rows can
        // show 0.001 coming back as 0.02. A scale of 101 or -1 reads 2 because the row before them
        // set 2.
        const Case cases[] = {
            { "fixedDeltaTime", 0.0f, "fixedDeltaTime", 0.0001f },
            { "fixedDeltaTime", 20.0f, "fixedDeltaTime", 10.0f },
            { "fixedDeltaTime", 0.02f, "fixedDeltaTime", 0.02f },
            { "maximumDeltaTime", 0.3f, "maximumDeltaTime", 0.3f },
            // A step longer than the maximum delta time raises the maximum with it.
            { "fixedDeltaTime", 0.5f, "maximumDeltaTime", 0.5f },
            { "fixedDeltaTime", 0.02f, "fixedDeltaTime", 0.02f },
            { "maximumDeltaTime", 0.001f, "maximumDeltaTime", 0.02f },
            { "maximumParticleDeltaTime", 0.001f, "maximumParticleDeltaTime", 0.02f },
            { "timeScale", 100.0f, "timeScale", 100.0f },
            { "timeScale", 0.0f, "timeScale", 0.0f },
            { "timeScale", 2.0f, "timeScale", 2.0f },
            { "timeScale", 101.0f, "timeScale", 2.0f },
            { "timeScale", -1.0f, "timeScale", 2.0f },
        };
        for (const Case& c : cases)
        {
            CHILD_CHECK(SetFloat(c.property, c.value));
            if (std::fabs(GetFloat(c.readBack) - c.expected) > 1e-7f)
            {
                printf("%s = %g reads %s %g\n", c.property, c.value, c.readBack, GetFloat(c.readBack));
                return 1;
            }
        }

        // Recording starts only now, so the text searched below cannot come from the refused
        // scales in the table.
        SetLogEntryCallback(RecordErrors);
        // The setter is expected to return normally: the refusal arrives as a log entry, not as a
        // managed exception.
        CHILD_CHECK(SetFloat("timeScale", 101.0f));
        ClearLogEntryCallback(RecordErrors);
        CHILD_CHECK(s_Errors.find("Time.timeScale is out of range. Needs to be between 0 and 100.") != std::string::npos);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace time_bindings_tests
