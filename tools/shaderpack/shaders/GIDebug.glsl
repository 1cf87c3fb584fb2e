#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The GI debug view's drawing: a GI texture over a screen rectangle (GI_TEXTURE_UV), an object's
// lightmap UV layout laid out as positions over that rectangle (GI_UV_AS_POSITIONS), and plain
// vertex colours (GI_VERTEX_COLORS). Positions go through the view-projection the caller set
// (an orthographic unit square for the overlay).
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
#ifdef GI_TEXTURE_UV
uniform sampler2D _MainTex;
uniform vec4 _Decode_HDR;
uniform float _ConvertToLinearSpace;
#endif
#ifdef GI_UV_AS_POSITIONS
uniform vec4 _Color;
uniform float _StaticUV1;
uniform vec4 tovan_LightmapST;
uniform vec4 tovan_DynamicLightmapST;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
#ifdef GI_TEXTURE_UV
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
#endif
#ifdef GI_UV_AS_POSITIONS
in vec2 in_TEXCOORD1;
in vec2 in_TEXCOORD2;
#endif
#ifdef GI_VERTEX_COLORS
in vec4 in_COLOR0;
out vec4 vs_COLOR0;
#endif
void main()
{
    vec4 position = in_POSITION0;
#ifdef GI_TEXTURE_UV
    vs_TEXCOORD0 = in_TEXCOORD0;
#endif
#ifdef GI_UV_AS_POSITIONS
    vec2 uv = _StaticUV1 > 0.5 ? in_TEXCOORD1 * tovan_LightmapST.xy + tovan_LightmapST.zw
                               : in_TEXCOORD2 * tovan_DynamicLightmapST.xy + tovan_DynamicLightmapST.zw;
    position = vec4(uv, 0.0, 1.0);
#endif
#ifdef GI_VERTEX_COLORS
    vs_COLOR0 = in_COLOR0;
#endif
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * position.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * position.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * position.z + hlslcc_mtx4x4tovan_ObjectToWorld[3] * position.w;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
#ifdef GI_TEXTURE_UV
in vec2 vs_TEXCOORD0;
#endif
#ifdef GI_VERTEX_COLORS
in vec4 vs_COLOR0;
#endif
out vec4 SV_Target0;
void main()
{
#ifdef GI_TEXTURE_UV
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    // A negative range shows the texel as stored; otherwise RGBM with that range and exponent.
    vec3 colour = _Decode_HDR.x < 0.0 ? texel.rgb : pow(max(_Decode_HDR.x * texel.a * texel.rgb, vec3(0.0)), vec3(_Decode_HDR.y));
    // Linear light (emission, irradiance) shown on a gamma-space screen.
    if (_ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, vec3(0.0)), vec3(0.45454547));
    SV_Target0 = vec4(colour, 1.0);
#endif
#ifdef GI_UV_AS_POSITIONS
    SV_Target0 = _Color;
#endif
#ifdef GI_VERTEX_COLORS
    SV_Target0 = vs_COLOR0;
#endif
}
#endif
