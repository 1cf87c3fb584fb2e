#pragma once
// The arguments the process was started with, and the start-up flags decided from them.
//
// Option grammar: an argument is the option `name` when it equals "-" followed by the name,
// ignoring ASCII case ("-BatchMode" is "batchmode"). Every argument is examined, the program
// path included. The values of an option are the arguments after its first occurrence, up to
// the first argument that is empty or starts with "-" followed by a non-digit ("-" alone and
// "-12" are values; "-x" and "--x" end them).
//
// ParseCommandLine runs first, on the main thread; the argument array it is given must stay
// valid until the process ends. Afterwards the state is only read, except the batch-mode flag.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

void ParseCommandLine(int argc, const char* const* argv);

bool HasCommandLineOption(const core::string& name);
// The option's values in order; empty when the option is absent or has none.
dynamic_array<core::string> GetCommandLineOptionValues(const core::string& name);
// The first value, or an empty string.
core::string GetCommandLineOptionValue(const core::string& name);
// Every argument after the program path, in order.
dynamic_array<core::string> GetCommandLineArguments();
int GetCommandLineArgc();
const char* const* GetCommandLineArgv();
// argv[index] when index is inside 0..argc-1 and that argument is a value by the grammar above;
// null otherwise.
const char* GetCommandLineValueAt(int index, int argc, const char* const* argv);

bool IsBatchMode();
void SetBatchMode(bool batchMode);
bool IsTestRun();
bool IsAutomated();
// False in batch mode, in an automated run and in a test run.
bool IsHumanControllingUs();

// Prints every argument on its own line. Values of options whose name suggests a secret
// (password, token, key, secret) are printed as "(hidden)".
void PrintCommandLine();

void SetStoredArgumentList(const dynamic_array<core::string>& arguments);
dynamic_array<core::string> GetStoredArgumentList();

// Logs the message as an error; in batch mode then prints the abort notice and exits with
// status 1. An empty message does nothing.
void ReportBatchModeFailure(const core::string& message);
