#include "window/builtin_picture.h"

#include <QFile>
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
  QFile file(QStringLiteral(":/velmira/builtin-picture.bmp"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  return ReadBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())));
}

}  // namespace velmira
