/*
 * Builds, walks, copies, compares and prints the flat node array that describes a serialized
 * layout. An iterator is a tree pointer and an index, and its steps find relatives by scanning
 * depths forwards or backwards. Building appends at the end of the array, so a child has to be
 * added while its parent is still on the last branch. Copying walks a source while appending to
 * the destination and interns each text again, since string references mean nothing outside their
 * own tree. Field offsets sit in a separate array keyed by a node's m_Index, not by its position.
 */
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/CommonStrings.h"
#include <cstring>

// Type and name start as reference 0, which reads as empty only while the string buffer is empty
// and as the buffer's first text afterwards, so a new node needs both set.
static TypeTreeNode DefaultNode(uint8_t depth)
{
    return TypeTreeNode{1, depth, 0, 0, 0, -1, -1, 0};
}

// ---- TypeTreeIterator ---------------------------------------------------------------------------

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    // Needs a non-null iterator, as m_Tree is used unchecked; GetType, GetName and GetFieldOffset
    // come through here and share that precondition.
    return m_Tree->GetNodes()[m_Index];
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint32_t next = m_Index + 1;
    // In pre-order a first child can only be the very next node, so one depth test decides. With
    // depths 0, 1, 2, 1 node 1 has node 2 as its child, while node 2 has none.
    if (next < nodes.size() && nodes[next].m_Depth == nodes[m_Index].m_Depth + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint8_t depth = nodes[m_Index].m_Depth;
    for (uint32_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        // Deeper nodes are descendants and are passed over; a shallower one means the parent's
        // subtree has ended. With depths 0, 1, 2, 2, 1 the scan from node 1 passes nodes 2 and 3
        // and stops at node 4.
        if (nodes[i].m_Depth == depth)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Depth < depth)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    // Starts from this node, so a node without later siblings is its own result.
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); next; next = next.Next())
        it = next;
    return it;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint8_t depth = nodes[m_Index].m_Depth;
    if (depth == 0)
        return TypeTreeIterator();
    // The test comes before the decrement, so the scan starts at the node before this one and ends
    // after node 0 without wrapping. The nearest earlier node one level up is the parent.
    for (uint32_t i = m_Index; i-- > 0;)
        if (nodes[i].m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::ArrayElement() const
{
    // Needs no checks between the steps, because Children() and Next() of a null iterator are null
    // again.
    TypeTreeIterator array = Children();
    TypeTreeIterator size = array.Children();
    return size.Next();
}

uint32_t TypeTreeIterator::ChildCount() const
{
    uint32_t count = 0;
    for (TypeTreeIterator child = Children(); child; child = child.Next())
        ++count;
    return count;
}

TypeTreeIterator TypeTreeIterator::FindChild(const char* path) const
{
    const char* dot = strchr(path, '.');
    size_t length = dot != nullptr ? size_t(dot - path) : strlen(path);
    for (TypeTreeIterator child = Children(); child; child = child.Next())
    {
        const char* name = child.GetName();
        // The second test demands the whole name: component "ab" must not match a field "abc".
        // Reading name[length] stays inside the name, since the first `length` characters have
        // just matched.
        if (strncmp(name, path, length) == 0 && name[length] == 0)
            return dot != nullptr ? child.FindChild(dot + 1) : child;
    }
    return TypeTreeIterator();
}

const char* TypeTreeIterator::GetType() const
{
    return m_Tree->GetText(GetNode().m_Type);
}

const char* TypeTreeIterator::GetName() const
{
    return m_Tree->GetText(GetNode().m_Name);
}

uint32_t TypeTreeIterator::GetFieldOffset() const
{
    int32_t index = GetNode().m_Index;
    const dynamic_array<uint32_t>& offsets = m_Tree->GetFieldOffsets();
    // The offset array reaches only as far as the highest index ever set, so an index beyond it
    // counts as unset, like -1.
    return index >= 0 && uint32_t(index) < offsets.size() ? offsets[uint32_t(index)] : kNoFieldOffset;
}

void TypeTreeIterator::DescribePath(core::string& out) const
{
    TypeTreeIterator parent = Parent();
    if (parent)
    {
        // Written before the recursion, so all arrows come ahead of the groups: a node at depth 2
        // gives " ->  -> a(A) b(B) c(C) ".
        out += " -> ";
        parent.DescribePath(out);
    }
    out += GetName();
    out += "(";
    out += GetType();
    out += ") ";
}

void TypeTreeIterator::DebugDump(core::string& out, int indent) const
{
    const TypeTreeNode& node = GetNode();
    out.append(size_t(indent), '\t');
    out += GetName();
    out += " Type:";
    out += GetType();
    out += FormatString(" ByteSize:%d MetaFlag:%d", node.m_ByteSize, int32_t(node.m_MetaFlag));
    if (node.m_IsArray)
        out += " IsArray";
    out += FormatString(" (node index: %u)\n", m_Index);
    for (TypeTreeIterator child = Children(); child; child = child.Next())
        child.DebugDump(out, indent + 1);
}

// ---- TypeTree -----------------------------------------------------------------------------------

TypeTree::TypeTree(MemLabelIdentifier label)
    : m_Nodes(label), m_Strings(label), m_FieldOffsets(label)
{
    // Node 0 has to exist from the start, because Root() hands out index 0 unchecked and the copy
    // functions write to it.
    m_Nodes.push_back(DefaultNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Strings.clear();
    m_FieldOffsets.clear();
    m_Nodes.push_back(DefaultNode(0));
}

TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    uint8_t parentDepth = m_Nodes[parent.GetIndex()].m_Depth;
    // At depth 255 the increment below would wrap to 0, and the new node would read as a second
    // root.
    AssertMsg(parentDepth < 255, "Type tree nesting exceeds 255 levels");
    // The depth is the only link to the parent. After depths 0, 1 a child added to node 0 gets
    // depth 1; a further node of depth 2 would then belong to that new child, no longer to node 1.
    m_Nodes.push_back(DefaultNode(uint8_t(parentDepth + 1)));
    return TypeTreeIterator(this, uint32_t(m_Nodes.size() - 1));
}

void TypeTree::SetFieldOffset(TypeTreeIterator it, uint32_t value)
{
    // Offsets are filed under m_Index, so the node must have its index before this call; without
    // one the value is dropped.
    int32_t index = m_Nodes[it.GetIndex()].m_Index;
    if (index < 0)
        return;
    size_t needed = size_t(index) + 1;
    if (needed > m_FieldOffsets.size())
    {
        // Grows to at least twice the capacity, so that setting offsets one after another does not
        // reallocate each time: capacity 4 and index 4 need 5 entries and reserve 8.
        if (needed > m_FieldOffsets.capacity())
            m_FieldOffsets.reserve(needed > 2 * m_FieldOffsets.capacity() ? needed : 2 * m_FieldOffsets.capacity());
        // Indices skipped on the way read as having no offset.
        m_FieldOffsets.resize_initialized(needed, kNoFieldOffset);
    }
    m_FieldOffsets[size_t(index)] = value;
}

uint32_t TypeTree::InternString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return kCommonStringBit | uint32_t(common - TypeTreeCommonStrings);
    size_t length = strlen(text);
    const char* buffer = m_Strings.data();
    size_t size = m_Strings.size();
    for (size_t offset = 0; offset < size;)
    {
        const char* candidate = buffer + offset;
        // Limited to the bytes that remain, so a last text without its null cannot lead the scan
        // out of the buffer.
        size_t candidateLength = strnlen(candidate, size - offset);
        if (candidateLength == length && memcmp(candidate, text, length) == 0)
            return uint32_t(offset);
        offset += candidateLength + 1;
    }
    uint32_t reference = uint32_t(size);
    size_t needed = size + length + 1;
    // May move the buffer `text` is copied from, were it this one; a text passed by its own stored
    // entry has already been found by the scan and never gets here.
    if (needed > m_Strings.capacity())
        m_Strings.reserve(needed > 2 * m_Strings.capacity() ? needed : 2 * m_Strings.capacity());
    m_Strings.resize_uninitialized(needed);
    memcpy(m_Strings.data() + size, text, length + 1);
    return reference;
}

// A result in the tree's own buffer lasts only until the next interned text makes that buffer
// grow.
const char* TypeTree::GetText(uint32_t reference) const
{
    if (reference & kCommonStringBit)
    {
        uint32_t offset = reference & ~kCommonStringBit;
        return offset < kCommonStringsTableSize ? TypeTreeCommonStrings + offset : "";
    }
    // Texts never set (or out of range, from a damaged stored tree) read as empty.
    if (reference >= m_Strings.size())
        return "";
    return m_Strings.data() + reference;
}

void TypeTree::CopyNodeFields(TypeTreeIterator destination, TypeTreeIterator source)
{
    // Copy the record first: interning may grow our own arrays, and source may be this tree.
    TypeTreeNode from = source.GetNode();
    uint32_t type = InternString(source.GetType());
    uint32_t name = InternString(source.GetName());
    // The depth is not copied, as it belongs to the destination's place in its own tree.
    TypeTreeNode& to = m_Nodes[destination.GetIndex()];
    to.m_Type = type;
    to.m_Name = name;
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_IsArray = from.m_IsArray;
    to.m_Version = from.m_Version;
    to.m_MetaFlag = from.m_MetaFlag;
}

void TypeTree::CopySubtree(TypeTreeIterator destination, TypeTreeIterator source)
{
    CopyNodeFields(destination, source);
    // Each child's subtree is finished before the next child is added, which keeps `destination`
    // an ancestor of the last node, as AddChildNode requires. Depths follow from the destination,
    // not from the source.
    for (TypeTreeIterator child = source.Children(); child; child = child.Next())
        CopySubtree(AddChildNode(destination), child);
}

void TypeTree::CopyChildren(TypeTreeIterator source, uint32_t first, uint32_t last, bool copyRoot)
{
    if (copyRoot)
        CopyNodeFields(Root(), source);
    uint32_t position = 0;
    // Positions count direct children only, from 0: [1, 3) takes the second and third. The copies
    // go behind children the root already has.
    for (TypeTreeIterator child = source.Children(); child; child = child.Next(), ++position)
        if (position >= first && position < last)
            CopySubtree(AddChildNode(Root()), child);
    // A root left without children keeps this -1, even if copyRoot brought another size; otherwise
    // the pass below replaces it.
    m_Nodes[0].m_ByteSize = -1;
    int32_t counter = 0;
    UpdateIndicesAndByteSizes(Root(), counter);
}

// Only appends: the root's fields stay as they are, and the copied nodes keep the indices and
// sizes they had in the source.
void TypeTree::CopyChildren(TypeTreeIterator source)
{
    for (TypeTreeIterator child = source.Children(); child; child = child.Next())
        CopySubtree(AddChildNode(Root()), child);
}

void TypeTree::UpdateIndicesAndByteSizes(TypeTreeIterator it, int32_t& counter)
{
    uint32_t index = it.GetIndex();
    m_Nodes[index].m_Index = counter++;
    TypeTreeIterator child = it.Children();
    bool variable = false;
    if (child)
    {
        int32_t size = 0;
        for (; child; child = child.Next())
        {
            // Has to run before the child's size is read, since that size may itself be a new sum.
            UpdateIndicesAndByteSizes(child, counter);
            int32_t childSize = m_Nodes[child.GetIndex()].m_ByteSize;
            if (childSize == -1)
                variable = true;
            else if (!variable)
                size += childSize;
        }
        m_Nodes[index].m_ByteSize = size;
    }
    // Children of 4 and 12 bytes give 16, but 4 and -1 give -1. An array gets -1 even with
    // fixed-size children, and that carries up to every ancestor. A leaf that is no array keeps
    // the size it was given.
    if (variable || m_Nodes[index].m_IsArray)
        m_Nodes[index].m_ByteSize = -1;
}

core::string TypeTree::Dump() const
{
    core::string out;
    Root().DebugDump(out, 0);
    return out;
}

void TypeTree::DebugPrint() const
{
    PrintConsole("%s\n", Dump().c_str());
}

// ---- Comparison and reference names -------------------------------------------------------------

static bool TextsEqual(const char* a, const char* b)
{
    // Two common strings are equal only when they are the same table entry.
    if (IsCommonString(a) && IsCommonString(b))
        return a == b;
    return strcmp(a, b) == 0;
}

static bool NodesEqual(TypeTreeIterator a, TypeTreeIterator b, bool withIndex)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version)
        return false;
    if (withIndex && na.m_Index != nb.m_Index)
        return false;
    if (!TextsEqual(a.GetName(), b.GetName()) || !TextsEqual(a.GetType(), b.GetType()))
        return false;
    // The exclusive or leaves the bits in which the flags differ, and only 0x4000 counts: 0x4001
    // and 0x4000 match, 0x4000 and 0 do not.
    return ((na.m_MetaFlag ^ nb.m_MetaFlag) & 0x4000u) == 0;
}

// Nodes are stored parent first, each followed by its children's subtrees in order, and a node is
// never more than one level below the one before it: the sequence of a subtree's nodes with their
// depths below its root gives its shape completely. Two subtrees are therefore equal when that
// sequence matches node for node, which one pass checks; walking the children level by level
// instead went over every subtree again at each level above it.
static bool CompareNodes(TypeTreeIterator a, TypeTreeIterator b, bool withIndex)
{
    const dynamic_array<TypeTreeNode>& nodesA = a.GetTree()->GetNodes();
    const dynamic_array<TypeTreeNode>& nodesB = b.GetTree()->GetNodes();
    const uint32_t startA = a.GetIndex();
    const uint32_t startB = b.GetIndex();
    const int rootDepthA = nodesA[startA].m_Depth;
    const int rootDepthB = nodesB[startB].m_Depth;
    for (uint32_t offset = 0;; ++offset)
    {
        const uint32_t ia = startA + offset;
        const uint32_t ib = startB + offset;
        // A subtree ends at the first node no deeper than its root. Offset 0 is exempt, because
        // the root itself would meet that test.
        const bool endA = ia >= nodesA.size() || (offset != 0 && nodesA[ia].m_Depth <= rootDepthA);
        const bool endB = ib >= nodesB.size() || (offset != 0 && nodesB[ib].m_Depth <= rootDepthB);
        // Both must end at the same offset, otherwise one subtree has nodes the other lacks.
        if (endA || endB)
            return endA && endB;
        // Depths are taken relative to each root, so subtrees at different levels of their trees
        // can be equal.
        if (nodesA[ia].m_Depth - rootDepthA != nodesB[ib].m_Depth - rootDepthB)
            return false;
        if (!NodesEqual(TypeTreeIterator(a.GetTree(), ia), TypeTreeIterator(b.GetTree(), ib), withIndex))
            return false;
    }
}

bool CompareTypeTrees(TypeTreeIterator a, TypeTreeIterator b)
{
    return CompareNodes(a, b, false);
}

bool CompareTypeTreesWithIndex(TypeTreeIterator a, TypeTreeIterator b)
{
    return CompareNodes(a, b, true);
}

static core::string ExtractBetween(const char* type, const char* prefix)
{
    size_t prefixLength = strlen(prefix);
    size_t length = strlen(type);
    // The length test also keeps the subtraction below from wrapping. "PPtr<Texture2D>" has 15
    // characters, and 15 - 5 - 1 leaves the 9 of the class name.
    if (strncmp(type, prefix, prefixLength) != 0 || length <= prefixLength)
        return core::string(kMemString);
    // The last character (the closing ">") is dropped whatever it is.
    return core::string(type + prefixLength, length - prefixLength - 1, kMemString);
}

core::string ExtractPPtrClassName(TypeTreeIterator it)
{
    const char* type = it.GetType();
    // Without the '$' test "PPtr<$MyScript>" would give "$MyScript"; that form belongs to
    // ExtractScriptPPtrClassName.
    if (strncmp(type, "PPtr<", 5) != 0 || type[5] == 0 || type[5] == '$')
        return core::string(kMemString);
    return ExtractBetween(type, "PPtr<");
}

core::string ExtractScriptPPtrClassName(TypeTreeIterator it)
{
    return ExtractBetween(it.GetType(), "PPtr<$");
}
