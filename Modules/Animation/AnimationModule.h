#pragma once
// What the animation module's registration exposes for its callers and tests.
#include <cstddef>
#include <cstdint>

class Animator;
struct RTTI;

// The module's engine classes in registration order.
const RTTI* const* GetAnimationModuleClasses(size_t& count);

// The after-initialisation and clean-up steps of the module (registered by its row of the module
// list): the property binding cache, the module interface and the script-class check.
void OnAnimationEngineInitialized();
void OnAnimationEngineCleanup();
// The start's legacy animation steps: both player-loop slots of the animation lists (which do
// nothing without the lists the Animation class makes) and the animation state interface that
// network views synchronise through; the second takes them out.
void InstallAnimationFrameSteps();
void RemoveAnimationFrameSteps();

struct ScriptCacheEntry;
// The entry of the global callback array of new script caches: marks state machine behaviour
// classes and classes shared between animators.
void SetupAnimationScriptClassFlags(ScriptCacheEntry* entry);
// Withdraws the script-class entry (the first with that function and no user data) and destroys
// the module interface.
void CleanupAnimationModule();

// The skeleton node of each bone hash of an Animator whose hierarchy was optimised away. False
// without a bound skeleton or for an Animator that keeps its Transforms (no message); false with
// one error at the first hash the skeleton lacks (earlier indices written, later ones untouched).
bool MapBoneHashes(Animator& animator, const uint32_t* hashes, int32_t count, uint16_t* indices);
