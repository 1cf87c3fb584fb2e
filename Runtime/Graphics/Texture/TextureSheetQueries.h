#pragma once
// Gives property sheets and materials their view of textures (ids, sizes, saved references).
void InstallTextureSheetQueries();
void RemoveTextureSheetQueries();
