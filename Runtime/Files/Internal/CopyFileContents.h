#pragma once
// Copies one file's bytes from source to target through engine files (source opened for
// reading, target emptied), in blocks of at most 65,536 bytes from the temporary allocator.
// True when every byte arrived and the target closed cleanly.
class FileEntryData;

bool CopyFileContents(FileEntryData& source, FileEntryData& target);
