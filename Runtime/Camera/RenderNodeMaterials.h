#pragma once
// Connects node filling to materials: installed with the render manager, removed with it.
void InstallRenderNodeMaterials();
void UninstallRenderNodeMaterials();
