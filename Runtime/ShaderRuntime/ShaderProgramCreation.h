#pragma once
// Turns a pass's stored program variants into the runtime program of one stage for the running
// device. Variants meant for another tier, other requirements or another program type are skipped
// before anything is allocated; only the first usable variant of each program gets its device
// program at once, the others on first use, so a shader with many keyword variants costs one
// device compilation per program at load.
// Threads: one shader at a time, on the thread that parses it and against that thread's device.
#include <cstdint>

class Shader;
class ShaderProgram;
class ShaderSubProgram;
struct SerializedProgram;
struct SerializedSubProgram;
struct UsedPropertyNames;

// A new program (one reference, the caller's) for stage `kind`, possibly without any variant.
// `nameSet` receives the ids of the non-built-in property names the variants read.
ShaderProgram* CreateShaderProgram(const SerializedProgram& program, int32_t kind, int32_t gpuProgramID, UsedPropertyNames* nameSet, Shader* shader);

// The runtime variant of one stored record, or null when it is not for this device or cannot be
// created. A record that names an entry of the shader's program data is made from that entry.
ShaderSubProgram* CreateShaderSubProgram(const SerializedSubProgram& record, UsedPropertyNames* nameSet, Shader* shader);
