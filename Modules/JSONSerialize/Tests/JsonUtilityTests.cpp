#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptJSONValues.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
ScriptingImagePtr s_JsonTestScripts = nullptr;

// The engine's assemblies with the JSON module's in a module slot, then the test scripts.
bool StartJsonTestDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.JSONSerializeModule.dll"};
    const char* const userAssemblies[] = {"JsonTestScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    RegisterJsonUtilityBindings();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_JsonTestScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    StartJSONSerializeModule();
    return s_JsonTestScripts != nullptr;
}

ScriptingClassPtr JsonTestClass(const char* name)
{
    return FindScriptingClassInImage(s_JsonTestScripts, "JsonTests", name);
}

std::string CallText(const char* method)
{
    ScriptingObjectPtr result = InvokeStaticMethod(JsonTestClass("Calls"), method, nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
}

ScriptingObjectPtr NewJsonTestObject(const char* className)
{
    ScriptingObjectPtr object = CreateScriptingObject(JsonTestClass(className));
    RunScriptingDefaultConstructor(object);
    return object;
}

template<class T>
T& JsonField(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(GetScriptingObjectClass(object), name);
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + GetScriptingFieldOffset(field));
}

std::string ToJsonText(ScriptingObjectPtr object, bool pretty = false)
{
    core::string text;
    SerializeToJSON(object, text, pretty, 0);
    return text.c_str();
}

bool Overwrite(ScriptingObjectPtr object, const char* json)
{
    core::string text(json);
    core::string error;
    return DeserializeJSONOverwrite(text, object, error, 0);
}
}

TEST(JsonUtility, ScriptsWriteTheirFieldsThroughTheInternalCalls)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartJsonTestDomain());
        std::string basic = CallText("BasicToJson");
        printf("%s\n", basic.c_str());
        CHILD_CHECK(basic == "{\"i\":-1,\"u\":4294967295,\"f\":0.10000000149011612,\"d\":0.1,\"b\":true,\"c\":65,\"s\":\"\",\"l\":[],"
                             "\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"r\":{\"m_FileID\":0,\"m_PathID\":0}}");
        CHILD_CHECK(CallText("BasicPretty") == "{}|{\n    \"a\": 0,\n    \"b\": 0.0\n}");
        CHILD_CHECK(CallText("NullToJson").empty());
        CHILD_CHECK(CallText("RoundTrip") == "3,44,1.500000,1:7");
        CHILD_CHECK(CallText("Overwrite") == "-3,7,old");
        std::string failures = CallText("Failures");
        printf("%s\n", failures.c_str());
        CHILD_CHECK(failures.find("ArgumentNullException") == 0 && failures.find("type") != std::string::npos);
        CHILD_CHECK(failures.find("ArgumentException: Cannot deserialize JSON to new instances of type 'AbstractThing.'") != std::string::npos);
        CHILD_CHECK(failures.find("ArgumentException: JSON must represent an object type.") != std::string::npos);
        CHILD_CHECK(failures.find("ArgumentException: JSON parse error: ") != std::string::npos);
        CHILD_CHECK(failures.find("objectToOverwrite") != std::string::npos);
        CHILD_CHECK(failures.substr(failures.rfind('\n') + 1) == "null");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(JsonUtility, ReadsConvertAndKeepWhatTheTextLacks)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartJsonTestDomain());
        ScriptingObjectPtr numbers = NewJsonTestObject("Numbers");
        ScriptingArrayPtr ints = JsonField<ScriptingArrayPtr>(numbers, "ints");
        // Same count: the same managed array, overwritten.
        CHILD_CHECK(Overwrite(numbers, "{\"ints\":[7,8,9],\"u8\":-1,\"flags\":[true,false,1,\"0\"],\"texts\":[\"a\",1,null]}"));
        CHILD_CHECK(JsonField<ScriptingArrayPtr>(numbers, "ints") == ints);
        CHILD_CHECK(*static_cast<int32_t*>(GetScriptingArrayElementPtr(ints, 2, 4)) == 9);
        CHILD_CHECK(JsonField<uint8_t>(numbers, "u8") == 255);
        ScriptingArrayPtr flags = JsonField<ScriptingArrayPtr>(numbers, "flags");
        CHILD_CHECK(flags != nullptr && GetScriptingArrayLength(flags) == 4);
        const uint8_t* flagBytes = static_cast<const uint8_t*>(GetScriptingArrayElementPtr(flags, 0, 1));
        CHILD_CHECK(flagBytes[0] == 1 && flagBytes[1] == 0 && flagBytes[2] == 1 && flagBytes[3] == 0);
        ScriptingArrayPtr texts = JsonField<ScriptingArrayPtr>(numbers, "texts");
        CHILD_CHECK(ScriptingStringToUtf8(GetScriptingArrayStringElement(texts, 1)) == "1");
        CHILD_CHECK(ScriptingStringToUtf8(GetScriptingArrayStringElement(texts, 2)).empty());
        // Absent members keep the fields, a null string field stays null.
        CHILD_CHECK(JsonField<int32_t>(numbers, "i32") == 5 && JsonField<ScriptingObjectPtr>(numbers, "nullText") == nullptr);
        {
            LogCapture log;
            CHILD_CHECK(Overwrite(numbers, "{\"ints\":5}"));
            CHILD_CHECK(log.Count("Unexpected node type.") == 1);
        }
        CHILD_CHECK(GetScriptingArrayLength(JsonField<ScriptingArrayPtr>(numbers, "ints")) == 0);
        // 64-bit fields from numbers beyond their range and from NaN are defined.
        CHILD_CHECK(Overwrite(numbers, "{\"i64\":1.5e300}") && JsonField<int64_t>(numbers, "i64") == INT64_MAX);
        CHILD_CHECK(Overwrite(numbers, "{\"i64\":NaN}") && JsonField<int64_t>(numbers, "i64") == 0);
        // A layer mask without a version is an old one: bit 5 stands for the upper layers.
        CHILD_CHECK(Overwrite(numbers, "{\"mask\":{\"m_Bits\":32}}") && JsonField<uint32_t>(numbers, "mask") == 0xFFFF0020u);
        CHILD_CHECK(Overwrite(numbers, "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}") && JsonField<uint32_t>(numbers, "mask") == 32u);
        // An array of masks takes element 0's version for every element.
        const struct { const char* json; uint32_t first, second; } maskArrays[] = {
            {"{\"masks\":[{\"m_Bits\":32},{\"serializedVersion\":\"2\",\"m_Bits\":32}]}", 0xFFFF0020u, 0xFFFF0020u},
            {"{\"masks\":[{\"serializedVersion\":\"2\",\"m_Bits\":32},{\"m_Bits\":32}]}", 32u, 32u},
            {"{\"masks\":[{\"m_Bits\":16},{\"m_Bits\":33}]}", 16u, 0xFFFF0021u},
        };
        for (const auto& c : maskArrays)
        {
            CHILD_CHECK(Overwrite(numbers, c.json));
            ScriptingArrayPtr masks = JsonField<ScriptingArrayPtr>(numbers, "masks");
            CHILD_CHECK(masks != nullptr && GetScriptingArrayLength(masks) == 2);
            const uint32_t* bits = static_cast<const uint32_t*>(GetScriptingArrayElementPtr(masks, 0, 4));
            CHILD_CHECK(bits[0] == c.first && bits[1] == c.second);
        }
        // A wrapped engine value missing from a null field is made only when the member is there.
        CHILD_CHECK(JsonField<ScriptingObjectPtr>(numbers, "offset") == nullptr);
        CHILD_CHECK(Overwrite(numbers, "{\"offset\":{\"m_Left\":9}}") && JsonField<ScriptingObjectPtr>(numbers, "offset") != nullptr);
        CHILD_CHECK(ToJsonText(numbers).find("\"offset\":{\"m_Left\":9,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}") != std::string::npos);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(JsonUtility, NestedObjectsCallbacksAndRoundTrip)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartJsonTestDomain());
        ScriptingObjectPtr holder = NewJsonTestObject("Holder");
        // Writing gives a null nested class field its default object, stored.
        std::string text = ToJsonText(holder);
        printf("%s\n", text.c_str());
        CHILD_CHECK(JsonField<ScriptingObjectPtr>(holder, "basic") != nullptr);
        CHILD_CHECK(text.find("\"inners\":[]") != std::string::npos && text.find("\"texture\":{\"m_FileID\":0,\"m_PathID\":0}") != std::string::npos);
        // Elements of a struct array: members the text lacks stay zero.
        CHILD_CHECK(Overwrite(holder, "{\"inners\":[{\"a\":1},{}],\"inner\":{\"b\":2.5}}"));
        ScriptingArrayPtr inners = JsonField<ScriptingArrayPtr>(holder, "inners");
        CHILD_CHECK(inners != nullptr && GetScriptingArrayLength(inners) == 2);
        const int32_t* firstInner = static_cast<const int32_t*>(GetScriptingArrayElementPtr(inners, 0, 8));
        CHILD_CHECK(firstInner[0] == 1 && firstInner[2] == 0);
        CHILD_CHECK(JsonField<float>(holder, "inner") == 0.0f);
        // A write read back into a fresh object gives the same text.
        ScriptingObjectPtr copy = NewJsonTestObject("Holder");
        std::string written = ToJsonText(holder);
        CHILD_CHECK(Overwrite(copy, written.c_str()));
        CHILD_CHECK(ToJsonText(copy) == written);

        ScriptingObjectPtr tracked = NewJsonTestObject("Tracked");
        ToJsonText(tracked);
        CHILD_CHECK(JsonField<int32_t>(tracked, "before") == 1 && JsonField<int32_t>(tracked, "after") == 0);
        CHILD_CHECK(Overwrite(tracked, "{\"value\":3}"));
        CHILD_CHECK(JsonField<int32_t>(tracked, "value") == 3 && JsonField<int32_t>(tracked, "after") == 1 && JsonField<int32_t>(tracked, "before") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(JsonUtility, HexadecimalIntegersNeedSixteenDigits)
{
    EXPECT_EQ(1u, ScriptJSONHexToInteger64(core::string("0100000000000000")));
    EXPECT_EQ("0100000000000000", std::string(ScriptJSONInteger64ToHex(1).c_str()));
    for (const char* text : { "abc", "", "01000000000000000", "010000000000000g" })
        EXPECT_EQ(0u, ScriptJSONHexToInteger64(core::string(text))) << text;
}
