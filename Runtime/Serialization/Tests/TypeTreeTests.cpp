/*
 * Checks type trees from several sides: the tree generated for a sample object, hand-built trees
 * for navigation, comparison, renumbering and copying, and the class names taken from pointer
 * types. Hand-built trees go through Build, which turns a flat list of depths into parent and
 * child links; the tests then walk them with iterators that start at the root. A node's index also
 * selects its entry in the tree's list of field offsets, so changing an index changes which offset
 * is found. The tests share no tree, so they can run in any order.
 */
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Transfer/TypeTree.h"
#include <gtest/gtest.h>

using namespace serializationtests;

namespace
{
// Appends a chain of nodes described by (depth, name, type, byte size); depths follow the rules.
struct NodeDesc { int depth; const char* name; const char* type; int32_t size; };
// The first description is written onto the root that Reset leaves, and each later one becomes a
// child of the latest node one level up, kept in last. A later node therefore needs a depth from 1
// to 255, and its parent must come before it in the list.
void Build(TypeTree& tree, std::initializer_list<NodeDesc> nodes)
{
    tree.Reset();
    std::vector<TypeTreeIterator> last(256);
    last[0] = tree.Root();
    bool first = true;
    for (const NodeDesc& n : nodes)
    {
        TypeTreeIterator it = first ? tree.Root() : tree.AddChildNode(last[n.depth - 1]);
        first = false;
        tree.SetNodeName(it, n.name);
        tree.SetNodeType(it, n.type);
        tree.GetNode(it).m_ByteSize = n.size;
        last[n.depth] = it;
    }
}

// The copy into a std::string lets gtest compare the text by content and print both sides on a
// mismatch.
std::string Dump(const TypeTree& tree) { return tree.Dump().c_str(); }
}

TEST(TypeTree, GeneratedTreeOfTheSampleClass)
{
    EnsureSerializationTestEnvironment();
    TransferSample* sample = NewObject<TransferSample>();
    TypeTree tree;
    GenerateObjectTypeTree(*sample, tree);
    // 16384 is the alignment bit 0x4000, and 32768 is 0x8000, which appears on the ancestors of an
    // aligned node: the Array below m_S has 16385, so m_S and the root have 32768. The 12 bytes of
    // m_P are the 4 and 8 of its two children.
    const char* expected =
        "Base Type:TransferSample ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_A Type:UInt8 ByteSize:1 MetaFlag:16384 (node index: 1)\n"
        "\tm_B Type:int ByteSize:4 MetaFlag:0 (node index: 2)\n"
        "\tm_S Type:string ByteSize:-1 MetaFlag:32768 (node index: 3)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 4)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 5)\n"
        "\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 6)\n"
        "\tm_V Type:vector ByteSize:-1 MetaFlag:0 (node index: 7)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:0 IsArray (node index: 8)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 9)\n"
        "\t\t\tdata Type:int ByteSize:4 MetaFlag:0 (node index: 10)\n"
        "\tm_P Type:PPtr<Object> ByteSize:12 MetaFlag:0 (node index: 11)\n"
        "\t\tm_FileID Type:int ByteSize:4 MetaFlag:1 (node index: 12)\n"
        "\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:1 (node index: 13)\n";
    EXPECT_EQ(Dump(tree), expected);

    // Common names cost nothing; the others are stored once each.
    size_t ownText = 0;
    // The sum includes one terminator for each name. Texts that appear in the tree but not here,
    // such as "Array" or "int", come from the common table.
    for (const char* name : {"TransferSample", "m_A", "m_B", "m_S", "m_V", "m_P", "m_FileID", "m_PathID"})
        ownText += strlen(name) + 1;
    EXPECT_EQ(tree.GetStrings().size(), ownText);
    // Offsets of fields inside the object; none for the temporaries ("size", elements).
    TypeTreeIterator a = tree.Root().FindChild("m_A");
    EXPECT_EQ(a.GetFieldOffset(), uint32_t(reinterpret_cast<char*>(&sample->m_A) - reinterpret_cast<char*>(sample)));
    EXPECT_EQ(tree.Root().FindChild("m_V.Array.size").GetFieldOffset(), kNoFieldOffset);

    // Comparison ignores an index change and catches a change of the alignment bit.
    TypeTree changed = tree;
    // m_B had index 2. The change is made in a copy, so the generated tree stays as the reference.
    changed.GetNode(changed.Root().FindChild("m_B")).m_Index = 40;
    EXPECT_TRUE(CompareTypeTrees(tree.Root(), changed.Root()));
    EXPECT_FALSE(CompareTypeTreesWithIndex(tree.Root(), changed.Root()));
    // The changed index is still in place, but the comparison above has shown that it does not
    // count, so the difference found now comes from the cleared bit.
    changed.GetNode(changed.Root().FindChild("m_A")).m_MetaFlag &= ~0x4000u;
    EXPECT_FALSE(CompareTypeTrees(tree.Root(), changed.Root()));
    DestroySingleObject(sample);
}

TEST(TypeTree, ANewTreeHasOneDefaultRoot)
{
    TypeTree tree;
    ASSERT_EQ(tree.GetNodes().size(), 1u);
    const TypeTreeNode& root = tree.Root().GetNode();
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_STREQ(tree.Root().GetName(), "");
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(tree.Root().Next().IsNull());
    EXPECT_TRUE(tree.Root().Parent().IsNull());
    // A node without siblings is its own last sibling, not a null iterator.
    EXPECT_EQ(tree.Root().Last(), tree.Root());
}

TEST(TypeTree, InterningUsesTheCommonTableOrStoresOnce)
{
    TypeTree tree;
    // The top bit marks an offset into the common table; without it the result is an offset into
    // the tree's own strings.
    EXPECT_EQ(tree.InternString("int"), 0x80000000u | 222);
    EXPECT_EQ(tree.InternString(""), 0x80000000u | 1093);
    EXPECT_EQ(tree.InternString("m_LocalPosition"), 0u);
    EXPECT_EQ(tree.InternString("m_LocalPosition"), 0u);
    // Fifteen characters and the terminator make 16 bytes, stored once for the two calls, so the
    // next new name starts at 16.
    EXPECT_EQ(tree.GetStrings().size(), 16u);
    EXPECT_EQ(tree.InternString("m_LocalRotation"), 16u);
}

TEST(TypeTree, FieldOffsetsGrowWithUnrecordedEntries)
{
    TypeTree tree;
    Build(tree, {{0, "Base", "Thing", -1}, {1, "a", "int", 4}});
    TypeTreeIterator a = tree.Root().Children();
    // The index is set first because it decides which entry SetFieldOffset writes. Entry 5 needs a
    // list of six, and the five before it are filled with kNoFieldOffset.
    tree.GetNode(a).m_Index = 5;
    tree.SetFieldOffset(a, 12);
    ASSERT_EQ(tree.GetFieldOffsets().size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree.GetFieldOffsets()[i], kNoFieldOffset);
    EXPECT_EQ(a.GetFieldOffset(), 12u);
    // Index 7 lies past the end of the six entries, which reads as no offset instead of going out
    // of bounds.
    tree.GetNode(a).m_Index = 7;
    EXPECT_EQ(a.GetFieldOffset(), kNoFieldOffset);
}

TEST(TypeTree, NavigationFollowsDepths)
{
    TypeTree tree;
    Build(tree, {
        {0, "Base", "Thing", -1},
        {1, "m_Position", "Vector3f", 12}, {2, "x", "float", 4}, {2, "y", "float", 4},
        {1, "m_Item", "Item", -1}, {2, "m_Name", "int", 4},
        {1, "m_Item", "Item", -1}, {2, "m_Extra", "int", 4},
    });
    TypeTreeIterator position = tree.Root().Children();
    TypeTreeIterator y = position.Children().Next();
    EXPECT_STREQ(y.GetName(), "y");
    // The last child's next is null even though a sibling of its parent follows.
    EXPECT_TRUE(y.Next().IsNull());
    EXPECT_EQ(y.Parent(), position);
    EXPECT_EQ(tree.Root().ChildCount(), 3u);
    // Last moves along the siblings, so this is the second "m_Item", the one that holds m_Extra.
    EXPECT_STREQ(tree.Root().Children().Last().Children().GetName(), "m_Extra");
    EXPECT_EQ(tree.Root().FindChild("m_Position.x"), position.Children());
    // Only the first "m_Item" is searched for the second component.
    EXPECT_TRUE(tree.Root().FindChild("m_Item.m_Extra").IsNull());
    EXPECT_FALSE(tree.Root().FindChild("m_Item.m_Name").IsNull());
    // A component has to match the whole name; "m_Pos" is just the beginning of "m_Position".
    EXPECT_TRUE(tree.Root().FindChild("m_Pos").IsNull());

    core::string path;
    y.DescribePath(path);
    // The arrows come first, one for each step up from y to the root, followed by the nodes from
    // the root down, each with its type and a trailing space.
    EXPECT_STREQ(path.c_str(), " ->  -> Base(Thing) m_Position(Vector3f) y(float) ");
}

TEST(TypeTree, ComparisonRules)
{
    TypeTree base;
    Build(base, {{0, "Base", "Thing", 8}, {1, "a", "int", 4}, {1, "b", "float", 4}});
    struct Case { const char* what; void (*change)(TypeTree&); bool equal; };
    // The first eight cases change node "a", and the last one gives the root a third child. Of the
    // two flag values, 0x8041 leaves the alignment bit 0x4000 clear and compares equal, while
    // 0x4000 sets it and does not.
    const Case cases[] = {
        {"array flag", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_Index = 9; }, true},
        {"other meta bits", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_MetaFlag = 0x8041; }, true},
        {"alignment bit", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_MetaFlag = 0x4000; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_ByteSize = 2; }, false},
        {"version", [](TypeTree& t) { t.GetNode(t.Root().Children()).m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.SetNodeName(t.Root().Children(), "c"); }, false},
        {"type name", [](TypeTree& t) { t.SetNodeType(t.Root().Children(), "unsigned int"); }, false},
        {"child count", [](TypeTree& t) { t.AddChildNode(t.Root()); }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the changes from adding up.
        TypeTree changed = base;
        c.change(changed);
        EXPECT_EQ(CompareTypeTrees(base.Root(), changed.Root()), c.equal) << c.what;
    }
}

// The same nodes in the same order are not the same tree when one sits at another depth; a subtree
// ends at its root's next sibling, whatever follows it.
TEST(TypeTree, ComparisonSeesTheShape)
{
    TypeTree flat;
    Build(flat, {{0, "Base", "Thing", 8}, {1, "a", "Pair", 4}, {1, "b", "float", 4}, {1, "c", "int", 4}});
    TypeTree nested;
    Build(nested, {{0, "Base", "Thing", 8}, {1, "a", "Pair", 4}, {2, "b", "float", 4}, {1, "c", "int", 4}});
    // Read as a plain list the two trees match; only the depth of "b" differs, 1 against 2. Both
    // directions are tried so that neither side's shape is taken as the measure.
    EXPECT_FALSE(CompareTypeTrees(flat.Root(), nested.Root()));
    EXPECT_FALSE(CompareTypeTrees(nested.Root(), flat.Root()));

    TypeTree other;
    Build(other, {{0, "Other", "Thing", 8}, {1, "a", "Pair", 4}, {1, "z", "double", 8}});
    // Both nodes "a" are leaves with equal fields, so the different root names and the different
    // siblings after them do not count.
    EXPECT_TRUE(CompareTypeTrees(flat.Root().Children(), other.Root().Children()));
    // Here "a" has the child "b" on one side and none on the other.
    EXPECT_FALSE(CompareTypeTrees(nested.Root().Children(), other.Root().Children()));
    // A tree's last node ends with the tree: equal to a last node, not to one with children.
    TypeTree deeper;
    Build(deeper, {{0, "Base", "Thing", 8}, {1, "c", "int", 4}, {2, "x", "int", 4}});
    EXPECT_TRUE(CompareTypeTrees(nested.Root().Children().Last(), flat.Root().Children().Last()));
    // The node "c" is equal in both trees, but "x" hangs below it in deeper. One side runs out of
    // nodes first, so the comparison is made both ways round.
    EXPECT_FALSE(CompareTypeTrees(flat.Root().Children().Last(), deeper.Root().Children()));
    EXPECT_FALSE(CompareTypeTrees(deeper.Root().Children(), flat.Root().Children().Last()));
}

TEST(TypeTree, RenumberingSumsChildSizes)
{
    TypeTree tree;
    Build(tree, {{0, "Base", "Thing", 0}, {1, "fixed", "Pair", 0}, {2, "a", "int", 4}, {2, "b", "double", 8},
                 {1, "variable", "Pair", 0}, {2, "a", "int", 4}, {2, "s", "string", -1},
                 {1, "array", "Wrap", 0}, {2, "a", "int", 4}});
    // The mark has to be set before the renumbering, which gives an array the size -1 even though
    // its child has a fixed 4 bytes.
    tree.GetNode(tree.Root().FindChild("array")).m_IsArray = 1;
    int32_t counter = 0;
    tree.UpdateIndicesAndByteSizes(tree.Root(), counter);
    // Nodes are numbered depth first from 0, and the counter ends one past the last: nine nodes,
    // with "array.a" as number 8.
    EXPECT_EQ(counter, 9);
    // The sum is 4 + 8. In "variable" the string's -1 makes the parent's size -1 as well, instead
    // of being added.
    EXPECT_EQ(tree.Root().FindChild("fixed").GetNode().m_ByteSize, 12);
    EXPECT_EQ(tree.Root().FindChild("variable").GetNode().m_ByteSize, -1);
    EXPECT_EQ(tree.Root().FindChild("array").GetNode().m_ByteSize, -1);
    EXPECT_EQ(tree.Root().FindChild("array.a").GetNode().m_Index, 8);
}

TEST(TypeTree, CopyChildrenRenumbers)
{
    TypeTree source;
    Build(source, {{0, "Base", "Thing", 0}, {1, "a", "int", 4}, {1, "b", "double", 8}, {1, "c", "SInt16", 2}});
    TypeTree copy;
    // The range excludes its end: positions 1 and 2 are copied, which are "b" and "c". The root's
    // size is then 8 + 2 = 10, and the indices are 0, 1 and 2.
    copy.CopyChildren(source.Root(), 1, 3, true);
    EXPECT_STREQ(copy.Root().GetType(), "Thing");
    ASSERT_EQ(copy.Root().ChildCount(), 2u);
    EXPECT_STREQ(copy.Root().Children().GetName(), "b");
    EXPECT_EQ(copy.Root().GetNode().m_ByteSize, 10);
    EXPECT_EQ(copy.Root().Children().Next().GetNode().m_Index, 2);
}

TEST(TypeTree, ReferenceClassNames)
{
    struct Case { const char* type; const char* pptr; const char* script; };
    // A dollar sign after the bracket marks a script class, so a type gives a name through at most
    // one of the two functions. An empty or unclosed bracket and a type that is no PPtr give an
    // empty string.
    const Case cases[] = {
        {"PPtr<Texture2D>", "Texture2D", ""},
        {"PPtr<", "", ""},
        {"PPtr<$>", "", ""},
        {"PPtr<$MyScript>", "", "MyScript"},
        {"int", "", ""},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        tree.SetNodeType(tree.Root(), c.type);
        EXPECT_STREQ(ExtractPPtrClassName(tree.Root()).c_str(), c.pptr) << c.type;
        EXPECT_STREQ(ExtractScriptPPtrClassName(tree.Root()).c_str(), c.script) << c.type;
    }
}

namespace
{
struct Described
{
    uint8_t small;
    int32_t large;
    int32_t hidden;
};
}

TEST(GenerateTypeTreeTransfer, AlignmentIndicesAndInheritedFlags)
{
    Described object{};
    int32_t scriptData[4] = {};
    for (bool ignoreIndexed : {false, true})
    {
        TypeTree tree;
        GenerateTypeTreeTransfer transfer(tree, ignoreIndexed ? TransferInstructionFlags(kIgnoreIndexedFieldsWhenGenerating) : 0u, &object, sizeof(object));
        // scriptData lies outside object, so offsets of fields in it are measured from this second
        // start.
        transfer.SetSecondRange(scriptData, sizeof(scriptData));
        transfer.BeginTransfer("Base", "Described", &object, 0);
        transfer.Transfer(object.small, "small");
        // Aligning marks the node transferred last: "small" gets 0x4000 and its parent 0x8000.
        transfer.Align();
        transfer.Transfer(object.large, "large", kIgnoreWithIndexFlag);
        transfer.Transfer(object.hidden, "hidden", kHideInEditorMask);
        transfer.Transfer(scriptData[2], "scripted");
        transfer.EndTransfer();

        const TypeTreeNode& root = tree.Root().GetNode();
        // The fields add up to 1 + 4 + 4 + 4; the alignment after "small" adds no bytes.
        EXPECT_EQ(root.m_ByteSize, 13);
        EXPECT_EQ(root.m_MetaFlag, 0x8000u);
        EXPECT_EQ(tree.Root().FindChild("small").GetNode().m_MetaFlag, 0x4000u);
        // A skipped field gets -1 and uses up no number, so "hidden" moves from 3 to 2.
        EXPECT_EQ(tree.Root().FindChild("large").GetNode().m_Index, ignoreIndexed ? -1 : 2);
        EXPECT_EQ(tree.Root().FindChild("hidden").GetNode().m_Index, ignoreIndexed ? 2 : 3);
        EXPECT_EQ(tree.Root().FindChild("hidden").GetNode().m_MetaFlag, uint32_t(kHideInEditorMask));
        // Element 2 of an int32_t array starts 8 bytes in, and the extra bit tells that the offset
        // belongs to the second range.
        EXPECT_EQ(tree.Root().FindChild("scripted").GetFieldOffset(), 8u | kSecondRangeOffsetBit);
    }
}
