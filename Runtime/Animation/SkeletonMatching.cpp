/*
 * Counts the skeleton nodes found in a transform hierarchy by walking both trees together,
 * comparing each node's identifier with the CRC-32 of a child's slash-separated path, extended one
 * name per level.
 */
#include "Runtime/Animation/SkeletonMatching.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Transform.h"

uint32_t ChildPathState(uint32_t parentState, const char* childName)
{
    uint32_t state = parentState;
    // An unchanged initial state means an empty path, so the first name gets no leading slash.
    if (state != CRC32Begin())
        state = CRC32Update(state, "/", 1);
    return CRC32UpdateText(state, childName);
}

uint32_t CountMatchingSkeletonNodes(const Transform& transform, const Skeleton& skeleton, int32_t nodeIndex, uint32_t parentState)
{
    const size_t childCount = transform.GetChildrenCount();
    uint32_t matched = 0;
    size_t matches = 0;
    // A node's children come after it, and a node is never its own child.
    const uint32_t firstCandidate = nodeIndex < 0 ? 0u : uint32_t(nodeIndex) + 1u;
    for (uint32_t i = firstCandidate; i < skeleton.m_Count && childCount != 0; ++i)
    {
        if (skeleton.m_Node[i].m_ParentId != nodeIndex)
            continue;
        for (size_t k = 0; k < childCount; ++k)
        {
            // Children listed in node order match on the first try; with 3 children and 1 match
            // the order is 1, 2, 0.
            const Transform& child = transform.GetChild((matches + k) % childCount);
            const uint32_t state = ChildPathState(parentState, child.GetName());
            if (CRC32End(state) != skeleton.m_ID[i])
                continue;
            // Only a matched node is descended into, so an unmatched one leaves its whole subtree
            // uncounted.
            matched += 1 + CountMatchingSkeletonNodes(child, skeleton, int32_t(i), state);
            ++matches;
            break;
        }
    }
    return matched;
}
