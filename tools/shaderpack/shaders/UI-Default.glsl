#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// UI: the texture (plus the alpha-only offset) times the vertex colour; with the clip keyword,
// pixels outside the canvas-space clip rect are left out. SEPARATE_ALPHA takes the alpha from the
// red channel of a second texture, for colour textures stored without alpha. OVERDRAW adds a
// fixed small amount per covering fragment instead of the colour, so that brightness counts layers.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _TextureSampleAdd;
uniform vec4 _ClipRect;
uniform sampler2D _MainTex;
#ifdef SEPARATE_ALPHA
uniform sampler2D _AlphaTex;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;
void main()
{
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_TEXCOORD1 = in_POSITION0.xy;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
#ifdef SEPARATE_ALPHA
    texel.a = texture(_AlphaTex, vs_TEXCOORD0).r;
#endif
    vec4 color = (texel + _TextureSampleAdd) * vs_COLOR0;
#ifdef TOVAN_UI_CLIP_RECT
    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
#ifdef OVERDRAW
    color = vec4(0.1, 0.04, 0.02, 0.0) * color.a;
#endif
    SV_Target0 = color;
}
#endif
