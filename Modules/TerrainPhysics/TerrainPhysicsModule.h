#pragma once
// The terrain-physics module's interface object: made after engine initialisation, freed (and
// null installed) at engine clean-up; the destruction does nothing without one.

void CreateTerrainPhysicsInterface();
void DestroyTerrainPhysicsInterface();
