/*
 * Keeps links between lists, and between a list and a node, matched on both sides. Each side
 * stores the other's position, so removal fills the gap with the last entry and corrects one index
 * at its partner instead of searching. RemoveEntry drops one side only; its callers take care of
 * the other.
 */
#include "Runtime/Objects/UserList.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"

// Pointer, index and four bytes of padding, which holds with 64-bit pointers.
static_assert(sizeof(UserList::Entry) == 16, "a partner and its index");

int32_t UserList::Append(const Entry& entry)
{
    m_Entries.push_back(entry);
    return int32_t(m_Entries.size() - 1);
}

void UserList::RemoveEntry(int32_t i)
{
    const int32_t last = int32_t(m_Entries.size()) - 1;
    if (i != last)
    {
        // With five entries and i = 1, entry 4 moves to 1 and its partner's index becomes 1.
        const Entry moved = m_Entries[last];
        m_Entries[i] = moved;
        if (moved.index < 0)
            moved.node->m_Index = i;
        else
            moved.list->m_Entries[moved.index].index = i;
    }
    m_Entries.pop_back();
}

void UserList::AddUser(UserList& other)
{
    Entry here;
    here.list = &other;
    // The matching entry is appended last, so its position is the partner's present size.
    here.index = int32_t(other.m_Entries.size());
    const int32_t position = Append(here);
    Entry there;
    there.list = this;
    there.index = position;
    other.Append(there);
}

void UserList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& e = m_Entries[i];
        if (e.index < 0)
        {
            e.node->m_Target = nullptr;
            e.node->m_Index = -1;
        }
        else
        {
            // The partner's removal may move one of its entries that points back here; it only
            // rewrites that entry's index in this list, which the walk reads later as it should.
            e.list->RemoveEntry(e.index);
        }
    }
    m_Entries.clear_dealloc();
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    for (int32_t i = int32_t(m_Entries.size()) - 1; i >= 0;)
    {
        const Entry& e = m_Entries[i];
        Object& receiver = e.index < 0 ? e.node->GetOwner() : e.list->GetOwner();
        MessageData data;
        SendMessageDirect(receiver, message, data);
        // The receiver may have unlinked entries, this one included.
        const int32_t size = int32_t(m_Entries.size());
        // If the receiver at 4 of 5 unlinks itself, the size is 4 and the walk goes on at 3; an
        // emptied list gives -1 and ends it.
        i = (i < size ? i : size) - 1;
    }
}

void UserListNode::SetTarget(UserList& list)
{
    // Must come first, since Append's result overwrites the old position.
    Clear();
    UserList::Entry entry;
    entry.node = this;
    entry.index = -1;
    m_Index = list.Append(entry);
    m_Target = &list;
}

void UserListNode::Clear()
{
    if (m_Target != nullptr)
        m_Target->RemoveEntry(m_Index);
    m_Target = nullptr;
    m_Index = -1;
}
