#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// One pass of a terrain's splat texturing: four layers blended by the weights of the pass's
// control texture (red, green, blue, alpha for layers 0 to 3), lit by one directional light and a
// flat ambient colour: rgb = albedo × (light colour × max(0, n · towards light) + ambient), with
// albedo = Σ weight_k × layer texel_k. ADD_PASS draws the next four layers over the first pass
// (blended one, one) with alpha 0, so that the passes' weighted sums add up. The control texture
// covers the whole terrain (the vertices' texture coordinate); each layer repeats by its own
// tiling. With _TERRAIN_NORMAL_MAP the blended normal maps tilt the surface normal in the
// terrain's x-z frame. SPECULAR adds a Blinn-Phong highlight of _SpecColor with exponent
// _Shininess × 128, strengthened by the blended texels' alpha; STANDARD scales each layer's
// albedo by 1 - 0.96 × its metallic value (a metal reflects rather than diffuses).
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 tovan_AmbientSky;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
#ifdef _TERRAIN_NORMAL_MAP
uniform sampler2D _Normal0;
uniform sampler2D _Normal1;
uniform sampler2D _Normal2;
uniform sampler2D _Normal3;
#endif
#ifdef SPECULAR
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 _SpecColor;
uniform float _Shininess;
#endif
#ifdef STANDARD
uniform float _Metallic0;
uniform float _Metallic1;
uniform float _Metallic2;
uniform float _Metallic3;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec4 vs_TEXCOORD1;
out vec4 vs_TEXCOORD2;
out vec3 vs_NORMAL0;
out vec3 vs_TEXCOORD3;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = vec4(in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw, in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw);
    vs_TEXCOORD2 = vec4(in_TEXCOORD0 * _Splat2_ST.xy + _Splat2_ST.zw, in_TEXCOORD0 * _Splat3_ST.xy + _Splat3_ST.zw);
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    vs_TEXCOORD3 = world.xyz;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec4 vs_TEXCOORD1;
in vec4 vs_TEXCOORD2;
in vec3 vs_NORMAL0;
in vec3 vs_TEXCOORD3;
out vec4 SV_Target0;
void main()
{
    vec4 weights = texture(_Control, vs_TEXCOORD0);
    vec4 texel0 = texture(_Splat0, vs_TEXCOORD1.xy);
    vec4 texel1 = texture(_Splat1, vs_TEXCOORD1.zw);
    vec4 texel2 = texture(_Splat2, vs_TEXCOORD2.xy);
    vec4 texel3 = texture(_Splat3, vs_TEXCOORD2.zw);
#ifdef STANDARD
    texel0.rgb *= 1.0 - 0.96 * _Metallic0;
    texel1.rgb *= 1.0 - 0.96 * _Metallic1;
    texel2.rgb *= 1.0 - 0.96 * _Metallic2;
    texel3.rgb *= 1.0 - 0.96 * _Metallic3;
#endif
    vec4 albedo = weights.r * texel0 + weights.g * texel1 + weights.b * texel2 + weights.a * texel3;
    vec3 normal = normalize(vs_NORMAL0);
#ifdef _TERRAIN_NORMAL_MAP
    vec3 tangentSpace = weights.r * (texture(_Normal0, vs_TEXCOORD1.xy).xyz * 2.0 - 1.0) + weights.g * (texture(_Normal1, vs_TEXCOORD1.zw).xyz * 2.0 - 1.0) +
                        weights.b * (texture(_Normal2, vs_TEXCOORD2.xy).xyz * 2.0 - 1.0) + weights.a * (texture(_Normal3, vs_TEXCOORD2.zw).xyz * 2.0 - 1.0);
    vec3 tangent = normalize(vec3(1.0, 0.0, 0.0) - normal * normal.x);
    vec3 bitangent = cross(normal, tangent);
    normal = normalize(tangent * tangentSpace.x + bitangent * tangentSpace.y + normal * max(tangentSpace.z, 0.001));
#endif
    float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    vec3 rgb = albedo.rgb * (_LightColor0.rgb * facing + tovan_AmbientSky.rgb);
#ifdef SPECULAR
    vec3 halfway = normalize(_WorldSpaceLightPos0.xyz + normalize(_WorldSpaceCameraPos.xyz - vs_TEXCOORD3));
    rgb += _LightColor0.rgb * _SpecColor.rgb * (pow(max(0.0, dot(normal, halfway)), _Shininess * 128.0) * albedo.a);
#endif
#ifdef ADD_PASS
    SV_Target0 = vec4(rgb, 0.0);
#else
    SV_Target0 = vec4(rgb, 1.0);
#endif
}
#endif
