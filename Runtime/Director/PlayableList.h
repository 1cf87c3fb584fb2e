#pragma once
// The intrusive lists of a graph (its playables, its outputs) and of the director (its graphs):
// circular around a sentinel, so an entry unlinks itself without knowing its list, and new
// entries go at the end.
template <class T>
struct PlayableListNode
{
    PlayableListNode* previous = this;
    PlayableListNode* next = this;
    T* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        previous = next = this;
    }
};

template <class T>
class PlayableList
{
public:
    PlayableList() = default;
    PlayableList(const PlayableList&) = delete;
    PlayableList& operator=(const PlayableList&) = delete;

    bool empty() const { return m_Head.next == &m_Head; }
    void PushBack(PlayableListNode<T>& node)
    {
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
    // Visits owners in order; `visit` may unlink the entry it is given.
    template <class F>
    void ForEach(F visit) const
    {
        for (PlayableListNode<T>* node = m_Head.next; node != &m_Head;)
        {
            PlayableListNode<T>* next = node->next;
            visit(node->owner);
            node = next;
        }
    }

private:
    mutable PlayableListNode<T> m_Head;
};
