#pragma once
// Which scene holds a root transform, and each scene's list of roots, belong to scene loading,
// above this layer. Repairs that move one transform's scene place to another, and a transform
// becoming or ceasing to be a root, reach the scene system through these hooks, which it sets
// when it starts. Each may be null: without a scene system nothing is recorded.
class Scene;
class Transform;

struct SceneRootHooks
{
    // The scene whose root list holds the transform; null when none does.
    Scene* (*getScene)(Transform& transform) = nullptr;
    // The transform leaves the root list of its scene (nothing when it is in none).
    void (*removeFromScene)(Transform& transform) = nullptr;
    // Links a root transform into the scene's root list and sets its scene; nothing when it is
    // already listed.
    void (*addRootTransform)(Scene& scene, Transform& transform) = nullptr;
    // The transform became a root (it is not persistent); formerTopmostAncestor is the root of the
    // tree it left, null when it was awakened as a root.
    void (*becameRoot)(Transform& transform, Transform* formerTopmostAncestor) = nullptr;
    // The transform, a root until now, was given a parent or is going away.
    void (*leftRoots)(Transform& transform) = nullptr;
};

SceneRootHooks& GetSceneRootHooks();
