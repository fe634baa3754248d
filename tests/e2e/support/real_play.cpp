/*
 * Plays the running game from outside: it follows the log as it grows, sends key and mouse steps
 * to a kez_xkeys child process, and walks the player to a point by feeding the traced position and
 * facing back into the next mouse motion. The walker and any waiting test can share one log
 * follower, since lines the walker reads are also kept for later waits. Failures come back as
 * false, with a text in the caller's error string where one is passed.
 */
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

// Opens the log afresh on each call and reads on from offset_, so a log that does not exist yet
// simply gives no lines.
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
  // Moves past complete lines only: of "ab\ncd" the offset advances 3 bytes, and "cd" is read
  // again once its line feed is there.
  offset_ += start;
  all_.insert(all_.end(), lines.begin(), lines.end());
  return lines;
}

// looked_ moves past every line examined, matching or not, so a second call with the same prefix
// finds a later line. Lines already read but not yet examined count too, and with ms 0 the log is
// still looked at once.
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

// Skips everything logged so far, so that the count is met by new lines only; ms applies to each
// line, not to the whole wait.
bool LogFollower::AwaitMore(int count, int ms, const std::string& prefix) {
  NewLines();
  looked_ = all_.size();
  for (int i = 0; i < count; ++i)
    if (!Await(prefix, ms)) return false;
  return true;
}

// The child's input must be closed before waitpid: a child still reading it would otherwise never
// see its end, and the wait could last forever.
XKeysSession::~XKeysSession() {
  if (from_) std::fclose(from_);
  if (to_ >= 0) close(to_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

// Starts the child on the first call and keeps it for later ones. A request is one line of steps
// joined by tabs, such as "move\t12\t0", answered by one line with a status; waiting for that
// answer keeps requests in step.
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
    // The parent gives up the child's ends. If it kept up[1] open, fgets would never meet the end
    // of file after the child's death.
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

// 0 degrees is +z and 90 is +x, hence dx as the first argument of atan2.
double Bearing(double dx, double dz) { return std::atan2(dx, dz) * 180 / Pi; }

// The most mouse motion given in one frame while turning.
constexpr long TurnStepPixels = 60;
// A turn on the spot ends within this; a walk corrects beyond it.
constexpr double TurnSlack = 3, WalkSlack = 5;
// Turns of fewer pixels tell too little of the mouse's scale.
constexpr long LearnFromPixels = 20;

}  // namespace

// Waits for a number of trace lines and keeps the latest position. A time-out with at least one
// line read still counts as success. Finding until sets until_, which stays set until WalkTo
// clears it.
bool Walker::ReadTrace(int frames, int waitMs, const std::string& until) {
  int read = 0;
  for (int waited = 0;; waited += 10) {
    for (const std::string& line : log_->NewLines()) {
      if (!until.empty() && line.rfind(until, 0) == 0) until_ = true;
      int x, y, z, ground, crouched, health, facing;
      if (std::sscanf(line.c_str(), "PLAYER: at %d %d %d ground %d crouched %d health %d facing %d", &x, &y, &z,
                      &ground, &crouched, &health, &facing) != 7)
        continue;
      // A full turn is 4096 units: 3072 becomes 270 degrees and is wrapped to -90.
      x_ = x, z_ = z, facing_ = Wrap(facing * 360.0 / 4096), located_ = true;
      ++read;
    }
    if (read >= frames || until_) return true;
    if (waited >= waitMs) return read > 0;
    usleep(10000);
  }
}

// At 0.1 degrees per pixel, 30 degrees ask for 300 pixels and are cut to 60; the caller's loop
// makes up the rest.
bool Walker::Steer(double degrees, double gain, long* pixels, std::string* error) {
  long p = std::lround(degrees * gain / degreesPerPixel_);
  p = p > TurnStepPixels ? TurnStepPixels : p < -TurnStepPixels ? -TurnStepPixels : p;
  *pixels = p;
  return p == 0 || keys_->Run({"move", std::to_string(p), "0"}, error);
}

bool Walker::HoldWalk(bool down, std::string* error) {
  std::vector<std::string> steps;
  for (const std::string& k : walkKeys_) steps.insert(steps.end(), {down ? "down" : "up", k});
  // A let-go and a press of the same key together read as the key's repeat.
  if (!down) steps.insert(steps.end(), {"wait", "20"});
  return keys_->Run(steps, error);
}

bool Walker::TurnToward(int x, int z, std::string* error) {
  if (!located_ && !ReadTrace(1, 60000)) {
    *error = "the player's position is not traced";
    return false;
  }
  for (int tries = 0; tries < 200; ++tries) {
    const double before = facing_;
    const double wanted = Wrap(Bearing(x - x_, z - z_) - facing_);
    if (std::abs(wanted) <= TurnSlack) return true;
    long pixels = 0;
    if (!Steer(wanted, 1, &pixels, error)) return false;
    // The motion may reach the game a frame late: the turn is read two
    // frames on.
    if (!ReadTrace(2, 60000)) {
      *error = "the trace stopped while turning";
      return false;
    }
    const double turned = Wrap(facing_ - before);
    // The scale is learnt only from a turn that went the way of the motion, and only within a
    // factor of four: at 0.1, values between 0.025 and 0.4 are taken.
    if (std::labs(pixels) >= LearnFromPixels && turned * double(pixels) > 0) {
      const double learnt = turned / double(pixels);
      if (learnt > degreesPerPixel_ / 4 && learnt < degreesPerPixel_ * 4) degreesPerPixel_ = learnt;
    }
  }
  *error = "the turn toward (" + std::to_string(x) + ", " + std::to_string(z) + ") did not settle";
  return false;
}

bool Walker::WalkTo(int x, int z, int reach, std::string* error, const std::string& until, int frameLimit) {
  if (!located_ && !ReadTrace(1, 60000)) {
    *error = "the player's position is not traced";
    return false;
  }
  const int startX = x_, startZ = z_;
  auto remaining = [&] { return std::hypot(double(x - x_), double(z - z_)); };
  // The dot product with the whole way turns negative beyond the target, so a walk that misses the
  // reach sideways still ends.
  auto passed = [&] { return double(x - x_) * (x - startX) + double(z - z_) * (z - startZ) <= 0; };
  if (remaining() <= reach) return true;
  if (!TurnToward(x, z, error) || !HoldWalk(true, error)) return false;
  double best = remaining();
  int sinceBest = 0, lastX = x_, lastZ = z_;
  // Cleared after the turn, so until ends the walk only if its line is read from here on.
  until_ = false;
  while (true) {
    if (!ReadTrace(1, 60000, until)) {
      *error = "the trace stopped";
      break;
    }
    if (until_) return HoldWalk(false, error);
    // The keys reach the game a frame or so late and the player slides on:
    // the walk lets go a frame's step early.
    const double step = std::hypot(double(x_ - lastX), double(z_ - lastZ));
    lastX = x_, lastZ = z_;
    if (remaining() <= reach + step || passed()) return HoldWalk(false, error);
    // Only a gain of more than 10 units counts as headway, so jitter against a wall cannot keep
    // the walk alive.
    if (remaining() < best - 10) {
      best = remaining();
      sinceBest = 0;
    } else if (++sinceBest > frameLimit) {
      *error = "no headway toward (" + std::to_string(x) + ", " + std::to_string(z) + ") from (" +
               std::to_string(x_) + ", " + std::to_string(z_) + ")";
      break;
    }
    const double off = Wrap(Bearing(x - x_, z - z_) - facing_);
    long pixels = 0;
    // Half the error is corrected per frame, as earlier motion may not show in the trace yet and a
    // full correction would overshoot.
    if (std::abs(off) > WalkSlack && !Steer(off, 0.5, &pixels, error)) break;
  }
  // The keys must not stay held after a failure; a second error is dropped to keep the first one's
  // text.
  std::string ignored;
  HoldWalk(false, &ignored);
  return false;
}

}  // namespace kez_test
