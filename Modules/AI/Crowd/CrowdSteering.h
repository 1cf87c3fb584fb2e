#pragma once
// Distance measures and weights of crowd steering, shared by the update passes and the agent
// queries.
#include <cstdint>
#include <limits>
#include "Modules/AI/Crowd/CrowdTypes.h"

namespace Tovan
{
// The remaining distance of an agent on a link, or whose path end is not in sight.
constexpr float kCrowdDistanceUnknown = std::numeric_limits<float>::infinity();

// The polyline position -> corner 0 -> ... -> last corner when the last corner ends the path,
// +infinity when it does not; without corners the straight distance to target. 3D.
float RemainingDistanceAlongCorners(const Vector3f& position, const Vector3f* corners, const uint8_t* cornerFlags, int cornerCount,
    const Vector3f& target);

// limit unless the end of the path is in sight: then the smaller of limit and the distance to it.
float DistanceToPathEnd(const CrowdAgent& agent, float limit);

// How much agent a yields to neighbour b: 0.5 between equals, 1 when a is less important, 0 when
// it is more important.
inline float CrowdPriorityWeight(uint8_t a, uint8_t b) { return a == b ? 0.5f : (a < b ? 1.0f : 0.0f); }
} // namespace Tovan
