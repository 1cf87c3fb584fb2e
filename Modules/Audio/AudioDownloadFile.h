#pragma once
// The sound kit reads a download in progress as a file through these callbacks. Each answers
// ERR_INVALID_PARAM for a missing stream or handle, and holds the stream's lock while it reads
// the stream. Any thread (the kit's loading and streaming threads).
#include "External/SoundKit/SoundKit.h"

class AudioDownloadStream;

// Opens the download of the sound whose record `*userData` is (reached through the sound's clip).
SoundKit::Result DownloadFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
// Not ready (54) while nothing is downloaded; else the file is the download's total size.
SoundKit::Result OpenDownloadFile(AudioDownloadStream* stream, unsigned int* fileSize, void** handle);
SoundKit::Result DownloadFileClose(void* handle, void* userData);
// Copies what is downloaded from the position on: end of file (22) when that is less than asked,
// not ready (54) when the position lies beyond the downloaded bytes.
SoundKit::Result DownloadFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
// Could not seek (20) beyond the downloaded bytes or the total size.
SoundKit::Result DownloadFileSeek(void* handle, unsigned int position, void* userData);
