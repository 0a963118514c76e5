/*
 * Loads and saves BMP files by joining the file classes to the reader and encoder.
 */
#include "picture/bmp_file.h"

#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/input_file.h"
#include "picture/output_file.h"

namespace velmira {

Bitmap LoadBmpFile(const std::string& path) {
  InputFile file(path);
  return ReadBmp(file.Source());
}

void SaveBmpFile(const Bitmap& picture, const std::string& path) {
  // Encoding comes first, so if it throws, no OutputFile has been made.
  const BmpFileParts bytes = EncodeBmpParts(picture);
  OutputFile file(path, bytes.head.size() + bytes.pixels.size());
  file.Write(bytes.head);
  file.Write(bytes.pixels);
  file.Commit();
}

}  // namespace velmira
