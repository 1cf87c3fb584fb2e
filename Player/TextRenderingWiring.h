#pragma once
// Gives the engine's clean-up the text module's flush of its generated text meshes, through the
// module's interface (nothing when the module is absent or stopped). A row of the engine's
// wiring list.
void InstallTextRenderingWiring();
void RemoveTextRenderingWiring();
