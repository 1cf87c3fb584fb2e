#pragma once
// Run-time copies of objects. A game object, or a component on one, is copied with the whole
// Transform subtree below that game object; any other object is copied alone. Copies get fresh
// instance ids, references between copied objects are redirected to the copies, and the copies
// are awakened like created objects (mode 4). Main thread only.
//
// Every entry point answers null (with an error logged and nothing left behind) when the source
// cannot be copied: a class in the copied set that cannot be produced, or a game object of the
// subtree without a Transform.
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class CloneRemapTable;
class Object;
class Transform;

// The copy, named like the source followed by "(Clone)", awakened.
Object* CloneSingle(Object& source);
// The copy placed under the parent (last child); with worldPositionStays it keeps the source's
// world pose, otherwise the source root's local values. The parent's game object then hears
// "OnTransformChildrenChanged".
Object* CloneSingleWithParent(Object& source, Transform& parent, bool worldPositionStays);
// The copy, awakened, then moved to the world position and rotation.
Object* InstantiateSingle(Object& source, const Vector3f& position, const Quaternionf& rotation);
// As InstantiateSingle, placed under the parent first; a parent whose game object is being
// destroyed is refused (with an error) and the copy becomes a root.
Object* InstantiateSingleWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);

// The two halves, for callers that prepare the copies before they are awakened.
Object* CloneAndName(Object& source, CloneRemapTable& table);
void AwakeClonesAndPlace(Object*& result, CloneRemapTable& table, const Vector3f& position, const Quaternionf& rotation);

// The steps.
Object* CloneWithRemapTable(Object& source, Transform* newParent, CloneRemapTable& table);
void AwakeClones(Object*& result, CloneRemapTable& table);
// Gives the copy's Transform the source's world position, rotation and scale.
void MatchWorldPose(Object& source, Object& clone);
