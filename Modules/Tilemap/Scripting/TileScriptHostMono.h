#pragma once
// The tile-script host over the scripting runtime: the four calls go to the managed methods of
// the tile asset's class ("RefreshTile" anywhere in its hierarchy, the other three only where the
// class overrides TileBase), with the cell, the shared ITilemap pointed at the tilemap, and the
// data record by reference. Exceptions are logged by the runtime and again against the asset.
class ITileScriptHost;

ITileScriptHost& GetMonoTileScriptHost();
