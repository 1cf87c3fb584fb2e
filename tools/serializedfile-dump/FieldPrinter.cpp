/*
 * Walks a type tree and a byte buffer side by side and prints each value as it is reached.
 * PrintFieldValues hands the root's children to one walker, so a single read position runs through
 * all fields in stored order. Walk chooses between string, array, basic value and group, and
 * recurses for the last; arrays call back into it for their elements. Quiet walks move the
 * position exactly as printing ones do, and once the truncation flag is set nothing more is
 * walked.
 */
#include "tools/serializedfile-dump/FieldPrinter.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
class FieldWalker
{
public:
    FieldWalker(const uint8_t* bytes, size_t size, uint32_t maxElements) : m_Bytes(bytes), m_Size(size), m_MaxElements(maxElements) {}

    // `label` replaces the node's name (array elements print their index); quiet walks without
    // printing, to step over elements past the printed ones.
    void Walk(TypeTreeIterator node, const char* label, int indent, bool quiet)
    {
        if (m_Truncated)
            return;
        const TypeTreeNode& n = node.GetNode();
        const char* type = node.GetType();
        // Tested before the general cases: a string node is a group around a character array and
        // would otherwise print one line per character.
        if (strcmp(type, "string") == 0 && node.Children() && node.Children().GetNode().m_IsArray)
            WalkString(node, label, indent, quiet);
        else if (n.m_IsArray)
            WalkArray(node, label, indent, quiet);
        else if (!node.Children())
            WalkBasic(type, n.m_ByteSize, label, indent, quiet);
        else
        {
            if (!quiet)
                printf("%*s%s (%s)\n", indent * 2, "", label, type);
            for (TypeTreeIterator child = node.Children(); child; child = child.Next())
                Walk(child, child.GetName(), indent + 1, quiet);
        }
        // Rounds up to a multiple of 4 counted from the start of the buffer: 5 becomes 8, and 8
        // stays 8.
        if (n.m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
    }

private:
    bool Take(size_t count, const uint8_t*& out)
    {
        if (m_Truncated || count > m_Size - m_Position)
        {
            // Printed in quiet walks too, but only once, since the flag is set right after.
            if (!m_Truncated)
                printf("<truncated>\n");
            m_Truncated = true;
            return false;
        }
        out = m_Bytes + m_Position;
        m_Position += count;
        return true;
    }
    bool TakeCount(int32_t& count)
    {
        const uint8_t* p;
        if (!Take(4, p))
            return false;
        memcpy(&count, p, 4);
        // A negative count sets the same flag as running out of bytes, because the position of
        // everything after it is unknown.
        return count >= 0 || (printf("<negative count %d>\n", count), m_Truncated = true, false);
    }

    void WalkString(TypeTreeIterator node, const char* label, int indent, bool quiet)
    {
        int32_t count = 0;
        const uint8_t* text = nullptr;
        if (!TakeCount(count) || !Take(size_t(count), text))
            return;
        // The text has no terminator in the buffer, so the precision bounds the print.
        if (!quiet)
            printf("%*s%s \"%.*s\"\n", indent * 2, "", label, int(count), reinterpret_cast<const char*>(text));
        // Walk never visits the array child of a string, so its alignment is applied here. A
        // 5-byte text after its 4-byte count ends at 9 and moves on to 12.
        if (node.Children().GetNode().m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
    }

    void WalkArray(TypeTreeIterator node, const char* label, int indent, bool quiet)
    {
        int32_t count = 0;
        if (!TakeCount(count))
            return;
        // The array's first child describes the count, already read above; its sibling describes
        // every element.
        TypeTreeIterator element = node.Children() ? node.Children().Next() : TypeTreeIterator();
        if (!quiet)
            printf("%*s%s (%d elements)\n", indent * 2, "", label, count);
        if (!element)
            return;
        char index[24];
        for (int32_t i = 0; i < count && !m_Truncated; ++i)
        {
            // Elements past the limit are still walked, since their sizes can vary and the next
            // field starts after the last one. With a limit of 16 and 20 elements, 0 to 15 print,
            // one "..." follows, and 16 to 19 pass quietly.
            bool hidden = quiet || uint32_t(i) >= m_MaxElements;
            if (!quiet && uint32_t(i) == m_MaxElements)
                printf("%*s...\n", (indent + 1) * 2, "");
            snprintf(index, sizeof(index), "[%d]", i);
            Walk(element, index, indent + 1, hidden);
        }
    }

    void WalkBasic(const char* type, int32_t byteSize, const char* label, int indent, bool quiet)
    {
        const uint8_t* p = nullptr;
        // Take runs before quiet is tested, so a hidden value still moves the position. A size of
        // zero or less consumes nothing.
        if (byteSize <= 0 || !Take(size_t(byteSize), p) || quiet)
            return;
        printf("%*s%s ", indent * 2, "", label);
        PrintValue(type, p, size_t(byteSize));
        printf("\n");
    }

    static void PrintValue(const char* type, const uint8_t* p, size_t size)
    {
        auto is = [type](const char* name) { return strcmp(type, name) == 0; };
        if (is("float") && size == 4) { float v; memcpy(&v, p, 4); printf("%g", double(v)); }
        else if (is("double") && size == 8) { double v; memcpy(&v, p, 8); printf("%g", v); }
        else if (is("bool") && size == 1) printf("%s", p[0] != 0 ? "true" : "false");
        else if (is("char") && size == 1) printf("'%c'", p[0] >= 32 && p[0] < 127 ? char(p[0]) : '?');
        else if ((is("int") || is("SInt32") || is("SInt16") || is("SInt8") || is("SInt64")) && size <= 8)
        {
            int64_t v = 0;
            memcpy(&v, p, size);
            // Moves the value's sign bit to the top and back to extend it: a 2-byte 0xFFFE loads
            // as 65534, and shifting by 48 each way gives -2.
            int shift = int(64 - 8 * size);
            printf("%" PRId64, shift > 0 ? (v << shift) >> shift : v);
        }
        else if (size <= 8)
        {
            // Any other type of up to 8 bytes prints as unsigned, its missing high bytes left
            // zero.
            uint64_t v = 0;
            memcpy(&v, p, size);
            printf("%" PRIu64, v);
        }
        else
            printf("(%zu bytes of %s)", size, type);
    }

    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
    uint32_t m_MaxElements;
    bool m_Truncated = false;
};
}

void PrintFieldValues(TypeTreeIterator root, const uint8_t* bytes, size_t size, int indent, uint32_t maxElements)
{
    FieldWalker walker(bytes, size, maxElements);
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        walker.Walk(child, child.GetName(), indent, false);
}
