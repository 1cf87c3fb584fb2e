#pragma once
// What loading and the frame ask of the procedural-material system, stored as the module's
// interface from the wiring row's install to its removal.
void InstallProceduralMaterialsInterface();
void RemoveProceduralMaterialsInterface();
