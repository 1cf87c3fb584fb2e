#pragma once
// What a networked test game stores: a prefab that every peer can create by its asset id, and the
// scene's network views numbered as a scene's views are.
#include <string>

namespace databuilder
{
class FileUnderConstruction;

// Stores in the global managers' file the prefab "NetworkPair" (a NetworkView and a behaviour of
// the game's script class scriptClass) with one child "NetworkPairChild" (a NetworkView), each
// view observing its Transform; the network manager names it under a fixed asset id, and the
// resources table under "network/pair", where scripts load it. False when the file holds no
// network or resource manager.
bool StoreNetworkPrefab(FileUnderConstruction& managers, const std::string& scriptClass);

// Gives the level's network views the scene view ids 1, 2, ... in the order they were added, each
// observing its own game object's Transform.
bool NumberSceneNetworkViews(FileUnderConstruction& level);
}
