#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// Screen-space motion since the last frame, in texture coordinates (half the difference of the
// normalised device positions), into the two channels of the motion vectors texture.
// OBJECT_MOTION: an object drawn with this and last frame's object matrices (_PreviousM) and
// view-projections; _ForceNoMotion writes none.
// Otherwise the camera's full-screen pass: each pixel's world position rebuilt from the camera
// depth and projected by this and last frame's view-projection; with OWN_DEPTH the pass also
// writes that depth into the texture's own depth buffer.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4_PreviousVP[4];
uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];
#ifdef OBJECT_MOTION
uniform vec4 hlslcc_mtx4x4_PreviousM[4];
uniform float _ForceNoMotion;
uniform float _MotionVectorDepthBias;
#else
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec4 _ScreenParams;
uniform sampler2D _CameraDepthTexture;
#endif

vec4 Project(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}

vec2 Motion(vec4 current, vec4 previous)
{
    return (current.xy / current.w - previous.xy / previous.w) * 0.5;
}

#ifdef VERTEX
in vec4 in_POSITION0;
#ifdef OBJECT_MOTION
out vec4 vs_CURRENT;
out vec4 vs_PREVIOUS;
#else
in vec3 in_TEXCOORD0;
out vec3 vs_TEXCOORD0;
#endif
void main()
{
    vec4 world = Project(hlslcc_mtx4x4tovan_ObjectToWorld, vec4(in_POSITION0.xyz, 1.0));
    gl_Position = Project(hlslcc_mtx4x4tovan_MatrixVP, world);
#ifdef OBJECT_MOTION
    vs_CURRENT = Project(hlslcc_mtx4x4_NonJitteredVP, world);
    vs_PREVIOUS = Project(hlslcc_mtx4x4_PreviousVP, Project(hlslcc_mtx4x4_PreviousM, vec4(in_POSITION0.xyz, 1.0)));
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
#else
    vs_TEXCOORD0 = in_TEXCOORD0;
#endif
}
#endif

#ifdef FRAGMENT
out vec4 SV_Target0;
#ifdef OBJECT_MOTION
in vec4 vs_CURRENT;
in vec4 vs_PREVIOUS;
void main()
{
    SV_Target0 = vec4(_ForceNoMotion > 0.5 ? vec2(0.0) : Motion(vs_CURRENT, vs_PREVIOUS), 0.0, 1.0);
}
#else
in vec3 vs_TEXCOORD0;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 view = vs_TEXCOORD0 * (_ProjectionParams.z / vs_TEXCOORD0.z) * linear01;
    vec4 world = Project(hlslcc_mtx4x4tovan_CameraToWorld, vec4(view, 1.0));
    SV_Target0 = vec4(Motion(Project(hlslcc_mtx4x4_NonJitteredVP, world), Project(hlslcc_mtx4x4_PreviousVP, world)), 0.0, 1.0);
#ifdef OWN_DEPTH
    gl_FragDepth = depth;
#endif
}
#endif
#endif
