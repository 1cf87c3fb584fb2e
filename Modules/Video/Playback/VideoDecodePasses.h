#pragma once
// The passes of the built-in shader "Hidden/VideoDecode" that turn decoded planes (luma and
// chroma, with or without alpha) into an RGBA render texture, and the quad that draws a finished
// picture with an alpha factor for the video player's camera modes. The shader's material is made
// once and shared; a missing shader, material or pass is reported once, when looked up.
// Threads: main thread only (the blits use the calling thread's device and render targets).
#include <cstdint>

class Material;
class RenderTexture;
class Texture;

enum VideoDecodePassKind : int32_t
{
    kDecodeYCbCrToRGB1 = 0,
    kDecodeYCbCrAToRGBAFull = 1,
    kDecodeYCbCrAToRGBA = 2,
    kDecodeFlipRGBAToRGBA = 3,
    kDecodeFlipRGBASplitToRGBA = 4,
    kDecodeFlipSemiPlanarYCbCrToRGB1 = 5,
    kDecodeFlipSemiPlanarYCbCrAToRGBA = 6,
    // Spare entries, never filled; the material-reset event clears the first two.
    kSpareDecodePassFirst = 7,
    kDecodePassKindCount = 13,
};

struct VideoDecodePass
{
    int32_t pass = -1;
    Material* material = nullptr;
};

// The table's entry; builds the material and the table on first use.
VideoDecodePass& GetVideoDecodePass(VideoDecodePassKind kind);
bool IsVideoDecodeShaderAvailable();
bool BlitWithDecodePass(VideoDecodePassKind kind, Texture* source, RenderTexture* target, const float scale[2], const float offset[2]);
bool BlitWithDecodePassTwoTextures(VideoDecodePassKind kind, Texture* source, Texture* second, RenderTexture* target);
// Three planes (luma, Cb, Cr) for kinds 0 to 2; luma and interleaved chroma for 5 and 6.
void BlitPlanesWithDecodePass(VideoDecodePassKind kind, Texture* first, Texture* second, Texture* third, RenderTexture* target);
// Builds the table and the composite pass, and registers the spare entries' reset.
void InitVideoComposite();
// Draws `source` as one quad from (x0, y0) to (x1, y1) at depth z with texture coordinates
// (s0, t0) to (s1, t1), multiplied by `alpha`; false (nothing drawn) without the composite pass.
bool DrawVideoComposite(Texture* source, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1, float alpha);
// Engine clean-up: destroys the material and leaves the material-reset event; the next use
// builds it again.
void ReleaseVideoDecodeMaterials();
// The material-reset entry: the table's two spare entries go back to no pass and no material.
void ResetSpareDecodePasses();
