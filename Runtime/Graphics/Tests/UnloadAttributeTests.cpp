#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

// Unloading unused assets marks these classes without following their references: each class
// carries the attribute itself (a subclass does not inherit it).
TEST(GraphicsUnloadAttributes, TexturesAndMeshesAreMarkedWithoutTracing)
{
    // A class's attributes reach its type when the class is registered.
    rendertest::EnsureRendererEnvironment();
    const RTTI* const types[] = { Texture::GetTypeStatic(), Texture2D::GetTypeStatic(), Cubemap::GetTypeStatic(),
        CubemapArray::GetTypeStatic(), Texture2DArray::GetTypeStatic(), Texture3D::GetTypeStatic(), RenderTexture::GetTypeStatic(),
        Mesh::GetTypeStatic() };
    for (const RTTI* type : types)
        EXPECT_TRUE(HasTypeAttribute<UnloadIgnoresReferencesAttribute>(type)) << type->className;
}
