// The question a dialog asks before a file that already exists is given up for a new one.
#pragma once
#include <string_view>

constexpr std::string_view kOverwriteQuestion = "File already exist! Overwrite <Y/N> ? ";

// Waits for Y, y, N or n, and also Esc where `esc_declines`; every other key is ignored.
bool AnswerIsYes(bool esc_declines);
