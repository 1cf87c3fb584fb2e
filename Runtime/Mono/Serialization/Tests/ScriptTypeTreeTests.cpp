/*
 * Compares the type trees generated for script classes with the names, types, sizes and flags
 * expected of them, and checks the bytes written for a few nested and wrapped values. A tree can
 * come from a class alone or from an instance, and both ways are used. The tests reach nodes by
 * field name and then by position, since in an array node "size" comes before "data". As the tree
 * has to describe the binary data exactly, a changed type, size or alignment flag here means that
 * stored data is read differently.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Supplies the test scripts' GUIStyle class in place of the GUI module, so that the tables can
// hold an entry for styles.
class FakeGUIForTypeTrees : public IMGUIModuleInterface
{
public:
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return TestScriptClass("GUIStyle"); }
};

// An empty iterator gives false, so a node that is absent fails the check and is not read. A byte
// size of -1 stands for a value whose size depends on its contents, such as an array or a string.
bool TreeNodeIs(TypeTreeIterator node, const char* name, const char* type, int32_t byteSize)
{
    return node && strcmp(node.GetName(), name) == 0 && strcmp(node.GetType(), type) == 0 && node.GetNode().m_ByteSize == byteSize;
}

// An absent node gives 0, so a check for a set flag fails on it without reading through an empty
// iterator.
uint32_t TreeFlags(TypeTreeIterator node)
{
    return node ? node.GetNode().m_MetaFlag : 0;
}

// Counts the nodes with the alignment flag 0x4000 in a whole subtree, the given node included. The
// total shows that a flag is not set twice, or not at all, which checking one node would miss.
int CountAligned(TypeTreeIterator node)
{
    int count = (TreeFlags(node) & 0x4000) != 0 ? 1 : 0;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        count += CountAligned(child);
    return count;
}
}

TEST(ScriptTypeTree, NodesDescribeWhatTheBinaryWriteWrites)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        TypeTree tree;
        // With no instance the tree comes from the class alone.
        GenerateScriptTree(nullptr, TestScriptClass("AllTypes"), tree);
        TypeTreeIterator root = tree.Root();
        TypeTreeIterator flag = root.FindChild("flag");
        // Two flags in one test: 0x4000 for alignment after the value and 0x100, which marks a
        // boolean. The type alone would not tell it from a byte.
        CHILD_CHECK(TreeNodeIs(flag, "flag", "UInt8", 1) && (TreeFlags(flag) & 0x4100) == 0x4100);

        TypeTreeIterator chars = root.FindChild("chars");
        // 0x2000000 marks characters, which are stored as plain 16-bit values. The vector, its
        // array and its elements all carry the mark, while the first two also carry the alignment
        // flag 0x4000.
        CHILD_CHECK(TreeNodeIs(chars, "chars", "vector", -1) && (TreeFlags(chars) & 0x2004000) == 0x2004000);
        TypeTreeIterator charArray = chars.Children();
        CHILD_CHECK(TreeNodeIs(charArray, "Array", "Array", -1) && charArray.GetNode().m_IsArray && (TreeFlags(charArray) & 0x2004000) == 0x2004000);
        CHILD_CHECK(TreeNodeIs(charArray.Children(), "size", "int", 4));
        TypeTreeIterator charData = charArray.Children().Next();
        CHILD_CHECK(TreeNodeIs(charData, "data", "UInt16", 2) && (TreeFlags(charData) & 0x2000000) != 0);

        TypeTreeIterator text = root.FindChild("text");
        // A string is aligned once, and the flag sits on its inner array and not on the string
        // node itself.
        CHILD_CHECK(TreeNodeIs(text, "text", "string", -1) && CountAligned(text) == 1 && (TreeFlags(text.Children()) & 0x4000) != 0);

        TypeTreeIterator vectors = root.FindChild("vectors");
        TypeTreeIterator vectorData = vectors.Children().Children().Next();
        CHILD_CHECK(TreeNodeIs(vectorData, "data", "Vector3f", 12) && (TreeFlags(vectorData) & 0x200000) != 0);
        CHILD_CHECK(TreeNodeIs(vectorData.Children().Next().Next(), "z", "float", 4));

        TypeTreeIterator bounds = root.FindChild("bounds");
        // The size of a fixed-size struct is the sum of its children: two vectors of 12 bytes make
        // 24.
        CHILD_CHECK(TreeNodeIs(bounds, "bounds", "AABB", 24) && bounds.ChildCount() == 2);
        CHILD_CHECK(TreeNodeIs(bounds.Children(), "m_Center", "Vector3f", 12) && TreeNodeIs(bounds.Children().Next(), "m_Extent", "Vector3f", 12));
        CHILD_CHECK(TreeNodeIs(root.FindChild("matrix").Children().Next(), "e01", "float", 4));
        TypeTreeIterator mask = root.FindChild("mask");
        // The version matters to readers: a mask stored as version 1 is converted on reading,
        // while version 2 is taken as it is.
        CHILD_CHECK(TreeNodeIs(mask, "mask", "BitField", 4) && mask.GetNode().m_Version == 2);
        CHILD_CHECK(TreeNodeIs(root.FindChild("propertyName").Children(), "id", "int", 4));
        CHILD_CHECK(TreeNodeIs(root.FindChild("color32").Children(), "rgba", "unsigned int", 4));
        CHILD_CHECK(TreeNodeIs(root.FindChild("fixedShorts"), "fixedShorts", "FixedShorts", -1));
        TypeTreeIterator fixedValues = root.FindChild("fixedShorts").Children();
        // The buffer's elements are nested one level deeper than in a plain array field: the
        // struct holds "values", which holds the array.
        CHILD_CHECK(TreeNodeIs(fixedValues, "values", "vector", -1) && (TreeFlags(fixedValues) & 0x8000000) != 0);
        CHILD_CHECK(TreeNodeIs(fixedValues.Children().Children().Next(), "data", "SInt16", 2));

        TypeTree references;
        GenerateScriptTree(nullptr, TestScriptClass("TextureHolder"), references);
        TypeTreeIterator texture = references.Root().FindChild("texture");
        // 12 bytes are the 4 of the file ID and the 8 of the path ID, with no padding between
        // them.
        CHILD_CHECK(TreeNodeIs(texture, "texture", "PPtr<$Texture>", 12));
        CHILD_CHECK(TreeNodeIs(texture.Children(), "m_FileID", "int", 4) && TreeFlags(texture.Children()) == 1);
        CHILD_CHECK(TreeNodeIs(texture.Children().Next(), "m_PathID", "SInt64", 8) && TreeFlags(texture.Children().Next()) == 1);
        TypeTreeIterator textures = references.Root().FindChild("textures");
        // An array of references asks for no alignment anywhere, as its elements are multiples of
        // 4 bytes already.
        CHILD_CHECK(TreeNodeIs(textures.Children().Children().Next(), "data", "PPtr<$Texture>", 12) && CountAligned(textures) == 0);

        TypeTree items;
        GenerateScriptTree(nullptr, TestScriptClass("ItemList"), items);
        TypeTreeIterator list = items.Root().FindChild("items");
        // A list of a serializable class carries the class name as its type, where the arrays
        // above have "vector". Only the size of -1 tells this node from its element, which has the
        // same type and a size of 4.
        CHILD_CHECK(TreeNodeIs(list, "items", "Item", -1));
        TypeTreeIterator itemData = list.Children().Children().Next();
        CHILD_CHECK(TreeNodeIs(itemData, "data", "Item", 4) && TreeNodeIs(itemData.Children(), "count", "int", 4));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptTypeTree, AnInstanceGetsItsNestedObjectsAndWrappedValuesWriteTheirLayouts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingObjectPtr holder = NewTestObject("NestedHolder");
        TypeTree tree;
        // Generating from an instance also touches that instance: afterwards its nested object
        // exists, so the tree can describe it.
        GenerateScriptTree(holder, GetScriptingObjectClassForTest(holder), tree);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "inner") != nullptr);
        TypeTreeIterator x = tree.Root().FindChild("inner").Children();
        CHILD_CHECK(TreeNodeIs(x, "x", "int", 4));

        ScriptingObjectPtr color = NewTestObject("ColorHolder");
        uint8_t* rgba = &FieldRef<uint8_t>(color, "color");
        rgba[0] = 1, rgba[1] = 2, rgba[2] = 3, rgba[3] = 4;
        std::vector<uint8_t> bytes = WriteScriptFields(color);
        // The colour comes first, in the order of its bytes in memory.
        CHILD_CHECK(bytes.size() == 8 && bytes[0] == 1 && bytes[1] == 2 && bytes[2] == 3 && bytes[3] == 4);

        ScriptingObjectPtr wrappers = NewTestObject("WrapperHolder");
        // The curve's class is taken from the declaration of the field, so the object is sure to
        // fit it.
        ScriptingObjectPtr curve = CreateScriptingObject(GetScriptingFieldClass(FindScriptingField(GetScriptingObjectClassForTest(wrappers), "curve")));
        RunScriptingDefaultConstructor(curve);
        FieldRef<ScriptingObjectPtr>(wrappers, "curve") = curve;
        // Two keys give the curve a count that can be recognised in the bytes: it is the 2 found
        // at offset 16 below.
        static_cast<AnimationCurve*>(GetScriptingObjectCachedPtr(curve))->GetKeys().resize_initialized(2);
        // offset 16 ints, the curve, a default gradient, a null string, no strings.
        std::vector<uint8_t> all = WriteScriptFields(wrappers);
        CHILD_CHECK(all.size() >= 16 + 48);
        CHILD_CHECK(all[16] == 2 && all[17] == 0);

        FakeGUIForTypeTrees gui;
        SetIMGUIInterface(&gui);
        // The tables have to be created after the interface is set, or they would have no entry
        // for the style.
        CreateScriptSerializationTables();
        ScriptingObjectPtr styled = NewTestObject("StyleField");
        ScriptingObjectPtr style = NewTestObject("GUIStyle");
        static_cast<GUIStyle*>(GetScriptingObjectCachedPtr(style))->m_Name = "abc";
        FieldRef<ScriptingObjectPtr>(styled, "style") = style;
        std::vector<uint8_t> styleBytes = WriteScriptFields(styled);
        CHILD_CHECK(styleBytes.size() > 8);
        // The name comes first in a style: the count 3 in four bytes, three characters, and one
        // zero that fills the 7 bytes up to a multiple of 4.
        CHILD_CHECK(std::vector<uint8_t>(styleBytes.begin(), styleBytes.begin() + 8) == std::vector<uint8_t>({ 3, 0, 0, 0, 'a', 'b', 'c', 0 }));
        // The style read back is the style written.
        ScriptingObjectPtr copy = NewTestObject("StyleField");
        // This read gets no tree, so it depends on the writer and the reader agreeing on order and
        // padding.
        ReadScriptFields(copy, styleBytes);
        CHILD_CHECK(static_cast<GUIStyle*>(GetScriptingObjectCachedPtr(FieldRef<ScriptingObjectPtr>(copy, "style")))->m_Name == "abc");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
