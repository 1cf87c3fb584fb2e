#pragma once
// The project-wide settings of 2D physics: gravity, solver iterations and tuning, the flags that
// govern queries, callbacks, synchronisation and automatic simulation, and the layer collision
// matrix. Gravity and tuning reach the world when loaded and on every change.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class PhysicsMaterial2D;

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
public:
    static const int kLayerCount = 32;
    static const int32_t kMaxIterations = 255;

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Old field names, the scene-unload hook, then the world and the player-loop functions.
    static void InitializeClass();
    static void CleanupClass();

    // A non-finite gravity is refused with a warning and the old value kept.
    void SetGravity(const Vector2f& value);
    const Vector2f& GetGravity() const { return m_Gravity; }
    // Kept within 1 to 255.
    void SetVelocityIterations(int32_t value);
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    void SetPositionIterations(int32_t value);
    int32_t GetPositionIterations() const { return m_PositionIterations; }

    // The eleven tuning values: each setter clamps to the field's range (a non-finite value is
    // refused with a warning), then pushes the whole set to the world.
    enum TuningField
    {
        kVelocityThreshold,
        kMaxLinearCorrection,
        kMaxAngularCorrection,
        kMaxTranslationSpeed,
        kMaxRotationSpeed,
        kDefaultContactOffset,
        kBaumgarteScale,
        kBaumgarteTimeOfImpactScale,
        kTimeToSleep,
        kLinearSleepTolerance,
        kAngularSleepTolerance,
        kTuningFieldCount
    };
    void SetTuning(TuningField field, float value);
    float GetTuning(TuningField field) const { return *TuningSlot(field); }
    // Writes the world's tuning values from the stored ones.
    void ApplyWorldTuning();

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool value) { m_CallbacksOnDisable = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    void SetContactArrowScale(float value);
    // How the colliders are drawn when debugging; the player stores them for scripts.
    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool value) { m_AlwaysShowColliders = value; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool value) { m_ShowColliderSleep = value; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool value) { m_ShowColliderContacts = value; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    void SetShowColliderAABB(bool value) { m_ShowColliderAABB = value; }
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBAf& value) { m_ColliderAwakeColor = value; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBAf& value) { m_ColliderAsleepColor = value; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBAf& value) { m_ColliderContactColor = value; }
    const ColorRGBAf& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAABBColor(const ColorRGBAf& value) { m_ColliderAABBColor = value; }
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }

    // Layers outside 0..31 log an error and change nothing (the getters answer false and
    // 0xFFFFFFFF).
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetLayerCollisionMask(int layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int layer) const;

private:
    float* TuningSlot(TuningField field);
    const float* TuningSlot(TuningField field) const { return const_cast<Physics2DSettings*>(this)->TuningSlot(field); }
    void SetDefaults();
    void ClampStoredValues();
    void WakeSleepersUnderGravity();
    template<class TransferFunction> void TransferLayerMatrix(TransferFunction& transfer);

    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_DefaultContactOffset;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_CallbacksOnDisable;
    bool m_AutoSyncTransforms;
    bool m_AutoSimulation;
    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
    ColorRGBAf m_ColliderAABBColor;
    // Always 32 rows: a stored matrix of another count is cut or padded when read.
    uint32_t m_LayerCollisionMatrix[kLayerCount];
};

// The settings in the manager context, or null before the global managers are loaded.
Physics2DSettings* GetPhysics2DSettings();
