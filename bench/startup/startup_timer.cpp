// Starts a program and reports, in milliseconds, how long it took until a
// given picture stood on screen at a given place: the time a user waits
// from launching it until the picture can be seen.
//
//   startup_timer (--pattern | --picture FILE) --at X,Y -- PROGRAM [ARGUMENT...]
//
// --pattern looks for the minimal program's test pattern, --picture for the
// picture in FILE. A few pixels spread over the picture (corners and centre)
// are read back from the screen about once a millisecond; when all of them
// show the picture's colours the time is printed and the program is ended.
// Exits 1 when the picture has not appeared within 20 seconds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <vector>

#include "test_pattern.h"

extern char** environ;

namespace {

struct Probe {
  QPoint onScreen;
  QRgb colour;
};

std::vector<Probe> ProbesOf(const QImage& picture, QPoint at) {
  const int right = picture.width() - 1;
  const int bottom = picture.height() - 1;
  const QPoint spots[] = {
      {0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, bottom / 2}};
  std::vector<Probe> probes;
  for (QPoint spot : spots) probes.push_back({at + spot, picture.pixel(spot) | 0xff000000u});
  return probes;
}

// One pixel is read per poll until it shows; only then are the others read,
// so that polling takes as little of the X server's time as it can while the
// program is starting.
bool AllShown(QScreen* screen, const std::vector<Probe>& probes) {
  for (const Probe& probe : probes) {
    const QImage seen =
        screen->grabWindow(0, probe.onScreen.x(), probe.onScreen.y(), 1, 1).toImage();
    if (seen.isNull() || (seen.pixel(0, 0) | 0xff000000u) != probe.colour) return false;
  }
  return true;
}

int Usage() {
  std::fputs(
      "usage: startup_timer (--pattern | --picture FILE) --at X,Y -- PROGRAM [ARGUMENT...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QImage picture;
  QPoint at;
  int first = 0;
  for (int i = 1; i < argc; ++i) {
    const QString option = QString::fromLocal8Bit(argv[i]);
    if (option == QStringLiteral("--pattern")) {
      picture = velmira::bench::TestPattern();
    } else if (option == QStringLiteral("--picture") && i + 1 < argc) {
      picture = QImage(QString::fromLocal8Bit(argv[++i]));
    } else if (option == QStringLiteral("--at") && i + 1 < argc) {
      const QStringList xy = QString::fromLocal8Bit(argv[++i]).split(u',');
      if (xy.size() != 2) return Usage();
      at = QPoint(xy[0].toInt(), xy[1].toInt());
    } else if (option == QStringLiteral("--")) {
      first = i + 1;
      break;
    } else {
      return Usage();
    }
  }
  if (picture.isNull() || first == 0 || first >= argc) return Usage();

  const std::vector<Probe> probes = ProbesOf(picture, at);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (AllShown(screen, probes)) {
    std::fputs("startup_timer: the picture is on screen before the start\n", stderr);
    return 1;
  }
  // The program's own output would only mix with the times.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  QElapsedTimer clock;
  pid_t program = 0;
  clock.start();
  if (posix_spawn(&program, argv[first], &quiet, nullptr, argv + first, environ) != 0) {
    std::perror(argv[first]);
    return 1;
  }
  bool shown = false;
  while (!(shown = AllShown(screen, probes)) && clock.elapsed() < 20000) QThread::usleep(1000);
  const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  if (!shown) {
    std::fputs("startup_timer: the picture did not appear within 20 s\n", stderr);
    return 1;
  }
  std::printf("%.1f\n", milliseconds);
  return 0;
}
