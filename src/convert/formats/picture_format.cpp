#include "convert/formats/picture_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace velmira {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature,
                std::size_t at = 0) {
  if (bytes.size() < at + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), bytes.begin() + at,
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

}  // namespace

std::optional<PictureFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "bmp") return PictureFormat::Bmp;
  if (lower == "png") return PictureFormat::Png;
  if (lower == "jpeg" || lower == "jpg") return PictureFormat::Jpeg;
  if (lower == "tiff" || lower == "tif") return PictureFormat::Tiff;
  if (lower == "webp") return PictureFormat::Webp;
  return std::nullopt;
}

std::optional<PictureFormat> FormatOfExtension(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.size() < 2) return std::nullopt;
  return FormatNamed(std::string_view(extension).substr(1));
}

std::string_view ExtensionOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp:
      return ".bmp";
    case PictureFormat::Png:
      return ".png";
    case PictureFormat::Jpeg:
      return ".jpg";
    case PictureFormat::Tiff:
      return ".tif";
    case PictureFormat::Webp:
      return ".webp";
  }
  return ".bmp";
}

std::string_view NameOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp:
      return "BMP";
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Jpeg:
      return "JPEG";
    case PictureFormat::Tiff:
      return "TIFF";
    case PictureFormat::Webp:
      return "WebP";
  }
  return "BMP";
}

PictureFormat FormatOfContent(std::span<const std::uint8_t> first) {
  using namespace std::string_view_literals;
  if (StartsWith(first, "\x89PNG\r\n\x1a\n"sv)) return PictureFormat::Png;
  if (StartsWith(first, "\xFF\xD8\xFF"sv)) return PictureFormat::Jpeg;
  if (StartsWith(first, "II*\0"sv) || StartsWith(first, "MM\0*"sv)) return PictureFormat::Tiff;
  if (StartsWith(first, "RIFF"sv) && StartsWith(first, "WEBP"sv, 8)) return PictureFormat::Webp;
  return PictureFormat::Bmp;
}

}  // namespace velmira
