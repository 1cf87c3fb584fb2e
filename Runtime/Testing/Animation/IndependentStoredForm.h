#pragma once
// Reading an object from what an independent Python writer stored: its type tree in the blob form
// followed by its object bytes, read through that tree.
#include <string>
#include <vector>

class Object;

// Runs the script (a path below the checkout that TOVAN_SOURCE_DIR names) with an output file and
// the options, then reads the file into `target`. False when the script or the read fails.
bool ReadIndependentStoredForm(Object& target, const char* script, const std::vector<std::string>& options);
