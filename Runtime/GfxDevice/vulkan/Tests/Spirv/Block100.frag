#version 450
// A 100-byte uniform block (six vec4 and a float) read through two access chains of one type.
layout(set = 1, binding = 2) uniform Block100 { vec4 a[6]; float b; } u;
layout(location = 0) out vec4 color;
void main() { color = u.a[0] + u.a[1]; }
