#include "convert/picture_job.h"

#include <unistd.h>

#include <optional>

#include "convert/bmp_streaming.h"
#include "convert/replayable_input.h"
#include "picture/input_file.h"

namespace velmira {

void ConvertPictureFile(const std::string& input, const OutputPlace& output,
                        const PreparedConversion& conversion) {
  std::optional<InputFile> file;
  if (input != "-") file.emplace(input);
  ReplayableInput replayable(file ? file->Descriptor() : STDIN_FILENO, conversion.MayFail());
  StreamBmpConversion(replayable, conversion, output);
}

}  // namespace velmira
