#pragma once
// The effectors of solid colliders that act on their contacts: one-way platforms that decide, when
// a contact begins, whether it stays on for its whole life (and can take friction and bounce off
// the sides), and conveyor surfaces that drive the touching bodies along the surface each step.
#include "Modules/Physics2D/Effectors/Effector2D.h"

class PlatformEffector2D final : public Effector2D
{
    DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D)
public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    void OnEffectorContactBegin(EffectorContact& record) override;
    void OnEffectorPreSolve(EffectorContact&) override {}
    void UpdateEffector(float) override {}
    bool UsesContactList() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    // Destroys the current contacts so that the world re-creates them under the new settings.
    void RefreshEffector() override;

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool value);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool value);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool value);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool value);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float degrees);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float degrees);
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float degrees);

private:
    void SetDefaults();
    // A body passing through the platform with one shape passes with all of them.
    bool OtherBodyPassesThrough(const EffectorContact& record) const;

    bool m_UseOneWay;
    bool m_UseOneWayGrouping;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SurfaceArc;
    float m_SideArc;
    float m_RotationalOffset;
};

class SurfaceEffector2D final : public Effector2D
{
    DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D)
public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void OnEffectorContactBegin(EffectorContact& record) override;
    void OnEffectorPreSolve(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool UsesContactList() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool value) { m_UseContactForce = value; }
    bool GetUseFriction() const { return m_UseFriction; }
    // Both switches apply to the current contacts at once.
    void SetUseFriction(bool value);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool value);

private:
    void SetDefaults();
    void ApplySwitches();

    Xorshift128Random m_Random;
    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
};
