#pragma once
// The procedural material run's resource: a package asset holding the given package file, and
// "Checker", a readable procedural material of its "Checker" graph generated at load, with its
// two outputs (baseColor and height) as procedural textures. Part of the builder's own program.
#include <string>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// Checker inputs: $outputsize 32 x 16 (exponents 5, 4), tiles 2, colorA green, colorB black.
// The material, made in the file with its package and textures; null (logged) when the package
// cannot be read.
Object* AddProceduralMaterialResource(FileUnderConstruction& file, const std::string& packagePath);
// "Rounding", a procedural material of the given package's "Rounding" graph that is never generated, whose inputs
// cover the setters' rounding and clamping: "int" and "float" unclamped, "intClamped" to
// [0.9, 3.9], "intClampedWide" clamped to the whole float range and "floatClamped" to [0.25, 0.75].
Object* AddProceduralRoundingResource(FileUnderConstruction& file, const std::string& packagePath);
// "Inputs", a readable procedural material of the "Inputs" graph generated at load whose two image
// inputs read 2 x 2 textures: a white one as grey at 16 bits, and a two-channel normal map.
Object* AddProceduralInputsResource(FileUnderConstruction& file, const std::string& packagePath);
}
