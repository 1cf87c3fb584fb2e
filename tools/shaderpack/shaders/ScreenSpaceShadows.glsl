#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2DShadow;
#endif
// The screen-space shadow mask of a directional light: per pixel of the camera, the position is
// rebuilt from the camera's depth texture, the cascade that covers it is chosen, and its shadow
// map is compared; red = the share of the light that reaches the point (1 lit, 1 - strength in
// full shadow), faded out towards the shadow distance.
// Positions: the depth scales the interpolated view-space ray to the far plane's corner, or, with
// FORCE_INV_PROJECTION_IN_PS, the inverse projection gives the direction of the pixel (explicit
// projections whose rays do not interpolate). Cascades: by split spheres under
// SHADOWS_SPLIT_SPHERES, else by view depth; SHADOWS_SINGLE_CASCADE takes the first. PCF_SOFT
// averages nine comparisons one texel apart.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4tovan_WorldToShadow0[4];
uniform vec4 hlslcc_mtx4x4tovan_WorldToShadow1[4];
uniform vec4 hlslcc_mtx4x4tovan_WorldToShadow2[4];
uniform vec4 hlslcc_mtx4x4tovan_WorldToShadow3[4];
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 tovan_ShadowSplitSpheres0;
uniform vec4 tovan_ShadowSplitSpheres1;
uniform vec4 tovan_ShadowSplitSpheres2;
uniform vec4 tovan_ShadowSplitSpheres3;
uniform vec4 tovan_ShadowSplitSqRadii;
uniform vec4 _LightShadowData;
uniform vec4 _ShadowMapTexture_TexelSize;
uniform sampler2D _CameraDepthTexture;
uniform sampler2DShadow _ShadowMapTexture;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec3 in_TEXCOORD1;
out vec2 vs_TEXCOORD0;
out vec3 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_TEXCOORD1;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec3 vs_TEXCOORD1;
out vec4 SV_Target0;

// View space with z growing away from the camera, as the corner rays are given.
vec3 ViewPosition()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
#ifdef FORCE_INV_PROJECTION_IN_PS
    vec4 clip = vec4(vs_TEXCOORD0 * 2.0 - 1.0, 1.0, 1.0);
    vec4 far = hlslcc_mtx4x4tovan_CameraInvProjection[0] * clip.x + hlslcc_mtx4x4tovan_CameraInvProjection[1] * clip.y +
               hlslcc_mtx4x4tovan_CameraInvProjection[2] * clip.z + hlslcc_mtx4x4tovan_CameraInvProjection[3];
    vec3 ray = far.xyz / far.w;
    ray.z = -ray.z;
    return ray * (linear01 * _ProjectionParams.z / max(ray.z, 1e-6));
#else
    return vs_TEXCOORD1 * linear01;
#endif
}

vec4 CascadeWeights(vec3 world, float viewDepth)
{
#if defined(SHADOWS_SINGLE_CASCADE)
    return vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
    vec3 d0 = world - tovan_ShadowSplitSpheres0.xyz;
    vec3 d1 = world - tovan_ShadowSplitSpheres1.xyz;
    vec3 d2 = world - tovan_ShadowSplitSpheres2.xyz;
    vec3 d3 = world - tovan_ShadowSplitSpheres3.xyz;
    vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), tovan_ShadowSplitSqRadii));
    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);
    return inside;
#else
    vec4 near = vec4(greaterThanEqual(vec4(viewDepth), _LightSplitsNear));
    vec4 far = vec4(lessThan(vec4(viewDepth), _LightSplitsFar));
    return near * far;
#endif
}

vec4 Transform(vec4 m[4], vec3 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
}

float Compare(vec3 coord)
{
#ifdef PCF_SOFT
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(_ShadowMapTexture, coord + vec3(vec2(x, y) * _ShadowMapTexture_TexelSize.xy, 0.0));
    return sum / 9.0;
#else
    return texture(_ShadowMapTexture, coord);
#endif
}

void main()
{
    vec3 view = ViewPosition();
    vec3 world = (hlslcc_mtx4x4tovan_CameraToWorld[0] * view.x + hlslcc_mtx4x4tovan_CameraToWorld[1] * view.y +
                  hlslcc_mtx4x4tovan_CameraToWorld[2] * view.z + hlslcc_mtx4x4tovan_CameraToWorld[3]).xyz;
    vec4 weights = CascadeWeights(world, view.z);
    vec4 coord = Transform(hlslcc_mtx4x4tovan_WorldToShadow0, world) * weights.x + Transform(hlslcc_mtx4x4tovan_WorldToShadow1, world) * weights.y +
                 Transform(hlslcc_mtx4x4tovan_WorldToShadow2, world) * weights.z + Transform(hlslcc_mtx4x4tovan_WorldToShadow3, world) * weights.w;
    float lit = mix(_LightShadowData.x, 1.0, Compare(coord.xyz));
    // Past the last cascade nothing is shadowed; near the shadow distance the shadow fades.
    float outside = 1.0 - clamp(dot(weights, vec4(1.0)), 0.0, 1.0);
    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    SV_Target0 = vec4(max(lit, max(outside, fade)));
}
#endif
