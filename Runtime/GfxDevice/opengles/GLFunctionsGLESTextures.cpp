// The wrapper's texture-unit mirror and texture-object calls. A call that must bind a texture to
// work on it binds it on the active unit and puts the unit's texture back afterwards, so the
// device core's view of its units (the mirror) stays true.
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kDimension3D = 3;
const int32_t kDimensionCube = 4;
const int32_t kDimension2DArray = 5;
const int32_t kDimensionCubeArray = 6;

// These dimensions take the 3D forms of the image calls, with depth as the third size.
bool IsVolumeOrLayered(int32_t dimension)
{
    return dimension == kDimension3D || dimension == kDimension2DArray || dimension == kDimensionCubeArray;
}

// 3D is left out on purpose: only for array textures does the faceOrLayer of an upload become the
// z offset.
bool IsLayered(int32_t dimension)
{
    return dimension == kDimension2DArray || dimension == kDimensionCubeArray;
}

// The bind a texture call makes on the active unit, undone when it ends.
class ScopedTextureBind
{
public:
    ScopedTextureBind(GLFunctionsGLES& wrapper, uint32_t name, uint32_t target)
        : m_Wrapper(wrapper)
    {
        // The unit's entry must be read before BindTexture below overwrites it.
        const int32_t unit = std::max(wrapper.state.activeTextureUnit, 0);
        m_Name = wrapper.state.textureNames[unit];
        m_Target = wrapper.state.textureTargets[unit];
        wrapper.BindTexture(name, target);
    }
    // Restoring through the mirror costs no GL call when the texture was already the bound one.
    // The active unit must be the same as at construction, or the old texture would land on the
    // wrong unit.
    ~ScopedTextureBind() { m_Wrapper.BindTexture(m_Name, m_Target); }

private:
    GLFunctionsGLES& m_Wrapper;
    uint32_t m_Name;
    uint32_t m_Target;
};

// The internal-format argument of the mutable image calls: ES 2.0 wants the external format.
GLint MutableInternalFormat(const GLFormatDesc& description)
{
    return GLint(IsGLES2Level(GetGraphicsCapsForGLES(nullptr).gl.level) ? description.externalFormat : description.internalFormat);
}

bool IsCompressed(int32_t format)
{
    return IsCompressedFormat(GfxFormat(format));
}
}

void GLFunctionsGLES::ActiveTexture(int32_t unit)
{
    // With the mirror disabled the recorded unit proves nothing, so the call is sent even when it
    // looks redundant.
    if (state.mirrorEnabled && state.activeTextureUnit == unit)
        return;
    state.activeTextureUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
}

// Binds on the active unit and returns that unit. A negative activeTextureUnit, meaning none
// recorded yet, is treated as unit 0.
int32_t GLFunctionsGLES::BindTexture(uint32_t name, uint32_t target)
{
    const int32_t unit = std::max(state.activeTextureUnit, 0);
    // Only the name is compared: one name has one target for its whole life.
    if (state.mirrorEnabled && state.textureNames[unit] == name)
        return unit;
    state.textureNames[unit] = name;
    state.textureTargets[unit] = target;
    gl.glBindTexture(target, name);
    return unit;
}

void GLFunctionsGLES::BindTextureToUnit(int32_t unit, uint32_t name, uint32_t target)
{
    // The unit has to be switched first, because BindTexture works on whichever unit is active.
    ActiveTexture(unit);
    BindTexture(name, target);
}

// Yields a name only; GL creates the texture object behind it, with its target, at the first bind.
uint32_t GLFunctionsGLES::GenTexture()
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

// Gives a texture its storage without contents and returns the number of levels it should have,
// which can be lower than mipCount for block formats. The unit's previous texture is back in place
// on return.
int32_t GLFunctionsGLES::AllocateTextureStorage(uint32_t name, uint32_t target, int32_t format, int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    const int32_t dimension = translationMaps->GetTextureDimension(target);
    const GLFormatDesc& description = translationMaps->GetFormatDesc(format);

    // Levels smaller than one compression block are not allocated.
    int32_t levels = mipCount;
    if (mipCount >= 2)
    {
        const GfxFormatDesc& block = GetGfxFormatDesc(GfxFormat(format));
        const int32_t blockLevels = CalculateMipMapCount3D(std::max<int>(block.blockWidth, 1), std::max<int>(block.blockHeight, 1), std::max<int>(block.blockDepth, 1));
        // A 4x4 block has the mip sizes 4, 2 and 1, so blockLevels is 3. A 256x256 texture with 9
        // mips then keeps 9 - 2 = 7 levels, from 256 down to 4. Short chains keep at least one
        // level.
        levels = mipCount > blockLevels - 1 ? mipCount - (blockLevels - 1) : 1;
    }

    ScopedTextureBind bind(*this, name, target);
    if (caps.gl.textureStorage)
    {
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        // Immutable storage cannot be specified again, so a texture that already has it is left as
        // it is, filters included.
        if (immutable == 1)
            return levels;
    }

    // GL's default minification filter uses mip maps, which would leave a texture with one level
    // incomplete.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.gl.textureBaseLevel)
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far higher than the levels allocated; naming the last one here
    // lets the texture count as complete without the dropped small levels.
    if (caps.hasTextureMaxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);

    // One call allocates all levels, and for a cube target all six faces as well, so this path
    // needs no face loop.
    if (description.immutableStorage != 0)
    {
        if (IsVolumeOrLayered(dimension))
            gl.glTexStorage3D(target, levels, description.internalFormat, width, height, depth);
        else
            gl.glTexStorage2D(target, levels, description.internalFormat, width, height);
        return levels;
    }

    const bool compressed = IsCompressed(format);
    const GLint internal = compressed ? GLint(description.internalFormat) : MutableInternalFormat(description);
    // Specifies level 0 with no data and takes the target as an argument, because a cube map needs
    // one call per face while the texture stays bound to the cube target.
    auto image2D = [&](uint32_t imageTarget) {
        if (compressed)
            gl.glCompressedTexImage2D(imageTarget, 0, description.internalFormat, width, height, 0, 0, nullptr);
        else
            gl.glTexImage2D(imageTarget, 0, internal, width, height, 0, description.externalFormat, description.type, nullptr);
    };
    if (IsVolumeOrLayered(dimension))
    {
        if (compressed)
            gl.glCompressedTexImage3D(target, 0, description.internalFormat, width, height, depth, 0, 0, nullptr);
        else
            gl.glTexImage3D(target, 0, internal, width, height, depth, 0, description.externalFormat, description.type, nullptr);
    }
    else if (dimension == kDimensionCube)
    {
        // The face targets are consecutive values. All six faces must exist before
        // glGenerateMipmap below, which rejects an incomplete cube.
        for (uint32_t face = 0; face < 6; ++face)
            image2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
    }
    else
    {
        image2D(target);
    }
    // The mutable path specified level 0 only; generating mip maps is what creates the remaining
    // levels.
    if (mipCount > 1)
        gl.glGenerateMipmap(target);
    return levels;
}

uint32_t GLFunctionsGLES::CreateTexture(uint32_t target, int32_t format, int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    const uint32_t name = GenTexture();
    AllocateTextureStorage(name, target, format, mipCount, width, height, depth);
    return name;
}

// Reserves paged storage for the texture the caller has bound to target; no name is passed and no
// bind is made here. It returns false with an error logged, before any storage is made, when the
// format or size cannot be paged.
bool GLFunctionsGLES::CreateSparseTexture(uint32_t target, int32_t format, int32_t levels, int32_t width, int32_t height, int32_t* tileWidthOut, int32_t* tileHeightOut, int32_t* sparseLevelsOut)
{
    if (!GetGraphicsCapsForGLES(nullptr).hasSparseTextures || gl.glTexPageCommitment == nullptr)
    {
        ErrorString("Sparse textures are not supported by this OpenGL");
        return false;
    }
    const uint32_t internal = translationMaps->GetFormatDesc(format).internalFormat;
    *tileWidthOut = 0;
    *tileHeightOut = 0;
    // The page size depends on both target and format, so it is asked for on each creation. The
    // outputs were zeroed first, so a query that writes nothing is caught by the tile test below.
    gl.glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, tileWidthOut);
    gl.glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, tileHeightOut);
    const int32_t tileWidth = *tileWidthOut;
    const int32_t tileHeight = *tileHeightOut;
    // A driver that does not page the format reports no tile: nothing could be committed.
    if (tileWidth <= 0 || tileHeight <= 0)
    {
        ErrorStringFormat("Sparse textures on OpenGL are not supported for this format (tile size %ix%i)", tileWidth, tileHeight);
        return false;
    }
    // Both sides must be whole numbers of tiles: with tiles 128 wide, a width of 512 passes, while
    // 300 leaves 44 and is refused.
    if (width % tileWidth != 0 || height % tileHeight != 0)
    {
        ErrorStringFormat("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                          tileWidth, tileHeight, width, height);
        return false;
    }
    // The sparse flag must be set before glTexStorage2D: the storage is immutable afterwards and
    // can no longer become sparse.
    gl.glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, 1);
    gl.glTexStorage2D(target, levels, internal, width, height);
    *sparseLevelsOut = 0;
    // This can be asked only now, since the count of pageable levels follows from the storage just
    // made.
    gl.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, sparseLevelsOut);
    // The tail starts at this level. With a width of 1024 and 4 sparse levels it is 1024 >> 4 = 64
    // texels wide there, and the commit never goes below 1.
    const int32_t sparseLevels = *sparseLevelsOut;
    // The mip tail cannot be paged: commit it whole now.
    if (levels > sparseLevels)
        gl.glTexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1), std::max(height >> sparseLevels, 1), 1, GL_TRUE);
    return true;
}

// Acts on the texture bound to target. The entry point is not tested here, so the call belongs to
// textures for which CreateSparseTexture returned true.
void GLFunctionsGLES::TexPageCommitment(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, bool commit)
{
    gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

void GLFunctionsGLES::SetTextureBuffer(uint32_t name, int32_t format, uint32_t bufferName)
{
    // A buffer texture has no texels of its own: it reads the buffer object through the given
    // format, so attaching the buffer takes the place of allocation.
    ScopedTextureBind bind(*this, name, GL_TEXTURE_BUFFER);
    gl.glTexBuffer(GL_TEXTURE_BUFFER, translationMaps->GetFormatDesc(format).internalFormat, bufferName);
}

// Fills one whole level of a face, layer or volume. The sizes are those of the level itself, and
// imageSize matters only for compressed formats. Storage made immutable at allocation is written
// with sub-image calls, other storage is respecified.
void GLFunctionsGLES::UploadTextureLevel(uint32_t name, uint32_t target, int32_t faceOrLayer, int32_t format, int32_t level, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data)
{
    ScopedTextureBind bind(*this, name, target);
    const int32_t dimension = translationMaps->GetTextureDimension(target);
    const GLFormatDesc& description = translationMaps->GetFormatDesc(format);
    // The texture is bound to the cube target, but the image calls for a cube want the target of a
    // single face.
    const uint32_t uploadTarget = dimension == kDimensionCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(faceOrLayer) : target;
    const bool compressed = IsCompressed(format);
    // Zero for a 3D texture, whose level is written from its first slice.
    const int32_t layer = IsLayered(dimension) ? faceOrLayer : 0;

    // Layers always go in with sub-image calls: the array storage exists from allocation.
    if (IsLayered(dimension) || (description.immutableStorage != 0 && dimension == kDimension3D))
    {
        if (compressed)
            gl.glCompressedTexSubImage3D(uploadTarget, level, 0, 0, layer, width, height, depth, description.internalFormat, imageSize, data);
        else
            gl.glTexSubImage3D(uploadTarget, level, 0, 0, layer, width, height, depth, description.externalFormat, description.type, data);
        return;
    }
    // GL rejects glTexImage calls on immutable storage, so the level can only be overwritten in
    // place. Cube faces come this way too, through uploadTarget.
    if (description.immutableStorage != 0)
    {
        if (compressed)
            gl.glCompressedTexSubImage2D(uploadTarget, level, 0, 0, width, height, description.internalFormat, imageSize, data);
        else
            gl.glTexSubImage2D(uploadTarget, level, 0, 0, width, height, description.externalFormat, description.type, data);
        return;
    }
    // On mutable storage each upload defines the level anew, so its format must be the one
    // allocation used; both take it from MutableInternalFormat or the compressed internal format.
    if (dimension == kDimension3D)
    {
        if (compressed)
            gl.glCompressedTexImage3D(uploadTarget, level, description.internalFormat, width, height, depth, 0, imageSize, data);
        else
            gl.glTexImage3D(uploadTarget, level, MutableInternalFormat(description), width, height, depth, 0, description.externalFormat, description.type, data);
        return;
    }
    if (compressed)
        gl.glCompressedTexImage2D(uploadTarget, level, description.internalFormat, width, height, 0, imageSize, data);
    else
        gl.glTexImage2D(uploadTarget, level, MutableInternalFormat(description), width, height, 0, description.externalFormat, description.type, data);
}

// Overwrites a rectangle, or a box for GL_TEXTURE_3D, in storage that must already exist. For
// compressed formats GL expects the offsets to fall on block boundaries.
void GLFunctionsGLES::UploadTextureSubImage(uint32_t name, uint32_t target, int32_t format, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data)
{
    ScopedTextureBind bind(*this, name, target);
    const GLFormatDesc& description = translationMaps->GetFormatDesc(format);
    if (IsCompressed(format))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, description.internalFormat, imageSize, data);
    else if (target == GL_TEXTURE_3D)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, description.externalFormat, description.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, description.externalFormat, description.type, data);
}

// Copies on the GPU by texture name, so nothing is bound and the mirror is not involved. Each
// element and mip level gets a copy call of its own.
void GLFunctionsGLES::CopyTextureImage(uint32_t sourceName, uint32_t sourceTarget, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t sourceZ,
                                       uint32_t destinationName, uint32_t destinationTarget, int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t destinationZ,
                                       int32_t elementCount, int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    // Without copy support the call returns silently and the destination keeps its contents, so
    // callers must check the capability themselves.
    if (GetGraphicsCapsForGLES(nullptr).copyTextureSupport == 0)
        return;
    const bool sourceIs3D = sourceTarget == GL_TEXTURE_3D;
    const bool destinationIs3D = destinationTarget == GL_TEXTURE_3D;
    for (int32_t element = 0; element < elementCount && mipCount > 0; ++element)
    {
        // Cube faces and array layers are addressed as z.
        const int32_t sourceLayer = (sourceIs3D ? sourceZ : sourceElement) + element;
        // Copying 3 elements to an array from destinationElement 2 on writes layers 2, 3 and 4.
        const int32_t destinationLayer = (destinationIs3D ? destinationZ : destinationElement) + element;
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            // A volume loses depth with each mip, while an array keeps its layers: a depth of 8 at
            // mip 2 copies 2 slices into a 3D texture but stays 8 for other targets.
            const int32_t copyDepth = destinationIs3D ? std::max(depth >> mip, 1) : depth;
            gl.glCopyImageSubData(sourceName, sourceTarget, sourceMip + mip, sourceX, sourceY, sourceLayer,
                                  destinationName, destinationTarget, destinationMip + mip, destinationX, destinationY, destinationLayer,
                                  std::max(width >> mip, 1), std::max(height >> mip, 1), copyDepth);
        }
    }
}

void GLFunctionsGLES::GenerateMipmaps(uint32_t name, uint32_t target)
{
    ScopedTextureBind bind(*this, name, target);
    // Derives the smaller levels from the base level, so that one must have been uploaded before.
    gl.glGenerateMipmap(target);
}

// Clears the name from the mirrored units, deletes the texture and marks the caller's variable. A
// name that is 0 or already marked is ignored.
void GLFunctionsGLES::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kDeletedObjectName)
        return;
    const int32_t activeUnit = state.activeTextureUnit;
    const int32_t unitCount = std::min<int32_t>(GetGraphicsCapsForGLES(nullptr).textureUnitCount, kGLMaxTextureUnits);
    for (int32_t unit = 0; unit < unitCount; ++unit)
    {
        // GL may hand the same name out again. If the mirror kept the old entry, BindTexture would
        // take the new texture for already bound and skip the call.
        if (state.textureNames[unit] != name)
            continue;
        // The unit must be made active before the direct bind below, which clears the target the
        // mirror recorded for it.
        ActiveTexture(unit);
        state.textureNames[unit] = 0;
        gl.glBindTexture(state.textureTargets[unit], 0);
    }
    // The loop may have moved the active unit. A negative value means none was recorded, so there
    // is nothing to go back to.
    if (activeUnit >= 0)
        ActiveTexture(activeUnit);
    // GL needs the real name, so it is copied before the caller's variable is overwritten with the
    // marker.
    const GLuint deleted = name;
    gl.glDeleteTextures(1, &deleted);
    name = kDeletedObjectName;
}
