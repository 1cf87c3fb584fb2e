/*
 * Checks how a type tree is written to and read from its two stored forms, the blob and the older
 * nested records. Blob tests write a tree with WriteBlob, then read the bytes back or look into
 * them, whole, shortened or damaged. Old-form input is put together by OldForm, whose records go
 * in parent first, each followed at once by its children. Offsets into a blob follow one layout:
 * two 32-bit header words, 24 bytes for each node, then the string buffer.
 */
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Testing/Transfer/TransferTestRecords.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class TypeTreeStoredForm : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test body, so the initializers have run before a test
    // makes its first tree.
    void SetUp() override { transfertests::EnsureTransferTestEnvironment(); }
};

// Base(MyClass) { m_A(int), m_Name(string) { Array { size(int), data(char) } } }
void BuildSample(TypeTree& tree)
{
    // A new tree already has its root node, so the root is only named here, not added.
    tree.SetNodeType(tree.Root(), "MyClass");
    tree.SetNodeName(tree.Root(), "Base");
    TypeTreeIterator a = tree.AddChildNode(tree.Root());
    tree.SetNodeType(a, "int");
    tree.SetNodeName(a, "m_A");
    tree.GetNode(a).m_ByteSize = 4;
    TypeTreeIterator name = tree.AddChildNode(tree.Root());
    tree.SetNodeType(name, "string");
    tree.SetNodeName(name, "m_Name");
    TypeTreeIterator array = tree.AddChildNode(name);
    tree.SetNodeType(array, "Array");
    tree.SetNodeName(array, "Array");
    tree.GetNode(array).m_IsArray = 1;
    tree.GetNode(array).m_MetaFlag = 0x4000;
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetNodeType(size, "int");
    tree.SetNodeName(size, "size");
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetNodeType(data, "char");
    tree.SetNodeName(data, "data");
    tree.GetNode(data).m_Version = 3;
    int32_t counter = 0;
    tree.UpdateIndicesAndByteSizes(tree.Root(), counter);
}

// ReadBlob moves position as it reads, and consumed is set from it on failure too, so a test can
// tell how far a refused read got.
bool ReadBlob(TypeTree& tree, const dynamic_array<uint8_t>& bytes, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* position = bytes.data();
    bool ok = tree.ReadBlob(position, bytes.data() + bytes.size(), swap);
    if (consumed != nullptr)
        *consumed = size_t(position - bytes.data());
    return ok;
}

// Copies with memcpy because the offset need not be aligned. The value comes out in the machine's
// own order, and the caller must leave 4 bytes after the offset.
uint32_t Get32(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}
void Put32(dynamic_array<uint8_t>& bytes, size_t at, uint32_t v)
{
    memcpy(bytes.data() + at, &v, 4);
}

// Old-form records written by hand, little-endian.
struct OldForm
{
    std::vector<uint8_t> bytes;
    void Text(const char* s) { bytes.insert(bytes.end(), s, s + strlen(s) + 1); }
    // Appends the value's bytes as they lie in memory, which matches the unswapped reads used on
    // these records.
    void Int(int32_t v) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
    // Writes one record in the layout of the given version. The children argument is only a count:
    // the caller must add that many child records next, or the data is short.
    void Record(const char* type, const char* name, int32_t size, int32_t children, int version = 9)
    {
        Text(type);
        Text(name);
        Int(size);
        // Version 2 has one more word here, between the size and the index.
        if (version == 2)
            Int(0x7777);
        // Version 3 stores neither the index nor, further down, the meta flag.
        if (version != 3)
            Int(5);
        Int(1);          // array flag
        Int(0x10002);    // version word: low 16 bits kept
        if (version != 3)
            Int(0x4000);
        Int(children);
    }
    bool Read(TypeTree& tree, int version)
    {
        const uint8_t* p = bytes.data();
        return tree.ReadStored(p, bytes.data() + bytes.size(), version, false);
    }
};
}

TEST_F(TypeTreeStoredForm, BlobRoundTripsInBothByteOrders)
{
    TypeTree tree;
    BuildSample(tree);
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.push_back(0xAB); // writing appends
        tree.WriteBlob(bytes, swap);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        // Skips the 0xAB marker, so that the copy starts at the blob's header.
        blob.assign(bytes.data() + 1, bytes.data() + bytes.size());
        TypeTree read;
        size_t consumed = 0;
        ASSERT_TRUE(ReadBlob(read, blob, swap, &consumed));
        EXPECT_EQ(consumed, blob.size());
        EXPECT_TRUE(CompareTypeTreesWithIndex(tree.Root(), read.Root()));
        EXPECT_EQ(read.Dump(), tree.Dump());
    }
}

TEST_F(TypeTreeStoredForm, SwappedBlobSwapsNumbersButNotDepthArrayFlagOrStrings)
{
    TypeTree tree;
    tree.SetNodeType(tree.Root(), "Own");
    tree.SetNodeName(tree.Root(), "Base");
    tree.GetNode(tree.Root()).m_IsArray = 1;
    tree.GetNode(tree.Root()).m_Version = 0x0102;
    dynamic_array<uint8_t> plain(kMemTempAlloc), swapped(kMemTempAlloc);
    tree.WriteBlob(plain, false);
    tree.WriteBlob(swapped, true);
    // The first word is the node count, 1 for a tree that is only a root.
    EXPECT_EQ(Get32(swapped, 0), __builtin_bswap32(1u));
    EXPECT_EQ(swapped[8], 0x01); // version, high byte first
    EXPECT_EQ(swapped[9], 0x02);
    EXPECT_EQ(swapped[10], plain[10]); // depth
    EXPECT_EQ(swapped[11], plain[11]); // array flag
    // Covers the node's five 32-bit fields, at 12, 16, 20, 24 and 28. The node starts at 8 after
    // the header and ends at 32, where the strings begin.
    for (size_t i = 12; i < 32; i += 4)
        EXPECT_EQ(Get32(swapped, i), __builtin_bswap32(Get32(plain, i)));
    EXPECT_EQ(memcmp(swapped.data() + 32, plain.data() + 32, plain.size() - 32), 0);
}

TEST_F(TypeTreeStoredForm, BlobLengthIsCheckedIn64Bits)
{
    TypeTree tree;
    BuildSample(tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    tree.WriteBlob(bytes, false);
    {
        // The full length is accepted, so the refusal below comes from the one missing byte alone.
        TypeTree exact;
        EXPECT_TRUE(ReadBlob(exact, bytes, false));
    }
    dynamic_array<uint8_t> shorter(kMemTempAlloc);
    shorter.assign(bytes.data(), bytes.data() + bytes.size() - 1);
    TypeTree unchanged;
    size_t consumed = 0;
    EXPECT_FALSE(ReadBlob(unchanged, shorter, false, &consumed));
    // Only the two header words were taken; the length check fails before any node is read.
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(unchanged.GetNodes().size(), 1u);

    // 24 * 0x0AAAAAAB wraps to 8 in 32 bits.
    dynamic_array<uint8_t> wrapping(kMemTempAlloc);
    // Eight bytes follow the header, just what the wrapped product would ask for, so a 32-bit
    // check would let this count through. The string length stays 0.
    wrapping.resize_initialized(8 + 8, 0);
    Put32(wrapping, 0, 0x0AAAAAABu);
    TypeTree wrapped;
    EXPECT_FALSE(ReadBlob(wrapped, wrapping, false));
}

TEST_F(TypeTreeStoredForm, BlobsThatDoNotDescribeOneTreeAreRefused)
{
    TypeTree tree;
    BuildSample(tree);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    tree.WriteBlob(good, false);
    const size_t nodes = 8;
    const size_t strings = 8 + 24 * tree.GetNodes().size();
    // Each damage changes a good blob in one respect. Within a node, byte 2 is the depth, byte 4
    // starts the type reference and byte 8 the name reference, so n + 24 + 2 is the second node's
    // depth, which is 1 when intact. A reference with its high bit set points into the common
    // table, otherwise into the tree's own string buffer. Both reference cases use an offset equal
    // to the length of their table, the first one that is out of range.
    struct Case
    {
        const char* name;
        void (*damage)(dynamic_array<uint8_t>&, size_t nodes, size_t strings);
    } cases[] = {
        {"no nodes", [](dynamic_array<uint8_t>& b, size_t, size_t) { Put32(b, 0, 0); Put32(b, 4, 0); }},
        {"first depth not 0", [](dynamic_array<uint8_t>& b, size_t n, size_t) { b[n + 2] = 1; }},
        {"second root", [](dynamic_array<uint8_t>& b, size_t n, size_t) { b[n + 24 + 2] = 0; }},
        {"depth jumps by 2", [](dynamic_array<uint8_t>& b, size_t n, size_t) { b[n + 24 + 2] = 2; }},
        {"name past the buffer", [](dynamic_array<uint8_t>& b, size_t n, size_t s) { Put32(b, n + 8, uint32_t(b.size() - s)); }},
        {"type past the common table", [](dynamic_array<uint8_t>& b, size_t n, size_t) { Put32(b, n + 24 + 4, 0x80000000u | kCommonStringsTableSize); }},
        {"buffer not ending in NUL", [](dynamic_array<uint8_t>& b, size_t, size_t) { b[b.size() - 1] = 'x'; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // A fresh copy for each case keeps one case's damage out of the next.
        bytes.assign(good.data(), good.data() + good.size());
        c.damage(bytes, nodes, strings);
        TypeTree read;
        EXPECT_FALSE(ReadBlob(read, bytes, false));
        // A refused read leaves the tree with a single node, not with part of the blob.
        EXPECT_EQ(read.GetNodes().size(), 1u);
    }
}

TEST_F(TypeTreeStoredForm, VersionChoosesTheForm)
{
    TypeTree tree;
    BuildSample(tree);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob, false);
    OldForm old;
    // Written in the layout of version 9 and also read as version 11, so both must share it.
    old.Record("MyClass", "Base", 4, 1);
    old.Record("int", "m_A", 4, 0);
    for (int version : {9, 10, 11, 12, 17})
    {
        SCOPED_TRACE(version);
        // Version 11 goes back to the old form although 10 already uses the blob, so a plain "10
        // and up" test would be wrong.
        bool blobForm = version == 10 || version > 11;
        TypeTree read;
        const uint8_t* p = blobForm ? blob.data() : old.bytes.data();
        const uint8_t* end = blobForm ? blob.data() + blob.size() : old.bytes.data() + old.bytes.size();
        EXPECT_TRUE(read.ReadStored(p, end, version, false));
        EXPECT_EQ(p, end);
    }
}

TEST_F(TypeTreeStoredForm, OldFormRecordsByVersion)
{
    for (int version : {2, 3, 9})
    {
        SCOPED_TRACE(version);
        OldForm old;
        // The count of 3 makes the next three records siblings under the root.
        old.Record("MyClass", "Base", 12, 3, version);
        old.Record("SInt32", "a", 4, 0, version);
        old.Record("UInt32", "b", 4, 0, version);
        old.Record("SInt64", "c", 8, 0, version);
        TypeTree tree;
        ASSERT_TRUE(old.Read(tree, version));
        TypeTreeIterator a = tree.Root().Children();
        // Reading replaces the old type names SInt32 and UInt32 with "int" and "unsigned int",
        // while SInt64 is kept as stored.
        EXPECT_STREQ(a.GetType(), "int");
        EXPECT_TRUE(IsCommonString(a.GetType()));
        EXPECT_STREQ(a.Next().GetType(), "unsigned int");
        EXPECT_STREQ(a.Next().Next().GetType(), "SInt64");
        const TypeTreeNode& node = a.GetNode();
        // The stored word is 0x10002; its low 16 bits give 2.
        EXPECT_EQ(node.m_Version, 2);
        EXPECT_EQ(node.m_IsArray, 1);
        // Fields that version 3 does not store get fixed values: -1 for the index and 0 for the
        // meta flag.
        EXPECT_EQ(node.m_Index, version == 3 ? -1 : 5);
        EXPECT_EQ(node.m_MetaFlag, version == 3 ? 0u : 0x4000u);
        // No depth is stored in a record; it follows from the nesting.
        EXPECT_EQ(node.m_Depth, 1);
    }
}

TEST_F(TypeTreeStoredForm, OldFormLimits)
{
    // A node may have up to 5000 children. For 5001 all the child records are present, so the
    // refusal comes from the count and not from data running out.
    struct Case
    {
        int children;
        bool ok;
    } counts[] = {{5000, true}, {5001, false}, {-1, false}};
    for (const Case& c : counts)
    {
        SCOPED_TRACE(c.children);
        OldForm old;
        old.Record("MyClass", "Base", -1, c.children);
        for (int i = 0; i < c.children; ++i)
            old.Record("UInt8", "x", 1, 0);
        LogCapture log;
        TypeTree tree;
        EXPECT_EQ(old.Read(tree, 9), c.ok);
        EXPECT_EQ(log.Contains("Fatal error while reading file. Header is invalid!"), !c.ok);
        // Every text stored once: "MyClass" and "x" ("Base" and "UInt8" are common).
        if (c.ok)
        {
            // "MyClass" takes 8 bytes with its null and "x" takes 2, however many children share
            // that name.
            EXPECT_EQ(tree.GetStrings().size(), 8u + 2u);
        }
    }
    for (int depth : {50, 51})
    {
        SCOPED_TRACE(depth);
        OldForm old;
        // Builds a chain in which each node but the last has one child. 50 levels are read, 51 are
        // refused.
        for (int i = 0; i < depth; ++i)
            old.Record("Node", "n", -1, i + 1 < depth ? 1 : 0);
        LogCapture log;
        TypeTree tree;
        EXPECT_EQ(old.Read(tree, 9), depth == 50);
    }
}

TEST_F(TypeTreeStoredForm, TruncatedOldFormFailsInsideTheData)
{
    OldForm old;
    old.Record("MyClass", "Base", 4, 1);
    old.Record("int", "m_A", 4, 0);
    // Goes from no bytes at all to one byte short, so cuts fall inside texts, inside numbers and
    // between the two records.
    for (size_t cut = 0; cut < old.bytes.size(); ++cut)
    {
        // Copied so the sanitizers see every read past the cut.
        std::vector<uint8_t> part(old.bytes.begin(), old.bytes.begin() + long(cut));
        const uint8_t* p = part.data();
        TypeTree tree;
        EXPECT_FALSE(tree.ReadStored(p, part.data() + part.size(), 9, false)) << cut;
    }
}

TEST_F(TypeTreeStoredForm, VersionPrefixedOldForm)
{
    OldForm old;
    // The leading word gives the version, so the record after it must be written in the version 3
    // layout.
    old.Int(3);
    old.Record("MyClass", "Base", 0, 0, 3);
    TypeTree tree;
    const uint8_t* p = old.bytes.data();
    EXPECT_TRUE(tree.ReadVersionedOldForm(p, old.bytes.data() + old.bytes.size(), false));
    EXPECT_STREQ(tree.Root().GetType(), "MyClass");

    const uint8_t* end = old.bytes.data();
    // Start and end are the same here, so there is not even a version word to read.
    p = end;
    EXPECT_FALSE(tree.ReadVersionedOldForm(p, end, false));
    // The tree held "MyClass" from the read before; the failed read must drop that and leave one
    // node and no strings.
    EXPECT_EQ(tree.GetNodes().size(), 1u);
    EXPECT_TRUE(tree.GetStrings().empty());
}
