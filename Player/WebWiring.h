#pragma once
// The player's web work: the per-frame hand-over of finished legacy downloads.
void InstallPlayerWebWiring();
void RemovePlayerWebWiring();
