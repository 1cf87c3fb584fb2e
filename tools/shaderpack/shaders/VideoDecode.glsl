// The video decode passes: decoded planes (one-byte luma and chroma textures, with or without
// alpha) to RGBA, and the composite of a finished RGBA picture with an alpha factor. One-byte
// textures sample their value in the alpha channel. YCbCr is BT.601 limited range.
#ifdef GL_ES
precision highp float;
precision highp int;
#endif
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform sampler2D _ThirdTex;
uniform float _AlphaParam;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
out vec4 SV_Target0;

vec3 YCbCrToRGB(float y, float cb, float cr)
{
    float luma = 1.164383 * (y - 16.0 / 255.0);
    return clamp(vec3(luma + 1.596027 * (cr - 0.5), luma - 0.391762 * (cb - 0.5) - 0.812968 * (cr - 0.5), luma + 2.017232 * (cb - 0.5)), 0.0, 1.0);
}

// Alpha coded like luma (limited range) becomes full range.
float LimitedToFull(float a)
{
    return clamp((a - 16.0 / 255.0) * (255.0 / 219.0), 0.0, 1.0);
}

// Interleaved Cb, Cr pairs of a one-byte texture as wide as the luma: the pair of the texel.
vec2 SemiPlanarChroma(vec2 uv)
{
    ivec2 size = textureSize(_SecondTex, 0);
    int x = int(uv.x * float(size.x / 2)) * 2;
    int y = int(uv.y * float(size.y));
    x = clamp(x, 0, size.x - 2);
    y = clamp(y, 0, size.y - 1);
    return vec2(texelFetch(_SecondTex, ivec2(x, y), 0).a, texelFetch(_SecondTex, ivec2(x + 1, y), 0).a);
}

void main()
{
    vec2 uv = vs_TEXCOORD0;
#if defined(COMPOSITE_RGBA)
    vec4 color = texture(_MainTex, uv);
    SV_Target0 = vec4(color.rgb, color.a * _AlphaParam);
#elif defined(FLIP_RGBA)
    SV_Target0 = texture(_MainTex, vec2(uv.x, 1.0 - uv.y));
#elif defined(FLIP_RGBA_SPLIT)
    vec2 flipped = vec2(uv.x * 0.5, 1.0 - uv.y);
    SV_Target0 = vec4(texture(_MainTex, flipped).rgb, texture(_MainTex, flipped + vec2(0.5, 0.0)).g);
#elif defined(SEMIPLANAR)
    vec2 flipped = vec2(uv.x, 1.0 - uv.y);
    vec2 chroma = SemiPlanarChroma(flipped);
    SV_Target0 = vec4(YCbCrToRGB(texture(_MainTex, flipped).a, chroma.x, chroma.y), 1.0);
#elif defined(SEMIPLANAR_ALPHA)
    vec2 flipped = vec2(uv.x * 0.5, 1.0 - uv.y);
    vec2 chroma = SemiPlanarChroma(vec2(uv.x, 1.0 - uv.y));
    SV_Target0 = vec4(YCbCrToRGB(texture(_MainTex, flipped).a, chroma.x, chroma.y), LimitedToFull(texture(_MainTex, flipped + vec2(0.5, 0.0)).a));
#elif defined(YCBCRA) || defined(YCBCRA_FULL)
    // The luma texture holds the alpha picture in its right half.
    vec2 colour = vec2(uv.x * 0.5, uv.y);
    float alpha = texture(_MainTex, colour + vec2(0.5, 0.0)).a;
#if defined(YCBCRA)
    alpha = LimitedToFull(alpha);
#endif
    SV_Target0 = vec4(YCbCrToRGB(texture(_MainTex, colour).a, texture(_SecondTex, uv).a, texture(_ThirdTex, uv).a), alpha);
#else
    SV_Target0 = vec4(YCbCrToRGB(texture(_MainTex, uv).a, texture(_SecondTex, uv).a, texture(_ThirdTex, uv).a), 1.0);
#endif
}
#endif
