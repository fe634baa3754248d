/*
 * Lets tests drive the game's network layer by message blocks, either handed straight to its
 * handler or exchanged with other sessions in memory. The byte helpers build blocks, and TypesIn
 * walks one back into its message types. PeerMachine is a second session across the in-memory
 * network, and NetGameTest is the fixture that resets the game's global state around each test.
 * Both sides advance only when polled, so the joining and exchanging helpers poll them in turn.
 */
#include "netmsg_test_support.h"

#include <cstring>
#include <map>

#include "frontend/gadgets.h"
#include "frontend/menus.h"
#include "frontend/texts.h"
#include "kez/messages.h"
#include "language_file.h"
#include "net/hosting.h"
#include "net/session_facade.h"
#include "platform/frametimer.h"

namespace kez_test {

std::string U8(int v) { return std::string(1, char(v)); }
// Low byte first, whatever the machine's own order: 300 becomes 44, 1.
std::string I16(int v) { return {char(v & 255), char(v >> 8 & 255)}; }
std::string I32(int32_t v) {
  const uint32_t u = uint32_t(v);
  return {char(u & 255), char(u >> 8 & 255), char(u >> 16 & 255), char(u >> 24 & 255)};
}
std::string Msg(int type, const std::string& payload) { return U8(type) + payload; }

// The ten zero bytes take the place of the block header, and the messages follow without gaps.
std::string Block(const std::vector<std::string>& messages) {
  std::string block(10, '\0');
  for (const std::string& m : messages) block += m;
  return block;
}
std::string Block(std::initializer_list<std::string> messages) { return Block(std::vector<std::string>(messages)); }

// Messages carry no length, so each step depends on knowing the size of the type just read. The
// table holds whole sizes, type byte included, and a type of 52 or more counts as one byte.
std::vector<int> TypesIn(const std::string& block) {
  static const int Sizes[52] = {110, 2,  1,  45, 9,  15, 18, 1,  449, 58, 26, 27, 16, 5,  9,  13, 9,  9,
                                10,  9,  24, 33, 3,  17, 17, 29, 23,  9,  5,  10, 32, 11, 27, 11, 18, 9,
                                9,   5,  2,  5,  5,  1,  25, 1,  15,  13, 9,  10, 3,  13, 11, 18};
  std::vector<int> types;
  for (size_t at = 10; at < block.size();) {
    const int type = uint8_t(block[at]);
    size_t size = type < 52 ? size_t(Sizes[type]) : 1;
    // Type 22 ends at a zero byte searched for from its third byte on, so its table size is not
    // used. With "ab" at offset 10 the zero is at 14, and the size is 14 - 10 + 1 = 5.
    if (type == 22) size = block.find('\0', at + 2) - at + 1;
    types.push_back(type);
    at += size;
  }
  return types;
}

// ------------------------------------------------------------ PeerMachine

PeerMachine::PeerMachine(MemoryNetwork& network, ManualClock& clock)
    : Clock_(clock), Session_(std::make_unique<NetSession>(network.Machine(NetLoopbackIp), clock)) {
  Session_->Printer = Lines_.Sink();
}

bool PeerMachine::JoinGame(const char* name) {
  Session_->JoinSession({NetLoopbackIp, NetGamePort}, 0, name);
  // Both sessions need polling for the request and its answer to cross. Success is judged by the
  // id alone, after at most 100 rounds.
  for (int i = 0; i < 100 && Session_->LocalDPID == DPID_None; ++i) {
    Net_GameSession().Poll();
    Session_->Poll();
  }
  return Session_->LocalDPID != DPID_None;
}

bool PeerMachine::Host() { return Session_->StartHost("Den"); }

std::vector<PeerMachine::Received> PeerMachine::Take() {
  std::vector<Received> got;
  Session_->Poll();
  while (NetIncomingMessage* m = Session_->TakeIncoming()) {
    // System messages are dropped here but still have to be freed like the others.
    if (!m->System) got.push_back({m->Sender, std::string(reinterpret_cast<char*>(m->Bytes()), size_t(m->Length))});
    NetIncomingMessage_Free(m);
  }
  return got;
}

std::vector<int> PeerMachine::TakeTypes() {
  std::vector<int> types;
  for (const Received& r : Take())
    for (int t : TypesIn(r.Bytes)) types.push_back(t);
  return types;
}

// The block goes out as it is, so it must already start with its ten header bytes, as Block makes
// it.
void PeerMachine::Send(const std::string& block, bool reliable) {
  Session_->SendToPeers(nullptr, Session_->LocalDPID, DPID_AllPlayers, reliable, block.data(), int(block.size()));
}

// ------------------------------------------------------------ NetGameTest

namespace {

const std::map<int, std::string> TestTexts = {
    {646, "Pickups back"},          {682, "%1 killed by %2"},   {683, "%1 died"},
    {684, "%1 left"},               {685, "%1 entered"},        {686, "%1 joined"},
    {687, "You host now"},          {693, "%1 fell"},           {694, "%1 met the level"},
    {695, "%1 met a creature"},     {697, "Ozrak soon"},        {698, "Host chooses"},
    {700, "Ozrak chosen"},          {701, "%1 last marine"},    {702, "%1 next Ozrak"},
    {699, "Press operate"},         {696, "That is %1"},        {637, "Score"},
    {638, "For"},                   {639, "Against"},           {640, "Time"},
    {641, "Lives"},                 {642, "Teams"},             {643, "Marines"},
    {644, "Vorraks"},               {645, "Ozraks"},            {688, "Any key: next round"},
    {689, "Waiting for host"},      {1352, "Operate: back"},    {1353, "No lives left"},
    {531, "Marine team"},           {532, "Vorrak team"},       {533, "Ozrak team"},
};

// Capture is a plain function with no fixture to reach, so the lines live in one list shared by
// all tests of the process. SetUp empties it.
std::vector<std::string>& ShownLines() {
  static std::vector<std::string> lines;
  return lines;
}

void Capture(const char* line) { ShownLines().push_back(line); }

}  // namespace

void NetGameTest::SetUp() {
  // Saved before anything changes it, so that TearDown can put the earlier state back.
  SavedKez = Kez;
  Kez = GameState{};
  Kez.Difficulty = 1;
  LocalDPID = DPID_None;
  Multiplayer_ResetLayer();
  SessionFacade_Reset();
  ChosenConnectionType = -1;
  LobbyLaunchFlag = 0;
  Net_UseGameSession(&Network.Machine(NetLoopbackIp), &Clock);
  // The printer belongs to the session just put in place, so this has to follow the call above.
  Net_GameSession().Printer = GameLines.Sink();
  MsgHistory_Reset();
  TimeScale = ONE_FIXED;
  FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  const std::string texts = LanguageFileBytes(TestTexts);
  Texts_LoadLanguageBytes(texts.data(), texts.size());
  Shown().clear();
  // Added last, so nothing printed during the setup counts as shown by the test.
  Console_AddPrintObserver(Capture);
}

void NetGameTest::TearDown() {
  // Removed first, so lines printed while the layers are reset are not captured.
  Console_RemovePrintObserver(Capture);
  Net_UseGameSession(nullptr, nullptr);
  SessionFacade_Reset();
  Texts_Reset();
  MsgHistory_Reset();
  Multiplayer_ResetLayer();
  TimeScale = ONE_FIXED;
  LocalDPID = DPID_None;
  // Restored after the resets, so whatever they do to Kez does not outlast the test.
  Kez = SavedKez;
}

// Only sets the globals of a running host; no session is started. Slot 0 is the local player here,
// whereas in AsClient it is the host and the local player sits in slot 1.
void NetGameTest::AsHost(int state) {
  Kez.NetworkMode = 1;
  LocalDPID = 1;
  NetGame.State = state;
  Seat(0, 1, "Ann");
}

void NetGameTest::AsClient(int state) {
  Kez.NetworkMode = 2;
  LocalDPID = 2;
  NetGame.State = state;
  Seat(0, 1, "Ann");
  Seat(1, 2, "Bob");
}

NetPlayerSlot& NetGameTest::Seat(int slot, DPID id, const char* name, int species) {
  NetPlayerSlot& s = NetGame.Slots[slot];
  s.DPID = id;
  // A shorter name is padded with zeros up to 12 bytes, so nothing of an earlier name in the slot
  // shows through.
  std::strncpy(s.Name, name, 12);
  s.Species = species;
  s.Flags = NetSlot_Alive | NetSlot_MayRespawn;
  return s;
}

// Goes straight to the handler without a session, so the sender is whatever the test claims.
void NetGameTest::Receive(DPID sender, const std::string& block) {
  Multiplayer_HandleMessageBlock(sender, block.data(), int(block.size()));
}

// Used counts the header too, so it is taken off both the start and the length.
std::string NetGameTest::ReliableMessages() const {
  return std::string(reinterpret_cast<const char*>(ReliableBlock.Bytes) + NetBlockHeaderBytes,
                     size_t(ReliableBlock.Used - NetBlockHeaderBytes));
}

std::vector<std::string>& NetGameTest::Shown() { return ShownLines(); }

void NetGameTest::HostGame(const char* name, int choice, int gameType) {
  // A failed ASSERT_EQ leaves only this helper, not the test that called it.
  ASSERT_EQ(DirectPlay_HostGame(name, "", choice, gameType, 0), 1);
  Multiplayer_PumpIncoming();
}

bool NetGameTest::JoinPeer(PeerMachine& host) {
  Net_JoinSession({NetLoopbackIp, NetGamePort}, 0);
  for (int i = 0; i < 100; ++i) {
    host.Poll();
    const int r = DirectPlay_PollConnect();
    // Any result but waiting ends the loop, so a refusal returns false at once instead of using up
    // the 100 rounds.
    if (r != DpConnect_Waiting) return r == DpConnect_Connected;
  }
  return false;
}

void NetGameTest::Exchange(std::initializer_list<PeerMachine*> peers) {
  // The game polls before the peers, so a peer's answer is read one round later. Several rounds
  // leave time for a message, its answer and what follows from that.
  for (int i = 0; i < 3; ++i) {
    Net_GameSession().Poll();
    for (PeerMachine* p : peers) p->Poll();
  }
}

}  // namespace kez_test
