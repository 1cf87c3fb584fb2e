#pragma once
// The script calls of "TovanEngine.Tilemaps.Tilemap".
struct InternalCallEntry;

// The tilemap's calls, registered in table order.
void RegisterTilemapBindings();
const InternalCallEntry* GetTilemapBindingTable();
