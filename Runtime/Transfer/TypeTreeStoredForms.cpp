// The two forms in which serialized files store a type tree: the flat blob (the node array and the
// string buffer as they lie in memory) and the older recursive form, one record per node with its
// names written out. Stored trees come from files, so both readers accept only trees the rest of
// the engine can walk safely: every string reference resolves, depths describe one tree.
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Transfer/TypeTreeStringInterner.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Core/Utilities/BoundedByteReader.h"
#include <cstring>

namespace
{
// Equal to sizeof(TypeTreeNode), which the header asserts, so whole records can be copied with
// memcpy.
const uint32_t kBlobNodeSize = 24;
// Old form: a record may have at most this many children and lie at most this deep (root = 1).
const int32_t kMaxOldFormChildCount = 5000;
const int32_t kMaxOldFormNesting = 50;

inline uint16_t Swap16(uint16_t v) { return EndianSwapped(v); }
inline uint32_t Swap32(uint32_t v) { return EndianSwapped(v); }

// Depth and array flag are single bytes and have no byte order. Swapping twice restores the node,
// so reading and writing share this function.
void SwapNode(TypeTreeNode& node)
{
    node.m_Version = Swap16(node.m_Version);
    node.m_Type = Swap32(node.m_Type);
    node.m_Name = Swap32(node.m_Name);
    node.m_ByteSize = int32_t(Swap32(uint32_t(node.m_ByteSize)));
    node.m_Index = int32_t(Swap32(uint32_t(node.m_Index)));
    node.m_MetaFlag = Swap32(node.m_MetaFlag);
}

bool IsValidStringReference(uint32_t reference, uint32_t stringBufferSize)
{
    // With an empty string buffer only references into the common table pass.
    if (reference & kCommonStringBit)
        return (reference & ~kCommonStringBit) < kCommonStringsTableSize;
    return reference < stringBufferSize;
}

// The blob's nodes and strings, checked in place before the tree is touched: a first node at depth
// 0, every later node below it and at most one level deeper than its predecessor, string
// references inside the buffer or the common table, and a buffer whose last text is terminated.
bool IsValidBlob(const uint8_t* nodes, uint32_t nodeCount, const uint8_t* strings, uint32_t stringSize, bool swap)
{
    if (nodeCount == 0)
        return false;
    // Checking the last byte is enough: a text starting anywhere in the buffer ends there at the
    // latest.
    if (stringSize != 0 && strings[stringSize - 1] != 0)
        return false;
    uint8_t previousDepth = 0;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        TypeTreeNode node;
        // Copied out because the bytes may lie at any address, not just one aligned for the
        // struct.
        memcpy(&node, nodes + uint64_t(i) * kBlobNodeSize, kBlobNodeSize);
        if (swap)
            SwapNode(node);
        // Depths 0, 1, 2, 1 pass; 0, 2 skips a level and 0, 1, 0 has a second root, so both are
        // refused. The walking code relies on this, as depths are its only links.
        if (i == 0 ? node.m_Depth != 0 : (node.m_Depth == 0 || node.m_Depth > previousDepth + 1))
            return false;
        if (!IsValidStringReference(node.m_Type, stringSize) || !IsValidStringReference(node.m_Name, stringSize))
            return false;
        previousDepth = node.m_Depth;
    }
    return true;
}

template<bool kSwap>
class OldFormReader
{
public:
    OldFormReader(TypeTree& tree, const uint8_t* position, const uint8_t* end, int32_t version)
        : m_Tree(tree), m_Cursor(position, end), m_Version(version), m_Names(tree) {}

    // The children's records follow their parent's directly, so the recursion meets them in the
    // same pre-order in which AddChildNode must append them.
    bool ReadRecord(TypeTreeIterator node, int32_t nesting)
    {
        const char* type;
        const char* name;
        size_t length;
        if (!m_Cursor.ReadText(type, length))
            return false;
        uint32_t typeReference = Intern(type, length);
        // Both spellings end as one table entry, which matters because TextsEqual compares common
        // strings by address. Only types are mapped; a field name with such a text stays as it is.
        if (typeReference == (kCommonStringBit | CommonStringOffset("SInt32")))
            typeReference = kCommonStringBit | CommonStringOffset("int");
        else if (typeReference == (kCommonStringBit | CommonStringOffset("UInt32")))
            typeReference = kCommonStringBit | CommonStringOffset("unsigned int");
        if (!m_Cursor.ReadText(name, length))
            return false;
        uint32_t nameReference = Intern(name, length);

        // These values stand for what a version leaves out: version 3 stores neither index nor
        // meta flags, so its nodes get -1 and 0.
        int32_t byteSize = 0, index = -1, arrayFlag = 0, version = 0, childCount = 0;
        uint32_t metaFlags = 0;
        m_Cursor.Read(byteSize);
        if (m_Version == 2)
            m_Cursor.Skip(4);
        if (m_Version != 3)
            m_Cursor.Read(index);
        m_Cursor.Read(arrayFlag);
        m_Cursor.Read(version);
        if (m_Version != 3)
            m_Cursor.Read(metaFlags);
        m_Cursor.Read(childCount);
        // Asked once for the whole group, before anything is stored in the node.
        if (m_Cursor.Failed())
            return false;

        // The reference must not be used after the child loop starts, as appending nodes can move
        // the array.
        TypeTreeNode& stored = m_Tree.GetNode(node);
        stored.m_Type = typeReference;
        stored.m_Name = nameReference;
        stored.m_ByteSize = byteSize;
        stored.m_Index = index;
        stored.m_IsArray = uint8_t(arrayFlag & 0xFF);
        stored.m_Version = uint16_t(version & 0xFFFF);
        stored.m_MetaFlag = metaFlags;

        // Bounds the recursion and the nodes one record can ask for: nesting 50 and 5000 children
        // pass, 51 or 5001 do not. The node's own fields are already stored by then.
        if (nesting > kMaxOldFormNesting || childCount < 0 || childCount > kMaxOldFormChildCount)
        {
            ErrorString("Fatal error while reading file. Header is invalid!");
            return false;
        }
        // A failure further down ends the whole read and leaves the nodes added so far in the
        // tree.
        for (int32_t i = 0; i < childCount; ++i)
            if (!ReadRecord(m_Tree.AddChildNode(node), nesting + 1))
                return false;
        return true;
    }

    const uint8_t* Position() const { return m_Cursor.Position(); }

private:
    uint32_t Intern(const char* text, size_t length) { return m_Names.Intern(text, length); }

    TypeTree& m_Tree;
    BoundedByteReader<kSwap> m_Cursor;
    int32_t m_Version;
    // A tree of many distinct names reads in linear time.
    TypeTreeStringInterner m_Names;
};

template<bool kSwap>
bool ReadOldForm(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position, const uint8_t* end, int32_t version)
{
    OldFormReader<kSwap> reader(tree, position, end, version);
    bool ok = reader.ReadRecord(node, 1);
    // Handed back on failure too, so the caller's position then shows how far the cursor got.
    position = reader.Position();
    return ok;
}
}

bool TypeTree::ReadStored(const uint8_t*& position, const uint8_t* end, int32_t fileVersion, bool swap)
{
    if (fileVersion == 10 || fileVersion > 11)
        return ReadBlob(position, end, swap);
    return ReadOldFormNode(Root(), position, end, fileVersion, swap);
}

bool TypeTree::ReadBlob(const uint8_t*& position, const uint8_t* end, bool swap)
{
    // The order of the tests matters: a negative difference cast to unsigned would look like
    // plenty of data.
    if (end < position || uint64_t(end - position) < 8)
        return false;
    uint32_t nodeCount, stringSize;
    memcpy(&nodeCount, position, 4);
    memcpy(&stringSize, position + 4, 4);
    if (swap)
    {
        nodeCount = Swap32(nodeCount);
        stringSize = Swap32(stringSize);
    }
    // From here the caller's position is past the counts, even if a check below refuses the blob.
    position += 8;
    // 64-bit: 24 * N + S cannot wrap.
    uint64_t nodeBytes = uint64_t(nodeCount) * kBlobNodeSize;
    // Two nodes and 10 string bytes need 58 bytes after the counts. Holding this before
    // IsValidBlob runs is what keeps its reads inside the data.
    if (uint64_t(end - position) < nodeBytes + stringSize)
        return false;
    const uint8_t* nodes = position;
    const uint8_t* strings = position + nodeBytes;
    if (!IsValidBlob(nodes, nodeCount, strings, stringSize, swap))
        return false;

    if (nodeCount > m_Nodes.capacity())
        m_Nodes.reserve(nodeCount);
    m_Nodes.resize_uninitialized(nodeCount);
    if (stringSize > m_Strings.capacity())
        m_Strings.reserve(stringSize);
    m_Strings.resize_uninitialized(stringSize);
    memcpy(m_Nodes.data(), nodes, nodeBytes);
    // memcpy must not get a null pointer even for zero bytes, which an empty array's data() could
    // be.
    if (stringSize != 0)
        memcpy(m_Strings.data(), strings, stringSize);
    position = strings + stringSize;
    // Done after the copy, when the nodes are aligned in the tree's own array. The strings are
    // single bytes and need no swap.
    if (swap)
        for (TypeTreeNode& node : m_Nodes)
            SwapNode(node);
    return true;
}

bool TypeTree::ReadOldFormNode(TypeTreeIterator node, const uint8_t*& position, const uint8_t* end, int32_t fileVersion, bool swap)
{
    if (end < position)
        return false;
    return swap ? ReadOldForm<true>(*this, node, position, end, fileVersion) : ReadOldForm<false>(*this, node, position, end, fileVersion);
}

bool TypeTree::ReadVersionedOldForm(const uint8_t*& position, const uint8_t* end, bool swap)
{
    if (position >= end || uint64_t(end - position) < 4)
    {
        // Without a version word the tree is left as a single default root, whatever it held
        // before.
        Reset();
        return false;
    }
    uint32_t version;
    memcpy(&version, position, 4);
    if (swap)
        version = Swap32(version);
    position += 4;
    return ReadOldFormNode(Root(), position, end, int32_t(version), swap);
}

// Writes what ReadBlob reads: two counts, the nodes, the strings. Field offsets are not part of
// the form, so they do not survive a round trip.
void TypeTree::WriteBlob(dynamic_array<uint8_t>& bytes, bool swap) const
{
    uint32_t nodeCount = uint32_t(m_Nodes.size());
    uint32_t stringSize = uint32_t(m_Strings.size());
    // Kept as an offset, not a pointer, because the reserve below may move the bytes already
    // there.
    size_t start = bytes.size();
    // Three nodes and 20 string bytes add 8 + 72 + 20 = 100 bytes.
    size_t needed = start + 8 + size_t(nodeCount) * kBlobNodeSize + stringSize;
    if (needed > bytes.capacity())
        bytes.reserve(needed);
    bytes.resize_uninitialized(needed);
    uint8_t* out = bytes.data() + start;
    uint32_t counts[2] = {swap ? Swap32(nodeCount) : nodeCount, swap ? Swap32(stringSize) : stringSize};
    memcpy(out, counts, 8);
    out += 8;
    for (uint32_t i = 0; i < nodeCount; ++i, out += kBlobNodeSize)
    {
        // Swapped in a copy, so the tree's own node is untouched.
        TypeTreeNode node = m_Nodes[i];
        if (swap)
            SwapNode(node);
        memcpy(out, &node, kBlobNodeSize);
    }
    if (stringSize != 0)
        memcpy(out, m_Strings.data(), stringSize);
}
