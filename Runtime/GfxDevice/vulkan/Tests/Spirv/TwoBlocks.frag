#version 450
// The first block does not fit 128 bytes, the second does; only the second moves.
layout(set = 0, binding = 0) uniform Large { vec4 v[16]; } large;
layout(set = 0, binding = 1) uniform Small { vec4 tint; } small;
layout(location = 0) out vec4 color;
void main() { color = large.v[2] * small.tint; }
