#pragma once
// An off-mesh connection joins two places that no walkable surface joins (a jump, a drop, a
// ladder, a placed link). It is no part of tile data: the store keeps it and re-attaches its two
// ends as tiles come and go. An end of width 0 snaps to the nearest polygon; a wide end links to
// every polygon its segment crosses.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
constexpr uint8_t kOffMeshConnectionBothDirections = 1;

struct OffMeshConnectionParams
{
    Vector3f startPos;
    Vector3f endPos;
    Vector3f up;
    float width;
    float costModifier;   // -1: the area cost applies
    uint8_t flags;        // kOffMeshConnectionBothDirections
    uint32_t areaMask;
    uint8_t area;
    uint16_t linkType;
    int32_t userID;
    int32_t agentTypeID;
};

struct OffMeshConnectionEnd
{
    Vector3f pos;
    Vector3f mapped[2];    // segment start and end
    NavMeshPolyRef polyRef;  // 0 while unattached
};

struct OffMeshConnection
{
    int32_t agentTypeID;
    Vector3f bmin;
    Vector3f bmax;
    OffMeshConnectionEnd endPoints[2];
    Vector3f axisX;        // right = up x direction
    Vector3f axisY;        // up
    Vector3f axisZ;        // forward = right x up
    float width;
    float costModifier;
    uint8_t flags;
    uint32_t areaMask;
    uint8_t area;
    uint16_t linkType;
    int32_t userID;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;          // free list while free, active list while in use
    // Whether the slot holds a live connection: a fresh slot on the free list carries salt 1
    // too, and a reference to it must not validate.
    uint8_t inUse;
};
} // namespace Tovan
