#pragma once
// Keeps the two anchors at a fixed distance, or with maxDistanceOnly at most that far apart (a
// rope). The distance can be taken from the poses each time the world joint is created.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class DistanceJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D)
public:
    static constexpr float kMinDistance = 0.005f;
    static constexpr float kMaxDistance = 1000000.0f;

    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool value);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    void WriteDistance();

    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
    bool m_AutoConfigureDistance = true;
};
