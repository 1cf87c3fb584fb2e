#pragma once
// The legacy animation's state synchronisation, published in the module-interface registry at the
// animation module's start and withdrawn at its clean-up.
class AnimationStateSyncInterface;

AnimationStateSyncInterface& GetAnimationStateSync();
