#include "window/builtin_picture.h"

#include <QResource>
#include <QtGlobal>
#include <cstdint>
#include <span>

#include "picture/bmp_reader.h"

// The resource lives in a static library, so it must be registered by hand.
static void RegisterBuiltinPictureResource() {
  Q_INIT_RESOURCE(builtin_picture);
}

namespace velmira {

Bitmap BuiltinPicture() {
  RegisterBuiltinPictureResource();
  // Stored uncompressed (see CMakeLists.txt), so its bytes are read where
  // they lie in the program, and its pixels stay there until written.
  const QResource resource(QStringLiteral(":/velmira/builtin-picture.bmp"));
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    qFatal("Velmira: the built-in picture is missing from the program or stored compressed");
  }
  return ReadConstantBmp(std::span(resource.data(), static_cast<std::size_t>(resource.size())));
}

}  // namespace velmira
