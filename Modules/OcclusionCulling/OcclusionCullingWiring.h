#pragma once
// The occlusion library's wiring row: connects the cameras' culling to the occlusion back end.
// A camera that culls with occlusion takes the renderer scene's bound data, makes its query
// result over its static visible list, runs the query in one or six jobs and tests its dynamic
// renderers against what the query saw. While the back end is not published (before the engine's
// initialisation, after its clean-up) cameras cull by their planes alone.
void InstallOcclusionCullingWiring();
void RemoveOcclusionCullingWiring();
