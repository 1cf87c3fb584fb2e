#pragma once
// Two-way "uses" links between engine objects. A UserList records, for its owner, the objects that
// use it; when the owner changes or goes away it tells every user through an engine message, and
// either side drops a link in constant time because each side stores the position of the matching
// entry on the other side.
//
// Invariant: for an entry E at position i of list L with index j >= 0, entry j of E's partner list
// has partner L and index i; for an entry with index -1 the partner is a UserListNode whose target
// is L and whose index is i.
//
// Main thread only; no locking.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;
class MessageIdentifier;
class UserListNode;

class UserList
{
public:
    struct Entry
    {
        union
        {
            UserList* list;
            UserListNode* node;
        };
        int32_t index; // position of the matching entry in the partner list; -1 for a node
    };

    explicit UserList(Object& owner, MemLabelIdentifier label = kMemDefault) : m_Owner(owner), m_Entries(label) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Links this list and another both ways.
    void AddUser(UserList& other);
    // Removes every link from the partners and frees the entries.
    void Clear();
    // Sends a message without data to the owner of every partner, last entry first. Receivers may
    // unlink themselves (or others) while the walk goes on.
    void SendMessage(const MessageIdentifier& message);
    void Reserve(size_t n) { (void)m_Entries.reserve(n); }

    Object& GetOwner() const { return m_Owner; }
    size_t GetSize() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t i) const { return m_Entries[i]; }

private:
    friend class UserListNode;
    int32_t Append(const Entry& entry);
    // Moves the last entry into position i and tells its partner where it went.
    void RemoveEntry(int32_t i);

    Object& m_Owner;
    dynamic_array<Entry> m_Entries;
};

// A user that points at exactly one list.
class UserListNode
{
public:
    explicit UserListNode(Object& owner) : m_Owner(owner), m_Target(nullptr), m_Index(-1) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Unlinks from the current target, then links into the given list.
    void SetTarget(UserList& list);
    void Clear();

    Object& GetOwner() const { return m_Owner; }
    UserList* GetTarget() const { return m_Target; }
    int32_t GetIndex() const { return m_Index; }
    bool IsLinked() const { return m_Target != nullptr; }

private:
    friend class UserList;
    Object& m_Owner;
    UserList* m_Target;
    int32_t m_Index;
};
