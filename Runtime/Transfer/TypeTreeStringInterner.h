#pragma once
// Interns texts into a type tree's string buffer through a hash table over the texts stored, so
// that a tree of many distinct names is built in linear time. The answers are those of
// TypeTree::InternString: the common-string reference, else the offset of the text's first copy
// in the buffer, else the offset it is appended at. Texts that others put in the buffer between
// two calls are found too.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class TypeTree;

class TypeTreeStringInterner
{
public:
    explicit TypeTreeStringInterner(TypeTree& tree);

    // text holds length bytes followed by a null.
    uint32_t Intern(const char* text, size_t length);

private:
    // Offset plus one of the first stored copy of the text, 0 when there is none.
    uint32_t Find(const char* text, size_t length) const;
    void IndexNewTexts();
    void Insert(uint32_t reference, size_t length);

    TypeTree& m_Tree;
    // Open addressing over string-buffer offsets plus one (0 marks an empty slot).
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_SlotCount = 0;
    // The buffer's first bytes whose texts are in the table.
    size_t m_IndexedSize = 0;
};
