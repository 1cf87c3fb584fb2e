#pragma once
// Render-loop tests that draw through real passes: a recording device that hands out GPU
// programs, stage programs for every pass of a shader made in code, so passes apply, and a
// shader whose only sub-shader has a plain pass and a shadow caster pass.
class RecordingGfxDevice;
class Shader;

void AnswerGpuPrograms(RecordingGfxDevice& device);
void GiveStagePrograms(Shader& shader);

// Loaded, with the shader object model set up; the caller destroys it.
Shader* MakeShadowCasterShader(const char* name);
