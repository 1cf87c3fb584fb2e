#pragma once
// The records of the crowd: its handles, the parameters an agent component hands over, one agent
// slot with its corridor, walls, neighbours and corners, the off-mesh link traversal beside it, and
// one moving obstacle.
//
// A CrowdHandle names an agent or an obstacle slot for as long as it lives:
//   bits  0-3   kind (1 agent, 2 obstacle; 0 no handle)
//   bits  4-35  slot index
//   bits 36-51  salt of the slot (never 0: removal adds 1 and wraps 0 to 1)
//   bits 52-63  zero
// The value 0 means "no handle" everywhere.
#include <cstdint>
#include "Modules/AI/Crowd/LocalBoundary.h"
#include "Modules/AI/Crowd/PathCorridor.h"
#include "Modules/AI/Crowd/ProximityGrid.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
enum CrowdHandleKind : uint32_t
{
    kCrowdHandleNone = 0,
    kCrowdHandleAgent = 1,
    kCrowdHandleObstacle = 2,
};

inline CrowdHandle MakeCrowdHandle(CrowdHandleKind kind, uint32_t index, uint32_t salt)
{
    return (uint64_t(salt & 0xFFFF) << 36) | (uint64_t(index) << 4) | uint64_t(kind);
}
inline uint32_t CrowdHandleKindOf(CrowdHandle handle) { return uint32_t(handle & 0xF); }
inline uint32_t CrowdHandleIndex(CrowdHandle handle) { return uint32_t((handle >> 4) & 0xFFFFFFFFu); }
inline uint32_t CrowdHandleSalt(CrowdHandle handle) { return uint32_t((handle >> 36) & 0xFFFF); }

enum CrowdUpdateFlags : uint8_t
{
    kCrowdObstacleAvoidance = 1,
    kCrowdAutoTraverseOffMeshLink = 2,
    kCrowdAutoBraking = 4,
    kCrowdAutoRepath = 8,
};

struct CrowdAgentParams
{
    float radius = 0.5f;   // already scaled by the transform
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float stoppingDistance = 0.0f;
    uint8_t priority = 49;     // larger is more important
    uint8_t updateFlags = 0;   // CrowdUpdateFlags
    uint8_t avoidanceType = 0; // index of the avoidance parameter set
};

enum CrowdAgentState : uint8_t
{
    kCrowdAgentIdle = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentOnOffMeshLink = 2,
    // Reached a link another agent occupies: speed 0 until the next link check.
    kCrowdAgentWaitingAtOffMeshLink = 3,
};

enum CrowdMoveRequestState : uint8_t
{
    kCrowdMoveRequestNone = 0,
    kCrowdMoveRequestPending = 1,         // queued, no search started
    kCrowdMoveRequestWaitingForPath = 2,  // its search holds the path request slot
};

enum CrowdAgentFlags : uint8_t
{
    kCrowdAgentActive = 1,
    kCrowdAgentBraking = 2,  // set by steering for one update
    kCrowdAgentMoveRequestPending = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentHasUserTarget = 16,
    kCrowdAgentReplanRequested = 32,
};

// Straight-path corner flags the crowd reads.
constexpr uint8_t kCrowdCornerEnd = kStraightPathEnd;
constexpr uint8_t kCrowdCornerOffMeshLink = kStraightPathOffMeshConnection;

constexpr int kCrowdMaxNeighbours = 8;
constexpr int kCrowdMaxCorners = 4;

struct CrowdNeighbour
{
    CrowdHandle handle;
    float timeToContact;
};

struct CrowdAgent
{
    PathCorridor corridor;
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kCrowdMaxNeighbours];
    int32_t neighbourCount = 0;  // while the slot is free: the index of the next free slot
    NavMeshPolyRef cornerPolys[kCrowdMaxCorners] = {};
    Vector3f cornerPositions[kCrowdMaxCorners];
    uint8_t cornerFlags[kCrowdMaxCorners] = {};
    int32_t cornerCount = 0;
    Vector3f position{0, 0, 0};
    Vector3f displacement{0, 0, 0};
    Vector3f desiredVelocity{0, 0, 0};
    Vector3f velocity{0, 0, 0};
    Vector3f newVelocity{0, 0, 0};
    // The position before integration during an update; (position - that) / dt after it.
    Vector3f observedVelocity{0, 0, 0};
    float remainingDistance = -1.0f;  // -1 not computed, +infinity on a link
    float topologyTimer = 0.0f;
    float desiredSpeed = 0.0f;
    Vector3f requestedTarget{0, 0, 0};
    Vector3f targetPosition{0, 0, 0};
    NavMeshPolyRef targetPolygon = 0;
    uint8_t moveRequestState = kCrowdMoveRequestNone;
    uint8_t state = kCrowdAgentIdle;
    uint8_t flags = 0;
    uint32_t salt = 1;

    bool IsActive() const { return (flags & kCrowdAgentActive) != 0; }
    bool HasUpdateFlag(uint8_t flag) const { return (params.updateFlags & flag) != 0; }
};

struct OffMeshLinkTraversal
{
    Vector3f entryPosition{0, 0, 0};  // the agent position when the traversal began
    Vector3f linkStart{0, 0, 0};
    Vector3f linkEnd{0, 0, 0};
    NavMeshPolyRef linkRef = 0;       // 0 while not traversing
    float travelled = 0.0f;
    float linkLength = 0.0f;
};

enum CrowdObstacleShape : int32_t
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    Vector3f position{0, 0, 0};
    Vector3f velocity{0, 0, 0};
    // A capsule's radius is the larger of x and z and its half height y; a box's half extents.
    Vector3f extents{0, 0, 0};
    Vector3f worldHalfExtents{0, 0, 0};
    Vector3f axisX{1, 0, 0};
    Vector3f axisY{0, 1, 0};
    Vector3f axisZ{0, 0, 1};
    int32_t shape = kCrowdObstacleFree;
    int32_t nextFree = 0;
    uint32_t salt = 1;
};
} // namespace Tovan
