/*
 * Fills script objects from bytes that come with a stored type tree, which may differ from the
 * class being read into. The usual path is to make a source object, generate its tree, write its
 * fields to bytes, alter the tree or the bytes, then read both into a new object and compare its
 * fields. Tree and bytes belong together: the order of the nodes gives the place of the values, so
 * the tests rename or retype nodes without moving them. Each test does its work in a child
 * process, which keeps its scripting domain, tables and wrapper factory out of the other tests.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Answers for the GUI module with the GUIStyle class of the test scripts. It has to be set before
// the serialization tables are created, because they take up the style's class while they are
// built.
class FakeGUIForSafeReads : public IMGUIModuleInterface
{
public:
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return TestScriptClass("GUIStyle"); }
};

// The wrapper that the factory below hands out. A test sets it before a read, which decides the
// script class that a stored reference appears to have.
ScriptingObjectPtr s_SafeReadWrapper = nullptr;
// Ignores its argument, so whichever native object a reference resolves to gets the wrapper chosen
// by the test.
ScriptingObjectPtr SafeReadWrapper(Object*)
{
    return s_SafeReadWrapper;
}

// Takes the element class from the declared field, so the array has the type that the field
// expects. The array is only returned: the caller stores it in the field. The element size is
// fixed at 4, so the field must be an array of 4-byte elements.
ScriptingArrayPtr SafeReadIntArray(ScriptingObjectPtr owner, const char* field, std::vector<int32_t> values)
{
    ScriptingFieldPtr arrayField = FindScriptingField(GetScriptingObjectClassForTest(owner), field);
    ScriptingClassPtr elementClass = ScriptArrayAccessor::GetFieldElementClass(arrayField, GetScriptingFieldClass(arrayField));
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, 4, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(array, int32_t(i), 4)) = values[i];
    return array;
}

// A null array gives an empty vector, just as an array of length 0 does. Where that difference
// matters, the tests compare the array pointer as well.
std::vector<int32_t> SafeReadInts(ScriptingArrayPtr array)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; array != nullptr && i < GetScriptingArrayLength(array); ++i)
        values.push_back(*static_cast<int32_t*>(GetScriptingArrayElementPtr(array, i, 4)));
    return values;
}

// Turns the four bytes around in place by swapping the outer pair and then the inner pair: 04 03
// 02 01 becomes 01 02 03 04. The caller must make sure that at + 3 is still inside the vector.
void Reverse4(std::vector<uint8_t>& bytes, size_t at)
{
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
}
}

TEST(ScriptSafeRead, DataOfTheOlderBuildIsReadByNameAndConverted)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        // Two classes share the name "Versioned". The check below makes sure that they really are
        // different classes, as otherwise the data would be read back over its own layout and
        // nothing would be converted.
        ScriptingClassPtr oldClass = OldTestScriptClass("Versioned");
        CHILD_CHECK(oldClass != nullptr && oldClass != TestScriptClass("Versioned"));
        ScriptingObjectPtr old = CreateScriptingObject(oldClass);
        // The constructor runs before the fields are set, so its initial values cannot overwrite
        // the ones stored here.
        RunScriptingDefaultConstructor(old);
        // These types are those of the old class. In the current class "number" is a 32-bit int,
        // "ratio" a float, "kept" an int and "label" a string, so each of the four meets a stored
        // value of another type.
        FieldRef<int16_t>(old, "number") = -7;
        FieldRef<int32_t>(old, "ratio") = 3;
        FieldRef<float>(old, "kept") = 2.5f;
        FieldRef<int32_t>(old, "label") = 5;
        FieldRef<int32_t>(old, "removed") = 9;
        TypeTree stored;
        // The tree is made from the old class, so it describes the bytes written next and not the
        // fields of the object that will read them.
        GenerateScriptTree(old, oldClass, stored);
        std::vector<uint8_t> bytes = WriteScriptFields(old);

        ScriptingObjectPtr current = NewTestObject("Versioned");
        CHILD_CHECK(SafeReadScriptFields(current, stored, bytes));
        // The sign survives the widening: -7 stored in 16 bits is -7 in 32 bits, not 65529.
        CHILD_CHECK(FieldRef<int32_t>(current, "number") == -7);
        CHILD_CHECK(FieldRef<float>(current, "ratio") == 3.0f);
        // No conversion from "float" to "int": the field keeps its value.
        CHILD_CHECK(FieldRef<int32_t>(current, "kept") == 11);
        // An int stored under the name of a string leaves an empty string. This differs from
        // "kept" above, which keeps its initial value: a new object's label is "x".
        CHILD_CHECK(ScriptingStringToUtf8(FieldRef<ScriptingStringPtr>(current, "label")) == core::string(""));
        // The stored tree has no value for this field, so it still holds the 42 that a new object
        // starts with.
        CHILD_CHECK(FieldRef<int32_t>(current, "added") == 42);
        // Stored as an empty array: an array of 0 now.
        ScriptingArrayPtr values = FieldRef<ScriptingArrayPtr>(current, "values");
        CHILD_CHECK(values != nullptr && GetScriptingArrayLength(values) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptSafeRead, EveryBuiltInTypeComesBackOverItsOwnTree)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr source = NewTestObject("AllTypes");
        // Runs on across the fields, so no two of the bytes written by the loop are equal and a
        // value read into the wrong field shows up. With 26 names of 4 bytes each it ends at 104,
        // which still fits in a byte.
        uint8_t next = 1;
        for (const char* name : { "i32", "single", "v3", "v3i", "v2", "v2i", "q", "color", "bounds", "boundsInt", "u8", "i16", "i64", "ch",
                 "v4", "rect", "rectInt", "matrix", "color32", "mask", "propertyName", "i8", "u16", "u32", "u64", "f64" })
        {
            uint8_t* bytes = &FieldRef<uint8_t>(source, name);
            for (int i = 0; i < 4; ++i)
                bytes[i] = next++;
        }
        // Set apart from the loop because a boolean read turns a nonzero byte into 1. Any other
        // nonzero value would not come back as the byte that was stored.
        FieldRef<uint8_t>(source, "flag") = 1;
        FieldRef<ScriptingObjectPtr>(source, "text") = reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("abc"));
        FieldRef<ScriptingArrayPtr>(source, "ints") = SafeReadIntArray(source, "ints", { 4, 5, 6 });
        TypeTree tree;
        GenerateScriptTree(source, GetScriptingObjectClassForTest(source), tree);
        std::vector<uint8_t> bytes = WriteScriptFields(source);

        ScriptingObjectPtr copy = NewTestObject("AllTypes");
        CHILD_CHECK(SafeReadScriptFields(copy, tree, bytes));
        // Writing the copy again and comparing all the bytes covers the written fields at once,
        // without an expected value for each of them.
        CHILD_CHECK(WriteScriptFields(copy) == bytes);
        CHILD_CHECK(SafeReadInts(FieldRef<ScriptingArrayPtr>(copy, "ints")) == std::vector<int32_t>({ 4, 5, 6 }));
        CHILD_CHECK(FieldRef<int32_t>(copy, "afterCount") == 1);
        // Bit 7: no after-deserialize callback.
        CHILD_CHECK(SafeReadScriptFields(copy, tree, bytes, 0x80));
        // Still the 1 from the first read, so the second read filled the fields without running
        // the callback again.
        CHILD_CHECK(FieldRef<int32_t>(copy, "afterCount") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptSafeRead, LayerMasksColoursAndByteOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr source = NewTestObject("MaskAndColor");
        FieldRef<uint32_t>(source, "mask") = 32;
        uint8_t* rgba = &FieldRef<uint8_t>(source, "color");
        rgba[0] = 10, rgba[1] = 20, rgba[2] = 30, rgba[3] = 40;
        FieldRef<int32_t>(source, "value") = 0x01020304;
        TypeTree tree;
        GenerateScriptTree(source, GetScriptingObjectClassForTest(source), tree);
        std::vector<uint8_t> bytes = WriteScriptFields(source);
        // Mask at 0, colour at 4, value at 8, then the counts of two empty arrays at 12 and 16.
        // The offsets used further down rely on this layout.
        CHILD_CHECK(bytes.size() == 20);

        ScriptingObjectPtr target = NewTestObject("MaskAndColor");
        CHILD_CHECK(SafeReadScriptFields(target, tree, bytes));
        CHILD_CHECK(FieldRef<uint32_t>(target, "mask") == 32);
        // Only the version in the tree changes, while the bytes stay the same. This shows that the
        // reader picks the mask's conversion by the stored version.
        tree.GetNode(tree.Root().FindChild("mask")).m_Version = 1;
        CHILD_CHECK(SafeReadScriptFields(target, tree, bytes));
        // A version 1 mask counts for its low 16 bits, and the upper 16 are filled with ones: 32
        // is 0x0020, which gives 0xFFFF0020.
        CHILD_CHECK(FieldRef<uint32_t>(target, "mask") == 0xFFFF0020u);

        // The same values as big-endian data: every int reversed, the colour's bytes as stored.
        std::vector<uint8_t> big = bytes;
        // Offset 4 is left out on purpose. The colour is four single bytes, so it has no byte
        // order to reverse.
        for (size_t at : { 0, 8, 12, 16 })
            Reverse4(big, at);
        ScriptingObjectPtr swapped = NewTestObject("MaskAndColor");
        // The flag 0x200 tells the reader that the data has the other byte order. Nothing in the
        // bytes themselves says so.
        CHILD_CHECK(SafeReadScriptFields(swapped, tree, big, 0x200));
        // Looking at big[8] confirms that the data really was reversed: the value's first stored
        // byte is now its highest, 0x01. Without that, an unswapped read of unswapped data would
        // pass too.
        CHILD_CHECK(FieldRef<int32_t>(swapped, "value") == 0x01020304 && big[8] == 0x01);
        const uint8_t* read = &FieldRef<uint8_t>(swapped, "color");
        CHILD_CHECK(read[0] == 10 && read[1] == 20 && read[2] == 30 && read[3] == 40);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptSafeRead, ADamagedArrayLeavesTheFieldAsItWas)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr source = NewTestObject("MaskAndColor");
        FieldRef<ScriptingArrayPtr>(source, "values") = SafeReadIntArray(source, "values", { 1, 2, 3 });
        TypeTree tree;
        GenerateScriptTree(source, GetScriptingObjectClassForTest(source), tree);
        std::vector<uint8_t> bytes = WriteScriptFields(source);
        struct DamagedCount
        {
            int32_t count;
            bool reportsCorruption;
        };
        // A count can be impossible in two ways: below zero, or larger than the data. 1000 ints
        // would need 4000 bytes, while only 16 follow the count. Both have to be reported in the
        // log.
        for (DamagedCount damaged : { DamagedCount{ -1, true }, DamagedCount{ 1000, true } })
        {
            // Each case damages its own copy, so the second one starts from whole data again.
            std::vector<uint8_t> bad = bytes;
            // Offset 12 is the count of "values", after the mask, the colour and the value of 4
            // bytes each.
            memcpy(&bad[12], &damaged.count, 4);
            ScriptingObjectPtr target = NewTestObject("MaskAndColor");
            // The field starts with an array that is neither null nor equal to the stored one, so
            // "left alone" can be told from "cleared" and from "read".
            ScriptingArrayPtr before = SafeReadIntArray(target, "values", { 7 });
            FieldRef<ScriptingArrayPtr>(target, "values") = before;
            LogCapture log;
            SafeReadScriptFields(target, tree, bad);
            // The pointer shows that the array was not replaced, and the contents show that it was
            // not written into.
            CHILD_CHECK(FieldRef<ScriptingArrayPtr>(target, "values") == before && SafeReadInts(before) == std::vector<int32_t>({ 7 }));
            CHILD_CHECK(!log.Entries().empty() == damaged.reportsCorruption);
        }
        // An "Array" without "data" holds nothing readable either.
        TypeTree noData;
        GenerateScriptTree(source, GetScriptingObjectClassForTest(source), noData);
        // From "values" the first child is "Array", its first child is "size", and the next one is
        // "data". Renaming that node keeps its place and type, so the tree still matches the
        // bytes.
        TypeTreeIterator data = noData.Root().FindChild("values").Children().Children().Next();
        noData.SetNodeName(data, "gone");
        ScriptingObjectPtr target = NewTestObject("MaskAndColor");
        SafeReadScriptFields(target, noData, bytes);
        // The stored count of 3 alone does not produce an array.
        CHILD_CHECK(FieldRef<ScriptingArrayPtr>(target, "values") == nullptr);

        // A string whose characters' "Array" has no "size" keeps its text.
        ScriptingObjectPtr versioned = NewTestObject("Versioned");
        TypeTree noSize;
        GenerateScriptTree(versioned, GetScriptingObjectClassForTest(versioned), noSize);
        // One step less than for "data" above: this is the "size" node inside the string's
        // "Array".
        noSize.SetNodeName(noSize.Root().FindChild("label").Children().Children(), "gone");
        FieldRef<ScriptingObjectPtr>(versioned, "label") = reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("stored"));
        std::vector<uint8_t> versionedBytes = WriteScriptFields(versioned);
        ScriptingObjectPtr fresh = NewTestObject("Versioned");
        SafeReadScriptFields(fresh, noSize, versionedBytes);
        // "x" is the text a new object starts with. Neither the stored text nor an empty string
        // has taken its place.
        CHILD_CHECK(ScriptingStringToUtf8(FieldRef<ScriptingStringPtr>(fresh, "label")) == core::string("x"));
        CHILD_CHECK(FieldRef<int32_t>(fresh, "added") == 42);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptSafeRead, AStyleWithoutRichTextGetsItsDefaultAndOneCallback)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        FakeGUIForSafeReads gui;
        // The interface comes first and the tables second, since the style only gets its entry if
        // the interface is known when they are created. The interface object is a local, so it has
        // to live until the reads are done.
        SetIMGUIInterface(&gui);
        CreateScriptSerializationTables();
        ScriptingObjectPtr source = NewTestObject("StyleField");
        ScriptingObjectPtr style = NewTestObject("GUIStyle");
        // The style's values live in a native GUIStyle behind the script object, so the test sets
        // and checks them there and not through script fields.
        GUIStyle& native = *static_cast<GUIStyle*>(GetScriptingObjectCachedPtr(style));
        // The opposite of the default. If the read took this stored value in spite of the renamed
        // node, the check for true below would fail.
        native.m_RichText = false;
        native.m_FontSize = 13;
        FieldRef<ScriptingObjectPtr>(source, "style") = style;
        TypeTree tree;
        GenerateScriptTree(source, GetScriptingObjectClassForTest(source), tree);
        // The byte for rich text is still in the data, but under a name that the style does not
        // know. The reader has to pass over it and still find the values after it.
        tree.SetNodeName(tree.Root().FindChild("style").FindChild("m_RichText"), "m_Gone");
        std::vector<uint8_t> bytes = WriteScriptFields(source);

        ScriptingObjectPtr target = NewTestObject("StyleField");
        CHILD_CHECK(SafeReadScriptFields(target, tree, bytes));
        ScriptingObjectPtr read = FieldRef<ScriptingObjectPtr>(target, "style");
        CHILD_CHECK(read != nullptr);
        const GUIStyle& readStyle = *static_cast<GUIStyle*>(GetScriptingObjectCachedPtr(read));
        // Rich text is back at its default of true, while the font size of 13 shows that other
        // stored values were still read.
        CHILD_CHECK(readStyle.m_RichText && readStyle.m_FontSize == 13);
        // The callback belongs to the style object itself, and it must run once for the whole
        // read, even though a value was missing.
        CHILD_CHECK(FieldRef<int32_t>(read, "afterDeserializeCalls") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptSafeRead, AReferenceToAnObjectOfAnotherClassReadsNull)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartSerializationTestDomain();
        CHILD_CHECK(manager != nullptr);
        // The data below names the manager by its instance ID, so it needs a real one. With
        // kInstanceIDNone the references would name no object, and the class check would not be
        // reached.
        if (manager->GetInstanceID() == kInstanceIDNone)
            Object::AllocateAndRegisterInstanceID(manager);
        SetScriptingWrapperFactory(&SafeReadWrapper);
        ScriptingObjectPtr holder = NewTestObject("TextureHolder");
        TypeTree tree;
        GenerateScriptTree(holder, GetScriptingObjectClassForTest(holder), tree);
        ScriptBytes bytes;
        // Written by hand as the tree lays it out: "texture" as a 4-byte ID and an 8-byte zero,
        // then the count 1 of "textures" and one more reference of the same form. That is 12 + 4 +
        // 12 = 28 bytes, without padding.
        bytes.Put(int32_t(manager->GetInstanceID())).Put(int64_t(0)).Put(int32_t(1)).Put(int32_t(manager->GetInstanceID())).Put(int64_t(0));

        s_SafeReadWrapper = CreateScriptingObject(TestScriptClass("Unrelated"));
        {
            LogCapture log;
            SafeReadScriptFields(holder, tree, bytes.bytes);
            CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "texture") == nullptr);
            // The array itself is still made with its one element. Just the reference in it is
            // null.
            CHILD_CHECK(GetScriptingArrayObjectElement(FieldRef<ScriptingArrayPtr>(holder, "textures"), 0) == nullptr);
            // One message for the single field and one for the array element, so both paths check
            // the class.
            CHILD_CHECK(log.Count("names an object that is not a 'Texture'") == 2);
        }
        // The same bytes are read again with a wrapper of a derived class. This one is accepted,
        // so the check is for the class or one derived from it, not for an exact match.
        s_SafeReadWrapper = CreateScriptingObject(TestScriptClass("DerivedTexture"));
        SafeReadScriptFields(holder, tree, bytes.bytes);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "texture") == s_SafeReadWrapper);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// An int array in the stored form nearly every array has, and in forms that differ from it in
// one way each: all read the same values, and data cut short before the count leaves the field.
TEST(ScriptSafeRead, AnIntArrayReadsAlikeInEveryStoredForm)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr source = NewTestObject("MaskAndColor");
        // The values show up wrong conversions: -2 needs its sign to survive being stored as
        // unsigned, and 300000 does not fit in 16 bits.
        FieldRef<ScriptingArrayPtr>(source, "values") = SafeReadIntArray(source, "values", { 1, -2, 300000 });
        std::vector<uint8_t> bytes = WriteScriptFields(source);
        // mask, color, value, then the count of "values" at 12 and its elements, then the count of "inners".
        CHILD_CHECK(bytes.size() == 32);
        // A null type leaves the node as generated. The kept bytes count from the start of the
        // data, where 32 is all of it and 12 ends just before the count of "values".
        struct StoredForm
        {
            const char* name;
            const char* sizeType;
            const char* elementType;
            bool otherByteOrder;
            size_t keptBytes;
        };
        const StoredForm kForms[] = {
            { "plain", nullptr, nullptr, false, 32 },
            { "other byte order", nullptr, nullptr, true, 32 },
            { "elements of another type", nullptr, "unsigned int", false, 32 },
            { "count of another type", "unsigned int", nullptr, false, 32 },
            { "cut short before the count", nullptr, nullptr, false, 12 },
        };
        for (const StoredForm& form : kForms)
        {
            // Made anew for each form, because the type changes below alter the tree and would
            // otherwise carry over into the next form.
            TypeTree tree;
            GenerateScriptTree(source, GetScriptingObjectClassForTest(source), tree);
            TypeTreeIterator size = tree.Root().FindChild("values").Children().Children();
            if (form.sizeType != nullptr)
                tree.SetNodeType(size, form.sizeType);
            if (form.elementType != nullptr)
                tree.SetNodeType(size.Next(), form.elementType);
            std::vector<uint8_t> stored(bytes.begin(), bytes.begin() + form.keptBytes);
            // Every 4-byte int is reversed, including the three elements at 16 to 24 and the last
            // count at 28. The colour at 4 stays as stored.
            if (form.otherByteOrder)
                for (size_t at : { 0, 8, 12, 16, 20, 24, 28 })
                    Reverse4(stored, at);
            ScriptingObjectPtr target = NewTestObject("MaskAndColor");
            ScriptingArrayPtr before = SafeReadIntArray(target, "values", { 7 });
            FieldRef<ScriptingArrayPtr>(target, "values") = before;
            LogCapture log;
            SafeReadScriptFields(target, tree, stored, form.otherByteOrder ? 0x200 : 0);
            ScriptingArrayPtr after = FieldRef<ScriptingArrayPtr>(target, "values");
            bool cutShort = form.keptBytes < bytes.size();
            // Cut data must leave the very same array with its 7, while in the other forms the
            // stored values must have replaced it.
            bool read = cutShort ? after == before && SafeReadInts(before) == std::vector<int32_t>({ 7 })
                                 : SafeReadInts(after) == std::vector<int32_t>({ 1, -2, 300000 });
            // The log must be empty exactly when the data is whole. The form's name is printed
            // before the checks, as they are shared by all forms and would not tell which one
            // failed.
            if (!read || log.Entries().empty() != !cutShort)
                fprintf(stderr, "stored form: %s\n", form.name);
            CHILD_CHECK(read);
            CHILD_CHECK(log.Entries().empty() == !cutShort);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
