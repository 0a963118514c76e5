#pragma once

namespace velmira {

// While it lives, a platform that cannot reach a display ends the process
// with one sentence on how to get one (exit code 1) instead of Qt's abort.
// Qt's own start-up messages are held back until the platform has come up.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The sentence printed when no display is reachable.
const char* NoDisplaySentence();

}  // namespace velmira
