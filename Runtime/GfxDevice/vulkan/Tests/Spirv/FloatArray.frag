#version 450
// Four floats, each padded to 16 bytes: 64.
layout(set = 0, binding = 3) uniform FloatArray { float f[4]; } u;
layout(location = 0) out vec4 color;
void main() { color = vec4(u.f[1]); }
