// Prints the colours the end-to-end test must find on screen, worked out by
// the core: "original X Y" for a pixel of the built-in picture, "multiply X Y"
// for the same pixel after one sRGB multiplicative conversion with the
// window's stored filter texts. Output: RRGGBB in upper-case hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/checked_arithmetic.h"
#include "colour/srgb_model.h"
#include "window/builtin_picture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s original|multiply X Y\n", argv[0]);
    return 2;
  }
  velmira::EstablishArithmeticSettings();
  const velmira::Bitmap picture = velmira::BuiltinPicture();
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  velmira::Channels c = velmira::SplitColor(picture.Pixel(x, y));
  if (std::strcmp(argv[1], "multiply") == 0) {
    c = velmira::SRGBMultiply(velmira::FilterSettings{255, 0, 0, 255, 0, 0, 50}, c);
  }
  std::printf("%02X%02X%02X\n", c.red, c.green, c.blue);
  return 0;
}
