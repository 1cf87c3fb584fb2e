#pragma once
// What the engine asks about the machine. Queries never fail outright: they answer a neutral
// value ("", 0, 1 processor, 64 MB, "unknown", "en", 42). The kernel release, host name,
// language and distribution are read once and kept for the run.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct KeyValueLine
{
    core::string key;
    core::string value;
};

// Appends a pair for each line holding "key:value" with something after the first ':'; key and
// value are trimmed of spaces and tabs. Other lines are skipped.
void ReadKeyValueLines(const core::string& text, dynamic_array<KeyValueLine>& pairs);

// "Linux 4.19 Debian 10 64bit": system name, the release's first two parts, distributor and
// release from lsb_release ("unknown" without it), and the word size. Empty when uname fails.
core::string GetOperatingSystem();
// The first "model name" of the processor table; empty without one.
core::string GetProcessorType();
// The integer part of the first "cpu MHz"; 0 without one.
int GetProcessorFrequencyMHz();
int GetProcessorCount();
int GetPhysicalMemoryMB();
int GetUsedMemoryMB();
int GetUsedMemoryFromPagesMB();
int GetExecutableSizeMB();
// major * 100 + minor of the kernel release; -1 when uname fails.
int GetKernelVersionNumber();
const char* GetKernelRelease();
const char* GetHostName();
const char* GetDeviceModel();
const char* GetPlatformName();
// Two letters from "LC_MESSAGES", "LC_ALL" or "LANG" (the first one set); "en" by default.
core::string GetLocaleLanguageCode();
// The engine's language value of that code, 42 when unknown.
int GetSystemLanguage();
// The value for a two-letter code, 42 for codes outside the table.
int LanguageValueForCode(const core::string& code);
