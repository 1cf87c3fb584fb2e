#pragma once
// Keeps the distance between the two anchors within [minimum, maximum], pulled back by a spring.
// The kit always gets the smaller value as its minimum; the component keeps both as they were set.
#include "Modules/Physics/Joint.h"

namespace Tovan
{
class SpringJoint : public Joint
{
    DECLARE_OBJECT_CLASS(SpringJoint, Joint)
public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }
    void SetSpring(float value);
    void SetDamper(float value);
    void SetMinDistance(float value);
    void SetMaxDistance(float value);
    void SetTolerance(float value);

private:
    void SendDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 0.0f;
    float m_Damper = 0.0f;
    float m_Tolerance = 0.0f;
};
} // namespace Tovan
