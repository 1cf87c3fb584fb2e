// Native results filling a script's List<int>, checked through the list's own managed view.
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
ScriptingClassPtr s_ListFill = nullptr;

ScriptingObjectPtr MakeList(int32_t capacity, int32_t count)
{
    void* arguments[] = { &capacity, &count };
    return InvokeStaticMethod(s_ListFill, capacity < 0 ? "MakeWithoutItems" : "Make", capacity < 0 ? nullptr : arguments);
}

std::string Describe(ScriptingObjectPtr list)
{
    void* arguments[] = { list };
    bool threw = false;
    ScriptingObjectPtr text = InvokeStaticMethod(s_ListFill, "Describe", arguments, &threw);
    return threw || text == nullptr ? "threw" : ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}
}

TEST(ScriptingListFilling, AShortItemArrayIsReplacedByOneOfExactlyTheCountAndALongerOneKeepsItsTail)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        s_ListFill = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "ListFill");
        CHILD_CHECK(s_ListFill != nullptr);
        ScriptingClassPtr intClass = GetCommonScriptingClasses().Class(kCommonInt32);
        const int32_t values[] = { 7, 8, 9 };

        // Capacity -1 stands for a list made without an item array of its own.
        struct Case { const char* what; int32_t capacity; int32_t count; const int32_t* source; int32_t fill; const char* expected; };
        const Case cases[] = {
            { "shorter array: replaced, exactly n", 2, 2, values, 3, "3/3:7,8,9 sum 24" },
            { "longer array: kept, tail untouched", 5, 4, values, 2, "2/5:7,8,102,103,0 sum 15" },
            { "empty list without items", -1, 0, values, 3, "3/3:7,8,9 sum 24" },
            { "no source: size 0", 4, 3, nullptr, 0, "0/4:100,101,102,0 sum 0" },
        };
        for (const Case& c : cases)
        {
            ScriptingObjectPtr list = MakeList(c.capacity, c.count);
            CHILD_CHECK(list != nullptr);
            ScriptingFieldPtr versionField = FindScriptingField(GetScriptingObjectClass(list), "_version");
            CHILD_CHECK(versionField != nullptr);
            int32_t* version = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + GetScriptingFieldOffset(versionField));
            const int32_t before = *version;
            CHILD_CHECK(FillScriptingList(list, intClass, sizeof(int32_t), c.source, c.fill));
            std::string described = Describe(list);
            if (described != c.expected || *version != before + 1)
            {
                printf("%s: %s, version %d after %d\n", c.what, described.c_str(), *version, before);
                return 10;
            }
        }

        // Refused fills leave the list as it was.
        ScriptingObjectPtr list = MakeList(4, 2);
        CHILD_CHECK(!FillScriptingList(nullptr, intClass, sizeof(int32_t), values, 3));
        CHILD_CHECK(!FillScriptingList(list, intClass, sizeof(int32_t), values, -1));
        CHILD_CHECK(!FillScriptingList(list, intClass, sizeof(int32_t), nullptr, 2));
        CHILD_CHECK(Describe(list) == "2/4:100,101,0,0 sum 201");
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
