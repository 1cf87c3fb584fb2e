#pragma once
// GPU copies between textures, kept in step with the CPU copies of textures that have one, and
// conversion between formats by drawing into a temporary render texture of the destination's
// format. Every operation checks its arguments first and names each problem after the script
// call; after any error nothing is copied and the answer is false.
// Main thread only; device commands go through the calling thread's device.
#include <cstdint>

class RenderTexture;
class Texture;

// The whole texture: same dimension, size, element count and mip count.
bool CopyTexture(Texture* source, Texture* destination);
// One element (array slice or cube face) with every mip.
bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
// One element at one mip; the level sizes must match.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                 int32_t destinationMip);
// A rectangle of one element and mip; the region must fit both levels.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                 int32_t destinationY);

// The element and mip checks the copies share.
bool ValidateCopyTextureElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                                 int32_t destinationElement, int32_t destinationMip);

// Conversions: the destination may not be a render texture.
bool ConvertTexture(Texture* source, Texture* destination);
bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
// The drawing step of both: a temporary render texture borrowed from the pool holding the
// converted source, or null after an error.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
