/*
 * Polls the terminal through Capture every 20 ms, on a steady clock that changes to the system
 * time don't disturb.
 */
#include "screen_session.h"

#include <chrono>
#include <thread>

namespace e2e {

bool ScreenSession::WaitFor(const std::string& text, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // With zero seconds the screen is never read.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace e2e
