#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmira {

// The picture file formats the command line tool reads and writes.
enum class PictureFormat { Bmp, Png, Jpeg, Tiff, Webp };

// "bmp", "png", "jpeg" (or "jpg"), "tiff" (or "tif"), "webp", as --format takes them.
std::optional<PictureFormat> FormatNamed(std::string_view name);
// From the extension of a file name, in any case; nullopt for any other.
std::optional<PictureFormat> FormatOfExtension(const std::string& path);
// The usual extension, with its dot: ".bmp", ".png", ".jpg", ".tif", ".webp".
std::string_view ExtensionOf(PictureFormat format);
// The name the tool's messages give a format: "BMP", "PNG", "JPEG", "TIFF", "WebP".
std::string_view NameOf(PictureFormat format);

// The most bytes FormatOfContent needs to look at.
inline constexpr std::size_t kSignatureBytes = 12;
// Recognises a format by the first bytes of a file: PNG, JPEG, TIFF and WebP
// by their signatures; anything else is taken for BMP, whose reader then
// says what is wrong with it.
PictureFormat FormatOfContent(std::span<const std::uint8_t> first);

}  // namespace velmira
