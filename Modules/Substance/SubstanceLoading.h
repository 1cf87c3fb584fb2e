#pragma once
// What loading asks of the procedural-material system, stored as the module's loading interface
// from the wiring row's install to its removal.
void InstallProceduralLoading();
void RemoveProceduralLoading();
