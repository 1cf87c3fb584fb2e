#pragma once
// The GL textures and renderbuffers behind render surfaces, textures shared by aliased surfaces,
// and sparse textures paged with GL_ARB_sparse_texture. Device thread only; the texture-id map is
// read and changed under its own locks.
#include <cstdint>

class GfxDeviceGLES;
class GLFunctionsGLES;
struct GLTextureRecord;
struct RenderSurfaceGLES;

// The surface's texture record, made (and given a GL name) when missing.
GLTextureRecord& GetOrCreateSurfaceTexture(GLFunctionsGLES& api, const RenderSurfaceGLES& surface);
// Texture storage for texture-backed surfaces, renderbuffers for the others.
void AllocateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface);
void CreateColorSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int32_t format);
void CreateDepthSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int32_t format);
// The surface's own texture id names the source's GL texture too (source 0: only counted).
void AliasSurfaceTexture(RenderSurfaceGLES& surface, int32_t sourceTextureId);
// Drops this owner; the last owner deletes the texture and the renderbuffers.
void ReleaseSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface);

// The GL texture of textureId must be bound on unit 0 (the device binds it through its own
// texture-unit record). False, with (1, 1) tiles and nothing stored, when the size is no multiple
// of the tile size.
bool CreateSparseTextureGL(GLFunctionsGLES& api, int32_t textureId, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                           int32_t& tileWidth, int32_t& tileHeight);
// Commits (data given) or decommits (null) one tile's pages at a paged level and uploads the data.
void UploadSparseTextureTileGL(GLFunctionsGLES& api, int32_t textureId, int32_t tileX, int32_t tileY, int32_t level, const void* data);
void EraseSparseTextureInfo(int32_t textureId);
bool HasSparseTextureInfo(int32_t textureId);
