#pragma once
// The script entries of line and trail renderers and of the static line utility, and the lines library's row of the engine's
// wiring list, which adds their registration to the runtime's start-up.
void RegisterLineRendererBindings();
void RegisterTrailRendererBindings();
void RegisterLineUtilityBindings();

void InstallLinesBindingBlocks();
void RemoveLinesBindingBlocks();
