#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// One directional light and a flat ambient colour over a texture:
// rgb = texel × (light colour × max(0, n · towards light) + ambient), alpha 1.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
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
out vec4 SV_Target0;
void main()
{
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    float facing = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(texel * (_LightColor0.rgb * facing + tovan_AmbientSky.rgb), 1.0);
}
#endif
