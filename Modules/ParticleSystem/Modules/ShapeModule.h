#pragma once
// Where new particles start and where they head: on or in a sphere, hemisphere, cone, box,
// circle, edge or torus, or on a mesh, moved, turned and scaled by the shape's own transform.
// The placement kernels are in ShapeEmitters.h.
//
// Stored version 5. Older data is converted on a safe read: version 4 and older kept the box size
// as "boxX", "boxY", "boxZ", the mesh scale as "m_MeshScale" and had the shell kinds 1, 3, 7, 9
// and 11 (now their volume kind with no thickness); version 3 and older kept "radius" and "arc"
// as plain floats; version 2 and older had the bool "randomDirection".
#include <cstdint>
#include <type_traits>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class MeshRenderer;
class SkinnedMeshRenderer;
class Object;
class SafeBinaryRead;
class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct Float3x4;
struct Matrix3x3f;
struct Matrix4x4f;
struct MinMaxAABB;
struct ParticleSystemState;

enum ShapeType : int32_t
{
    kSphere = 0,
    kSphereShell = 1,
    kHemisphere = 2,
    kHemisphereShell = 3,
    kCone = 4,
    kBox = 5,
    kMesh = 6,
    kConeShell = 7,
    kConeVolume = 8,
    kConeVolumeShell = 9,
    kCircle = 10,
    kCircleEdge = 11,
    kEdge = 12,
    kMeshRenderer = 13,
    kSkinnedMeshRenderer = 14,
    kBoxShell = 15,
    kBoxEdge = 16,
    kDonut = 17,
    kShapeTypeCount = 18,
};

// How the position along an arc or a radius is picked. Stored values are not clamped: any value
// past kModePingPong picks as kModeBurstSpread.
enum MultiMode : int32_t
{
    kModeRandom = 0,
    kModeLoop = 1,
    kModePingPong = 2,
    kModeBurstSpread = 3,
};

// The radius or the arc of a shape with the way positions along it are picked.
struct MultiModeParameter
{
    float value = 0.0f;
    int32_t mode = kModeRandom;
    // Above 0, positions snap to multiples of spread · value.
    float spread = 0.0f;
    // Loop cycles per second, over the system's normalised time.
    MinMaxCurve speed;

    DECLARE_SERIALIZE_NO_PPTR(MultiModeParameter)
};

class ShapeModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ShapeModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kStoredVersion = 5;

    ShapeModule();

    // The defaults; the mesh references and `random` are kept, the cached mesh is dropped.
    void Reset();
    // Brings every value into its range without a message; NaN takes the bound of one-sided limits.
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // On every restart of the system: a new random sequence and the loop phases back to 0.
    void ResetRandom(uint32_t randomSeed);
    // A mesh tells its users it is going away: the next emission resolves it again.
    void ClearCachedMesh() { cachedMesh = nullptr; }

    // ---- The mesh sources (kMesh, kMeshRenderer, kSkinnedMeshRenderer); main thread ----------------
    // At the owner's awakening: links the module's mesh user node for `owner`, resolves the mesh
    // and restarts the random sequence from `randomSeed`.
    void AwakeMeshSource(Object& owner, uint32_t randomSeed);
    // Finds the mesh of the current type, its bounds and its user link, clamps the material index
    // and rebuilds the sampling tables.
    void ResolveMeshSource();
    // Rebuilds the sampling tables from the cached mesh (the handler of "OnDidModifyMesh"; the
    // owner first waits for its update job, which may be reading them).
    void BuildMeshSamplingData();
    // The colour slots from the renderer's materials ("_Color", else "_TintColor", else white).
    void UpdateSubMeshColors();
    // Before a frame's update or a script's emission: makes the cached mesh current and holds its
    // shared data (and a skinned renderer's pose, skinned relative to `emitterMatrix`) until
    // ReleaseMeshData. Answers whether it took the hold (false when already held or not a mesh kind).
    bool AcquireMeshData(const Matrix4x4f& emitterMatrix);
    void ReleaseMeshData();
    // In the owner's clean-up: leaves the mesh's user list and lets go of everything held.
    void DetachFromMesh();
    const ShapeMeshTables& GetMeshTables() const { return meshCache.tables; }
    bool HoldsMeshData() const { return meshCache.cachedMeshData != nullptr; }

    // Places the new particles from `firstIndex` (a multiple of 4) to the buffer's count: adds
    // the start offset to their positions and sets their velocities to the unit start direction,
    // in the simulation space that `emitterRotation` turns the system's space into. New particle
    // i was emitted at the fraction clamp((i + timingOffset) · timingScale, 0, 1) of the step
    // before its end. `emitted` is the number of particles of this emission; with `setAxis`
    // false the axes of rotation are left alone. A mesh kind without a resolved mesh leaves the
    // particles as they are.
    void Start(const Vector3f& shapeScale, ParticleSystemParticles& particles, float timingScale, float timingOffset,
        const Matrix3x3f& emitterRotation, size_t firstIndex, bool setAxis, uint32_t emitted);
    // The direction modifiers, the shape and emitter transforms and the writes of one group.
    void FinishPlacement(const Matrix3x3f& emitterRotation, const Matrix4x4f& shapeMatrix, ParticleSystemParticles& particles, size_t index,
        Float3x4 positions, float randomDirection, float sphericalDirection, float randomPosition, Float3x4 directions, bool setAxis);
    // The mesh kinds' groups from `firstIndex` to the buffer's count: points picked on the held mesh
    // by placement mode, pushed along the mesh normal, finished like every shape, and the
    // particles' colours multiplied by the mesh colour there.
    void EmitFromMesh(ParticleSystemParticles& particles, const Matrix3x3f& emitterRotation, const Matrix4x4f& shapeMatrix, size_t firstIndex, bool setAxis);
    // Advances the radius and arc loop phases by one simulation step of `dt` seconds.
    void UpdateLoopPhases(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, float dt);
    // Replaces `bounds` (on entry the box around the travel from the origin along +Z) by the
    // region the shape and its start directions reach within the distances; a random direction
    // makes both distances positive, for the caller too.
    void CalculateBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float& nearDistance, float& farDistance) const;

    int32_t type = kCone;
    MultiModeParameter radius;
    float angle = 25.0f;
    float length = 5.0f;
    float radiusThickness = 1.0f;
    float donutRadius = 0.2f;
    Vector3f boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    MultiModeParameter arc;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    int32_t placementMode = 0;
    // Resolving a reference checks the object's class, so a reference to anything else reads as none.
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex = 0;
    float m_MeshNormalOffset = 0.0f;
    // The mesh source's resolved mesh and its bounds, filled by the mesh sampling.
    Mesh* cachedMesh = nullptr;
    AABB cachedMeshBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    float randomPositionAmount = 0.0f;
    bool alignToDirection = false;
    bool m_UseMeshMaterialIndex = false;
    bool m_UseMeshColors = true;
    bool meshColorsSwapped = false;
    Random4 random;
    float radiusLoopPhase = 0.0f;
    float radiusLoopPhasePrevious = 0.0f;
    float arcLoopPhase = 0.0f;
    float arcLoopPhasePrevious = 0.0f;

private:
    void ConvertOldData(SafeBinaryRead& transfer);
    // The mesh source's run-time state: never copied, never stored.
    ShapeMeshCache meshCache;
    // Set by Start for its groups: transforms that change nothing are left out.
    bool m_ShapeIsIdentity = false;
    bool m_EmitterRotationIsIdentity = false;
    void ClearLoopPhases() { radiusLoopPhase = radiusLoopPhasePrevious = arcLoopPhase = arcLoopPhasePrevious = 0.0f; }
};

template<class Module>
class ParticleModuleRowsHandler;
// The module's 32 animated values, from "ShapeModule.enabled" to "ShapeModule.m_Scale.z".
extern ParticleModuleRowsHandler<ShapeModule> g_ShapeModulePropertyHandler;

template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(mode);
    TRANSFER(spread);
    TRANSFER(speed);
}
