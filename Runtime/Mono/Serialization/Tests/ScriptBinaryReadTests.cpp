/*
 * Feeds hand-built byte streams to the binary script-field read, in native and swapped byte order,
 * and compares the managed fields with the expected values. Each test builds its stream with
 * ScriptBytes in the field order of a test class, reads it into an object of that class, and
 * checks fields, the end position and captured log text. The work runs in a child process that
 * starts its own domain, so tables, factories and interfaces set by one test do not reach the
 * next. The parent then compares the exit code with 0 and prints the child's output on failure.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Expected once for each read that runs past its data. The whole sentence is matched, path
// included, so a changed wording or path shows up as a count of 0.
const char* const kCorruptMessage = "The file 'Assets/script.data' is corrupted! Remove it and launch tovan again!";

// Copies the elements out so that they can be compared with a literal list. A null array gives an
// empty vector, the same as an array of length 0, so tests that care about the difference check
// the pointer themselves.
std::vector<int32_t> IntElements(ScriptingArrayPtr array)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; array != nullptr && i < GetScriptingArrayLength(array); ++i)
        values.push_back(*static_cast<int32_t*>(GetScriptingArrayElementPtr(array, i, 4)));
    return values;
}

std::vector<uint8_t> ByteElements(ScriptingArrayPtr array)
{
    std::vector<uint8_t> values;
    for (int32_t i = 0; array != nullptr && i < GetScriptingArrayLength(array); ++i)
        values.push_back(*static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, i, 1)));
    return values;
}

// The stream form of an int array or list: the element count, then the values. { 8, 9 } becomes 2,
// 8, 9 in 12 bytes.
ScriptBytes IntArrayBytes(std::vector<int32_t> values)
{
    ScriptBytes bytes;
    bytes.Put(int32_t(values.size()));
    for (int32_t v : values)
        bytes.Put(v);
    return bytes;
}

// The wrapper must be non-null and already have its native value, since the cached pointer is
// dereferenced unchecked. The reference points into the wrapper's native value, so a later read
// into the same wrapper changes what it shows.
template<class T>
const T& NativeOf(ScriptingObjectPtr wrapper)
{
    return *static_cast<const T*>(GetScriptingObjectCachedPtr(wrapper));
}

// A default style as the binary form holds it.
void PutDefaultStyle(ScriptBytes& bytes)
{
    // One style takes 348 bytes: 4 for the empty name, 224 for the states, 64 for the offsets, 12
    // for the next reference, 12 for the three ints, 4 for the padded flags, 24 for the ints and
    // floats after them and 4 for the last padded flags.
    bytes.Put(int32_t(0)).Align();
    // Each of the eight states is 28 bytes: a null reference of 12 bytes (an int32 and an int64)
    // and a colour of four floats.
    for (int state = 0; state < 8; ++state)
        bytes.Put(int32_t(0)).Put(int64_t(0)).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
    // A running number instead of zeros gives every edge of the offsets its own value, so a
    // misplaced edge is noticed: the margin's left edge must read 4 and the overflow's bottom
    // edge, the last one, 15.
    for (int i = 0; i < 16; ++i)
        bytes.Put(int32_t(i));
    bytes.Put(int32_t(0)).Put(int64_t(0));
    bytes.Put(int32_t(12)).Put(int32_t(0)).Put(int32_t(0));
    bytes.Put(uint8_t(1)).Put(uint8_t(1)).Align();
    bytes.Put(int32_t(0)).Put(int32_t(0)).Put(0.0f).Put(0.0f).Put(0.0f).Put(0.0f);
    bytes.Put(uint8_t(1)).Put(uint8_t(0)).Align();
}

// The tables get their GUIStyle entry only while a GUI interface exists. This one supplies the
// class from the test assembly.
class FakeGUIForReads : public IMGUIModuleInterface
{
public:
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return TestScriptClass("GUIStyle"); }
};

// What the factory below returns for whatever engine object it is asked about. A test sets it
// before each read to choose the class that the reference appears to have.
ScriptingObjectPtr s_WrapperForTest = nullptr;
ScriptingObjectPtr WrapperForTest(Object*)
{
    return s_WrapperForTest;
}
}

TEST(ScriptBinaryRead, FieldsReadInStreamOrderAndBadCountsAreRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr a = NewTestObject("A");
        ScriptBytes bytes;
        // Every field is padded to 4 bytes: a takes 0 to 3, b 4 to 7, c 8 to 11, the count of d 12
        // to 15 and its three bytes 16 to 19, which makes 20 in all.
        bytes.Put(int32_t(5)).Put(uint8_t(7)).Align().Put(int16_t(9)).Align().Put(int32_t(3));
        bytes.Put(uint8_t(1)).Put(uint8_t(2)).Put(uint8_t(3)).Align();
        CHILD_CHECK(bytes.bytes.size() == 20);
        ScriptReadResult read = ReadScriptFields(a, bytes.bytes);
        CHILD_CHECK(read.end == 20 && !read.outOfBounds);
        CHILD_CHECK(FieldRef<int32_t>(a, "a") == 5 && FieldRef<uint8_t>(a, "b") == 7 && FieldRef<int16_t>(a, "c") == 9);
        CHILD_CHECK(ByteElements(FieldRef<ScriptingArrayPtr>(a, "d")) == std::vector<uint8_t>({ 1, 2, 3 }));

        // Cut after c: one corrupt-file message, and the count read as 0 gives an empty array.
        {
            LogCapture log;
            // Twelve bytes hold exactly a, b and c, so the read runs out at the count of d.
            std::vector<uint8_t> cut(bytes.bytes.begin(), bytes.bytes.begin() + 12);
            ScriptingObjectPtr fresh = NewTestObject("A");
            CHILD_CHECK(ReadScriptFields(fresh, cut).outOfBounds);
            CHILD_CHECK(log.Count(kCorruptMessage) == 1);
            ScriptingArrayPtr d = FieldRef<ScriptingArrayPtr>(fresh, "d");
            CHILD_CHECK(d != nullptr && GetScriptingArrayLength(d) == 0);
        }
        // A negative or huge count takes the same path and leaves the field as it was.
        for (int32_t count : { -1, 0x7fffffff })
        {
            LogCapture log;
            ScriptBytes bad;
            // The first value is 6 where the earlier read stored 5, so the check below shows that
            // fields in front of the bad count are still written.
            bad.Put(int32_t(6)).Put(uint8_t(7)).Align().Put(int16_t(9)).Align().Put(count).Put(int32_t(0));
            ScriptingArrayPtr before = FieldRef<ScriptingArrayPtr>(a, "d");
            CHILD_CHECK(ReadScriptFields(a, bad.bytes).outOfBounds);
            CHILD_CHECK(log.Count(kCorruptMessage) == 1);
            // The array is compared by pointer: d must still be the very object from the first
            // read, not an equal or empty one.
            CHILD_CHECK(FieldRef<int32_t>(a, "a") == 6 && FieldRef<ScriptingArrayPtr>(a, "d") == before);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryRead, ValuesLandWhereTheManagedLayoutKeepsThem)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        // The stream holds the matrix row after row, managed memory column after column.
        ScriptingObjectPtr matrix = NewTestObject("MatrixHolder");
        ScriptBytes floats;
        // The value in row r and column c is 4r + c + 1, so each element tells where it came from.
        for (int i = 1; i <= 16; ++i)
            floats.Put(float(i));
        ReadScriptFields(matrix, floats.bytes);
        // Memory index r + 4c holds row r, column c. Index 1 is row 1, column 0, which was the
        // fifth value in the stream, hence 5.
        const float expected[16] = { 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 };
        const float* m = &FieldRef<float>(matrix, "m");
        for (int i = 0; i < 16; ++i)
            CHILD_CHECK(m[i] == expected[i]);

        // Structs nested in structs accumulate their offsets.
        ScriptingObjectPtr structs = NewTestObject("StructHolder");
        ScriptBytes values;
        values.Put(int32_t(1)).Put(int32_t(2)).Put(int32_t(3)).Put(int32_t(4));
        ReadScriptFields(structs, values.bytes);
        int32_t s1 = GetScriptingFieldOffset(FindScriptingField(TestScriptClass("StructHolder"), "s1"));
        int32_t s2 = GetScriptingFieldOffset(FindScriptingField(TestScriptClass("S1"), "s2"));
        int32_t f = GetScriptingFieldOffset(FindScriptingField(TestScriptClass("S2"), "f"));
        // Each of the three field offsets counts the 16-byte object header, but the object has
        // just one. The two headers counted for the embedded structs are taken off again, 2 * 16 =
        // 32. With offsets 24, 16 and 20, for example, the field would lie at 24 + 16 + 20 - 32 =
        // 28.
        CHILD_CHECK(*reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(structs) + s1 + s2 + f - 32) == 4);
        CHILD_CHECK(FieldRef<int32_t>(structs, "first") == 1);

        // Arrays of the stored length are reused; a list keeps its item array and count.
        ScriptingObjectPtr arrays = NewTestObject("ArrayHolder");
        ScriptingArrayPtr values3 = FieldRef<ScriptingArrayPtr>(arrays, "values");
        ScriptingObjectPtr list = FieldRef<ScriptingObjectPtr>(arrays, "list");
        ScriptingArrayPtr items = FieldRef<ScriptingArrayPtr>(list, "_items");
        // Three values match the length of the array that the holder already has, so the read must
        // fill that array in place. The list's items follow directly in the same stream.
        ScriptBytes same = IntArrayBytes({ 7, 8, 9 });
        const ScriptBytes listItems = IntArrayBytes({ 5, 6 });
        same.bytes.insert(same.bytes.end(), listItems.bytes.begin(), listItems.bytes.end());
        ReadScriptFields(arrays, same.bytes);
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(arrays, "values") == values3);
        CHILD_CHECK(IntElements(values3) == std::vector<int32_t>({ 7, 8, 9 }));
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(list, "_items") == items && FieldRef<int32_t>(list, "_size") == 2);
        // The item array is longer than the list's count: it has four slots, the count is 2, and
        // the slots past the count read 0.
        CHILD_CHECK(IntElements(items) == std::vector<int32_t>({ 5, 6, 0, 0 }));
        // Five values do not fit the array of three, so the field must get a new array. The list
        // shrinks to one item in the same read.
        ScriptBytes longer = IntArrayBytes({ 1, 2, 3, 4, 5 });
        const ScriptBytes shorterList = IntArrayBytes({ 4 });
        longer.bytes.insert(longer.bytes.end(), shorterList.bytes.begin(), shorterList.bytes.end());
        ReadScriptFields(arrays, longer.bytes);
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(arrays, "values") != values3);
        CHILD_CHECK(IntElements(FieldRef<ScriptingArrayPtr>(arrays, "values")) == std::vector<int32_t>({ 1, 2, 3, 4, 5 }));
        CHILD_CHECK(FieldRef<int32_t>(list, "_size") == 1);

        // A list field holding null gets a list, even an empty one.
        ScriptingObjectPtr nulls = NewTestObject("IntAndListOfInt");
        // Eight zero bytes are two counts of 0, one for the array and one for the list.
        std::vector<uint8_t> empty(8, 0);
        ReadScriptFields(nulls, empty);
        ScriptingObjectPtr emptyList = FieldRef<ScriptingObjectPtr>(nulls, "list");
        CHILD_CHECK(emptyList != nullptr && FieldRef<int32_t>(emptyList, "_size") == 0);
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(nulls, "array") != nullptr);

        // A fixed buffer keeps what fits; the rest is consumed.
        ScriptingObjectPtr fixed = NewTestObject("FixedHolder");
        // The buffer has room for four ints and the stream brings six. The 99 behind them belongs
        // to no field and marks where the read has to stop.
        ScriptBytes six = IntArrayBytes({ 1, 2, 3, 4, 5, 6 });
        six.Put(int32_t(99));
        // The count and all six values are consumed, 4 + 6 * 4 = 28 bytes, although two values
        // have no place. Stopping after the fourth would shift every field that follows.
        CHILD_CHECK(ReadScriptFields(fixed, six.bytes).end == 28);
        const int32_t* buffer = &FieldRef<int32_t>(fixed, "s");
        CHILD_CHECK(buffer[0] == 1 && buffer[3] == 4);
        // A shorter stream overwrites the front of the buffer and leaves the rest: 3 and 4 are
        // still there from the read before.
        ReadScriptFields(fixed, IntArrayBytes({ 8, 9 }).bytes);
        CHILD_CHECK(buffer[0] == 8 && buffer[1] == 9 && buffer[2] == 3 && buffer[3] == 4);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryRead, MissingObjectsAreMadeAndCallbacksRunAfterTheFields)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr nested = NewTestObject("NestedHolder");
        // The read has to start from a null field, otherwise the check below would not show that
        // the object was made.
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(nested, "inner") == nullptr);
        ScriptBytes bytes;
        // 41 goes to inner.x. Then come the count 2 for inners and the x of each of its elements,
        // 7 and 8.
        bytes.Put(int32_t(41)).Put(int32_t(2)).Put(int32_t(7)).Put(int32_t(8));
        ReadScriptFields(nested, bytes.bytes);
        ScriptingObjectPtr inner = FieldRef<ScriptingObjectPtr>(nested, "inner");
        CHILD_CHECK(inner != nullptr && FieldRef<int32_t>(inner, "x") == 41);
        ScriptingArrayPtr inners = FieldRef<ScriptingArrayPtr>(nested, "inners");
        CHILD_CHECK(inners != nullptr && GetScriptingArrayLength(inners) == 2);
        CHILD_CHECK(FieldRef<int32_t>(GetScriptingArrayObjectElement(inners, 1), "x") == 8);

        ScriptingObjectPtr callbacks = NewTestObject("DerivedWithCallbacks");
        ScriptBytes two;
        two.Put(int32_t(1)).Put(int32_t(2));
        ReadScriptFields(callbacks, two.bytes);
        // valueSeenAfter is what the callback found when it ran. It is 2, the last value in the
        // stream, so the callback came after both fields were written.
        CHILD_CHECK(FieldRef<int32_t>(callbacks, "afterCount") == 1 && FieldRef<int32_t>(callbacks, "valueSeenAfter") == 2);
        // With flag 0x80 the fields are read without the after-deserialize call, so the counter
        // keeps the 1 from the first read.
        ReadScriptFields(callbacks, two.bytes, 0x80);
        CHILD_CHECK(FieldRef<int32_t>(callbacks, "afterCount") == 1);

        // Wrappers that are missing are made with their constructors and get the stored values.
        ScriptingObjectPtr wrappers = NewTestObject("WrapperHolder");
        ScriptBytes data;
        data.Put(int32_t(1)).Put(int32_t(2)).Put(int32_t(3)).Put(int32_t(4));
        // A curve with one key: the count, then time 0.5, value 2 and two slopes of 0. The next
        // two ints are the pre-infinity and post-infinity codes, 0 and 1.
        data.Put(int32_t(1)).Put(0.5f).Put(2.0f).Put(0.0f).Put(0.0f).Put(int32_t(0)).Put(int32_t(1)).Put(int32_t(4));
        // The gradient stores all eight keys and all sixteen times whatever its key counts say, so
        // the stream has to bring them all.
        for (int key = 0; key < 8; ++key)
            data.Put(0.25f).Put(0.5f).Put(0.75f).Put(1.0f);
        for (int time = 0; time < 16; ++time)
            data.Put(uint16_t(time * 100));
        data.Put(int32_t(0)).Put(uint8_t(1)).Put(uint8_t(2)).Align();
        data.Put(int32_t(3)).Put('a').Put('b').Put('c').Align();
        // The second string is stored with length 2, a 'y' and a zero byte, and must come back as
        // "y" without the zero.
        data.Put(int32_t(2)).Put(int32_t(1)).Put('x').Align().Put(int32_t(2)).Put('y').Put('\0').Align();
        CHILD_CHECK(!ReadScriptFields(wrappers, data.bytes).outOfBounds);
        CHILD_CHECK(NativeOf<RectOffset>(FieldRef<ScriptingObjectPtr>(wrappers, "offset")) == (RectOffset{ 1, 2, 3, 4 }));
        const AnimationCurve& curve = NativeOf<AnimationCurve>(FieldRef<ScriptingObjectPtr>(wrappers, "curve"));
        CHILD_CHECK(curve.GetKeyCount() == 1 && curve.GetKey(0).value == 2.0f && curve.GetPostInfinityCode() == 1);
        const Gradient& gradient = NativeOf<Gradient>(FieldRef<ScriptingObjectPtr>(wrappers, "gradient"));
        // The second colour key sits at 65535, a time that the stream does not contain: its times
        // run from 0 to 1500. The gradient is therefore completed after its values are read, and a
        // plain copy of the stored data would fail here.
        CHILD_CHECK(gradient.GetNumColorKeys() == 2 && gradient.GetColorTime(1) == 65535 && gradient.GetKey(1).g == 0.5f);
        CHILD_CHECK(ScriptingStringToUtf8(FieldRef<ScriptingStringPtr>(wrappers, "text")) == "abc");
        ScriptingArrayPtr texts = FieldRef<ScriptingArrayPtr>(wrappers, "texts");
        CHILD_CHECK(texts != nullptr && GetScriptingArrayLength(texts) == 2);
        CHILD_CHECK(ScriptingStringToUtf8(GetScriptingArrayStringElement(texts, 1)) == "y");

        // Arrays of wrappers: a new array when the counts differ, kept wrappers otherwise.
        ScriptingObjectPtr arrays = NewTestObject("WrapperArrays");
        ScriptingArrayPtr curves = FieldRef<ScriptingArrayPtr>(arrays, "curves");
        // Remembered by pointer, to show later that both the array and the wrapper in it survive
        // the read.
        ScriptingObjectPtr keptCurve = GetScriptingArrayObjectElement(curves, 0);
        ScriptBytes lists;
        lists.Put(int32_t(2));
        // Two offsets, 1 to 4 and 5 to 8, so the second element must equal { 5, 6, 7, 8 }.
        for (int32_t v = 1; v <= 8; ++v)
            lists.Put(v);
        // One curve without keys whose two infinity codes are both 2. The count equals the length
        // of the existing array, so nothing has to be made.
        lists.Put(int32_t(1)).Put(int32_t(0)).Put(int32_t(2)).Put(int32_t(2)).Put(int32_t(4));
        CHILD_CHECK(ReadScriptFields(arrays, lists.bytes).end == lists.bytes.size());
        ScriptingArrayPtr offsets = FieldRef<ScriptingArrayPtr>(arrays, "offsets");
        CHILD_CHECK(offsets != nullptr && GetScriptingArrayLength(offsets) == 2);
        CHILD_CHECK(NativeOf<RectOffset>(GetScriptingArrayObjectElement(offsets, 1)) == (RectOffset{ 5, 6, 7, 8 }));
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(arrays, "curves") == curves && GetScriptingArrayObjectElement(curves, 0) == keptCurve);
        // Keeping the wrapper does not mean keeping its contents: the native curve inside it now
        // has the stored values.
        CHILD_CHECK(NativeOf<AnimationCurve>(keptCurve).GetKeyCount() == 0 && NativeOf<AnimationCurve>(keptCurve).GetPreInfinityCode() == 2);

        // Every style read gets its after-deserialize call.
        ClearScriptSerializationTables();
        FakeGUIForReads gui;
        SetIMGUIInterface(&gui);
        CreateScriptSerializationTables();
        ScriptingObjectPtr styles = NewTestObject("StyleHolder");
        ScriptBytes three;
        three.Put(int32_t(3));
        for (int i = 0; i < 3; ++i)
            PutDefaultStyle(three);
        // The count and three styles make 4 + 3 * 348 = 1048 bytes. Ending anywhere else means
        // that a part of the style was read with the wrong size or padding.
        CHILD_CHECK(ReadScriptFields(styles, three.bytes).end == three.bytes.size());
        ScriptingArrayPtr read = FieldRef<ScriptingArrayPtr>(styles, "styles");
        CHILD_CHECK(read != nullptr && GetScriptingArrayLength(read) == 3);
        // Exactly one call per style: 0 would mean a skipped element and 2 a repeated call.
        for (int32_t i = 0; i < 3; ++i)
            CHILD_CHECK(FieldRef<int32_t>(GetScriptingArrayObjectElement(read, i), "afterDeserializeCalls") == 1);
        // The last style is the one to look at, because an error in the size of an earlier style
        // would have moved all of its values.
        const GUIStyle& style = NativeOf<GUIStyle>(GetScriptingArrayObjectElement(read, 2));
        CHILD_CHECK(style.m_FontSize == 12 && style.m_Margin.m_Left == 4 && style.m_Overflow.m_Bottom == 15 && style.m_StretchWidth);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryRead, AReferenceToAnObjectOfAnotherClassReadsNull)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartSerializationTestDomain();
        CHILD_CHECK(manager != nullptr);
        // The manager stands in for a live engine object of a class unrelated to textures.
        if (manager->GetInstanceID() == kInstanceIDNone)
            Object::AllocateAndRegisterInstanceID(manager);
        SetScriptingWrapperFactory(&WrapperForTest);
        ScriptBytes bytes;
        // A reference is 12 bytes, here the instance ID as an int32 and an int64 of 0. The field
        // texture takes one, and the array takes a count of 2 and the same reference twice.
        bytes.Put(int32_t(manager->GetInstanceID())).Put(int64_t(0));
        bytes.Put(int32_t(2)).Put(int32_t(manager->GetInstanceID())).Put(int64_t(0)).Put(int32_t(manager->GetInstanceID())).Put(int64_t(0));
        ScriptingObjectPtr holder = NewTestObject("TextureHolder");

        s_WrapperForTest = CreateScriptingObject(TestScriptClass("Unrelated"));
        {
            LogCapture log;
            ReadScriptFields(holder, bytes.bytes);
            CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "texture") == nullptr);
            ScriptingArrayPtr textures = FieldRef<ScriptingArrayPtr>(holder, "textures");
            CHILD_CHECK(GetScriptingArrayLength(textures) == 2 && GetScriptingArrayObjectElement(textures, 0) == nullptr);
            // Three references miss the class, one in the field and two in the array, while the
            // expected number of messages is 2.
            CHILD_CHECK(log.Count("names an object that is not a 'Texture'") == 2);
        }
        // The same bytes are read into the same holder, and just the wrapper's class differs. A
        // class derived from the field's class has to be accepted, without any message.
        s_WrapperForTest = CreateScriptingObject(TestScriptClass("DerivedTexture"));
        {
            LogCapture log;
            ReadScriptFields(holder, bytes.bytes);
            CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "texture") == s_WrapperForTest);
            CHILD_CHECK(GetScriptingArrayObjectElement(FieldRef<ScriptingArrayPtr>(holder, "textures"), 1) == s_WrapperForTest);
            CHILD_CHECK(log.Entries().empty());
        }
        // Read from a serialized file, a reference with path id 0 names nothing.
        ScriptBytes none;
        none.Put(int32_t(0)).Put(int64_t(0)).Put(int32_t(0));
        // The holder still has the references from the read before, so null shows that the field
        // was overwritten and not skipped.
        ReadScriptFields(holder, none.bytes, 0x1);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "texture") == nullptr);
        CHILD_CHECK(GetScriptingArrayLength(FieldRef<ScriptingArrayPtr>(holder, "textures")) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A loaded engine object that no script has touched yet has no managed object: both reads make
// its wrapper, of the object's own class, on the main thread and off it.
TEST(ScriptBinaryRead, AReferenceToAnObjectWithoutManagedObjectGetsItsWrapper)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        // Pairs a name with a read function so that the binary read and the safe read go through
        // the same checks.
        struct Reader
        {
            const char* name;
            bool (*read)(ScriptingObjectPtr holder, const std::vector<uint8_t>& bytes, uint32_t flags);
        };
        const Reader readers[] = {
            { "binary", [](ScriptingObjectPtr holder, const std::vector<uint8_t>& bytes, uint32_t flags) {
                 return ReadScriptFields(holder, bytes, flags).end == bytes.size();
             } },
            { "safe", [](ScriptingObjectPtr holder, const std::vector<uint8_t>& bytes, uint32_t flags) {
                 // The safe read finds its fields through a type tree. This one is made from the
                 // holder itself, so it describes the same layout that the bytes were written in.
                 TypeTree tree;
                 GenerateScriptTree(holder, GetScriptingObjectClassForTest(holder), tree);
                 return SafeReadScriptFields(holder, tree, bytes, flags);
             } },
        };
        for (const Reader& reader : readers)
            for (uint32_t flags : { 0u, uint32_t(kThreadedSerialization) })
            {
                // Every pass needs its own GameObject: once a read has made the wrapper, the
                // object would no longer be one without a managed object.
                GameObject* go = CreateGameObjectWithHideFlags(reader.name, true, 0, "Transform", nullptr);
                Transform* transform = go->QueryTransform();
                CHILD_CHECK(go->GetScriptingHandle().GetTarget() == nullptr && transform->GetScriptingHandle().GetTarget() == nullptr);
                ScriptBytes bytes;
                // One stream for three fields: target gets the GameObject, transforms gets the
                // Transform and a null reference, and wrongClass gets the Transform although the
                // field wants a GameObject.
                bytes.Put(int32_t(go->GetInstanceID())).Put(int64_t(0));
                bytes.Put(int32_t(2)).Put(int32_t(transform->GetInstanceID())).Put(int64_t(0)).Put(int32_t(0)).Put(int64_t(0));
                bytes.Put(int32_t(transform->GetInstanceID())).Put(int64_t(0));
                ScriptingObjectPtr holder = NewTestObject("SceneReferences");
                LogCapture log;
                CHILD_CHECK(reader.read(holder, bytes.bytes, flags));

                ScriptingObjectPtr target = FieldRef<ScriptingObjectPtr>(holder, "target");
                // Comparing with GetScriptingWrapper shows that the wrapper was attached to the
                // engine object. A second managed object made just for this field would not be
                // equal.
                CHILD_CHECK(target != nullptr && target == GetScriptingWrapper(go));
                CHILD_CHECK(GetScriptingObjectClass(target) == GetScriptingClassForType(GameObject::GetTypeStatic()));
                ScriptingArrayPtr transforms = FieldRef<ScriptingArrayPtr>(holder, "transforms");
                CHILD_CHECK(transforms != nullptr && GetScriptingArrayLength(transforms) == 2);
                ScriptingObjectPtr first = GetScriptingArrayObjectElement(transforms, 0);
                CHILD_CHECK(first != nullptr && first == GetScriptingWrapper(transform));
                CHILD_CHECK(GetScriptingObjectClass(first) == GetScriptingClassForType(Transform::GetTypeStatic()));
                CHILD_CHECK(GetScriptingArrayObjectElement(transforms, 1) == nullptr);
                // The made wrapper still answers to the field's class.
                CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "wrongClass") == nullptr);
                // One message, from wrongClass. The null reference in the array names no object
                // and must not be reported as one of the wrong class.
                CHILD_CHECK(log.Count("names an object that is not a 'GameObject'") == 1);
            }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptBinaryRead, TheSwappedKindReversesEveryWideValue)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr a = NewTestObject("A");
        ScriptBytes bytes;
        // The wide values are written with their highest byte first: 0, 0, 0, 5 must read as 5,
        // and 0, 9 as 9.
        bytes.Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(5)).Put(uint8_t(7)).Align();
        // The element count is a wide value too. Left unswapped, 0, 0, 0, 2 would be 0x02000000
        // and the read would be refused.
        bytes.Put(uint8_t(0)).Put(uint8_t(9)).Align().Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(2));
        bytes.Put(uint8_t(1)).Put(uint8_t(2)).Align();
        ScriptReadResult read = ReadScriptFields(a, bytes.bytes, 0, nullptr, true);
        CHILD_CHECK(read.end == 20 && !read.outOfBounds);
        CHILD_CHECK(FieldRef<int32_t>(a, "a") == 5 && FieldRef<uint8_t>(a, "b") == 7 && FieldRef<int16_t>(a, "c") == 9);
        CHILD_CHECK(ByteElements(FieldRef<ScriptingArrayPtr>(a, "d")) == std::vector<uint8_t>({ 1, 2 }));
        // Colour channels are single bytes: they keep their stream order.
        ScriptingObjectPtr color = NewTestObject("ColorHolder");
        // Four colour bytes and then the int 5 with its highest byte first, so one stream has both
        // a part that must stay and a part that must turn.
        std::vector<uint8_t> channels = { 1, 2, 3, 4, 0, 0, 0, 5 };
        ReadScriptFields(color, channels, 0, nullptr, true);
        const uint8_t* rgba = &FieldRef<uint8_t>(color, "color");
        CHILD_CHECK(rgba[0] == 1 && rgba[1] == 2 && rgba[2] == 3 && rgba[3] == 4 && FieldRef<int32_t>(color, "value") == 5);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Managed code compares a bool's byte itself, so a stored byte other than 0 or 1 is read as 1:
// alone and in an array, in both byte orders.
TEST(ScriptBinaryRead, StoredBoolBytesOtherThanZeroReadAsTrue)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        for (bool swap : { false, true })
        {
            ScriptingObjectPtr holder = NewTestObject("BoolHolder");
            ScriptBytes bytes;
            // The count is the one wide value here, so it alone depends on the byte order. 4 << 24
            // is 0x04000000, stored as the bytes 0, 0, 0, 4, which the swapped read turns back
            // into 4.
            bytes.Put(uint8_t(7)).Align().Put(swap ? int32_t(4) << 24 : int32_t(4));
            bytes.Put(uint8_t(0)).Put(uint8_t(1)).Put(uint8_t(2)).Put(uint8_t(255)).Align();
            ScriptReadResult read = ReadScriptFields(holder, bytes.bytes, 0, nullptr, swap);
            CHILD_CHECK(!read.outOfBounds);
            // Read as a byte and not as a bool, because a bool would hide whether the 7 was stored
            // as it was or turned into 1.
            CHILD_CHECK(FieldRef<uint8_t>(holder, "flag") == 1);
            CHILD_CHECK(ByteElements(FieldRef<ScriptingArrayPtr>(holder, "flags")) == std::vector<uint8_t>({ 0, 1, 1, 1 }));
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
