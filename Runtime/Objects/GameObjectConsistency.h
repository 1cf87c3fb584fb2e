#pragma once
// Merging one Transform into another: the repair of a game object that holds several.
class Transform;

// Moves the scene place, the place under the parent and the children of `from` to `to`; with
// keepLocalPose `to` also takes `from`'s local position, rotation and scale. `from` is left
// detached and childless, ready to be destroyed.
void MergeTransformInto(Transform& from, Transform& to, bool keepLocalPose);
