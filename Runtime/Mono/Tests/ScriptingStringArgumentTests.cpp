// A string argument's text: the narrowed fast path up to its limit, the runtime's conversion past
// it or for other text, and null as empty text.
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

TEST(ScriptingStringArgument, TextArrivesWhole)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        const std::string cases[] = {
            "",
            std::string(16, 'a'),
            std::string(256, 'b'),
            std::string(257, 'c'),
            "caf\xC3\xA9",  // one unit above ASCII: the runtime's conversion
            std::string(255, 'd') + "\xC3\xA9",
        };
        for (const std::string& text : cases)
        {
            ScriptingStringArgumentText argument(CreateScriptingString(text.c_str()));
            if (argument.size() != text.size() || std::string(argument.c_str()) != text)
            {
                printf("%zu bytes in, %zu out: %s\n", text.size(), argument.size(), argument.c_str());
                return 10;
            }
        }
        ScriptingStringArgumentText none(nullptr);
        CHILD_CHECK(none.size() == 0 && none.c_str()[0] == '\0');
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
