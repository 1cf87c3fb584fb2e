#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// A texture lit by one directional light and a flat ambient colour, for distant terrain patches
// (the terrain's base map) and as the plain "Diffuse" shader:
// rgb = texel × _Color × (light colour × max(0, n · towards light) + ambient), alpha 1.
// SPECULAR adds a Blinn-Phong highlight of _SpecColor with exponent _Shininess × 128, scaled by the
// texel's alpha (the base map keeps the layers' smoothness there).
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 tovan_AmbientSky;
uniform sampler2D _MainTex;
#ifdef SPECULAR
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 _SpecColor;
uniform float _Shininess;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
out vec3 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    vs_TEXCOORD1 = world.xyz;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
in vec3 vs_TEXCOORD1;
out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    vec3 normal = normalize(vs_NORMAL0);
    float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    vec3 rgb = texel.rgb * _Color.rgb * (_LightColor0.rgb * facing + tovan_AmbientSky.rgb);
#ifdef SPECULAR
    vec3 halfway = normalize(_WorldSpaceLightPos0.xyz + normalize(_WorldSpaceCameraPos.xyz - vs_TEXCOORD1));
    rgb += _LightColor0.rgb * _SpecColor.rgb * (pow(max(0.0, dot(normal, halfway)), _Shininess * 128.0) * texel.a);
#endif
    SV_Target0 = vec4(rgb, 1.0);
}
#endif
