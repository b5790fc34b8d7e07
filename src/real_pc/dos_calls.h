// The few DOS services the layer itself needs: whole files, standard output, the environment.
#pragma once
#include <string>

namespace dos {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Writes text to standard output.
void WriteStdout(const char* text);
// The value of an environment variable of the program, or "" when it is not set.
std::string EnvironmentValue(const std::string& name);

}  // namespace dos
