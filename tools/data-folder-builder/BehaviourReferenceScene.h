#pragma once
// A scene whose script behaviour holds a serialized reference to another script behaviour that
// the level stores after it, so the reference is read before its target's own data, and whose
// target is made (by its game object's read) before its script is read.
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Adds, in this order, the script "ReferenceHolder", the game object "Referenced", the script
// "ReferencedBehaviour", the game object "Holder", Holder's behaviour running "ReferenceHolder"
// whose field "target" names Referenced's behaviour running "ReferencedBehaviour", stored after it,
// and a second behaviour of Referenced running "ReferencedBehaviour", named by nothing. False
// (logged) when they cannot be made.
[[nodiscard]] bool AddBehaviourReferenceScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
}
