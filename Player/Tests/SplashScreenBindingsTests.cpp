#include <gtest/gtest.h>
#include "Runtime/Player/SplashScreenBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Testing/ChildProcess.h"

// Scripts reach the splash through the core module's class; with no settings it counts as
// disabled, so it is finished before it begins and fading once begun and updated.
TEST(SplashScreenBindings, ScriptsBeginTheSplashAndAskWhetherItIsFinished)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        RegisterSplashScreenBindings();
        ScriptingImagePtr image = LoadTestAssembly("TovanEngine.CoreModule.dll");
        CHILD_CHECK(image != nullptr);
        ScriptingClassPtr splash = FindTestClass(image, "TovanEngine.Rendering", "SplashScreen");
        CHILD_CHECK(splash != nullptr);
        bool threw = false;
        CHILD_CHECK(UnboxScriptingBoolean(InvokeStaticMethod(splash, "get_isFinished", nullptr, &threw)));
        CHILD_CHECK(!threw);
        InvokeStaticMethod(splash, "Begin", nullptr, &threw);
        CHILD_CHECK(!threw);
        CHILD_CHECK(GetSplashScreenState() == kSplashShowingLogos);
        CHILD_CHECK(!UnboxScriptingBoolean(InvokeStaticMethod(splash, "get_isFinished", nullptr, &threw)));
        CHILD_CHECK(GetSplashScreenState() == kSplashFadingOut);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
