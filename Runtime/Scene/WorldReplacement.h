#pragma once
// What a single scene load does to the world around the new scene: the old world destroyed and
// the engine's after-load sequence.

// Destroys every game object that is neither persistent nor kept, roots first, then drops every
// loaded scene; logs the time it took.
void DestroyWorldForSceneLoad();
// The engine's after-level-load sequence: its callbacks, delayed calls cleared, quality level
// applied again.
void PostLevelLoad();

// Hide-flag value of objects a scene change must not destroy.
const unsigned kKeepAcrossSceneLoadHideFlag = 4;
