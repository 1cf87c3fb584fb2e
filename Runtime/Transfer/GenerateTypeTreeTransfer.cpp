/*
 * Describes a record's layout by adding a tree node for each transferred field. BeginTransfer
 * opens a node below the current one, and EndTransfer closes it and folds its size and alignment
 * mark into the parent, so the calls must nest and pair. Two arrays indexed by depth remember the
 * open node and the last child of each level. Sizes and versions have to be set while their node
 * is still current.
 */
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include <cstring>

GenerateTypeTreeTransfer::GenerateTypeTreeTransfer(TypeTree& tree, TransferInstructionFlags flags, void* objectAddress, int32_t objectSize)
    : TransferBase(flags), m_Tree(tree), m_Names(tree), m_ObjectStart(static_cast<char*>(objectAddress)), m_ObjectSize(objectSize)
{
}

void GenerateTypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    if (m_Current)
    {
        uint32_t parentFlags = m_Tree.GetNode(m_Current).m_MetaFlag;
        node = m_Tree.AddChildNode(m_Current);
        // Children inherit the parent's flags except the mark for aligned children: an earlier
        // sibling may have set it on the parent, and it says nothing about the new node.
        m_Tree.GetNode(node).m_MetaFlag = (metaFlags | parentFlags) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
    }
    else
    {
        node = m_Tree.Root();
        m_Tree.GetNode(node).m_MetaFlag = metaFlags;
    }
    const uint8_t depth = m_Tree.GetNode(node).m_Depth;
    m_OpenAtDepth[depth] = node.GetIndex();
    // Cleared so that Align, called before this node has a child, does not mark a child of an
    // earlier node at the same depth.
    m_LastChildAtDepth[depth] = kNoNode;
    if (depth > 0)
        m_LastChildAtDepth[depth - 1] = node.GetIndex();
    const uint32_t typeReference = m_Names.Intern(typeName, strlen(typeName));
    const uint32_t nameReference = m_Names.Intern(name, strlen(name));
    TypeTreeNode& n = m_Tree.GetNode(node);
    n.m_Type = typeReference;
    n.m_Name = nameReference;
    n.m_ByteSize = 0;
    // A skipped field uses up no number: counting from 0, three fields with the middle one ignored
    // get 0, -1 and 1.
    if ((n.m_MetaFlag & kIgnoreWithIndexFlag) && HasFlag(kIgnoreIndexedFieldsWhenGenerating))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;

    if (address != nullptr && m_ObjectStart != nullptr)
    {
        // Offsets are measured in 64 bits so that far-away temporaries never wrap into range.
        int64_t offset = static_cast<const char*>(address) - m_ObjectStart;
        int64_t secondOffset = m_SecondStart != nullptr ? static_cast<const char*>(address) - m_SecondStart : -1;
        // In an object of 64 bytes, an address 40 past its start gives offset 40. One outside both
        // ranges, such as a temporary's, leaves the node without an offset from here.
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree.SetFieldOffset(node, uint32_t(offset));
        else if (secondOffset >= 0 && secondOffset < m_SecondSize)
            m_Tree.SetFieldOffset(node, uint32_t(secondOffset) | kSecondRangeOffsetBit);
    }
    m_Current = node;
}

void GenerateTypeTreeTransfer::EndTransfer()
{
    TypeTreeIterator child = m_Current;
    if (!child)
        return;
    const uint8_t depth = m_Tree.GetNode(child).m_Depth;
    TypeTreeIterator parent = depth > 0 ? TypeTreeIterator(&m_Tree, m_OpenAtDepth[depth - 1]) : TypeTreeIterator();
    m_Current = parent;
    if (!parent)
        return;
    const TypeTreeNode& c = m_Tree.GetNode(child);
    int32_t childSize = c.m_ByteSize;
    bool childAligns = (c.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0;
    TypeTreeNode& p = m_Tree.GetNode(parent);
    // Sizes are plain sums without padding, so children of 1 and 4 bytes give 5. A size of -1
    // means variable and passes up as each parent closes.
    p.m_ByteSize = (p.m_ByteSize == -1 || childSize == -1) ? -1 : p.m_ByteSize + childSize;
    if (childAligns)
        p.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void GenerateTypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNode(m_Current).m_IsArray = 1;
    BeginTransfer("size", "int", &count, kNoTransferFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void GenerateTypeTreeTransfer::EndArrayTransfer()
{
    // Replaces the sum of the count and the element before the close, so that the enclosing node
    // becomes variable too.
    m_Tree.GetNode(m_Current).m_ByteSize = -1;
    EndTransfer();
}

void GenerateTypeTreeTransfer::SetVersion(int version)
{
    if (m_Current)
        m_Tree.GetNode(m_Current).m_Version = uint16_t(version);
}

void GenerateTypeTreeTransfer::SetCurrentByteSize(int32_t size)
{
    if (m_Current)
        m_Tree.GetNode(m_Current).m_ByteSize = size;
}

void GenerateTypeTreeTransfer::Align()
{
    if (!m_Current)
        return;
    const uint32_t lastChild = m_LastChildAtDepth[m_Tree.GetNode(m_Current).m_Depth];
    if (lastChild == kNoNode)
        return;
    m_Tree.GetNode(TypeTreeIterator(&m_Tree, lastChild)).m_MetaFlag |= kAlignBytesFlag;
    m_Tree.GetNode(m_Current).m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void GenerateTypeTreeTransfer::TransferPPtrInstanceID(InstanceID& id)
{
    // The locals lend their types to the two child nodes; the value of id is not consulted.
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", kHideInEditorMask);
    Transfer(pathID, "m_PathID", kHideInEditorMask);
}

void GenerateTypeTreeTransfer::TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    m_Tree.GetNode(m_Current).m_IsArray = 1;
    BeginTransfer("size", "int", nullptr, kNoTransferFlags);
    SetCurrentByteSize(4);
    EndTransfer();
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    m_Tree.GetNode(m_Current).m_ByteSize = -1;
    EndTransfer();
    // Runs after the node is closed, when it is its parent's last child; before the close it would
    // mark the "data" node instead.
    Align();
}
