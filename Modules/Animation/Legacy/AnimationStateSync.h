#pragma once
// The legacy animation's state synchronisation interface in the module-interface registry, set at
// the animation module's start and freed at its clean-up.
class AnimationStateSyncInterface;

AnimationStateSyncInterface* NewAnimationStateSyncInterface();
void DestroyAnimationStateSyncInterface();
