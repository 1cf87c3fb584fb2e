/*
 * Checks method lookup and the classification of generic classes against a test assembly and the
 * core library, under the latest runtime. Both tests start the runtime in a child process, find
 * their classes by namespace and name, and compare what the search and type functions return. The
 * parent expects exit code 0 and prints the child's output otherwise.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Gives a missing method -100, a count no real method has, so a failed search fails the comparison
// with 0 instead of passing null on.
int32_t ParamCount(ScriptingMethodPtr method)
{
    return method != nullptr ? GetScriptingMethodParamCount(method) : -100;
}

TEST(ScriptingReflection, MethodSearchByNameCountAndFlags)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingImagePtr image = LoadTestAssembly("MonoTestScripts.dll");
        ScriptingClassPtr base = FindTestClass(image, "MethodSearch", "Base");
        ScriptingClassPtr derived = FindTestClass(image, "MethodSearch", "Derived");
        CHILD_CHECK(derived != nullptr && base != nullptr);

        // The two-parameter Foo belongs to Base, so finding it through Derived shows that the
        // search climbs to the parent class.
        ScriptingMethodPtr two = FindScriptingMethodByName(derived, "Foo", 2);
        CHILD_CHECK(two != nullptr && GetScriptingMethodClass(two) == base);
        // A count of -1 leaves the number of parameters open; the match here is the Foo that takes
        // none.
        CHILD_CHECK(ParamCount(FindScriptingMethodByName(derived, "Foo", -1)) == 0);
        // Limited to Derived itself, the search that succeeded above must come back empty.
        CHILD_CHECK(FindScriptingMethodByNameWithFlags(derived, "Foo", 2, kSearchThisClassOnly) == nullptr);
        CHILD_CHECK(FindScriptingMethodByName(derived, nullptr, -1) == nullptr);

        // Generic definitions are never found; static and instance are told apart.
        CHILD_CHECK(FindScriptingMethodByName(derived, "Generic", -1) == nullptr);
        CHILD_CHECK(FindScriptingMethodByNameWithFlags(derived, "Both", -1, kSearchStaticOnly) != nullptr);
        CHILD_CHECK(FindScriptingMethodByNameWithFlags(derived, "Both", -1, kSearchInstanceOnly) == nullptr);
        // Baz takes one parameter, so this flag rejects it even though -1 leaves the count open.
        CHILD_CHECK(FindScriptingMethodByNameWithFlags(derived, "Baz", -1, kSearchWithoutParameters) == nullptr);
        CHILD_CHECK(IsScriptingMethodInstance(FindScriptingMethodByName(derived, "Baz", 1)));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingReflection, GenericListsAreTheCoreLibrarysOnly)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingImagePtr image = LoadTestAssembly("MonoTestScripts.dll");
        // The suffix `1 is how metadata names a class with one type parameter. This List shares
        // its name with the core library's but not its namespace or assembly, so a test by name
        // alone would wrongly accept it.
        ScriptingClassPtr gameList = FindTestClass(image, "Game", "List`1");
        CHILD_CHECK(gameList != nullptr && !IsGenericList(gameList));
        ScriptingClassPtr coreList = FindScriptingClassInImage(GetScriptingCorlib(), "System.Collections.Generic", "List`1");
        CHILD_CHECK(IsGenericList(coreList));
        ScriptingClassPtr dictionary = FindScriptingClassInImage(GetScriptingCorlib(), "System.Collections.Generic", "Dictionary`2");
        CHILD_CHECK(IsGenericDictionary(dictionary) && !IsGenericDictionary(coreList));
        ScriptingFieldPtr items = GetGenericListItemsField(coreList);
        CHILD_CHECK(items != nullptr && strcmp(GetScriptingFieldName(items), "_items") == 0);
        // A class found by name is the open definition, not a closed form such as a list of int,
        // so it is generic but not inflated.
        CHILD_CHECK(IsScriptingClassGeneric(coreList) && !IsScriptingClassInflated(coreList));

        // Under the latest runtime an array type's class is its element class.
        ScriptingClassPtr holder = FindTestClass(image, "TovanEngine", "ArrayHolder");
        ScriptingFieldPtr numbers = FindScriptingField(holder, "numbers");
        CHILD_CHECK(GetScriptingTypeClass(GetScriptingFieldType(numbers)) == g_ScriptingRuntime.mono_get_int32_class());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
