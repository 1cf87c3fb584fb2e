/*
 * Finds or adds a text in a tree's string buffer through an open-addressing hash table instead of
 * a scan. The slots hold only offsets, and the texts are read back from the tree, which must
 * therefore outlive the interner. Intern asks the common table first, then indexes texts that
 * reached the buffer by other ways since the last call, then looks up and, failing that, appends.
 */
#include "Runtime/Transfer/TypeTreeStringInterner.h"
#include <cstring>
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Has to be a power of two, because `hash & (size - 1)` picks the slot; doubling keeps it one.
const size_t kFirstSlotCount = 64;

uint32_t HashText(const char* text, size_t length)
{
    return HashFNV1a32(text, length);
}
}

TypeTreeStringInterner::TypeTreeStringInterner(TypeTree& tree)
    : m_Tree(tree)
    , m_Slots(kMemTempAlloc)
{
}

uint32_t TypeTreeStringInterner::Find(const char* text, size_t length) const
{
    if (m_Slots.empty())
        return 0;
    const dynamic_array<char>& strings = m_Tree.GetStrings();
    const uint32_t mask = uint32_t(m_Slots.size() - 1);
    // Ends at a match or an empty slot, and Insert keeps at least half the slots empty.
    for (uint32_t slot = HashText(text, length) & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t entry = m_Slots[slot];
        if (entry == 0)
            return 0;
        // Bounded like InternString's scan: the buffer's last text may lack its null.
        const size_t offset = entry - 1;
        const char* stored = strings.data() + offset;
        if (strnlen(stored, strings.size() - offset) == length && memcmp(stored, text, length) == 0)
            return entry;
    }
}

void TypeTreeStringInterner::Insert(uint32_t reference, size_t length)
{
    // 64 slots take 32 texts; for the 33rd, 66 > 64 doubles the table. The nested Insert calls
    // cannot grow it again, as the old entries fill at most a quarter.
    if (m_Slots.empty() || 2 * (m_SlotCount + 1) > m_Slots.size())
    {
        dynamic_array<uint32_t> old(kMemTempAlloc);
        old.swap(m_Slots);
        m_Slots.resize_initialized(old.empty() ? kFirstSlotCount : old.size() * 2, 0);
        m_SlotCount = 0;
        const dynamic_array<char>& strings = m_Tree.GetStrings();
        for (uint32_t entry : old)
            if (entry != 0)
                Insert(entry - 1, strnlen(strings.data() + (entry - 1), strings.size() - (entry - 1)));
    }
    const char* text = m_Tree.GetStrings().data() + reference;
    const uint32_t mask = uint32_t(m_Slots.size() - 1);
    uint32_t slot = HashText(text, length) & mask;
    while (m_Slots[slot] != 0)
        slot = (slot + 1) & mask;
    // Stored plus one, so that 0 can mark an empty slot: the text at offset 0 becomes 1.
    m_Slots[slot] = reference + 1;
    ++m_SlotCount;
}

void TypeTreeStringInterner::IndexNewTexts()
{
    const dynamic_array<char>& strings = m_Tree.GetStrings();
    // A tree emptied since the last call is indexed anew.
    if (strings.size() < m_IndexedSize)
    {
        m_Slots.clear();
        m_SlotCount = 0;
        m_IndexedSize = 0;
    }
    while (m_IndexedSize < strings.size())
    {
        const size_t offset = m_IndexedSize;
        const size_t length = strnlen(strings.data() + offset, strings.size() - offset);
        // Only a text's first copy answers, as in InternString's scan from the start.
        if (Find(strings.data() + offset, length) == 0)
            Insert(uint32_t(offset), length);
        m_IndexedSize = offset + length + 1;
    }
}

uint32_t TypeTreeStringInterner::Intern(const char* text, size_t length)
{
    if (const char* common = FindCommonString(text))
        return kCommonStringBit | uint32_t(common - TypeTreeCommonStrings);
    IndexNewTexts();
    if (const uint32_t found = Find(text, length))
        return found - 1;
    dynamic_array<char>& strings = m_Tree.GetStringsForWriting();
    const uint32_t reference = uint32_t(strings.size());
    const size_t needed = strings.size() + length + 1;
    if (needed > strings.capacity())
        strings.reserve(needed > 2 * strings.capacity() ? needed : 2 * strings.capacity());
    strings.resize_uninitialized(needed);
    // Takes the terminator along, so text[length] must be the null.
    memcpy(strings.data() + reference, text, length + 1);
    Insert(reference, length);
    // The new text is already in the table, so the next IndexNewTexts starts behind it.
    m_IndexedSize = needed;
    return reference;
}
