// The command line tool run as a process: output, exit codes, messages, and
// that OUTPUT is left untouched whenever a conversion fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../picture/bmp_file_builder.h"
#include "colour/srgb_model.h"
#include "picture/bmp_file.h"

namespace velmira {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// For the shell: inside single quotes, a quote is written '\''.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

class ConvertToolTest : public ::testing::Test {
 protected:
  ConvertToolTest()
      : folder(fs::temp_directory_path() / ("velmira-tool-" + std::to_string(::getpid()))) {
    fs::create_directories(folder);
  }
  ~ConvertToolTest() override { fs::remove_all(folder); }

  // `limits` is shell text run first, in the same shell (a ulimit, say).
  ToolRun Convert(const std::vector<std::string>& arguments, const std::string& limits = "") {
    std::string command = limits + Quote(VELMIRA_CONVERT_TOOL);
    for (const std::string& a : arguments) command.append(" ").append(Quote(a));
    command.append(" >").append(Quote((folder / "stdout").string()));
    command.append(" 2>").append(Quote((folder / "stderr").string()));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(folder / "stdout"),
            ReadAll(folder / "stderr")};
  }

  fs::path WritePicture(const std::string& name) {
    BitmapFormat format;
    format.bitsPerPixel = 24;
    Bitmap picture(3, 2, format);
    picture.SetPixel(0, 0, PackColor(200, 100, 50));
    picture.SetPixel(2, 1, PackColor(255, 255, 255));
    SaveBmpFile(picture, (folder / name).string());
    return folder / name;
  }

  fs::path folder;
};

TEST_F(ConvertToolTest, ConvertsOneColour) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"--colour", "255", "255", "0"}, "255 188 0\n"},
      {{"--rule", "add", "--colour", "0", "0", "0"}, "188 0 0\n"},
      {{"--filter", "0", "128", "255", "--transparency", "25", "--colour", "10", "128", "250"},
       "2 84 250\n"},
      {{"--model", "measured", "--colour", "200", "100", "50"}, "200 72 35\n"},
      {{"--model", "measured", "--rule", "add", "--colour", "200", "100", "50"}, "229 72 35\n"},
      {{"--transparency", "150", "--colour", "1", "2", "3"}, "1 2 3\n"},  // capped at 100
  };
  for (const Case& c : cases) {
    const ToolRun run = Convert(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ConvertToolTest, FailuresPrintTheWindowsMessageAndExit1) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--filter", "255", "abc", "0", "--colour", "1", "2", "3"},
       "velmira-convert: ''abc'' は整数ではありません.\n"},
      // The capture's texts come before the colour's.
      {{"--light", "1", "2", "", "--colour", "x", "2", "3"},
       "velmira-convert: '''' は整数ではありません.\n"},
      {{"--model", "measured", "--gamma", "2,1", "1", "1", "--colour", "1", "1", "1"},
       "velmira-convert: '2,1' は浮動小数点数ではありません.\n"},
      {{"--model", "measured", "--max", "0", "1", "1", "--colour", "1", "1", "1"},
       "velmira-convert: 不正な浮動小数点数演算命令.\n"},
      {{"--filter", "-2147483648", "0", "0", "--transparency", "0", "--colour", "2147483647", "0",
        "0"},
       "velmira-convert: 不正な浮動小数点数演算命令.\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Convert(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(ConvertToolTest, UsageErrorsExit2) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--colour", "1"}, {"--model", "cmyk", "a", "b"}}) {
    const ToolRun run = Convert(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: velmira-convert"), std::string::npos);
  }
  EXPECT_EQ(Convert({"--version"}).out, "velmira-convert 1.0.0.0\n");
  EXPECT_EQ(Convert({"--help"}).exitCode, 0);
}

TEST_F(ConvertToolTest, ConvertsAPictureAsTheWindowDoes) {
  const fs::path input = WritePicture("in.bmp");
  const ToolRun run = Convert({"--rule", "add", input.string(), (folder / "out.bmp").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bitmap out = LoadBmpFile((folder / "out.bmp").string());
  const FilterSettings defaults{255, 0, 0, 255, 0, 0, 50};
  EXPECT_EQ(out.Pixel(0, 0), PackColor(SRGBAdd(defaults, {200, 100, 50})));
  EXPECT_EQ(out.Pixel(2, 1), PackColor(255, 188, 188));
  EXPECT_EQ(out.Pixel(1, 0), PackColor(188, 0, 0));  // black under red light

  // In place: INPUT and OUTPUT the same file.
  ASSERT_EQ(Convert({"--rule", "add", input.string(), input.string()}).exitCode, 0);
  EXPECT_EQ(ReadAll(input), ReadAll(folder / "out.bmp"));
}

TEST_F(ConvertToolTest, OutputIsUntouchedOnFailure) {
  const fs::path input = WritePicture("in.bmp");
  const fs::path output = folder / "existing.bmp";
  std::ofstream(output) << "precious";
  std::ofstream(folder / "fake.bmp") << "GIF89a not a bitmap";
  const std::vector<std::vector<std::string>> failing = {
      {"--model", "measured", "--gamma", "-1", "1", "1", input.string(), output.string()},
      {"--filter", "bad", "0", "0", input.string(), output.string()},
      {(folder / "missing.bmp").string(), output.string()},
      {(folder / "fake.bmp").string(), output.string()},
      {"/dev/zero", output.string()},  // refused at its first bytes, not read on
  };
  for (const auto& arguments : failing) {
    const ToolRun run = Convert(arguments);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("velmira-convert: ")) << run.err;
    EXPECT_EQ(ReadAll(output), "precious");
  }
  EXPECT_EQ(Convert({(folder / "fake.bmp").string(), output.string()}).err,
            "velmira-convert: ビットマップ画像が無効です.\n");
}

// Names are bytes from the command line to the system.
TEST_F(ConvertToolTest, OutputNameThatIsNotUtf8IsUsedExactly) {
  const fs::path input = WritePicture("in.bmp");
  const std::string name = (folder / "a\xff.bmp").string();
  ASSERT_EQ(Convert({input.string(), name}).exitCode, 0);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_FALSE(fs::exists(folder / "a\xef\xbf\xbd.bmp"));
}

TEST_F(ConvertToolTest, RunningOutOfMemoryIsReportedLikeAnyFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  // 78 bytes that claim an 8-bit picture of 32768 x 32768: a 1 GiB pixel
  // array, within the reader's limit but beyond the address space allowed.
  const std::vector<std::uint8_t> claim =
      test::MakeBmp({.width = 32768, .height = 32768, .bitsPerPixel = 8, .clrUsed = 6},
                    std::vector<std::uint8_t>(24), {});
  ASSERT_EQ(claim.size(), 78u);
  const fs::path input = folder / "claim.bmp";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(claim.data()),
             static_cast<std::streamsize>(claim.size()));
  const fs::path output = folder / "out.bmp";
  std::ofstream(output) << "precious";
  const ToolRun run = Convert({input.string(), output.string()}, "ulimit -v 1500000; ");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "velmira-convert: メモリが不足しています.\n");
  EXPECT_EQ(ReadAll(output), "precious");
}

}  // namespace
}  // namespace velmira
