#pragma once
// Render-loop tests that draw through real passes: a recording device that hands out GPU
// programs, and stage programs for every pass of a shader made in code, so passes apply.
class RecordingGfxDevice;
class Shader;

void AnswerGpuPrograms(RecordingGfxDevice& device);
void GiveStagePrograms(Shader& shader);
