#pragma once
// The scene's list of root transforms belongs to scene loading, above this layer. Until a scene
// system sets these hooks, root changes are simply not recorded anywhere.
class Transform;

struct TransformSceneHooks
{
    // The transform became a root (it is not persistent); formerTopmostAncestor is the root of the
    // tree it left, null when it was awakened as a root.
    void (*becameRoot)(Transform& transform, Transform* formerTopmostAncestor) = nullptr;
    // The transform, a root until now, was given a parent or is going away.
    void (*leftRoots)(Transform& transform) = nullptr;
};

TransformSceneHooks& GetTransformSceneHooks();
