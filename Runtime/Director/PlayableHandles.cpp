/*
 * Hands out the nodes behind value handles from one lock-free free list per handle kind.
 * Allocating pops a node or makes a new one; releasing bumps the version, clears the target and
 * pushes the node back. Shutdown frees only nodes lying in the lists, so owners must have released
 * theirs by then.
 */
#include "Runtime/Director/PlayableHandles.h"
#include <cstddef>
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Static, so that nodes recycle from the first handle on; module start only adds the spare nodes.
AtomicStack s_FreeNodes[kPlayableHandleKindCount];

PlayableHandleNode* NewNode(uint32_t version)
{
    PlayableHandleNode* node = TOVAN_NEW(PlayableHandleNode, kMemDirector)();
    node->link.next = nullptr;
    node->version = version;
    node->target = nullptr;
    return node;
}

PlayableHandleNode* NodeOfLink(AtomicNode* link)
{
    static_assert(offsetof(PlayableHandleNode, link) == 0, "the link is the node's first field");
    return reinterpret_cast<PlayableHandleNode*>(link);
}
}

constinit const PlayableHandle kNullPlayableHandle = {nullptr, kNullPlayableHandleVersion};
constinit const PlayableGraphHandle kNullPlayableGraphHandle = {nullptr, kNullPlayableGraphHandleVersion};

void CreatePlayableHandlePools()
{
    for (int32_t i = 0; i < kPrecreatedPlayableHandleNodes; ++i)
        s_FreeNodes[kPlayableHandleKind].Push(&NewNode(kPrecreatedHandleVersion)->link);
}

void DestroyPlayableHandlePools()
{
    for (AtomicStack& stack : s_FreeNodes)
    {
        AtomicNode* link = stack.PopAll();
        while (link != nullptr)
        {
            // The link sits inside the node, so the next pointer has to be read before the node is
            // deleted.
            AtomicNode* next = link->next;
            TOVAN_DELETE(NodeOfLink(link), kMemDirector);
            link = next;
        }
    }
}

PlayableHandleNode* AllocatePlayableHandleNode(PlayableHandleKind kind)
{
    AtomicNode* link = s_FreeNodes[kind].Pop();
    // A recycled node keeps the version its last release left; only a new one starts at
    // kNewHandleVersion.
    return link != nullptr ? NodeOfLink(link) : NewNode(kNewHandleVersion);
}

void InvalidatePlayableHandleNode(PlayableHandleNode* node)
{
    // A handle taken at version 10 stops matching once the node reaches 11.
    ++node->version;
    node->target = nullptr;
}

void ReleasePlayableHandleNode(PlayableHandleKind kind, PlayableHandleNode* node)
{
    InvalidatePlayableHandleNode(node);
    // Never freed while the module runs: handles kept by scripts still read the version.
    s_FreeNodes[kind].Push(&node->link);
}
