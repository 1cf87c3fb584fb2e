#pragma once
// What the scene loading below asks of bundles: the bundle file that holds a scene, whether a
// path is a bundle's, and the objects a scene's dependency bundles hold for it.
void InstallAssetBundleWiring();
void RemoveAssetBundleWiring();
