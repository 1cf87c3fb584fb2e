/*
 * Brings the 2D physics manager up and down and connects it to the player loop. The manager has to
 * exist before its world can start, and teardown runs the other way. The loop functions and the
 * unload hook keep no state: each fetches the manager on every call and does nothing when there is
 * none.
 */
#include "Modules/Physics2D/Physics2DSetup.h"

#include "External/Physics2DKit/Contact.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// Right after the 3D physics fixed step and after-fixed-step function.
const int32_t kFixedUpdateSlot = 47;
const int32_t kPostFixedLoopSlot = 54;

void SetPlayerLoopSlots(bool fill)
{
    if (fill)
    {
        (void)INSTALL_PLAYER_LOOP_SLOT(kFixedUpdateSlot, Physics2DFixedUpdate, "Physics2D");
        (void)INSTALL_PLAYER_LOOP_SLOT(kPostFixedLoopSlot, Physics2DPostFixedLoopUpdate, "Physics2D");
        return;
    }
    ClearPlayerLoopSlot(kFixedUpdateSlot);
    ClearPlayerLoopSlot(kPostFixedLoopSlot);
}

void RecreateWorldAfterUnload()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RecreateWorldIfEmpty();
}
} // namespace

void CreatePhysics2DManager()
{
    // The contact kinds' table must be filled before the first world meets a contact.
    Physics2DKit::b2Contact::InitializeRegisters();
    SetPhysics2DInterface(TOVAN_NEW_ALIGNED(Physics2DManager, kMemPhysics2D, 16)(kMemPhysics2D));
}

void DestroyPhysics2DManager()
{
    Physics2DManager* manager = GetPhysics2DManager();
    // The pointer is fetched before the interface is cleared and deleted after, so code running
    // during destruction no longer finds the manager through the interface.
    SetPhysics2DInterface(nullptr);
    if (manager)
        TOVAN_DELETE(manager, kMemPhysics2D);
}

void StartPhysics2DWorld()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager)
        return;
    GetGlobalCallbacks().didDestroySceneObjects.Register(RecreateWorldAfterUnload);
    // The settings push their own gravity when they load, so the world can start with none.
    manager->CreateWorld(Vector2f(0.0f, 0.0f));
    SetPlayerLoopSlots(true);
}

void StopPhysics2DWorld()
{
    // Slots and hook go before the world, so neither can call into one that is already destroyed.
    SetPlayerLoopSlots(false);
    GetGlobalCallbacks().didDestroySceneObjects.Unregister(RecreateWorldAfterUnload);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->DestroyWorld();
}

void Physics2DFixedUpdate()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager)
        return;
    if (IsWorldPlayingThisFrame())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void Physics2DPostFixedLoopUpdate()
{
    Physics2DManager* manager = GetPhysics2DManager();
    // Poses are left alone while the world does not play, matching the skipped fixed step.
    if (manager != nullptr && IsWorldPlayingThisFrame())
        manager->InterpolatePoses();
}
