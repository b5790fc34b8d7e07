// Work that may crash, hang or print done in a child process, so that only the child pays:
// a library that trusts what it reads (LibDsk's drivers) runs there, never in the PC.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Makes the bytes of an answer, or says why it cannot (false).
using ChildWork = std::function<bool(std::vector<uint8_t>* answer, std::string* why)>;

// Runs `work` in a child and brings back its answer. Nothing, and why in *error, when the
// work failed (its reason, with what the child printed on standard error), the child was
// ended by a signal or gave no answer, or `patience` ran out (the child is then killed).
// `who` names the work in those messages ("LibDsk"). The child ends with _exit, so it
// neither flushes the PC's output nor runs its exit hooks (the terminal's).
std::optional<std::vector<uint8_t>> RunInChild(const ChildWork& work, const std::string& who,
                                               std::chrono::milliseconds patience, std::string* error);

}  // namespace pc
