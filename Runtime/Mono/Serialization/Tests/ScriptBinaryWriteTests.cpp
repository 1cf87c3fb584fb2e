/*
 * Checks the bytes that WriteScriptFields makes from a managed object, both against literal
 * layouts and by giving them to ReadScriptFields. Each test starts the scripting domain inside a
 * child process, fills fields in place through FieldRef and writes the object. The parent then
 * looks only at the child's exit code and prints its output on failure. The pattern helper and the
 * field table serve the round trip, where the table drives both the filling and the comparing.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// The plain value fields of AllTypes with their byte widths; booleans must stay 0 or 1.
struct WriteTestField
{
    const char* name;
    size_t size;
};
// A width larger than the real field would make the fill and the memcmp run into the neighbouring
// field, so it has to match the managed type exactly.
const WriteTestField kWriteTestValueFields[] = {
    { "i32", 4 }, { "single", 4 }, { "v3", 12 }, { "v3i", 12 }, { "v2", 8 }, { "v2i", 8 }, { "q", 16 }, { "color", 16 },
    { "bounds", 24 }, { "boundsInt", 24 }, { "u8", 1 }, { "i16", 2 }, { "i64", 8 }, { "ch", 2 }, { "v4", 16 }, { "rect", 16 },
    { "rectInt", 16 }, { "matrix", 64 }, { "color32", 4 }, { "mask", 4 }, { "propertyName", 4 }, { "i8", 1 }, { "u16", 2 },
    { "u32", 4 }, { "u64", 8 }, { "f64", 8 }, { "byteEnum", 1 },
};

void FillWriteTestPattern(ScriptingObjectPtr object)
{
    // Counting from 1 leaves no field all zero, so a field skipped by the write or the read shows
    // up against a zeroed copy. The widths add up to 289, so the counter wraps once: color32 gets
    // 254, 255, 0, 1 and byteEnum ends on 33.
    uint8_t next = 1;
    for (const WriteTestField& field : kWriteTestValueFields)
    {
        uint8_t* bytes = &FieldRef<uint8_t>(object, field.name);
        for (size_t i = 0; i < field.size; ++i)
            bytes[i] = next++;
    }
    FieldRef<uint8_t>(object, "flag") = 1;
}

}

TEST(ScriptBinaryWrite, WritesTheLayoutTheBinaryReadExpects)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr a = NewTestObject("A");
        FieldRef<int32_t>(a, "a") = 1;
        FieldRef<uint8_t>(a, "b") = 2;
        FieldRef<int16_t>(a, "c") = 3;
        // The int32 takes four bytes, the byte and the short are each padded to four, and the last
        // four are the array's count: 16 bytes.
        std::vector<uint8_t> expectedEmpty = { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0 };
        // A null array writes count 0 and stays null.
        CHILD_CHECK(WriteScriptFields(a) == expectedEmpty);
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(a, "d") == nullptr);
        ReadScriptFields(a, { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0 });
        // Twelve bytes of scalars, the count 3, three elements and one padding byte give 20, the
        // same bytes that were just read in.
        std::vector<uint8_t> expected = { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0 };
        CHILD_CHECK(WriteScriptFields(a) == expected);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryWrite, EveryBuiltInTypeComesBackThroughTheBinaryRead)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr source = NewTestObject("AllTypes");
        FillWriteTestPattern(source);
        // The accented letter is two bytes in UTF-8, so five characters become six bytes and a
        // length counted in characters would fail the round trip. The hex escape ends at the l,
        // which is no hex digit.
        FieldRef<ScriptingObjectPtr>(source, "text") = reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("h\xc3\xa9llo"));
        // The reference is to the first element of the buffer, and the others follow it in memory.
        // Element 1 is left alone and has to come back as 0.
        int16_t* shorts = &FieldRef<int16_t>(source, "fixedShorts");
        shorts[0] = 7;
        shorts[2] = -9;
        std::vector<uint8_t> bytes = WriteScriptFields(source);
        CHILD_CHECK(!bytes.empty() && bytes.size() % 4 == 0);
        // The write runs the before-serialize callback once and must not run the after-deserialize
        // one.
        CHILD_CHECK(FieldRef<int32_t>(source, "beforeCount") == 1 && FieldRef<int32_t>(source, "afterCount") == 0);
        // Bit 7 keeps the callback from running.
        WriteScriptFields(source, 0x80);
        CHILD_CHECK(FieldRef<int32_t>(source, "beforeCount") == 1);
        // Writing creates the nested struct's home but stores nothing into null fields.
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(source, "nullText") == nullptr && FieldRef<ScriptingObjectPtr>(source, "nullList") == nullptr);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(source, "curve") == nullptr);

        ScriptingObjectPtr copy = NewTestObject("AllTypes");
        ScriptReadResult read = ReadScriptFields(copy, bytes);
        // Ending exactly at the last byte proves that both sides agree on the total size, which
        // equal field values alone would not show.
        CHILD_CHECK(!read.outOfBounds && read.end == bytes.size());
        for (const WriteTestField& field : kWriteTestValueFields)
            CHILD_CHECK(memcmp(&FieldRef<uint8_t>(source, field.name), &FieldRef<uint8_t>(copy, field.name), field.size) == 0);
        CHILD_CHECK(FieldRef<uint8_t>(copy, "flag") == 1);
        CHILD_CHECK(ScriptingStringToUtf8(FieldRef<ScriptingStringPtr>(copy, "text")) == core::string("h\xc3\xa9llo"));
        const int16_t* copied = &FieldRef<int16_t>(copy, "fixedShorts");
        CHILD_CHECK(copied[0] == 7 && copied[1] == 0 && copied[2] == -9);
        // Written again, the copy gives the same bytes.
        CHILD_CHECK(WriteScriptFields(copy) == bytes);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryWrite, AStringIsLengthBytesAndPadding)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr scalars = NewTestObject("Scalars");
        std::vector<uint8_t> bytes = WriteScriptFields(scalars);
        // 20 values, an empty float array, a null string.
        CHILD_CHECK(bytes.size() == 80 + 4 + 4);
        FieldRef<ScriptingObjectPtr>(scalars, "name") = reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("abc"));
        bytes = WriteScriptFields(scalars);
        // The string is the last field written, so its record is the final eight bytes: length 3,
        // three characters, one padding byte. The total grows from 88 to 92.
        std::vector<uint8_t> tail(bytes.end() - 8, bytes.end());
        CHILD_CHECK(tail == std::vector<uint8_t>({ 3, 0, 0, 0, 'a', 'b', 'c', 0 }));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
