#pragma once
// Lets the shader module's time parameters write into the calling thread's device's built-in
// values (the shader layer sits below the device interface and reaches it through a query).
void InstallShaderTimeValuesWriter();
void RemoveShaderTimeValuesWriter();
