// The six classes in their registration order (the registry walks the descriptors in the order
// they are linked), and their class hooks.
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"

#include <cstdint>
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/LegacyParticleBindings.h"
#include "Modules/ParticlesLegacy/LegacyParticleRendering.h"
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

namespace
{
// The re-seed is tied to the abstract base class, so a single entry serves the concrete emitters
// and they needn't register their own.
void InitializeParticleEmitterClass()
{
    RegisterLegacyReseed(&ReseedEmissionRandom);
}
// Has to pass the same function as the initialize hook, since the entry is found by its pointer.
void CleanupParticleEmitterClass()
{
    UnregisterLegacyReseed(&ReseedEmissionRandom);
}
void InitializeParticleRendererClass()
{
    RegisterLegacyParticleRendererType();
}
} // namespace

// The entries stand in ascending type ID: 12, 15, 26, 76, 87, 88. The abstract ParticleEmitter
// therefore comes after EllipsoidParticleEmitter, which derives from it, so a class hook here
// shouldn't count on the base class's hook having run first. WorldParticleCollider needs no hooks,
// and the renderer has only an initialize hook.
IMPLEMENT_OBJECT_CLASS(ParticleAnimator, {.persistentTypeID = 12,
                                          .callbacks = {.initialize = ParticleAnimator::InitializeClass, .cleanup = ParticleAnimator::CleanupClass}})
IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter,
                       {.persistentTypeID = 15,
                        .callbacks = {.initialize = EllipsoidParticleEmitter::InitializeClass, .cleanup = EllipsoidParticleEmitter::CleanupClass}})
IMPLEMENT_OBJECT_CLASS(ParticleRenderer, {.persistentTypeID = 26, .callbacks = {.initialize = InitializeParticleRendererClass}})
IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, {.persistentTypeID = 76})
IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter,
                       {.persistentTypeID = 87,
                        .callbacks = {.initialize = MeshParticleEmitter::InitializeClass, .cleanup = MeshParticleEmitter::CleanupClass}})
IMPLEMENT_OBJECT_CLASS(ParticleEmitter, {.persistentTypeID = 88,
                                         .isAbstract = true,
                                         .callbacks = {.initialize = InitializeParticleEmitterClass, .cleanup = CleanupParticleEmitterClass}})

void RegisterLegacyReseed(void (*reseed)())
{
    // A full array reports the failure itself.
    (void)GetGlobalCallbacks().didIntegrateLoadedScene.Register(reseed);
}

// Call it once for each successful registration, before the function's code can go away, because
// the callback array keeps the bare pointer.
void UnregisterLegacyReseed(void (*reseed)())
{
    GetGlobalCallbacks().didIntegrateLoadedScene.Unregister(reseed);
}
