#include "real_play.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace kez_test {

std::vector<std::string> LogFollower::NewLines() {
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  in.seekg(std::streamoff(offset_));
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // A line still being written (no line feed yet) is read next time.
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  offset_ += start;
  all_.insert(all_.end(), lines.begin(), lines.end());
  return lines;
}

bool LogFollower::Await(const std::string& prefix, int ms, std::string* line) {
  for (int waited = 0;; waited += 20) {
    NewLines();
    for (; looked_ < all_.size(); ++looked_)
      if (all_[looked_].rfind(prefix, 0) == 0) {
        if (line) *line = all_[looked_];
        ++looked_;
        return true;
      }
    if (waited >= ms) return false;
    usleep(20000);
  }
}

XKeysSession::~XKeysSession() {
  if (from_) std::fclose(from_);
  if (to_ >= 0) close(to_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool XKeysSession::Run(const std::vector<std::string>& steps, std::string* error) {
#ifdef KEZ_XKEYS_EXE
  if (pid_ < 0) {
    // A client gone away shows as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
      *error = "no pipes for kez_xkeys";
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(down[0], 0);
      dup2(up[1], 1);
      close(down[0]), close(down[1]), close(up[0]), close(up[1]);
      execl(KEZ_XKEYS_EXE, KEZ_XKEYS_EXE, "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = fdopen(up[0], "r");
  }
  std::string line;
  for (const std::string& s : steps) line += (line.empty() ? "" : "\t") + s;
  line += "\n";
  char reply[32] = {};
  if (write(to_, line.data(), line.size()) != ssize_t(line.size()) || !std::fgets(reply, sizeof reply, from_)) {
    *error = "kez_xkeys ended";
    return false;
  }
  if (std::atoi(reply) == 0) return true;
  *error = "kez_xkeys failed (status " + std::to_string(std::atoi(reply)) + ") on: " + line;
#else
  (void)steps;
  *error = "no kez_xkeys in this build";
#endif
  return false;
}

namespace {

constexpr double Pi = 3.14159265358979323846;

// An angle brought into -180..180.
double Wrap(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return degrees;
}

double Bearing(double dx, double dz) { return std::atan2(dx, dz) * 180 / Pi; }

// How far a walk goes before its heading is read: far enough that the
// first frames' speeding up and a slide along a wall count for little.
constexpr double HeadingRun = 250;
// The mouse motion given in one frame while turning.
constexpr long TurnStepPixels = 60;
// Heading errors below this are left alone.
constexpr double HeadingSlack = 4;

}  // namespace

bool Walker::ReadTrace(int waitMs) {
  for (int waited = 0;; waited += 10) {
    bool read = false;
    for (const std::string& line : log_->NewLines()) {
      int x, y, z;
      if (std::sscanf(line.c_str(), "PLAYER: at %d %d %d", &x, &y, &z) != 3) continue;
      x_ = x, z_ = z, located_ = read = true;
      ++traced_;
    }
    if (read) return true;
    if (waited >= waitMs) return false;
    usleep(10000);
  }
}

bool Walker::Turn(double degrees, std::string* error) {
  long pixels = std::lround(degrees / degreesPerPixel_);
  heading_ = Wrap(heading_ + degrees);
  // The player turns at most so far in a frame: the motion is given a
  // frame's share at a time, a traced frame apart.
  while (pixels != 0) {
    const long step = pixels > TurnStepPixels ? TurnStepPixels : pixels < -TurnStepPixels ? -TurnStepPixels : pixels;
    if (!XKeys({"move", std::to_string(step), "0"}, error)) return false;
    pixels -= step;
    if (pixels != 0 && !ReadTrace(60000)) {
      *error = "the trace stopped while turning";
      return false;
    }
  }
  return true;
}

bool Walker::TurnToward(int x, int z, std::string* error) {
  if (!located_ && !ReadTrace(60000)) {
    *error = "the player's position is not traced";
    return false;
  }
  return Turn(Wrap(Bearing(x - x_, z - z_) - heading_), error);
}

bool Walker::WalkTo(int x, int z, int reach, std::string* error, int frameLimit) {
  if (!located_ && !ReadTrace(60000)) {
    *error = "the player's position is not traced";
    return false;
  }
  const int startX = x_, startZ = z_;
  auto remaining = [&] { return std::hypot(double(x - x_), double(z - z_)); };
  auto passed = [&] { return double(x - x_) * (x - startX) + double(z - z_) * (z - startZ) <= 0; };
  if (remaining() <= reach) return true;

  // The heading before the last turn and the pixels it took, to learn from.
  double before = heading_;
  long turnedPixels = std::lround(Wrap(Bearing(x - x_, z - z_) - heading_) / degreesPerPixel_);
  if (!Turn(Wrap(Bearing(x - x_, z - z_) - heading_), error)) return false;
  if (!XKeys({"down", walkKey_}, error)) return false;
  // The heading is read from where the player goes after the last turn.
  bool fresh = true;
  int fromX = x_, fromZ = z_;
  double best = remaining();
  int sinceBest = 0;
  while (true) {
    if (!ReadTrace(60000)) {
      *error = "the trace stopped";
      break;
    }
    if (fresh) fromX = x_, fromZ = z_, fresh = false;
    if (remaining() <= reach || passed()) return XKeys({"up", walkKey_}, error);
    if (remaining() < best - 10) {
      best = remaining();
      sinceBest = 0;
    } else if (++sinceBest > frameLimit) {
      *error = "no headway toward (" + std::to_string(x) + ", " + std::to_string(z) + ") from (" +
               std::to_string(x_) + ", " + std::to_string(z_) + ")";
      break;
    }
    if (std::hypot(double(x_ - fromX), double(z_ - fromZ)) < HeadingRun) continue;
    const double measured = Bearing(x_ - fromX, z_ - fromZ);
    // What the last turn's pixels did, when they were enough to tell.
    const double turned = Wrap(measured - before);
    if (std::labs(turnedPixels) >= 40 && turned * double(turnedPixels) > 0) {
      const double learnt = turned / double(turnedPixels);
      if (learnt > degreesPerPixel_ / 4 && learnt < degreesPerPixel_ * 4) degreesPerPixel_ = learnt;
    }
    heading_ = before = measured;
    const double error_ = Wrap(Bearing(x - x_, z - z_) - heading_);
    turnedPixels = 0;
    if (std::abs(error_) > HeadingSlack) {
      turnedPixels = std::lround(error_ / degreesPerPixel_);
      if (!Turn(error_, error)) break;
    }
    fresh = true;
  }
  std::string ignored;
  XKeys({"up", walkKey_}, &ignored);
  return false;
}

}  // namespace kez_test
