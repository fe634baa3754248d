#pragma once
// The game played by real input: key presses and mouse moves go through the
// X server (kez_xkeys), and the test follows the game's log as it grows to
// know what each did, so that the run holds however slowly frames come.
#include <cstdio>
#include <string>
#include <vector>

namespace kez_test {

// A log file read line by line as the game writes it.
class LogFollower {
 public:
  explicit LogFollower(std::string path) : path_(std::move(path)) {}
  // The complete lines written since the last look, also kept in All().
  std::vector<std::string> NewLines();
  // Waits up to ms for a line starting with prefix among those not yet
  // looked at; the lines up to it count as looked at. The line in *line.
  bool Await(const std::string& prefix, int ms, std::string* line = nullptr);
  const std::vector<std::string>& All() const { return all_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  size_t offset_ = 0;
  size_t looked_ = 0;  // lines of all_ already searched by Await
  std::vector<std::string> all_;
};

// One kez_xkeys client on the current display for a whole run, so that a
// key pressed by one step is let go by a later one as the same client's.
class XKeysSession {
 public:
  XKeysSession() = default;
  ~XKeysSession();
  XKeysSession(const XKeysSession&) = delete;
  XKeysSession& operator=(const XKeysSession&) = delete;
  // Runs the steps and waits for them to end; the reason in *error when
  // they failed.
  bool Run(const std::vector<std::string>& steps, std::string* error);

 private:
  int pid_ = -1, to_ = -1;
  FILE* from_ = nullptr;
};

// Walks the player to marks on the floor: the mouse turns it toward the
// next mark and the walk key is held until the traced position ("PLAYER:
// at" lines) comes within reach of the mark or passes it. How far a pixel
// of mouse motion turns is learnt from the walks themselves: the heading is
// read from where the player went.
class Walker {
 public:
  // headingDegrees: where the player faces at first, 0 along +z, 90 along +x.
  Walker(LogFollower* log, XKeysSession* keys, double headingDegrees, std::string walkKey = "Up")
      : log_(log), keys_(keys), heading_(headingDegrees), walkKey_(std::move(walkKey)) {}
  // Walks to (x, z), stopping within reach of it; false (why in *error)
  // when the player made no headway for frameLimit traced frames.
  bool WalkTo(int x, int z, int reach, std::string* error, int frameLimit = 300);
  // Turns (without walking) to face (x, z) as well as the last walk tells.
  bool TurnToward(int x, int z, std::string* error);
  int X() const { return x_; }
  int Z() const { return z_; }

 private:
  bool ReadTrace(int waitMs);
  bool Turn(double degrees, std::string* error);

  bool XKeys(const std::vector<std::string>& steps, std::string* error) { return keys_->Run(steps, error); }

  LogFollower* log_;
  XKeysSession* keys_;
  double heading_;
  double degreesPerPixel_ = 0.11;  // a first guess, learnt as the walks go
  std::string walkKey_;
  int x_ = 0, z_ = 0;
  bool located_ = false;
  int traced_ = 0;  // "PLAYER: at" lines read
};

}  // namespace kez_test
