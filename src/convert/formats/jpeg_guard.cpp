#include "convert/formats/jpeg_guard.h"

// After jpeglib.h: the library's message codes.
#include <jerror.h>

#include <array>

#include "convert/convert_messages.h"
#include "convert/formats/format_failures.h"

namespace velmira {
namespace {

// Real files have at most a few dozen scans.
constexpr int kMostScans = 500;
constexpr int kWarning = -1;

JpegGuard& GuardOf(j_common_ptr common) {
  return *static_cast<JpegGuard*>(common->client_data);
}

// Warnings that leave the pixels as the file meant them.
bool IsHarmless(int code) {
  return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

bool IsOutOfMemory(int code) {
  return code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
}

}  // namespace

void JpegGuard::Attach(jpeg_common_struct& common) {
  common_ = &common;
  common.err = jpeg_std_error(&errors_);
  errors_.error_exit = &JpegGuard::Escape;
  errors_.emit_message = &JpegGuard::OnMessage;
  errors_.output_message = [](j_common_ptr) {};
  common.client_data = this;
}

void JpegGuard::LimitScans(jpeg_decompress_struct& decompress) {
  progress_.progress_monitor = &JpegGuard::OnProgress;
  decompress.progress = &progress_;
}

void JpegGuard::Escape(j_common_ptr common) {
  std::longjmp(GuardOf(common).back_, 1);
}

void JpegGuard::OnMessage(j_common_ptr common, int level) {
  if (level == kWarning && !IsHarmless(common->err->msg_code)) Escape(common);
}

void JpegGuard::OnProgress(j_common_ptr common) {
  if (!common->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number <= kMostScans) return;
  GuardOf(common).tooManyScans_ = true;
  Escape(common);
}

void JpegGuard::ThrowFailure() const {
  callbacks_.RethrowIfAny();
  if (tooManyScans_) throw EUnconvertiblePicture(convert_messages::kTooManyScans);
  const int code = errors_.msg_code;
  if (IsOutOfMemory(code)) throw EUnconvertiblePicture(convert_messages::kTooLargeForMemory);
  if (code == JERR_BAD_PRECISION && common_->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(common_)->data_precision > 8) {
    throw EUnconvertiblePicture(convert_messages::kWideChannels);
  }
  std::array<char, JMSG_LENGTH_MAX> text{};
  errors_.format_message(common_, text.data());
  throw EInvalidPicture(PictureFormat::Jpeg, text.data());
}

}  // namespace velmira
