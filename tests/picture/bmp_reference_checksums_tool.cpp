// Prints the pixel checksums that bmp_corpus_test.cpp expects, after checking
// each decoded corpus file against its reference renderings (PNG files of
// the BMP Suite, which stay outside the repository). Run by hand:
//   bmp_reference_checksums_tool <bmpsuite folder>  > reference-checksums.tsv
// A file is listed only when it matches one of its references: exactly, or
// within 1 per channel where the file has channels narrower than 8 bits
// (decoders widen those slightly differently); fully transparent reference
// pixels (pixels a run-length file skips) match anything.

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colour/failure.h"
#include "picture/bmp_file.h"
#include "pixel_checksum.h"

namespace {

using velmira::Bitmap;

bool HasNarrowChannels(const Bitmap& picture) {
  if (picture.BitsPerPixel() == 16) return true;
  if (picture.Format().coding != velmira::PixelCoding::BitFields) return false;
  const velmira::BitMasks m = picture.Format().masks;
  return m.red != 0xFF0000u || m.green != 0xFF00u || m.blue != 0xFFu;
}

bool Matches(const Bitmap& picture, const QImage& reference) {
  if (reference.width() != picture.Width() || reference.height() != picture.Height()) return false;
  const int tolerance = HasNarrowChannels(picture) ? 1 : 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const QColor want = reference.pixelColor(x, y);
      if (want.alpha() == 0) continue;
      const velmira::Channels have = velmira::SplitColor(picture.Pixel(x, y));
      if (std::abs(have.red - want.red()) > tolerance ||
          std::abs(have.green - want.green()) > tolerance ||
          std::abs(have.blue - want.blue()) > tolerance) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  std::ifstream map(folder + "/reference-map.tsv");
  std::string line;
  std::getline(map, line);
  while (std::getline(map, line)) {
    std::istringstream fields(line);
    std::string file, label, references;
    std::getline(fields, file, '\t');
    std::getline(fields, label, '\t');
    std::getline(fields, references);
    if (references == "-") continue;
    Bitmap picture;
    try {
      picture = velmira::LoadBmpFile(folder + "/" + file);
    } catch (const velmira::Failure& failure) {
      std::fprintf(stderr, "%s\trefused: %s\n", file.c_str(),
                   std::string(failure.message()).c_str());
      continue;
    }
    std::string matched;
    std::istringstream names(references);
    std::string name;
    while (names >> name) {
      if (name == "|") continue;
      const QImage reference(QString::fromStdString(folder + "/" + name));
      if (!reference.isNull() && Matches(picture, reference)) {
        matched = name;
        break;
      }
    }
    if (matched.empty()) {
      std::fprintf(stderr, "%s\tmatches none of %s\n", file.c_str(), references.c_str());
      continue;
    }
    std::printf("%s\t%d\t%d\t%016llx\t%s\n", file.c_str(), picture.Width(), picture.Height(),
                static_cast<unsigned long long>(velmira::test::PixelChecksum(picture)),
                matched.c_str());
  }
  return 0;
}
