#pragma once
// Binding a skeleton, whose nodes are named by the CRC-32 of their path below the animated root
// ("/" between names), to a live transform hierarchy.
#include <cstdint>

class Transform;
struct Skeleton;

// The running CRC state (before the final inversion) of a child's path, given its parent's:
// the root's state is CRC32Begin() and its children hash their bare names.
uint32_t ChildPathState(uint32_t parentState, const char* childName);

// Counts the skeleton nodes below node `nodeIndex` (children, grandchildren, ...) that find a
// transform below `transform`, which is already matched to that node and whose path state is
// `parentState`. Children are tried round-robin from the one after the previous match, so that
// a hierarchy ordered like the skeleton matches each node at the first try. Allocates nothing.
uint32_t CountMatchingSkeletonNodes(const Transform& transform, const Skeleton& skeleton, int32_t nodeIndex, uint32_t parentState);
