#pragma once
// The effectors that push the dynamic bodies touching their (usually trigger) colliders after
// every step: one force of a fixed direction (area), a force from a source point with a distance
// law (point), and buoyancy, flow and fluid drag below a horizontal surface (buoyancy). Forces go
// into the bodies' accumulators for the next step; drag changes the velocities at once.
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Math/Vector2f.h"

enum EffectorPointSelection : int32_t
{
    kEffectorPointRigidbody = 0,
    kEffectorPointCollider = 1,
};

enum EffectorForceMode : int32_t
{
    kEffectorForceConstant = 0,
    kEffectorForceInverseLinear = 1,
    kEffectorForceInverseSquared = 2,
};

// What the three share: trigger effectors keeping a contact list, with a random generator. Not a
// class of the type registry: each kind registers as an Effector2D.
class ForceEffector2D : public Effector2D
{
public:
    ForceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}
    void OnEffectorContactBegin(EffectorContact&) override {}
    void OnEffectorPreSolve(EffectorContact&) override {}
    bool UsesContactList() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

protected:
    Xorshift128Random m_Random;
};

class AreaEffector2D final : public ForceEffector2D
{
    DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D)
public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float timeStep) override;

    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float degrees);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int32_t GetForceTarget() const { return m_ForceTarget; }
    // Refuses a value other than the two selections, with a warning.
    void SetForceTarget(int32_t target);
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool global) { m_UseGlobalAngle = global; }

private:
    void SetDefaults();

    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    int32_t m_ForceTarget;
    bool m_UseGlobalAngle;
};

class PointEffector2D final : public ForceEffector2D
{
    DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D)
public:
    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float timeStep) override;

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int32_t GetForceSource() const { return m_ForceSource; }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    int32_t GetForceMode() const { return m_ForceMode; }
    // Each refuses an unknown value with a warning.
    void SetForceSource(int32_t source);
    void SetForceTarget(int32_t target);
    void SetForceMode(int32_t mode);

private:
    void SetDefaults();

    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    int32_t m_ForceSource;
    int32_t m_ForceTarget;
    int32_t m_ForceMode;
};

class BuoyancyEffector2D final : public ForceEffector2D
{
    DECLARE_OBJECT_CLASS(BuoyancyEffector2D, Effector2D)
public:
    BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float timeStep) override;

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    // Wakes the bodies in the fluid so that resting ones react at once.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float degrees);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

private:
    void SetDefaults();

    float m_SurfaceLevel;
    float m_Density;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_FlowAngle;
    float m_FlowMagnitude;
    float m_FlowVariation;
};

// What the effectors share of the world's body arithmetic.
namespace effector2d
{
const float kDegreesToRadians = 0.017453292f;
const float kMaxAngle = 359.9999f;
const float kMaxValue = 1000000.0f;
// A stored point selection, an unknown value read as the body's point.
inline int32_t KnownSelection(int32_t selection) { return uint32_t(selection) > uint32_t(kEffectorPointCollider) ? kEffectorPointRigidbody : selection; }
// A value clamped to the range; NaN becomes the low end.
float ClampSetting(float value, float low, float high);
// Sets the awake flag and zeroes the sleep time of a sleeping body (nothing else of the wake rule).
void WakeBody(Physics2DKit::b2Body& body);
// Force f at world point p: wakes the body, adds to its force and torque accumulators.
void ApplyForceAtPoint(Physics2DKit::b2Body& body, const Vector2f& force, const Vector2f& point);
// v *= 1 / (k dt + 1) for k > 0 on a non-static body, waking it when it still moves.
void ApplyLinearDrag(Physics2DKit::b2Body& body, float drag, float timeStep);
// The same for the angular velocity, on a body that may turn.
void ApplyAngularDrag(Physics2DKit::b2Body& body, float drag, float timeStep);
// The centre of one child shape's world box (radius included) under its body's transform.
Vector2f ShapeBoundsCentre(const Physics2DKit::b2Fixture& fixture, int32_t childIndex);
}
