#pragma once
// Transforms named by the CRC-32 of their path below a root, and the choice of the Transform of an
// animator's hierarchy at which an avatar's skeleton starts. A path hash is the complement of a
// running CRC state; appending a name feeds "/" first unless the state is still the initial one,
// so "Hips" then "Spine" hashes as "Hips/Spine".
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Transform;
struct Skeleton;

// The running state after appending `name` to the path whose state is `state`.
uint32_t AppendPathHash(uint32_t state, const char* name);

// The child of `parent` whose path hash is `targetHash`, trying children start, start + 1, ...
// (modulo the child count) once each; `childState` receives its running state. Null when none.
Transform* FindChildByPathHash(const Transform& parent, uint32_t parentState, uint32_t targetHash, uint32_t& childState, int32_t start);

// Skeleton nodes below `parentNode` (whose Transform is `t`, path state `state`) that find their
// Transform, each counting 1 plus the matches below it.
int32_t MatchSkeletonBelow(const Transform& t, const Skeleton& skeleton, int32_t parentNode, uint32_t state);

// (child, id) pairs over t's direct children and the first `count` ids where the CRC-32 of the
// child's bare name equals the id.
int32_t CountChildrenMatchingIds(const Transform& t, uint32_t count, const uint32_t* ids);

// Appends t, then every child's hierarchy in child order (pre-order).
void CollectHierarchy(Transform& t, dynamic_array<Transform*>& out);

// The Transform below (or at) `root` whose descendants match the skeleton best: by whole paths
// when `matchPaths`, else by the direct children's names against `ids` (the skeleton's node
// count of them). The earliest in pre-order wins a tie; null when nothing matches, and the
// caller then uses its own Transform.
Transform* FindBestAvatarRoot(const Skeleton& skeleton, const uint32_t* ids, Transform& root, bool matchPaths);
