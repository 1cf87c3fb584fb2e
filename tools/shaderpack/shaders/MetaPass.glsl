#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The Meta pass: the surface laid out in lightmap UV space for the GI inputs. Vertex control x
// places vertices by the static lightmap UVs, y by the realtime ones; fragment control x outputs
// the albedo, y the emission.
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 tovan_LightmapST;
uniform vec4 tovan_DynamicLightmapST;
uniform vec4 tovan_MetaVertexControl;
uniform vec4 tovan_MetaFragmentControl;
uniform float tovan_OneOverOutputBoost;
uniform float tovan_MaxOutputValue;
uniform vec4 _MainTex_ST;
uniform sampler2D _MainTex;
#ifdef META_TINTED
uniform vec4 _Color;
#endif
#ifdef META_EMISSIVE
uniform vec4 _EmissionColor;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
in vec2 in_TEXCOORD2;
out vec2 vs_TEXCOORD0;
void main()
{
    vec2 lightmapUV = tovan_MetaVertexControl.x > 0.0 ? in_TEXCOORD1 * tovan_LightmapST.xy + tovan_LightmapST.zw
                                                     : in_TEXCOORD2 * tovan_DynamicLightmapST.xy + tovan_DynamicLightmapST.zw;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 position = vec4(lightmapUV, 0.0, 1.0);
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * position.x + hlslcc_mtx4x4tovan_MatrixVP[1] * position.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * position.z + hlslcc_mtx4x4tovan_MatrixVP[3];
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
out vec4 SV_Target0;
void main()
{
    vec3 albedo = texture(_MainTex, vs_TEXCOORD0).rgb;
#ifdef META_TINTED
    albedo *= _Color.rgb;
#endif
    vec4 result = vec4(0.0);
    if (tovan_MetaFragmentControl.x > 0.0)
        result = vec4(clamp(pow(albedo, vec3(clamp(tovan_OneOverOutputBoost, 0.0, 1.0))), vec3(0.0), vec3(tovan_MaxOutputValue)), 1.0);
    // Surfaces emit their material's linear emission colour, or nothing.
    if (tovan_MetaFragmentControl.y > 0.0)
#ifdef META_EMISSIVE
        result = vec4(_EmissionColor.rgb, 1.0);
#else
        result = vec4(0.0, 0.0, 0.0, 1.0);
#endif
    SV_Target0 = result;
}
#endif
