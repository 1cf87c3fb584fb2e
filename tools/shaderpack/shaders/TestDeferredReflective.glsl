#ifndef GL_ES
#extension GL_ARB_explicit_attrib_location : require
#endif
#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// A test surface for deferred reflections: the G-buffer pass writes _Color as albedo, full
// reflectivity, the world normal and the ambient term (LDR encoding), so that whatever the
// reflections pass gathers shows in the picture.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 tovan_AmbientSky;
uniform vec4 _Color;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(1.0, 1.0, 1.0, 0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-_Color.rgb * tovan_AmbientSky.rgb), 1.0);
}
#endif
