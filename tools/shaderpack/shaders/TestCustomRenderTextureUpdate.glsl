#ifdef GL_ES
precision highp float;
precision highp int;
#endif
uniform vec4 CustomRenderTextureCenters[16];
uniform vec4 CustomRenderTextureSizesAndRotations[16];

#ifdef VERTEX
// Six corners per zone, drawn without vertex buffers: two triangles over the zone's rectangle in
// normalized texture space.
void main()
{
    const vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));
    int zone = gl_VertexID / 6;
    vec2 position = CustomRenderTextureCenters[zone].xy + corners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;
    gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.25, 0.5, 0.75, 1.0);
}
#endif
