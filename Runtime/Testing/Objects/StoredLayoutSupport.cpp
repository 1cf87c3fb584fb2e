/*
 * Captures an object as a type tree plus bytes, reads that pair back into another object, and
 * compares or prints trees. Store fills the StoredObject that SafeRead consumes, so the stored
 * tree and not the target's own layout drives the read.
 */
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include <cstdio>
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"

namespace storedlayout
{
void Store(Object& source, StoredObject& stored)
{
    GenerateObjectTypeTree(source, stored.tree);
    WriteObjectToByteArray(source, stored.bytes);
}

bool SafeRead(const StoredObject& stored, Object& target)
{
    SafeBinaryRead transfer;
    uint64_t size = stored.bytes.size();
    CachedReader& reader = transfer.Init(stored.tree.Root(), 0, size, kIgnoreHierarchyLinks, target.GetMemoryLabel());
    ByteArrayCacheReader source(stored.bytes);
    reader.InitRead(source, 0, size);
    // Clears the target before the read, so that values it held earlier are not mistaken for ones
    // that were read.
    target.Reset();
    transfer.ReadObject(target);
    // The error state is taken before End closes the transfer.
    bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}

bool SameFields(const TypeTree& a, const TypeTree& b)
{
    // With equal child counts the paired walk below reaches the end of both lists together, so no
    // field goes uncompared.
    if (a.Root().ChildCount() != b.Root().ChildCount())
        return false;
    TypeTreeIterator x = a.Root().Children();
    TypeTreeIterator y = b.Root().Children();
    for (; !x.IsNull() && !y.IsNull(); x = x.Next(), y = y.Next())
        if (!CompareTypeTrees(x, y))
            return false;
    return true;
}

namespace
{
void DescribeNode(TypeTreeIterator node, int depth, std::string& out)
{
    // A four-byte float named x at depth 1, with no flags and version 1, gives two spaces and then
    // "x:float 4". Children follow their parent, one level deeper.
    const TypeTreeNode& n = node.GetNode();
    char line[64];
    out.append(size_t(2 * depth), ' ');
    out += node.GetName();
    out += ':';
    out += node.GetType();
    snprintf(line, sizeof(line), " %d", int(n.m_ByteSize));
    out += line;
    if (n.m_MetaFlag != 0)
    {
        snprintf(line, sizeof(line), " flags=0x%X", unsigned(n.m_MetaFlag));
        out += line;
    }
    if (n.m_Version != 1)
    {
        snprintf(line, sizeof(line), " v=%d", int(n.m_Version));
        out += line;
    }
    if (n.m_IsArray)
        out += " array";
    out += '\n';
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        DescribeNode(child, depth + 1, out);
}
}

std::string DescribeTree(const TypeTree& tree)
{
    std::string out;
    DescribeNode(tree.Root(), 0, out);
    return out;
}
}
