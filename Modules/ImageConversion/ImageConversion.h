#pragma once
// Textures made from downloaded image bytes, in two halves: decoding off the main thread without
// the object model or the graphics device, then registering and uploading on the main thread.
#include <cstddef>

class Texture2D;

// A new, unregistered sRGB texture holding the decoded image (or the error image for bytes that
// cannot be decoded); null only when no image could be made at all.
Texture2D* CreateTexture2DFromImageData(const void* data, size_t size, bool nonReadable);
// Main thread: gives the texture its instance id, uploads it and awakens it.
void FinishTextureFromImageData(Texture2D* texture);

// The script calls of ImageConversion, registered with the scripting runtime by the module.
void RegisterImageConversionBindings();
