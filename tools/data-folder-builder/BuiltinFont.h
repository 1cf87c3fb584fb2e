#pragma once
// The built-in font "Arial.ttf": a dynamic font that carries DejaVu Sans (Debian's
// fonts-dejavu-core) as its embedded file, drawn with its material of the built-in "Font.shader"
// into its own texture.
namespace databuilder
{
class FileUnderConstruction;
}

// Fills the file's objects named "Arial.ttf" (the Font, its Texture2D and Material) and points
// the material at "Font.shader"; objects of other classes under those names are left as they are.
// False, with an error, when the font file cannot be read.
bool FillBuiltinFont(databuilder::FileUnderConstruction& builtin);
