#pragma once
// The script calls of "TovanEngine.QualitySettings": the current quality level and its values,
// the colour space and the device's queued frames. Registered once the scripting runtime is
// loaded, before any managed code runs.
void RegisterQualitySettingsBindings();
