#pragma once
// Two-channel normal maps hold the normal's x in the alpha byte and its y in the green byte of
// each 4-byte pixel. Expansion rewrites such an image in place into three channels (x, y, z in
// bytes 0, 1, 2; byte 3 = 255), reconstructing z from x and y.
class ImageReference;

// Takes width × height consecutive 4-byte pixels (row bytes are not consulted). Pixels whose x and
// y lie outside the unit circle get z = 0. An empty image is left untouched.
void ExpandTwoChannelNormalMap(ImageReference& image);
