#pragma once
// The script calls of the video textures: the WebCamTexture block, then the MovieTexture block.
struct InternalCallEntry;

void RegisterVideoTextureCalls();
// The two blocks in registration order, null-terminated.
const InternalCallEntry* const* GetVideoTextureCallTables();
