#pragma once
// The legacy animation's state synchronisation interface in the module-interface registry,
// created when the legacy manager starts and freed when it stops.

void CreateAnimationStateSyncInterface();
void DestroyAnimationStateSyncInterface();
