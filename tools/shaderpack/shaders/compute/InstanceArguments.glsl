#version 430
// Writes the arguments of a procedural indirect draw into `args`: one triangle drawn `instances`
// times, from vertex 0 and instance 0.
layout(local_size_x = 1) in;
uniform float instances;
layout(std430, binding = 0) buffer args { uint values[]; };
void main()
{
    values[0] = 3u;
    values[1] = uint(instances);
    values[2] = 0u;
    values[3] = 0u;
}
