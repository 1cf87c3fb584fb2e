/*
 * Declares the call that registers the bundle download handler's script functions.
 */
#pragma once
void RegisterAssetBundleHandlerBindings();
