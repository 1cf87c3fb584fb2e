#pragma once
// The global manager of 3D physics: its stored settings, the checks its setters apply, the layer
// collision matrix, and how each setting reaches the physics kit's scene.
// Threads: main thread only; the filter shader reads the layer matrix from the step's task while
// the main thread waits for the step.
#include <cstdint>
#include "Modules/Physics/PhysicsClasses.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class PhysicMaterial;

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
public:
    static const int kLayerCount = 32;
    static const int kMinSolverIterations = 1;
    static const int kMaxSolverIterations = 255;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Creates the kit, its scene and the default material; fills the player-loop slots.
    static void InitializeClass();
    static void CleanupClass();

    // A changed value (a NaN always counts as changed) reaches the scene and wakes every
    // dynamic body.
    void SetGravity(const Vector3f& value);
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetBounceThreshold(float value);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    // The next four apply only while the kit exists.
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetDefaultContactOffset(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultSolverIterations(int value);
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    void SetDefaultSolverVelocityIterations(int value);
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitBackfaces(bool value) { m_QueriesHitBackfaces = value; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    // Read when the scene is made; a change shows on the next scene.
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    PPtr<PhysicMaterial> GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    // The default material as resolved at the last awake, or null.
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }

    // True when the two layers do not collide; layers outside 0..31 log an error and answer false.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Changes both bits of the pair and refilters the shapes on either layer of every dynamic
    // actor; a pair already in the requested state changes nothing.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    // Row i of the matrix: bit j set when layers i and j collide.
    uint32_t GetLayerCollisionMask(int layer) const;

    // One simulation step of the given length through the scene, waiting for it on this thread
    // while running queued jobs.
    // Refused with a warning when the step is not a finite positive length, and while a step's
    // messages are being sent.
    void Simulate(float step);
    // Pushes pending transform changes into the scene.
    void SyncTransforms();
    // Readers of the scene's state call this first.
    void AutoSyncTransforms();
    bool IsSimulating() const { return m_Simulating; }

    // Before the fixed steps of a frame: interpolated bodies back on their simulated poses.
    void ResetInterpolatedPoses();
    // After the fixed steps: interpolated and extrapolated bodies moved for rendering, by the
    // time manager's current time since the last step.
    void InterpolateBodies();
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }

private:
    void SetDefaults();
    template<class TransferFunction> void TransferLayerMatrix(TransferFunction& transfer);
    void ReadLayerMatrix(const uint32_t* rows, size_t count);

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    bool m_EnablePCM;
    uint32_t m_LayerCollisionMatrix[kLayerCount];
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_Simulating = false;
    double m_LastStepTime = 0.0;
    float m_LastStepLength = 0.0f;
};

// The manager in the manager context, or null.
PhysicsManager* GetPhysicsManagerPtr();
