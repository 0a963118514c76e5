#pragma once

#include <thread>

namespace velmira {

// Reads the system's font configuration and font lists on a thread of its own
// while Qt comes up, so that the first text laid out does not wait for them.
class FontConfigurationReader {
 public:
  FontConfigurationReader();
  ~FontConfigurationReader();
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  // Waits until it is read; call before the first text is laid out.
  void Wait();

 private:
  std::thread reader_;
};

}  // namespace velmira
