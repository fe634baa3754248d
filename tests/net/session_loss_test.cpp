// A game's traffic over a network that loses a fifth of all datagrams,
// repeats some and delays each by up to 200 ms: every player sends a small
// reliable message and an unreliable state every frame, and the host
// forwards both to the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/net_test_support.h"
#include "test_support.h"

using namespace kez_test;

namespace {

constexpr uint32_t LossFrameMs = 33;

// A player's reliable message k of the run: 'R' and k.
std::string LossReliable(int k) { return "R" + Words({k}); }
// A player's state u: 'U', u, the reliable messages it sent before, filler.
std::string LossState(int u, int reliableBefore) {
  std::string s = "U" + Words({u, reliableBefore});
  s.resize(100, 's');
  return s;
}

// What one machine has seen of one other player.
struct LossWatch {
  int reliable = 0;
  int lastState = -1;
  int states = 0;
  uint32_t lastStateTime = 0;
  uint32_t longestWithoutState = 0;
};

// Plays frames of every machine sending, and checks as it goes what each
// machine receives of each other player: reliable messages once each in
// order, states never older after newer nor ahead of the reliable messages
// sent before them.
class LossGame {
 public:
  LossGame(int clients, uint64_t seed) : Group(clients, 0, &Loss(), seed), Machines(1 + clients) {}

  static const LossSettings& Loss() {
    static const LossSettings loss = [] {
      LossSettings s;
      s.LossPercent = 20;
      s.DuplicatePercent = 5;
      s.ReorderWindow = 4;
      s.MaxDelayMs = 200;
      return s;
    }();
    return loss;
  }

  bool Start() {
    if (!Group.JoinAll()) return false;
    for (int m = 0; m < Machines; ++m) DrainIncoming(Session(m));
    Sent.assign(size_t(Machines), 0);
    StatesSent.assign(size_t(Machines), 0);
    LossWatch start;
    start.lastStateTime = Group.Clock.NowMs();
    Watch.assign(size_t(Machines * Machines), start);
    return true;
  }

  NetSession& Session(int m) { return m == 0 ? Group.Host() : Group.Client(m - 1); }
  LossWatch& Seen(int by, int of) { return Watch[size_t(by * Machines + of)]; }

  void Frames(int frames) {
    for (int f = 0; f < frames && !::testing::Test::HasFatalFailure(); ++f) {
      for (int m = 0; m < Machines; ++m) {
        NetSession& s = Session(m);
        std::string r = LossReliable(Sent[size_t(m)]++);
        s.SendToPeers(nullptr, s.LocalDPID, DPID_AllPlayers, true, r.data(), int(r.size()));
        std::string u = LossState(StatesSent[size_t(m)]++, Sent[size_t(m)]);
        s.SendToPeers(nullptr, s.LocalDPID, DPID_AllPlayers, false, u.data(), int(u.size()));
      }
      Group.Step(LossFrameMs);
      for (int m = 0; m < Machines; ++m) Take(m, true);
    }
  }

  // Frames in which nobody sends anything new.
  void Quiet(int frames) {
    for (int f = 0; f < frames && !::testing::Test::HasFatalFailure(); ++f) {
      Group.Step(LossFrameMs);
      for (int m = 0; m < Machines; ++m) Take(m, false);
    }
  }

  uint64_t Retransmissions() {
    uint64_t n = 0;
    for (int m = 0; m < Machines; ++m) n += Session(m).Stats.Retransmissions;
    return n;
  }

  SessionGroup Group;
  const int Machines;
  std::vector<int> Sent, StatesSent;

 private:
  int MachineOf(DPID id) {
    for (int m = 0; m < Machines; ++m)
      if (Session(m).LocalDPID == id) return m;
    return -1;
  }

  void Take(int by, bool playing) {
    const uint32_t now = Group.Clock.NowMs();
    for (const ReceivedMessage& msg : GameMessages(DrainIncoming(Session(by)))) {
      const int of = MachineOf(msg.Sender);
      ASSERT_GE(of, 0);
      ASSERT_NE(of, by);
      LossWatch& w = Seen(by, of);
      if (msg.Bytes[0] == 'R') {
        ASSERT_EQ(msg.Bytes, LossReliable(w.reliable));
        ++w.reliable;
        continue;
      }
      const int u = int(LittleEndian(msg.Bytes, 1, 4));
      ASSERT_GT(u, w.lastState);
      ASSERT_LE(int(LittleEndian(msg.Bytes, 5, 4)), w.reliable);
      if (playing) w.longestWithoutState = std::max(w.longestWithoutState, now - w.lastStateTime);
      w.lastState = u;
      w.lastStateTime = now;
      ++w.states;
    }
  }

  std::vector<LossWatch> Watch;
};

}  // namespace

TEST(SessionLoss, EveryPlayerSeesTheOthersMoveAndNoLinkFloods) {
  // A client sees the other players only through the host's forwards, which
  // carry everyone's reliable messages as well: under this loss a gap is
  // nearly always open in that stream, and a receiver nearly always holds
  // fragments far past one. In a full game the host's link to a client
  // carries seven reliable messages a frame.
  struct Case {
    int clients;
    uint64_t seed;
    int frames;
    uint64_t retransmittedPercent;  // at most, of the fragments sent
  };
  const Case cases[] = {{3, 11, 600, 90}, {7, 23, 450, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clients << " clients");
    LossGame game(c.clients, c.seed);
    ASSERT_TRUE(game.Start());
    game.Frames(c.frames);
    if (HasFatalFailure()) return;
    // Let the last reliable messages through.
    game.Quiet(300);
    if (HasFatalFailure()) return;
    for (int by = 0; by < game.Machines; ++by) {
      for (int of = 0; of < game.Machines; ++of) {
        if (by == of) continue;
        SCOPED_TRACE(testing::Message() << "machine " << by << " watching " << of);
        const LossWatch& w = game.Seen(by, of);
        EXPECT_EQ(w.reliable, c.frames);
        // A state waits for every reliable fragment sent before it on the
        // host's link, so few arrive; but they keep arriving.
        EXPECT_GE(w.states, c.frames / 30);
        EXPECT_LT(w.longestWithoutState, 4000u);
      }
    }
    uint64_t fragments = 0;
    for (int m = 0; m < game.Machines; ++m)
      for (int p = 0; p < game.Session(m).PeerCount; ++p) fragments += game.Session(m).Peers[p]->NextSendSequence;
    // A fifth of the fragments is lost, and some again; fragments held past
    // a gap are named and not sent again while it fills.
    EXPECT_LT(game.Retransmissions() * 100, fragments * c.retransmittedPercent);
    EXPECT_EQ(game.Group.Host().PeerCount, c.clients);
  }
}

namespace {

// A game whose machines are each kept off the processor now and then: a
// machine runs a frame (reads, takes what came, sends a reliable message
// stamped with its clock and a state, keeps up its links) and then waits
// 33 ms plus a random stall before the next. Notes how long each reliable
// message took from its sender's frame to the frame that took it.
class StarvedGame {
 public:
  StarvedGame(int clients, uint64_t seed, uint32_t stallMs)
      : Group(clients, 0, &LossGame::Loss(), seed), Machines(1 + clients), Random(seed), StallMs(stallMs) {}

  NetSession& Session(int m) { return m == 0 ? Group.Host() : Group.Client(m - 1); }

  void Play(uint32_t ms) {
    std::vector<uint32_t> nextRun(size_t(Machines), Group.Clock.NowMs());
    for (uint32_t t = 0; t < ms; ++t) {
      Group.Clock.Advance(1);
      const uint32_t now = Group.Clock.NowMs();
      for (int m = 0; m < Machines; ++m) {
        if (int32_t(now - nextRun[size_t(m)]) < 0) continue;
        NetSession& s = Session(m);
        s.ReceiveDatagrams();
        for (const ReceivedMessage& msg : GameMessages(DrainIncoming(s)))
          if (msg.Bytes[0] == 'R') Lags.push_back(now - LittleEndian(msg.Bytes, 1, 4));
        std::string r = "R" + Words({int32_t(now)});
        r.resize(60, 'r');
        s.SendToPeers(nullptr, s.LocalDPID, DPID_AllPlayers, true, r.data(), int(r.size()));
        std::string u = "U" + Words({int32_t(now)});
        u.resize(100, 'u');
        s.SendToPeers(nullptr, s.LocalDPID, DPID_AllPlayers, false, u.data(), int(u.size()));
        s.ServicePeers();
        nextRun[size_t(m)] = now + LossFrameMs + Random() % StallMs;
      }
    }
  }

  SessionGroup Group;
  const int Machines;
  std::mt19937 Random;
  const uint32_t StallMs;
  std::vector<uint32_t> Lags;
};

}  // namespace

TEST(SessionLoss, StarvedMachinesGetEveryReliableMessageWithinThreeAndAHalfSeconds) {
  // Eight machines, each losing a fifth of what it sends and stalling up to
  // 300 ms between frames. A message waits for every fragment before it on
  // the host's link, which carries everyone's; were a fragment at the head
  // of that line sent again alone, one lost four or five times running
  // would hold the stream back for four seconds and more.
  for (uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    StarvedGame game(7, seed, 300);
    ASSERT_TRUE(game.Group.JoinAll());
    game.Play(20000);
    ASSERT_GT(game.Lags.size(), 5000u);
    // Through the host, a client's message crosses two links.
    EXPECT_LT(*std::max_element(game.Lags.begin(), game.Lags.end()), 3500u);
  }
}
