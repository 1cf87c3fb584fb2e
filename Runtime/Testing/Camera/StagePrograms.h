#pragma once
// Render-loop tests that draw through real passes: a recording device that hands out GPU
// programs, stage programs for every pass of a shader made in code, so passes apply, and a
// shader whose only sub-shader has a plain pass and a shadow caster pass.
#include "Runtime/Camera/RenderNodeFill.h"

class Material;
class RecordingGfxDevice;
class Shader;

void AnswerGpuPrograms(RecordingGfxDevice& device);
void GiveStagePrograms(Shader& shader);

// Loaded, with the shader object model set up; the caller destroys it.
Shader* MakeShadowCasterShader(const char* name);

// What tests of shadow casters set up: the error shader, the device current on this thread, a
// shadow-caster shader and a shader without a caster pass with a material each, and render nodes
// that release the material references they hold. Names are prefixed so tests do not collide.
class CasterMaterials
{
protected:
    void SetUpCasterMaterials(RecordingGfxDevice& device, const char* namePrefix);
    void TearDownCasterMaterials();

    Shader* casting = nullptr;
    Shader* plain = nullptr;
    Material* castingMaterial = nullptr;
    Material* plainMaterial = nullptr;
};
