#pragma once
// Removing the GameObjects that only carry a skeleton bone's Transform from an animated character,
// and rebuilding them. Optimised, the Animator evaluates its avatar skeleton without writing bone
// Transforms, skinned meshes take their matrices from that pose, and only the exposed Transforms
// (flattened to direct children of the avatar root) are written. Main thread only.
//
// Both calls do nothing when their preconditions fail: the game object must have an Animator with
// a valid avatar (one with a skeleton) whose hierarchy is in the other state. Both destroy or
// re-parent GameObjects, so from inside an animation event or a physics callback, where immediate
// destruction is refused, they refuse as a whole with one error and change nothing.
#include <cstddef>

class GameObject;

// `exposed` names the Transforms to keep (only the text after the last '/' counts); null keeps
// none, whatever the count.
void OptimizeTransformHierarchy(GameObject& go, const char* const* exposed, size_t count);
// Rebuilds one Transform per skeleton node below the avatar root from the avatar's default pose,
// reusing surviving Transforms of the same name, and rebinds the skinned meshes' bones.
void DeoptimizeTransformHierarchy(GameObject& go);
