#pragma once
// Animator controllers written into a level: the stored form filled from a built constant, and a
// one-state controller that plays a clip from the start, for test games whose Animator needs no
// more than that.
#include <cstdint>
#include <initializer_list>
#include "Runtime/Testing/Animation/ControllerStoredForm.h"

class AnimationClip;
class AnimatorController;
class ChainedBlockAllocator;

namespace databuilder
{
class FileUnderConstruction;

// The id a controller's table gives a name.
uint32_t ControllerNameHash(const char* name);

// Adds a controller read back from `stored` (whose constant lives in `pool`) with the given names
// in its table; null (logged with `what`) when it cannot be stored.
AnimatorController* AddStoredController(FileUnderConstruction& level, controllertest::StoredController& stored, ChainedBlockAllocator& pool,
    std::initializer_list<const char*> names, const char* what);

// One layer whose default state "Play" plays `clip` once, from its start.
AnimatorController* AddSingleClipController(FileUnderConstruction& level, AnimationClip& clip);

// Whether the test runs' Animators that play a single clip get a stored single-clip controller.
void SetStoresAnimatorController(bool stores);
bool StoresAnimatorController();
}
