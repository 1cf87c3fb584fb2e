#pragma once
// The process-wide state the shader class keeps, for the files of this library.
class ParsedShader;
class Shader;

namespace shaderglobals
{
ParsedShader* ErrorPlaceholder();
// A destroyed shader stops being the error or clear shader.
void ForgetShader(Shader* shader);
// Runs the installed material refresh, if any.
void RefreshMaterials(Shader* shader);
}
