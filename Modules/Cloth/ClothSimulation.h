#pragma once
// The cloth module's frame: its own cloth scene, the two player-loop slots and the one cloth job
// between them, and the service object that skinned renderers reach through GetClothInterface.
//
// Threads: everything here is main-thread except the job (ClothSimulationJob), which owns the
// scene and its actors from the cloth-simulation slot until the end-of-frame slot or
// SyncClothJob. The module mutex is taken around releasing the scene and around a component
// releasing its actor.
#include <cstdint>
#include "Runtime/Core/Modules/ClothInterface.h"
#include "Runtime/Math/Random.h"

class Mutex;
struct Vector3f;
namespace ck
{
class ClothScene;
}

// The player-loop slots: the simulation after the late updates, the director's late pass and the
// delayed calls; the end of frame after the director's render-time pass, before rendering.
const int32_t kClothSimulationPlayerLoopSlot = 114;
const int32_t kClothEndOfFramePlayerLoopSlot = 115;

// Created on first use with the physics world's gravity and dispatcher; null only when creation
// failed. Main thread, never while the job runs.
ck::ClothScene* GetClothScene();
// The scene when it exists, else null; creates nothing.
ck::ClothScene* FindClothScene();
void SetClothSceneGravity(const Vector3f& gravity);
// Holding the module mutex: ends a pending step, releases the scene and forgets it.
void ReleaseClothScene();
// Forgets the scene without releasing it.
void ForgetClothScene();

// Waits for a cloth job in flight and hands the cloth vertices and bounds to the renderers.
// Every main-thread operation on an actor or the scene calls it first.
void SyncClothJob();
bool IsClothJobRunning();

void ClothSimulationUpdate();
void ClothEndOfFrame();
void InstallClothPlayerLoop();
void ClearClothPlayerLoop();

Mutex& GetClothMutex();
// The module's generator, seeded with 1 at start; main thread only.
RandomState& GetClothRandom();
void ResetClothModuleState();
// The smoothed frame delta time the job steps with.
float GetClothSmoothedDeltaTime();
// Whether the world plays in the frame the job runs for; read by the job.
bool IsClothWorldPlaying();

// The service object the skinned renderers call.
class ClothModuleInterface final : public ClothInterface
{
public:
    void SetSkinnedVertices(Cloth& cloth, const void* vertices, const void* normals, const void* tangents, int32_t stride,
                            bool final) override;
    void AboutToSkin(Cloth& cloth, SkinnedMeshRenderer& renderer) override;
    void PoseReady(Cloth& cloth) override;
    void FinishPendingWriteBack() override;
    void GetWorldBounds(const Cloth& cloth, Vector3f& center, Vector3f& extent) override;
};
