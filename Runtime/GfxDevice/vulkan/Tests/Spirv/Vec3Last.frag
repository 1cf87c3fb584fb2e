#version 450
// The last member is a vec3 at offset 64: the block counts as 80 bytes.
layout(set = 0, binding = 0) uniform Vec3Last { vec4 a[4]; vec3 c; } u;
layout(location = 0) out vec4 color;
void main() { color = vec4(u.c, 1.0); }
