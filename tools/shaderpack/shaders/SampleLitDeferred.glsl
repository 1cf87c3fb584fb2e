#ifndef GL_ES
#extension GL_ARB_explicit_attrib_location : require
#endif
#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The lit texture shader's G-buffer pass for deferred shading: albedo (the texel) into G-buffer 0,
// no specular into G-buffer 1, the world normal as n × 0.5 + 0.5 into G-buffer 2, and the
// ambient term texel × ambient into G-buffer 3, where the lights are then gathered. G-buffer 3
// holds exp2(-colour) unless the camera renders in HDR (TOVAN_HDR_ON): lights multiply into it,
// and the final pass reads -log2, giving texel × (ambient + lights) as the forward passes do.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 tovan_AmbientSky;
uniform sampler2D _MainTex;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    vec3 ambient = texel * tovan_AmbientSky.rgb;
    SV_Target0 = vec4(texel, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
#ifdef TOVAN_HDR_ON
    SV_Target3 = vec4(ambient, 0.0);
#else
    SV_Target3 = vec4(exp2(-ambient), 1.0);
#endif
}
#endif
