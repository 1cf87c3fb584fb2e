#pragma once
// An immutable text held by one pointer: object names. A text equal to a built-in common string
// points into the common-string table and costs nothing; any other text is a reference-counted
// heap copy shared by every copy of the string. Counts change atomically, so strings sharing a
// text may be copied and released on different threads.
#include "Runtime/Memory/MemoryLabels.h"

class ConstantString
{
public:
    ConstantString() : m_Text(nullptr) { SetEmpty(); }
    explicit ConstantString(const char* text, MemLabelIdentifier label = kMemString) : m_Text(nullptr) { AssignText(text, label); }
    ConstantString(const ConstantString& other) : m_Text(nullptr) { Assign(other); }
    ~ConstantString() { Release(); }
    ConstantString& operator=(const ConstantString& other) { Assign(other); return *this; }

    void SetEmpty();
    void Assign(const ConstantString& other);
    void AssignText(const char* text, MemLabelIdentifier label = kMemString);
    // Drops the text; the pointer becomes null until the next assignment.
    void Release();

    const char* c_str() const { return m_Text; }
    bool empty() const { return m_Text == nullptr || m_Text[0] == 0; }
    // True when the text lives in the built-in table (no allocation behind it).
    bool IsBuiltIn() const;
    bool operator==(const char* text) const;

private:
    const char* m_Text;
};
