#pragma once
// What the scene loading and the unused-asset collection below ask of bundles (the bundle file
// that holds a scene, whether a path is a bundle's, the objects a scene's dependency bundles hold
// for it, the objects requests hold), answered through the module's interface from the wiring
// row's install to its removal.
void InstallAssetBundleWiring();
void RemoveAssetBundleWiring();
// The interface alone, for callers that make the bundle registry themselves.
void InstallAssetBundlesInterface();
void RemoveAssetBundlesInterface();
