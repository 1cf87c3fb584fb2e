#pragma once
// Play, stop, pause, clear, simulate and is-alive over a system and, when asked, every particle
// system below it in the Transform hierarchy. A system that another visited system uses as a
// sub-emitter is driven only through that parent: it emits only from spawns.
// Main thread only; each system is synchronised with its update job before it is changed.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class ParticleSystem;
class Transform;

// The sub-emitters met so far in one call; the script entry point makes it empty and frees it.
using HandledSubEmitterList = dynamic_array<ParticleSystem*>;

// Stop behaviours.
enum ParticleStopBehavior : int32_t
{
    kParticleStopEmittingAndClear = 0,
    kParticleStopEmitting = 1,
};

void PlayHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled);
void StopHierarchy(Transform& transform, bool withChildren, int32_t stopBehavior, HandledSubEmitterList& handled);
void PauseHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled);
void ClearHierarchy(Transform& transform, bool withChildren, HandledSubEmitterList& handled);
// flags: 1 fixed time step, 2 restart.
void SimulateHierarchy(Transform& transform, bool withChildren, uint32_t flags, float t, HandledSubEmitterList& handled);
// True at the first system alive: the visited system, then its live sub-emitters, then children.
bool IsAliveHierarchy(Transform& transform, bool withChildren);
