#pragma once
// The scene's query tree: one leaf per shape of every actor in the scene, boxed at the shape's
// world bounds. It is written only on the thread that owns the scene (actors added, removed or
// moved, shapes attached, detached or moved, and once per fetched step) and only read by queries,
// each with its own traversal stack, so any number of threads may query while nothing writes.
// The library's broad phase shares one traversal stack between its ray tests, which is why the
// queries keep a tree of their own.
#include <atomic>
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

    btDbvt m_Tree;
    std::unordered_map<const RigidActor*, std::vector<Leaf>> m_Leaves;
    mutable std::atomic<int> m_QueriesInFlight{0};
};

// Counts a query in for its whole run.
class QueryScope
{
public:
    explicit QueryScope(const QueryTree& tree) : m_Tree(tree) { m_Tree.beginQuery(); }
    ~QueryScope() { m_Tree.endQuery(); }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const QueryTree& m_Tree;
};
} // namespace pk
