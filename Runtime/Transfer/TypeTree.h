#pragma once
// How the data of one class is laid out when serialized: one node per field, in depth-first
// pre-order (every node is followed directly by its whole subtree), nested the way the class's
// transfer function visits its fields. There are no parent or child links: every navigation step
// is a scan over neighbouring depth bytes, done by TypeTreeIterator.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// One field. The same 24 bytes are the stored node of the blob form, so the layout is fixed.
struct TypeTreeNode
{
    uint16_t m_Version;
    uint8_t m_Depth;
    uint8_t m_IsArray;
    // String references: bit 31 set = offset into the common-string table, else into the
    // tree's own string buffer.
    uint32_t m_Type;
    uint32_t m_Name;
    int32_t m_ByteSize; // -1 when the size varies
    int32_t m_Index;    // -1 when the field has none
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "the node is also a stored record");

const uint32_t kCommonStringBit = 0x80000000u;
const uint32_t kNoFieldOffset = 0xFFFFFFFFu;
// Field offsets with this bit lie inside the second described range (a script instance).
const uint32_t kSecondRangeOffsetBit = 0x80000000u;

class TypeTree;

// Designates one node of a tree by index, so it stays valid while nodes are appended; the null
// iterator designates no node. Nothing here changes the tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, uint32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetIndex() const { return m_Index; }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Last() const;
    TypeTreeIterator Parent() const;
    // The element node "data" of an array field (field -> "Array" -> "size" -> "data").
    TypeTreeIterator ArrayElement() const;
    // Dotted path of field names, matched component by component; the first child matching a
    // component is the only one tried.
    TypeTreeIterator FindChild(const char* path) const;
    uint32_t ChildCount() const;

    // The reference does not survive an append to the tree.
    const TypeTreeNode& GetNode() const;
    const char* GetType() const;
    const char* GetName() const;
    uint32_t GetFieldOffset() const;

    // Appends " -> " and the ancestors' "name(type) " groups, root first, then this node's.
    void DescribePath(core::string& out) const;
    // Appends one line per node of the subtree, indented by depth with tabs.
    void DebugDump(core::string& out, int indent) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree;
    uint32_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);

    // Back to the single default root; the arrays keep their labels.
    void Reset();
    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }

    // Appends a child of `parent`, which must be the last node or one of its ancestors.
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);
    TypeTreeNode& GetNode(TypeTreeIterator it) { return m_Nodes[it.GetIndex()]; }
    void SetNodeType(TypeTreeIterator it, const char* text) { m_Nodes[it.GetIndex()].m_Type = InternString(text); }
    void SetNodeName(TypeTreeIterator it, const char* text) { m_Nodes[it.GetIndex()].m_Name = InternString(text); }
    // Records where the field lies in the object the tree was generated from.
    void SetFieldOffset(TypeTreeIterator it, uint32_t value);

    // Common strings give their table reference; other texts are stored once in the buffer.
    uint32_t InternString(const char* text);
    const char* GetText(uint32_t reference) const;

    void CopyNodeFields(TypeTreeIterator destination, TypeTreeIterator source);
    void CopySubtree(TypeTreeIterator destination, TypeTreeIterator source);
    // Copies the children of `source` whose positions lie in [first, last) under this root; with
    // copyRoot the source's own fields go to the root first. Then renumbers the whole tree.
    void CopyChildren(TypeTreeIterator source, uint32_t first, uint32_t last, bool copyRoot);
    void CopyChildren(TypeTreeIterator source);
    // Indices in depth-first order from `counter`; sizes as sums of the children, -1 for
    // variable-size nodes and arrays.
    void UpdateIndicesAndByteSizes(TypeTreeIterator it, int32_t& counter);

    // Stored forms in serialized files (TypeTreeStoredForms.cpp). Each reader fills a new tree,
    // moves `position` past what it consumed and answers false for data it cannot accept; `swap`
    // is set when the data has the other byte order.
    // The form the file format version stores: the blob for 10 and from 12 on, else the old form.
    [[nodiscard]] bool ReadStored(const uint8_t*& position, const uint8_t* end, int32_t fileVersion, bool swap);
    // The node array and string buffer as they lie in memory, after two 32-bit counts.
    [[nodiscard]] bool ReadBlob(const uint8_t*& position, const uint8_t* end, bool swap);
    // One record of the old recursive form into `node`, its children's records into new children.
    [[nodiscard]] bool ReadOldFormNode(TypeTreeIterator node, const uint8_t*& position, const uint8_t* end, int32_t fileVersion, bool swap);
    // The old form preceded by its own 32-bit version word.
    [[nodiscard]] bool ReadVersionedOldForm(const uint8_t*& position, const uint8_t* end, bool swap);
    // Appends the blob form; the tree itself stays in the machine's byte order.
    void WriteBlob(dynamic_array<uint8_t>& bytes, bool swap) const;

    // Dumps the tree to the console.
    void DebugPrint() const;
    core::string Dump() const;

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStrings() const { return m_Strings; }
    const dynamic_array<uint32_t>& GetFieldOffsets() const { return m_FieldOffsets; }
    // For the stored-form readers, which replace the whole arrays.
    dynamic_array<TypeTreeNode>& GetNodesForWriting() { return m_Nodes; }
    dynamic_array<char>& GetStringsForWriting() { return m_Strings; }

private:
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_Strings;
    dynamic_array<uint32_t> m_FieldOffsets;
};

// Equal subtrees: byte sizes, versions, names, type names, the 0x4000 alignment bit and the
// children pairwise. Array flags, indices, other meta bits and field offsets are not compared.
bool CompareTypeTrees(TypeTreeIterator a, TypeTreeIterator b);
// The same, with indices compared too.
bool CompareTypeTreesWithIndex(TypeTreeIterator a, TypeTreeIterator b);

// "PPtr<Texture2D>" -> "Texture2D"; empty for anything else, and for "PPtr<$...>".
core::string ExtractPPtrClassName(TypeTreeIterator it);
// "PPtr<$MyScript>" -> "MyScript"; empty otherwise.
core::string ExtractScriptPPtrClassName(TypeTreeIterator it);
