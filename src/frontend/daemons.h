#pragma once
// Daemons: small objects that change a value over time (fades, scrolls,
// flashes, time-outs), advanced together once per game frame.

class Daemon {
 public:
  // Advances every active daemon by the frame's step; once per game frame.
  static void Maintain();
};
