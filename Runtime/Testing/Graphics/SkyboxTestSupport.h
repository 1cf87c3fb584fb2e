#pragma once
// Skybox materials whose draw reaches the recording device, for tests that follow a camera's
// skybox step through the device calls: the skybox draws its sphere from the skybox meshes' own
// vertex buffer, so a draw from that buffer is the skybox's.
#include <string>

class Material;
class Shader;
struct VertexStreamSource;

namespace skyboxtest
{
// Every pass of the shader's active sub-shader gets a vertex and a fragment program, so the
// passes apply on a device that makes programs (the null and recording devices do).
void GiveSkyboxPassesPrograms(Shader& shader);
// A material on a loaded one-pass shader named `shaderName` whose pass applies: drawn with it, a
// skybox draws its sphere once. DestroySkyboxMaterial destroys both.
Material* NewSkyboxMaterial(const std::string& shaderName);
void DestroySkyboxMaterial(Material* material);
// Whether a device draw reads the skybox sphere's vertex buffer (made by an earlier skybox draw).
bool IsSkyboxSphereDraw(const VertexStreamSource* streams, int streamCount);
}
