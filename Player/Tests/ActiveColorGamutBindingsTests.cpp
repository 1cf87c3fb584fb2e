/*
 * Calls the managed gamut getter inside a child process, so the scripting runtime started there
 * leaves no state in the test process; a failed check reaches the parent as a nonzero exit code
 * with its output.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/ActiveColorGamutBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

// Scripts read the gamut through the core module's Graphics class: sRGB, 0, on every call.
TEST(ActiveColorGamutBindings, ScriptsReadSRGB)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        // The getter is an internal call, so its native function has to be registered before the
        // first invoke below.
        RegisterActiveColorGamutBindings();
        ScriptingImagePtr image = LoadTestAssembly("TovanEngine.CoreModule.dll");
        CHILD_CHECK(image != nullptr);
        ScriptingClassPtr graphics = FindTestClass(image, "TovanEngine", "Graphics");
        CHILD_CHECK(graphics != nullptr);
        // The second pass catches a result that is right only on the first call.
        for (int call = 0; call < 2; ++call)
        {
            bool threw = false;
            ScriptingObjectPtr boxed = InvokeStaticMethod(graphics, "get_activeColorGamut", nullptr, &threw);
            CHILD_CHECK(!threw && boxed != nullptr);
            // A boxed ColorGamut: its value is the 32-bit enum value.
            const int32_t* value = static_cast<const int32_t*>(UnboxScriptingObject(boxed));
            CHILD_CHECK(value != nullptr && *value == 0);
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
