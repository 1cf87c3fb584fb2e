#pragma once
// The terrain module's script calls: the terrain data block, then the terrain block (with the
// tree and the terrain extension calls), then the pair of the flag that frees renderers not in
// use. Each block ends with a null entry.
struct InternalCallEntry;

const InternalCallEntry* GetTerrainDataInternalCalls();
const InternalCallEntry* GetTerrainInternalCalls();
const InternalCallEntry* GetTerrainRenderingResourceCalls();
void RegisterTerrainInternalCalls();

// The managed classes the calls make objects and arrays of; looked up on first use and after
// every domain set-up, freed before each domain clean-up.
struct TerrainScriptingClasses;
TerrainScriptingClasses* GetTerrainScriptingClasses();
void FreeTerrainScriptingClasses();
