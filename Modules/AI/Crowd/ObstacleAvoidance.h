#pragma once
// Local avoidance of one agent: its neighbours, crowd obstacles and nearby walls are projected
// into a frame centred on the agent (y along the tile's up axis), and candidate velocities from an
// adaptive sampling pattern are scored by their time to the first impact and their distance to the
// current and desired velocities. Each crowd job owns one query; it never allocates.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
struct ObstacleAvoidanceParams
{
    float velocityBias = 0.7f;
    float desiredVelocityWeight = 0.2f;
    float currentVelocityWeight = 0.1f;
    float timeOfImpactWeight = 2.0f;
    uint8_t divisions = 7;  // samples per ring, used clamped to 1..7
    uint8_t rings = 3;      // used clamped to 1..3
    uint8_t depth = 3;      // refinement iterations
};

class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxEntries = 104;  // per kind; further entries are not added

    ObstacleAvoidanceQuery() { Reset(); }
    void Reset();
    void Prepare(const Vector3f& position, const Quaternionf& tileRotation, float radius, float height);

    void AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight);
    void AddWallSegment(const Vector3f& p, const Vector3f& q);
    void AddCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& upAxis, const Vector3f& velocity);
    void AddBox(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ,
        const Vector3f& velocity);

    // The new velocity (world space); returns the number of candidates scored.
    int SampleVelocityAdaptive(Vector3f* newVelocity, const Vector3f& velocity, const Vector3f& desiredVelocity, const ObstacleAvoidanceParams& params,
        float desiredSpeed, float horizon);

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallSegmentCount() const { return m_WallCount; }
    int GetCapsuleSegmentCount() const { return m_CapsuleCount; }
    struct Wall
    {
        Vector2f p, q;
        float timeDivisor;
    };
    const Wall& GetWallSegment(int i) const { return m_Walls[i]; }

private:
    struct Circle
    {
        Vector2f position, velocity;
        float radius, weight;
    };
    struct CapsuleSegment
    {
        Vector2f p, q, velocity, centre, direction;
        float halfLength, radius, weight;
    };

    Vector2f ToFrame(const Vector3f& p) const;
    Vector2f ToFrameDirection(const Vector3f& d) const;
    void AddFrameCircle(const Vector2f& position, const Vector2f& velocity, float radius, float weight);
    void AddCapsuleSegment(const Vector2f& p, const Vector2f& q, const Vector2f& velocity, float radius, float weight);
    float Penalty(const Vector2f& v, const Vector2f& current, const Vector2f& desired) const;

    Circle m_Circles[kMaxEntries];
    Wall m_Walls[kMaxEntries];
    CapsuleSegment m_Capsules[kMaxEntries];
    ObstacleAvoidanceParams m_Params;
    Matrix4x4f m_WorldToFrame;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_Horizon = 0.0f;
    float m_InvHorizon = 0.0f;
    float m_InvMaxSpeed = 0.0f;
    int32_t m_CircleCount = 0;
    int32_t m_WallCount = 0;
    int32_t m_CapsuleCount = 0;
};
} // namespace Tovan
