#pragma once
// Finds the scene link of a root transform. Transforms sit below the scene layer and carry no
// link of their own, so the links live in one table here, keyed by transform.
#include "Runtime/Scene/Scene.h"

SceneRootLink* FindSceneRootLink(const Transform& transform);
// A fresh, unlinked entry for a transform that has none.
SceneRootLink* CreateSceneRootLink(Transform& transform);
void DestroySceneRootLink(const Transform& transform);

struct SceneRootAccess
{
    static void Unlink(SceneRootLink& link);
};
