#pragma once
// What a heightmap tells the objects that collide with it (terrain colliders): rebuild the shape
// from the current physics height field, which may have been replaced or removed, or take in
// samples changed in place. A user owns its list node and links and unlinks it itself; the
// heightmap only walks the list, in list order. Main thread only.

class HeightmapUser
{
public:
    // The argument is always null.
    virtual void Rebuild(void* unused) = 0;
    virtual void RefreshShape() = 0;

protected:
    ~HeightmapUser() = default;
};

struct HeightmapUserNode
{
    HeightmapUserNode* previous = nullptr;
    HeightmapUserNode* next = nullptr;
    HeightmapUser* user = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Nothing when not linked.
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

// A circular list through a head node that is not a user; empty until the first link.
class HeightmapUserList
{
public:
    HeightmapUserList() = default;
    HeightmapUserList(const HeightmapUserList&) = delete;
    HeightmapUserList& operator=(const HeightmapUserList&) = delete;

    // At the end; a node linked elsewhere moves here.
    void Link(HeightmapUserNode& node)
    {
        if (m_Head.next == nullptr)
            m_Head.next = m_Head.previous = &m_Head;
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
    // A user may unlink itself while it is called.
    template<class Visit>
    void ForEach(Visit visit)
    {
        if (m_Head.next == nullptr)
            return;
        for (HeightmapUserNode* node = m_Head.next; node != &m_Head;)
        {
            HeightmapUserNode* next = node->next;
            visit(*node->user);
            node = next;
        }
    }
    // Clears every node's links without freeing it: the nodes belong to their users.
    void DetachAll()
    {
        if (m_Head.next != nullptr)
            for (HeightmapUserNode* node = m_Head.next; node != &m_Head;)
            {
                HeightmapUserNode* next = node->next;
                node->previous = node->next = nullptr;
                node = next;
            }
        m_Head.previous = m_Head.next = nullptr;
    }
    bool IsEmpty() const { return m_Head.next == nullptr || m_Head.next == &m_Head; }

private:
    HeightmapUserNode m_Head;
};
