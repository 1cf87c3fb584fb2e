#pragma once
// Scripts and other modules never hold graphs, playables or outputs by pointer: they hold value
// handles naming a pooled node and the node's version. The object behind a handle is reachable
// only while the two versions agree, so a handle kept past its object's end is merely invalid.
// Releasing a node bumps its version; nodes are recycled through lock-free free lists and never
// freed while the pools live, so job threads may take and give back nodes as well.
#include <cstdint>
#include "Runtime/Jobs/AtomicNode.h"

struct PlayableHandleNode
{
    // The free-list link while the node is free.
    AtomicNode link;
    uint32_t version;
    // The graph, playable or output the node stands for; null while free.
    void* target;
};

// The three kinds share one layout and differ in their pool and the kind of target.
template <int Kind>
struct PlayableHandleOf
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return node != nullptr && node->version == version; }
    // The object while the handle is valid, else null.
    void* Target() const { return IsValid() ? node->target : nullptr; }
    bool operator==(const PlayableHandleOf& other) const { return node == other.node && version == other.version; }

    // Whether scripts may change the input weights or destroy the playable; a handle naming no
    // playable has nothing fixed.
    bool CanSetWeights() const;
    bool CanDestroy() const;
};

enum PlayableHandleKind
{
    kPlayableHandleKind = 0,
    kPlayableOutputHandleKind = 1,
    kPlayableGraphHandleKind = 2,
    kPlayableHandleKindCount = 3,
};

typedef PlayableHandleOf<kPlayableHandleKind> PlayableHandle;
typedef PlayableHandleOf<kPlayableOutputHandleKind> PlayableOutputHandle;
typedef PlayableHandleOf<kPlayableGraphHandleKind> PlayableGraphHandle;
static_assert(sizeof(PlayableHandle) == 16, "root-playable entries are 16 bytes");

// What lookups that find nothing answer: a null node with these versions, so that scripts get the
// null message rather than the never-created one.
const uint32_t kNullPlayableHandleVersion = 10;
const uint32_t kNullPlayableGraphHandleVersion = 69;
extern const PlayableHandle kNullPlayableHandle;
extern const PlayableGraphHandle kNullPlayableGraphHandle;

// Pools start with 128 playable nodes made ahead of use (version 11); nodes made on demand start
// at version 10.
const uint32_t kPrecreatedHandleVersion = 11;
const uint32_t kNewHandleVersion = 10;
const int32_t kPrecreatedPlayableHandleNodes = 128;

// Module start (the spare playable nodes) and shutdown (frees every node in the free lists).
void CreatePlayableHandlePools();
void DestroyPlayableHandlePools();

// A free node of the kind (a new one when its list is empty).
PlayableHandleNode* AllocatePlayableHandleNode(PlayableHandleKind kind);
// Invalidates every handle naming the node and gives it back to its kind's list.
void ReleasePlayableHandleNode(PlayableHandleKind kind, PlayableHandleNode* node);
// Invalidates every handle naming the node at once, keeping the node with its owner.
void InvalidatePlayableHandleNode(PlayableHandleNode* node);

// The object's node, made on first use and remembered in `slot`; the target is set every time.
template <int Kind>
PlayableHandleOf<Kind> GetHandleOf(PlayableHandleNode*& slot, void* object)
{
    if (slot == nullptr)
        slot = AllocatePlayableHandleNode(PlayableHandleKind(Kind));
    slot->target = object;
    PlayableHandleOf<Kind> handle;
    handle.node = slot;
    handle.version = slot->version;
    return handle;
}
