#pragma once

#include <thread>

namespace velmira {

// Reads the system's font configuration and font lists on a thread of its own
// while Qt comes up, so that the first text laid out does not wait for them.
class FontConfigurationReader {
 public:
  FontConfigurationReader() = default;
  ~FontConfigurationReader();
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  // Starts before Qt's application object is made, which gains the most,
  // unless Qt will change the environment meanwhile: the library reads it
  // while it reads the configuration, and the C library does not guard such
  // reading against a change.
  void StartBeforeQt();
  // Starts, once the application object stands, if it has not yet.
  void Start();
  // Waits until it is read; call before the first text is laid out.
  void Wait();

 private:
  std::thread reader_;
};

}  // namespace velmira
