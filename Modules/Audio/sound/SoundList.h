#pragma once
// An intrusive doubly linked list: moving an element between lists allocates nothing. A node
// belongs to one list at a time; appends go to the tail, walks start at the head.
#include <cstddef>
#include <cstdint>

template<class T>
struct SoundListNode
{
    SoundListNode* prev = nullptr;
    SoundListNode* next = nullptr;
    T* owner = nullptr;
    void* list = nullptr;

    bool IsInList() const { return list != nullptr; }
};

template<class T>
class SoundList
{
public:
    SoundList() { m_Root.prev = m_Root.next = &m_Root; }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    bool empty() const { return m_Root.next == &m_Root; }
    size_t size() const { return m_Size; }
    T* front() const { return empty() ? nullptr : m_Root.next->owner; }
    // The head node without reading it (the root itself when empty), for a prefetch.
    const void* FirstNode() const { return m_Root.next; }
    T* back() const { return empty() ? nullptr : m_Root.prev->owner; }
    // The element after `node`'s, or null at the tail.
    T* next(const SoundListNode<T>& node) const { return node.next == &m_Root ? nullptr : node.next->owner; }
    // Counts every append and removal: a copy of the list's order taken at one count is still
    // the list's order (and holds only live elements) while the count stays the same.
    uint32_t changes() const { return m_Changes; }

    void push_back(SoundListNode<T>& node)
    {
        Remove(node);
        node.prev = m_Root.prev;
        node.next = &m_Root;
        m_Root.prev->next = &node;
        m_Root.prev = &node;
        node.list = this;
        ++m_Size;
        ++m_Changes;
    }

    // Unlinks the node from whichever list holds it.
    static void Remove(SoundListNode<T>& node)
    {
        if (!node.list)
            return;
        node.prev->next = node.next;
        node.next->prev = node.prev;
        --static_cast<SoundList*>(node.list)->m_Size;
        ++static_cast<SoundList*>(node.list)->m_Changes;
        node.prev = node.next = nullptr;
        node.list = nullptr;
    }

private:
    SoundListNode<T> m_Root;
    size_t m_Size = 0;
    uint32_t m_Changes = 0;
};
