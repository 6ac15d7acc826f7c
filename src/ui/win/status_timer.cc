#include "ui/win/status_timer.h"

#include "ui/window_design.h"

namespace grevik {

StatusTimer::StatusTimer(HWND owner, UINT_PTR id, int interval_ms)
    : owner_(owner), id_(id), interval_ms_(interval_ms) {
  Start();
}

StatusTimer::~StatusTimer() {
  if (running_) KillTimer(owner_, id_);
}

void StatusTimer::Start() {
  running_ = SetTimer(owner_, id_, static_cast<UINT>(interval_ms_), nullptr) != 0;
}

std::string StatusTimer::Name() const {
  return kTimerName;
}

std::optional<bool> StatusTimer::Flag(const Slot& slot) const {
  if (!slot.list.empty() || slot.name != "enabled") return std::nullopt;
  return running_;
}

bool StatusTimer::SetFlag(const Slot& slot, bool on) {
  if (!Flag(slot)) return false;
  if (on && !running_) Start();
  if (!on && running_) {
    KillTimer(owner_, id_);
    running_ = false;
  }
  return true;
}

std::optional<int> StatusTimer::Size(const Slot& slot) const {
  if (!slot.list.empty() || slot.name != "interval") return std::nullopt;
  return interval_ms_;
}

// A zero interval stops the timer, as a VCL timer's does.
bool StatusTimer::SetSize(const Slot& slot, int size) {
  if (!Size(slot)) return false;
  interval_ms_ = size;
  if (running_) KillTimer(owner_, id_);
  running_ = false;
  if (size > 0) Start();
  return true;
}

}  // namespace grevik
