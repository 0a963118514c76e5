#pragma once

#include <exception>

namespace velmira {

// Holds what a callback of ours throws while a C library is calling it: an
// exception must not unwind through the library's frames, so the callback
// reports a failure to the library instead, and the exception is thrown again
// once the library has returned.
class DeferredFailure {
 public:
  // Runs `action`; false when it threw, whose exception is then kept.
  template <typename Action>
  bool Capture(Action&& action) noexcept {
    try {
      action();
      return true;
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
      return false;
    }
  }

  bool Happened() const { return static_cast<bool>(failure_); }

  // Throws the kept exception, if any.
  void RethrowIfAny() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
};

}  // namespace velmira
