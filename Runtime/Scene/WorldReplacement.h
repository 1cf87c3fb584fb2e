#pragma once
// What a single scene load does to the world before the new scene comes in: the old world
// destroyed.

// Destroys every game object that is neither persistent nor kept, roots first, then drops every
// loaded scene; logs the time it took.
void DestroyWorldForSceneLoad();

// Hide-flag value of objects a scene change must not destroy.
const unsigned kKeepAcrossSceneLoadHideFlag = 4;
