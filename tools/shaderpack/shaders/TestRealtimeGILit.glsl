#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// A surface lit by its realtime GI lightmap alone: albedo times the decoded irradiance, nothing
// without a lightmap. The decode values are (range, exponent): the range scales RGBM's alpha
// (1 for float formats, whose alpha reads 1), the exponent takes linear light to gamma space.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _Color;
uniform vec4 _MainTex_ST;
uniform sampler2D _MainTex;
#ifdef DYNAMICLIGHTMAP_ON
uniform vec4 tovan_DynamicLightmapST;
uniform vec4 tovan_DynamicLightmap_HDR;
uniform sampler2D tovan_DynamicLightmap;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD2;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef DYNAMICLIGHTMAP_ON
    vs_TEXCOORD1 = in_TEXCOORD2 * tovan_DynamicLightmapST.xy + tovan_DynamicLightmapST.zw;
#else
    vs_TEXCOORD1 = vec2(0.0);
#endif
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
out vec4 SV_Target0;
void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    vec3 light = vec3(0.0);
#ifdef DYNAMICLIGHTMAP_ON
    vec4 encoded = texture(tovan_DynamicLightmap, vs_TEXCOORD1);
    light = pow(max(tovan_DynamicLightmap_HDR.x * encoded.a * encoded.rgb, vec3(0.0)), vec3(tovan_DynamicLightmap_HDR.y));
#endif
    SV_Target0 = vec4(albedo.rgb * light, 1.0);
}
#endif
