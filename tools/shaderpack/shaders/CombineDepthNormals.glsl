#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The depth-normals texture of the deferred paths, in one full-screen blit from what they drew:
// per pixel the view-space normal (the normals buffer holds world normals as n * 0.5 + 0.5) goes
// into x and y by a stereographic projection scaled by 1 / 1.7777, mapped to 0..1, and the
// linear depth (0 at the camera, 1 at the far plane) into z and w as two 8-bit parts, the first
// the coarse value and the second 255 times finer. Background pixels (depth 1) keep the texture's
// clear value, the encoding of the far plane facing the camera.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
// The camera's own matrix: a blit replaces the view matrix with its full-screen one.
uniform vec4 hlslcc_mtx4x4tovan_WorldToCamera[4];
uniform vec4 _ZBufferParams;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
out vec4 SV_Target0;
const float kStereographicScale = 1.7777;
void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    if (depth >= 1.0)
        discard;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 world = normalize(texture(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0);
    // Camera space looks along +z; view space has z towards the camera.
    vec3 camera = hlslcc_mtx4x4tovan_WorldToCamera[0].xyz * world.x + hlslcc_mtx4x4tovan_WorldToCamera[1].xyz * world.y +
                  hlslcc_mtx4x4tovan_WorldToCamera[2].xyz * world.z;
    vec3 view = normalize(camera * vec3(1.0, 1.0, -1.0));
    vec2 normal = view.xy / ((view.z + 1.0) * kStereographicScale) * 0.5 + 0.5;
    vec2 parts = fract(vec2(1.0, 255.0) * linear01);
    parts.x -= parts.y / 255.0;
    SV_Target0 = vec4(normal, parts);
}
#endif
