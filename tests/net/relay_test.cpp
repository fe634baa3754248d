// Game codes and their text, the relay datagram's header, the relay's error
// texts and the lookup of the relay's name. Names that are not dotted
// addresses go to a lookup the tests stand in for: no query leaves the
// machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/relay.h"
#include "support/net_test_support.h"
#include "support/relay_test_support.h"

using namespace kez_test;

namespace {

TEST(RelayCodes, ACodeIsFiveCharactersOfItsValueLessOneInBase32) {
  const std::pair<uint32_t, const char*> texts[] = {
      {1, "AAAAA"}, {2, "AAAAB"}, {32, "AAAA9"}, {33, "AAABA"}, {1025, "AABAA"}, {33554432, "99999"},
  };
  for (const auto& [value, text] : texts) {
    char out[6] = "#####";
    Net_GameCodeToText(value, out);
    EXPECT_STREQ(out, text) << value;
    EXPECT_EQ(Net_GameCodeFromText(text), value) << text;
  }
  for (uint32_t v = 1; v <= NetMaxGameCode; v += 7919) {
    char out[6];
    Net_GameCodeToText(v, out);
    ASSERT_EQ(Net_GameCodeFromText(out), v) << out;
  }
}

TEST(RelayCodes, ATypedCodeSkipsBlanksAndDashesAndIgnoresCase) {
  const std::pair<const char*, uint32_t> typed[] = {
      {"aaaab", 2},  {"AA-AAB", 2}, {"aaa ab", 2},  {" -a-A-a-a-b\t", 2}, {"zz9z2", Net_GameCodeFromText("ZZ9Z2")},
      {"AAAA1", 0},  {"AAAAI", 0},  {"AAAAO", 0},   {"AAAAAB", 0},        {"AAAA", 0},
      {"", 0},       {"-- --", 0},  {"AAA.AB", 0},  {"AAAA\xc3\x89", 0},  {"192.168.1.20", 0},
  };
  for (const auto& [text, value] : typed) EXPECT_EQ(Net_GameCodeFromText(text), value) << text;
  EXPECT_NE(Net_GameCodeFromText("ZZ9Z2"), 0u);
  EXPECT_EQ(Net_GameCodeFromText(nullptr), 0u);
}

TEST(RelayDatagrams, TheHeaderIsMagicKindVersionTwoZerosAndTheValue) {
  uint8_t bytes[NetRelayHeaderBytes];
  NetRelay_WriteHeader(RelayKind_Probe, 0x12345678, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), RelayBytes(7, 0x12345678));

  NetRelayHeader h;
  const std::string answer = RelayBytes(8, 0xFFFFFFF3, "tail", 2);
  ASSERT_TRUE(NetRelay_ReadHeader(reinterpret_cast<const uint8_t*>(answer.data()), int(answer.size()), &h));
  EXPECT_EQ(h.Kind, 8);
  EXPECT_EQ(h.Version, 2);
  EXPECT_EQ(h.Value, 0xFFFFFFF3u);
  for (const std::string& bad : {RelayBytes(2, 1).substr(0, 11), "KEZU" + RelayBytes(2, 1).substr(4), std::string()})
    EXPECT_FALSE(NetRelay_ReadHeader(reinterpret_cast<const uint8_t*>(bad.data()), int(bad.size()), &h));
}

TEST(RelayDatagrams, ErrorTexts) {
  const std::pair<int, const char*> texts[] = {
      {1, "no game with that code"},
      {2, "that game is full"},
      {3, "the relay has no free rooms"},
      {4, "the relay runs a different version"},
      {-1, "no answer from the relay server"},
      {-2, "the host did not answer"},
      {7, "unknown relay error"},
      {RelayError_Unknown, "unknown relay error"},
      {0, "unknown relay error"},
      {-3, "unknown relay error"},
  };
  for (const auto& [code, text] : texts) EXPECT_STREQ(Net_RelayErrorString(code), text) << code;
}

// The lookup of names that are not dotted addresses, standing in for a name
// server: it answers 10.9.8.7 for "relay.example", nothing for other names,
// and, while Hold is set, waits until it is cleared.
struct FakeNameServer {
  static inline std::mutex Lock;
  static inline std::condition_variable Changed;
  static inline bool Hold = false;
  static inline std::vector<std::string> Asked;
  static inline int Answered = 0;

  static bool Lookup(const char* host, uint32_t* ip) {
    std::unique_lock<std::mutex> lock(Lock);
    Asked.push_back(host);
    Changed.wait(lock, [] { return !Hold; });
    ++Answered;
    Changed.notify_all();
    if (std::string(host) != "relay.example") return false;
    *ip = 0x0A090807;
    return true;
  }
  static void SetHold(bool hold) {
    std::lock_guard<std::mutex> lock(Lock);
    Hold = hold;
    Changed.notify_all();
  }
  static void WaitForAnswers(int n) {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [&] { return Answered >= n; });
  }
};

class RelayLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    Net_ResetRelayLookup();
    Net_SetRelayLookup(FakeNameServer::Lookup);
    FakeNameServer::Asked.clear();
    FakeNameServer::Answered = 0;
    FakeNameServer::SetHold(false);
    Net_UseGameSession(&Network.Machine(NetLoopbackIp), &Clock);
    Net_GameSession().Printer = Lines.Sink();
  }
  void TearDown() override {
    Net_UseGameSession(nullptr, nullptr);
    Net_ResetRelayLookup();
  }
  ManualClock Clock;
  MemoryNetwork Network;
  LineCapture Lines;
};

TEST_F(RelayLookup, ThePortFollowsTheLastColonWhenItIsANumberFrom1To65535) {
  const std::pair<const char*, uint16_t> names[] = {
      {"127.0.0.1:70000", 27017}, {"127.0.0.1:0", 27017},       {"127.0.0.1:abc", 27017},
      {"127.0.0.1:", 27017},      {"127.0.0.1", 27017},         {" 127.0.0.1:5000 ", 5000},
      {"\t127.0.0.1:1\t", 1},     {"127.0.0.1:65535", 65535},   {"127.0.0.1:+80", 27017},
      {"127.0.0.1:080", 80},      {"relay.example:9000", 9000}, {"relay.example", 27017},
  };
  for (const auto& [name, port] : names) {
    NetAddress a;
    ASSERT_EQ(Net_ResolveRelay(name, &a), 1) << name;
    EXPECT_EQ(a, (NetAddress{std::string(name).find("example") != std::string::npos ? 0x0A090807u : NetLoopbackIp,
                             port}))
        << name;
  }
  EXPECT_TRUE(Lines.Lines().empty());
  // Dotted addresses never reach the name server.
  EXPECT_EQ(FakeNameServer::Asked, (std::vector<std::string>{"relay.example", "relay.example"}));
}

TEST_F(RelayLookup, AFailureNamesTheHostPartOnceWhileTheSameNameKeepsFailing) {
  const char* names[] = {":27017", "  :27017 ", "", "elsewhere.example:5", "relay.nightspire.invalid:27017",
                         "Deep.Relay.INVALID.", ":27017"};
  for (const char* name : names) {
    NetAddress a;
    EXPECT_EQ(Net_ResolveRelay(name, &a), 0) << name;
  }
  EXPECT_EQ(Lines.Lines(), (std::vector<std::string>{"net: cannot resolve relay ''",
                                                     "net: cannot resolve relay 'elsewhere.example'",
                                                     "net: cannot resolve relay 'relay.nightspire.invalid'",
                                                     "net: cannot resolve relay 'Deep.Relay.INVALID.'",
                                                     "net: cannot resolve relay ''"}));
  // Names under the reserved domain "invalid", and empty ones, are never
  // asked of a name server.
  EXPECT_EQ(FakeNameServer::Asked, std::vector<std::string>{"elsewhere.example"});
}

TEST_F(RelayLookup, TheGameThreadWaitsForANameServerAtMost100MsAndALateAnswerServesTheNextLookup) {
  FakeNameServer::SetHold(true);
  NetAddress a;
  EXPECT_EQ(Net_ResolveRelay("relay.example:5", &a), 0);
  EXPECT_EQ(Lines.Lines(), std::vector<std::string>{"net: cannot resolve relay 'relay.example'"});
  // The lookup goes on; its answer comes after the game stopped waiting.
  FakeNameServer::SetHold(false);
  FakeNameServer::WaitForAnswers(1);
  FakeNameServer::SetHold(true);
  ASSERT_EQ(Net_ResolveRelay("relay.example:5", &a), 1);
  EXPECT_EQ(a, (NetAddress{0x0A090807, 5}));
  // Another name has no late answer to fall back on.
  EXPECT_EQ(Net_ResolveRelay("other.example", &a), 0);
  FakeNameServer::SetHold(false);
  FakeNameServer::WaitForAnswers(3);
}

}  // namespace
