/*
 * Finds where in a Transform hierarchy a skeleton fits best by scoring each Transform and keeping
 * the highest score. Path matching carries a running CRC state down the tree, so each level only
 * adds one name, and the finished hash is compared with the skeleton's node ids. Name matching
 * instead hashes each direct child's bare name and compares it with a given id list.
 */
#include "Modules/Animation/Animator/AvatarRootSearch.h"
#include <cstring>
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonMatching.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Transform.h"

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    return ChildPathState(state, name);
}

Transform* FindChildByPathHash(const Transform& parent, uint32_t parentState, uint32_t targetHash, uint32_t& childState, int32_t start)
{
    // An empty parent has to return before the modulo below, which would otherwise divide by zero.
    const size_t count = parent.GetChildrenCount();
    if (count == 0)
        return nullptr;
    // A negative start is taken modulo the count like any other.
    const size_t first = size_t(int64_t(start) % int64_t(count) + int64_t(count)) % count;
    // With 4 children and start -1, first is 3 and the children are tried in the order 3, 0, 1, 2.
    for (size_t k = 0; k < count; ++k)
    {
        Transform& child = parent.GetChild((first + k) % count);
        const uint32_t state = AppendPathHash(parentState, child.GetName());
        if (CRC32End(state) == targetHash)
        {
            // Written only on a hit, and holds the unfinished state so that the search can
            // continue below this child.
            childState = state;
            return &child;
        }
    }
    return nullptr;
}

int32_t MatchSkeletonBelow(const Transform& t, const Skeleton& skeleton, int32_t parentNode, uint32_t state)
{
    int32_t total = 0;
    int32_t matchedSiblings = 0;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        if (skeleton.m_Node[i].m_ParentId != parentNode)
            continue;
        uint32_t childState = 0;
        // The number of siblings matched so far is the starting guess: when children stand in
        // skeleton order, the first try hits. A node without a Transform does not advance it.
        Transform* child = FindChildByPathHash(t, state, skeleton.m_ID[i], childState, matchedSiblings);
        if (child == nullptr)
            continue;
        ++matchedSiblings;
        total += 1 + int32_t(CountMatchingSkeletonNodes(*child, skeleton, int32_t(i), childState));
    }
    return total;
}

int32_t CountChildrenMatchingIds(const Transform& t, uint32_t count, const uint32_t* ids)
{
    int32_t matches = 0;
    for (size_t c = 0; c < t.GetChildrenCount(); ++c)
    {
        const char* name = t.GetChild(c).GetName();
        const uint32_t hash = ComputeCRC32(name, std::strlen(name));
        // There is no early exit, so an id listed twice counts twice for the same child.
        for (uint32_t i = 0; i < count; ++i)
            matches += ids[i] == hash ? 1 : 0;
    }
    return matches;
}

void CollectHierarchy(Transform& t, dynamic_array<Transform*>& out)
{
    out.push_back(&t);
    for (size_t c = 0; c < t.GetChildrenCount(); ++c)
        CollectHierarchy(t.GetChild(c), out);
}

Transform* FindBestAvatarRoot(const Skeleton& skeleton, const uint32_t* ids, Transform& root, bool matchPaths)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    (void)candidates.reserve(size_t(skeleton.m_Count) * 2);
    CollectHierarchy(root, candidates);

    const size_t n = candidates.size();
    Transform* best = nullptr;
    int64_t bestScore = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Without ids the count passed is 0, so every candidate scores 0 and the result is null.
        const int64_t score = matchPaths
            ? int64_t(CountMatchingSkeletonNodes(*candidates[i], skeleton, 0, CRC32Begin()))
            : int64_t(CountChildrenMatchingIds(*candidates[i], ids != nullptr ? skeleton.m_Count : 0, ids));
        // The strict comparison keeps the earlier candidate on a tie and leaves best null while
        // all scores are 0. With 10 candidates, a best score of 6 at i = 3 ends the search, as six
        // are left.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // No later candidate can score more than the candidates left after it.
        if (bestScore >= int64_t(n) - 1 - int64_t(i))
            break;
    }
    return best;
}
