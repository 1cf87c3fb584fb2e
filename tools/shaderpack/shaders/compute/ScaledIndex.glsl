#version 430
// Writes each invocation's index times `scale` into the storage buffer `buf`.
layout(local_size_x = 64) in;
uniform float scale;
layout(std430, binding = 0) buffer buf { float values[]; };
void main() { values[gl_GlobalInvocationID.x] = float(gl_GlobalInvocationID.x) * scale; }
