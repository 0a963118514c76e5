#include "window/application_title.h"

#include <gtest/gtest.h>

namespace velmira {
namespace {

TEST(ApplicationTitle, KeepsTheNameUpToItsFirstDotWithOnlyTheFirstLetterAsTyped) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/Velmira", "Velmira"},
      {"/opt/x/VELMIRA", "Velmira"},
      {"/home/u/Velmira.tool.exe", "Velmira"},
      {"/a.b/velmira", "velmira"},
      {"Velmira", "Velmira"},
      {"/usr/bin/.hidden", ""},
      {"/usr/bin/ÉCRAN", "Écran"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplicationTitleFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
        << c.path;
  }
}

}  // namespace
}  // namespace velmira
