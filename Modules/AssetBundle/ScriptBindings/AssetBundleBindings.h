#pragma once
// The script calls of AssetBundle, AssetBundleRequest, AssetBundleCreateRequest and
// AssetBundleManifest, registered by the bundle module's wiring row.
void RegisterAssetBundleBindings();
