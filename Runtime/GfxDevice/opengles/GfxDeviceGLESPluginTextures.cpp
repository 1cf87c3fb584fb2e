// Texture contents that a native plug-in supplies: the plug-in is asked for level 0's pixels,
// they are uploaded, and the plug-in hears that they were.
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Image/GfxFormat.h"

void GfxDeviceGLES::IssuePluginTextureUpdate(TextureUpdateCallback callback, int eventId, TextureID texture, uint32_t userData)
{
    (void)eventId;
    const GLTextureRecord* record = FindGLTextureRecord(texture);
    if (callback == nullptr || record == nullptr || record->name == 0)
        return;
    PluginTextureUpdate update = {nullptr,
                                  uint32_t(texture),
                                  uint32_t(record->format),
                                  uint32_t(record->width),
                                  uint32_t(record->height),
                                  uint32_t(GetBlockSize(GfxFormat(record->format))),
                                  userData};
    callback(kPluginTextureUpdateStart, &update);
    if (update.data != nullptr)
        m_Api.UploadTextureSubImage2D(record->name, record->format, update.data, 0, 0, 0, record->width, record->height);
    callback(kPluginTextureUpdateEnd, &update);
}
