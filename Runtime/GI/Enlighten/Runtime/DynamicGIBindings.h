#pragma once
// The script calls of DynamicGI that reach the realtime GI runtime manager: convergence,
// synchronous mode, a renderer's emission colour and the environment data.
void RegisterDynamicGIBindings();
