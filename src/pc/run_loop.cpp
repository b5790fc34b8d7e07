#include "pc/run_loop.h"

#include <chrono>

#include "pc/core/interrupt_numbers.h"
#include "pc/host/stop_signals.h"

namespace pc {

namespace {
constexpr int kFrameMs = 16;  // the screen is shown at most this often between waits
constexpr int kUntilSomethingHappens = -1;
constexpr uint16_t kCtrlBreakOffset = 0xFF00;

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RunLoop::RunLoop(InterruptVectors& vectors, Keyboard& keyboard, Video& video, DisketteDrives& drives,
                 WaitWatch& watch, FrontEnd* front_end, ScriptRunner* script)
    : keyboard_(keyboard), video_(video), drives_(drives), watch_(watch), front_end_(front_end), script_(script) {
  vectors.Install(vector::kCtrlBreak, MakeFarPtr(kRomSegment, kCtrlBreakOffset),
                  [](Registers&) { throw ProgramTerminated{}; });
  keyboard_.SetRefill([this](bool blocking) { ServeKeys(blocking); });
}

RunResult RunLoop::Run(const Program& program, const std::vector<std::string>& args) {
  RunResult result;
  try {
    result.exit_code = program(args);
  } catch (const ProgramTerminated& end) {
    result.ctrl_break = end.stop_signal == 0;
    result.stop_signal = end.stop_signal;
  } catch (const ScriptFailed& failure) {
    result.script_failed = true;
    result.failure = failure.why;
  } catch (const PcFault& fault) {
    result.fault = fault.why;
  }
  Present(true);
  return result;
}

void RunLoop::Handle(const HostEvent& event) {
  switch (event.kind) {
    case HostEvent::Kind::kKey:
      keyboard_.Push(event.key);
      break;
    case HostEvent::Kind::kCtrlBreak:
      keyboard_.CtrlBreak();
      break;
    case HostEvent::Kind::kNextDiskA:
      drives_.InsertNextInLine(0);
      break;
    case HostEvent::Kind::kNextDiskB:
      drives_.InsertNextInLine(1);
      break;
  }
}

void RunLoop::ServeKeys(bool blocking) {
  bool waiting = blocking || watch_.Waiting();
  for (;;) {
    // A program polls the keys between tracks and waits for them at every question, so a
    // signal to end the process is seen here within a track or a frame.
    if (int signal_number = StopSignal()) throw ProgramTerminated{signal_number};
    // Whatever the program wrote is on the host before it waits for a key, typed or scripted.
    if (waiting) drives_.SaveChanged();
    if (script_) script_->Feed();
    if (!keyboard_.empty() || (waiting && script_ && script_->AnswerWait())) {
      watch_.NoteActivity();
      return;
    }
    if (!front_end_) {
      if (!waiting) {
        watch_.NoteEmptyPoll();
        return;
      }
      throw ScriptFailed{script_ ? script_->WhyStuck()
                                 : "the program waits for a key, and with no screen only a script gives keys"};
    }
    if (script_ && script_->ended() && waiting) throw ScriptFailed{script_->WhyStuck()};
    // The terminal: draw, then look for a key. A waiting program sleeps until the user does
    // something: nothing else can change what it waits for.
    Present(waiting);
    auto event = front_end_->WaitEvent(waiting ? kUntilSomethingHappens : 0);
    if (event) Handle(*event);
    if (!keyboard_.empty()) {
      watch_.NoteActivity();
      return;
    }
    if (!blocking) {
      watch_.NoteEmptyPoll();
      return;
    }
  }
}

void RunLoop::Present(bool force) {
  if (!front_end_) return;
  int64_t now = HostMs();
  if (!force && now - last_present_ms_ < kFrameMs) return;
  last_present_ms_ = now;
  ScreenView view;
  view.video = video_.cells();
  view.cursor_column = video_.cursor().column;
  view.cursor_row = video_.cursor().row;
  view.cursor_visible = video_.cursor_visible();
  view.drive_status = drives_.Describe(0) + "\n" + drives_.Describe(1);
  front_end_->Present(view);
}

}  // namespace pc
