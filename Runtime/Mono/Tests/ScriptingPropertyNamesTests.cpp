/*
 * Starts the scripting runtime in a child process and checks that a property name gives the same
 * index whether it arrives as a managed string or as UTF-8 text through FastPropertyName. The
 * child's exit code carries the verdict back to the test, and its output is shown on failure.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"

TEST(ScriptingPropertyNames, ManagedNamesGetTheIdsOfTheirUtf8Text)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        CHILD_CHECK(PropertyIdFromManagedString(nullptr) == -1);

        const int32_t mainTex = PropertyIdFromManagedString(CreateScriptingString("_MainTexAnimated"));
        // A null string answers -1, so a real name must give something else before the two indices
        // are compared.
        CHILD_CHECK(mainTex != -1);
        CHILD_CHECK(mainTex == FastPropertyName::FromName("_MainTexAnimated").index);

        // Registered in UTF-8 first, then reached from the script side.
        const int32_t accented = FastPropertyName::FromName("_Caf\xc3\xa9").index;
        CHILD_CHECK(PropertyIdFromManagedString(CreateScriptingString("_Caf\xc3\xa9")) == accented);

        // A name cut short on the way would be a different name and get a different index.
        const std::string longName(300, 'n');
        CHILD_CHECK(PropertyIdFromManagedString(CreateScriptingString(longName.c_str())) == FastPropertyName::FromName(longName.c_str()).index);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
