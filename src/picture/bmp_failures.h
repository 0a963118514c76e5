#pragma once

#include <string>

#include "colour/failure.h"

namespace velmira {

// The failures of reading and writing BMP files. Their messages are the ones
// the user is shown.

// The file to read cannot be opened.
class EFOpenError : public Failure {
 public:
  using Failure::Failure;
};

// The file ends where the format needs more bytes.
class EReadError : public Failure {
 public:
  EReadError() : Failure("ストリームからの読み取りエラー") {}
};

// The bytes are not a picture this reader can make.
class EInvalidGraphic : public Failure {
 public:
  EInvalidGraphic() : Failure("ビットマップ画像が無効です") {}
};

// The file to write cannot be created.
class EFCreateError : public Failure {
 public:
  using Failure::Failure;
};

// Writing stopped part-way.
class EWriteError : public Failure {
 public:
  EWriteError() : Failure("ストリームへの書き込みエラー") {}
};

}  // namespace velmira
