#include "Runtime/Transfer/ConstantString.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/CommonStrings.h"
#include <atomic>
#include <cstring>

namespace
{
// Heap texts are preceded by this header; the block is header, characters, NUL.
struct HeapTextHeader
{
    std::atomic<int32_t> refCount;
    int32_t label;
};
static_assert(sizeof(HeapTextHeader) == 8, "the header is two 32-bit words");

HeapTextHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapTextHeader*>(const_cast<char*>(text) - sizeof(HeapTextHeader));
}
}

bool ConstantString::IsBuiltIn() const
{
    return IsCommonString(m_Text);
}

void ConstantString::Release()
{
    const char* text = m_Text;
    m_Text = nullptr;
    if (text == nullptr || IsCommonString(text))
        return;
    HeapTextHeader* header = HeaderOf(text);
    if (header->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelIdentifier label = MemLabelIdentifier(header->label);
        header->~HeapTextHeader();
        TOVAN_FREE(label, header);
    }
}

void ConstantString::SetEmpty()
{
    Release();
    m_Text = TypeTreeCommonStrings + CommonStringOffset("");
}

void ConstantString::Assign(const ConstantString& other)
{
    if (this == &other || m_Text == other.m_Text)
        return;
    // Take the new reference before dropping the old one, in case both share one block.
    const char* text = other.m_Text;
    if (text != nullptr && !IsCommonString(text))
        HeaderOf(text)->refCount.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Text = text;
}

void ConstantString::AssignText(const char* text, MemLabelIdentifier label)
{
    // The new text is made before the old one is released: it may be the old one's characters.
    if (text == nullptr)
        text = "";
    const char* result = FindCommonString(text);
    if (result == nullptr)
    {
        size_t length = strlen(text);
        void* block = TOVAN_MALLOC_ALIGNED(label, length + sizeof(HeapTextHeader) + 1, 16);
        HeapTextHeader* header = new (block) HeapTextHeader;
        header->refCount.store(1, std::memory_order_relaxed);
        header->label = int32_t(label);
        char* characters = reinterpret_cast<char*>(header + 1);
        memcpy(characters, text, length + 1);
        result = characters;
    }
    Release();
    m_Text = result;
}

bool ConstantString::operator==(const char* text) const
{
    return m_Text == text || (m_Text != nullptr && text != nullptr && strcmp(m_Text, text) == 0);
}
