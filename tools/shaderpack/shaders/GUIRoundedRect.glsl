#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// GUI rounded rects: the texture times the vertex colour and "_Color", with the corners outside
// the radius and the inside of a frame (its per-side border widths) left out, masked by the GUI
// clip texture. "_Rect" is the rect in GUI points, "_CornerRadius" and "_BorderWidths" in points.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_GUIClipTextureMatrix[4];
uniform vec4 _MainTex_ST;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
uniform vec4 _Rect;
uniform float _CornerRadius;
uniform vec4 _BorderWidths;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;
out vec2 vs_TEXCOORD2;

void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    // The clip texture is addressed in GUI space: 1 inside the GUI clip rect, 0 outside it.
    vec4 clip = hlslcc_mtx4x4tovan_GUIClipTextureMatrix[0] * world.x + hlslcc_mtx4x4tovan_GUIClipTextureMatrix[1] * world.y +
                hlslcc_mtx4x4tovan_GUIClipTextureMatrix[2] * world.z + hlslcc_mtx4x4tovan_GUIClipTextureMatrix[3];
    vs_TEXCOORD1 = clip.xy;
    vs_TEXCOORD2 = world.xy;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
in vec2 vs_TEXCOORD2;

out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    vec2 p = vs_TEXCOORD2 - _Rect.xy;
    vec2 size = _Rect.zw;
    // Distance outside the rounded outline: positive outside.
    vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(_CornerRadius));
    float outside = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - _CornerRadius;
    float coverage = clamp(0.5 - outside, 0.0, 1.0);
    bool framed = _BorderWidths.x > 0.0 || _BorderWidths.y > 0.0 || _BorderWidths.z > 0.0 || _BorderWidths.w > 0.0;
    if (framed && p.x > _BorderWidths.x && p.y > _BorderWidths.y && p.x < size.x - _BorderWidths.z && p.y < size.y - _BorderWidths.w)
        coverage = 0.0;
    color.a *= coverage * texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
#endif
