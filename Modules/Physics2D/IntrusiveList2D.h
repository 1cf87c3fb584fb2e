#pragma once
// A doubly linked list through nodes embedded in the listed objects: adding links at the end,
// removing unlinks and leaves both links null. The list owns nothing.
template<class T>
struct IntrusiveNode2D
{
    IntrusiveNode2D* next = nullptr;
    IntrusiveNode2D* previous = nullptr;
    T* owner = nullptr;
    bool IsLinked() const { return previous != nullptr; }
};

template<class T>
class IntrusiveList2D
{
public:
    IntrusiveList2D() { m_Root.next = m_Root.previous = &m_Root; }
    IntrusiveList2D(const IntrusiveList2D&) = delete;
    IntrusiveList2D& operator=(const IntrusiveList2D&) = delete;
    ~IntrusiveList2D() { Clear(); }

    void PushBack(IntrusiveNode2D<T>& node)
    {
        if (node.IsLinked())
            Remove(node);
        node.previous = m_Root.previous;
        node.next = &m_Root;
        m_Root.previous->next = &node;
        m_Root.previous = &node;
    }
    static void Remove(IntrusiveNode2D<T>& node)
    {
        if (!node.IsLinked())
            return;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.next = node.previous = nullptr;
    }
    void Clear()
    {
        while (!IsEmpty())
            Remove(*m_Root.next);
    }
    bool IsEmpty() const { return m_Root.next == &m_Root; }
    // Calls function(T&) for each node in order; the next node is taken before the call, so the
    // function may unlink the current one.
    template<class Function>
    void ForEach(Function function)
    {
        for (IntrusiveNode2D<T>* node = m_Root.next; node != &m_Root;)
        {
            IntrusiveNode2D<T>* next = node->next;
            function(*node->owner);
            node = next;
        }
    }

    // ForEach that first shows `ahead` the object `distance` nodes on, so that it can start
    // loading what that object's call will read. The calls must unlink nothing but the current
    // node and destroy no listed object.
    template<class Ahead, class Function>
    void ForEachLookingAhead(uint32_t distance, Ahead ahead, Function function)
    {
        IntrusiveNode2D<T>* lookahead = m_Root.next;
        for (uint32_t k = 0; k < distance && lookahead != &m_Root; ++k)
            lookahead = lookahead->next;
        for (IntrusiveNode2D<T>* node = m_Root.next; node != &m_Root;)
        {
            if (lookahead != &m_Root)
            {
                ahead(*lookahead->owner);
                lookahead = lookahead->next;
            }
            IntrusiveNode2D<T>* next = node->next;
            function(*node->owner);
            node = next;
        }
    }

private:
    IntrusiveNode2D<T> m_Root;
};
