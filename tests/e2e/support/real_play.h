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
  // Waits up to ms for count more lines starting with prefix than the log
  // holds now (by default the game's frames while a level runs).
  bool AwaitMore(int count, int ms, const std::string& prefix = "PLAYER: at ");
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
// next mark, read back from the traced facing, and the walk keys are held
// until the traced position ("PLAYER: at" lines) comes within reach of the
// mark or passes it, the heading kept on the mark all the way. How far a
// pixel of mouse motion turns is learnt from the turns themselves.
class Walker {
 public:
  // walkKeys: held together while walking (forward, and the key that keeps
  // the pace a walk's rather than a run's, so that a stop falls near).
  Walker(LogFollower* log, XKeysSession* keys, std::vector<std::string> walkKeys = {"Up", "Shift_L"})
      : log_(log), keys_(keys), walkKeys_(std::move(walkKeys)) {}
  // Walks to (x, z), stopping within reach of it, or once a line starting
  // with until (when not empty) is logged (a mark that ends the level, whose
  // trace stops there); false (why in *error) when the player made no
  // headway for frameLimit traced frames.
  bool WalkTo(int x, int z, int reach, std::string* error, const std::string& until = "", int frameLimit = 300);
  // Turns on the spot to face (x, z).
  bool TurnToward(int x, int z, std::string* error);
  int X() const { return x_; }
  int Z() const { return z_; }

 private:
  // Reads the trace until at least frames new lines came; false when none
  // came within waitMs.
  bool ReadTrace(int frames, int waitMs, const std::string& until = "");
  // Gives one frame's share of the mouse motion that turns the player by
  // degrees (scaled by gain); the pixels given in *pixels.
  bool Steer(double degrees, double gain, long* pixels, std::string* error);
  bool HoldWalk(bool down, std::string* error);

  LogFollower* log_;
  XKeysSession* keys_;
  std::vector<std::string> walkKeys_;
  double degreesPerPixel_ = 0.11;  // a first guess, learnt as the turns go
  int x_ = 0, z_ = 0;
  double facing_ = 0;  // degrees, 0 along +z, 90 along +x
  bool located_ = false;
  bool until_ = false;  // the until line of the walk came
};

}  // namespace kez_test
