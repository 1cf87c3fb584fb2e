#pragma once
// The scene's query tree: one leaf per shape of every actor in the scene, boxed at the shape's
// world bounds. It is written only on the thread that owns the scene (actors added, removed or
// moved, shapes attached, detached or moved) and read by queries, each with its own traversal
// stack, so any number of threads may query while nothing writes. The library's broad phase
// shares one traversal stack between its ray tests, which is why the queries keep a tree of their
// own.
// The actors a step moved are only noted: their leaves catch up when the next query starts (the
// first of concurrent queries does it under a lock, the others wait for it) or before the owner
// changes the tree, so a step that no query follows costs the tree nothing.
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

namespace pk
{
class RigidActor;
class Shape;

class QueryTree
{
public:
    QueryTree() = default;
    QueryTree(const QueryTree&) = delete;
    QueryTree& operator=(const QueryTree&) = delete;

    // Brings the actor's leaves in line with its shapes and their world bounds.
    void refreshActor(const RigidActor& actor);
    void removeActor(const RigidActor& actor);
    // Owner thread, after a step: the actors moved; each is noted once until the tree catches up.
    void noteMoved(RigidActor* const* actors, size_t count);
    // Brings the leaves of every noted actor up to date. Queries call it as they start (through
    // QueryScope); the owner thread before any other change.
    void catchUp() const;
    const btDbvtNode* root() const { return m_Tree.m_root; }

    // Debug check: queries count themselves in and out, and a write while any runs is reported.
    void beginQuery() const;
    void endQuery() const;

private:
    struct Leaf
    {
        Shape* shape;
        btDbvtNode* node;
    };
    void noteWrite() const;
    void refreshActorLeaves(const RigidActor& actor);

    // Written by the catch-up, which a query may run: a refresh of what the tree stands for, so
    // the tree is mutable under const queries.
    mutable btDbvt m_Tree;
    mutable std::unordered_map<const RigidActor*, std::vector<Leaf>> m_Leaves;
    mutable std::vector<RigidActor*> m_Moved;
    mutable std::atomic<bool> m_HasMoved{false};
    mutable std::mutex m_CatchUpLock;
    mutable std::atomic<int> m_QueriesInFlight{0};
};

// Counts a query in for its whole run.
class QueryScope
{
public:
    explicit QueryScope(const QueryTree& tree) : m_Tree(tree)
    {
        m_Tree.catchUp();
        m_Tree.beginQuery();
    }
    ~QueryScope() { m_Tree.endQuery(); }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const QueryTree& m_Tree;
};
} // namespace pk
