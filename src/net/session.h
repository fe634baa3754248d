#pragma once
// The UDP session protocol: a star of up to eight players, the host in the
// middle, carrying reliable messages (exactly once, in order, fragmented,
// acknowledged and retransmitted) and unreliable ones (at most once, newest
// wins, never ahead of the reliable ones sent before them), keeping links
// alive and turning joins, departures and lost links into system messages.
//
// A NetSession works over a socket factory and a clock (session_transport.h),
// so hosts and clients can meet inside one process with loss and time
// simulated. The game's one session sits behind the Net_ functions at the
// end of this file, over UDP and the platform's tick.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/session_transport.h"

// A player's id in the session.
typedef int32_t DPID;

enum : DPID {
  DPID_None = 0,
  DPID_Host = 1,
  DPID_System = 18,      // the sender of system messages
  DPID_AllPlayers = 20,  // the addressee of messages for everyone
};

// The local player's id (0 until a client is welcomed).
extern DPID LocalDPID;

// Datagram kinds.
enum NetKind : uint8_t {
  NetKind_Reliable = 1,
  NetKind_Unreliable = 2,
  NetKind_Ack = 3,
  NetKind_JoinRequest = 4,
  NetKind_Welcome = 5,
  NetKind_KeepAlive = 6,
  NetKind_Goodbye = 7,
  NetKind_GameFull = 8,
};

// Flags of a reliable fragment.
enum : uint8_t { NetFlag_First = 1, NetFlag_Last = 2 };
// The flag of an acknowledgement whose payload goes on from its mask: bit k
// of the payload (byte k / 8, bit k % 8) is set when the fragment with
// sequence A + 33 + k is held. Sent only while one is held that far on.
enum : uint8_t { NetAckFlag_Wide = 1 };

enum NetMode { NetMode_None = 0, NetMode_Host = 1, NetMode_Client = 2 };

// The states of a client's join (NetJoinState).
enum { NetJoin_Idle = 0, NetJoin_Waiting = 2, NetJoin_Connected = 3, NetJoin_Failed = 4 };

// System message kinds (the first word of a system message).
enum : int32_t { NetSystem_PlayerCreated = 3, NetSystem_SessionLost = 7, NetSystem_PlayerRemoved = 19 };

constexpr int NetHeaderBytes = 24;
constexpr int NetMaxDatagram = 1200;
constexpr int NetMaxPayload = NetMaxDatagram - NetHeaderBytes;  // 1176
// Datagrams are read into a buffer larger than any valid one, so a cut read
// shows as too long.
constexpr int NetReadBufferBytes = 1264;
constexpr int NetWindowSlots = 1024;
constexpr int NetMaxMessage = 16384;
constexpr int NetMaxUnreliableFragments = 15;
constexpr int NetMaxPeers = 7;
constexpr uint32_t NetBacklogLimit = 8388608;  // bytes waiting before the link is dropped
constexpr uint32_t NetKeepAliveMs = 1000;
constexpr uint32_t NetTimeoutMs = 30000;
constexpr int NetNameChars = 12;
// Hosting, joining and LAN discovery.
constexpr uint16_t NetGamePort = 27015;
constexpr uint16_t NetDiscoveryPort = 27016;
constexpr int NetSocketReceiveBytes = 1048576;
constexpr int NetSessionNameChars = 63;  // a hosted session's name
constexpr int NetListNameChars = 39;     // a name in discovery answers and the session list
constexpr int NetMaxSessions = 10;
constexpr int NetDiscoveryQueryBytes = 8;
constexpr int NetDiscoveryAnswerBytes = 16;  // and the name
constexpr int NetDiscoveryReadBytes = 128;
constexpr uint32_t NetBrowseQueryEvery = 30;  // browse steps between queries
constexpr uint32_t NetJoinResendMs = 250;
constexpr uint32_t NetJoinLimitMs = 5000;
// The player-created system message: six words, then the name (12
// characters and a NUL).
constexpr int NetPlayerCreatedBytes = 24 + NetNameChars + 1;

// A datagram's 24-byte header (little-endian on the wire).
struct NetHeader {
  uint8_t Kind = 0;
  uint8_t Flags = 0;
  int32_t A = 0;
  uint32_t B = 0;
  DPID Sender = 0;
  DPID Addressee = 0;
};

// Writes the header into out (24 bytes).
void NetHeader_Write(const NetHeader& header, uint8_t* out);
// Reads the header of a datagram of length bytes; false when the datagram
// fails the header test (shorter than 24 or longer than 1200 bytes, another
// magic or version, a kind outside 1..8).
bool NetHeader_Read(const uint8_t* datagram, int length, NetHeader* header);

// One fragment in the send window, held until acknowledged.
struct NetSendSlot {
  uint8_t* Datagram;  // owned; null when the slot is free
  int Length;
  uint32_t TimeSent;
  uint32_t Timeout;
  bool Retransmitted;
};

// An early reliable fragment held until the gap before it is filled.
struct NetReceiveSlot {
  uint8_t* Datagram;  // owned; null when empty
  int Length;
};

// A sender of messages on one link (the host forwards those of every
// player) and a sequence noted for it.
struct NetOriginMark {
  DPID Sender;
  uint32_t Sequence;
};
// Senders noted per link: every player of a full game.
constexpr int NetMaxOrigins = NetMaxPeers + 1;
// A sequence per sender; when a new sender finds the table full, the one
// with the earliest sequence is pushed out and its sequence becomes the
// floor that stands for every sender not in the table.
struct NetOriginTable {
  NetOriginMark Marks[NetMaxOrigins];
  int Count;
  uint32_t Floor;
  bool FloorSet;
};

// A complete unreliable message whose reliable predecessors have not all
// arrived yet, kept (in sequence order) until they have.
struct NetHeldUnreliable {
  NetHeldUnreliable* Next;
  uint32_t Sequence;
  uint32_t Watermark;
  DPID Sender;
  DPID Addressee;
  int Length;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
// What a link may hold back; past it held messages are thinned out.
constexpr int NetMaxHeldUnreliable = 256;
constexpr uint32_t NetMaxHeldUnreliableBytes = 1048576;

// A reliable message waiting for room in the send window.
struct NetBacklogEntry {
  NetBacklogEntry* Next;
  DPID Sender;
  DPID Addressee;
  int Length;
  int Fragments;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// One remote peer: the host keeps one per client, a client one for the host.
struct NetSessionPeer {
  NetAddress Address;
  int32_t DPID;
  // Unique while the session lives, so a walk over the table can tell a
  // peer removed under it from one that took its place.
  uint32_t Serial;

  uint32_t NextSendSequence;
  uint32_t SendBase;
  NetSendSlot SendWindow[NetWindowSlots];
  uint32_t SmoothedRtt;  // ms; 0 = no sample yet
  // The peer's acknowledgements name what it holds across the whole window
  // (it has sent a wide one): a fragment they leave out before the newest
  // they name is not there.
  bool WideAcks;
  NetBacklogEntry* BacklogHead;
  NetBacklogEntry* BacklogTail;
  uint32_t BacklogBytes;
  uint32_t BacklogFragments;

  uint32_t NextExpected;
  NetReceiveSlot ReceiveWindow[NetWindowSlots];
  int ReceiveHeld;  // slots of the receive window holding a datagram
  uint8_t Reassembly[NetMaxMessage];
  int ReassemblyFill;
  bool Assembling;
  bool AckPending;

  // Per sender, the reliable sequence its last reliable message on this
  // link ends before (sent or backlogged): the watermark its unreliable
  // messages carry, since they depend on nothing another player sent.
  NetOriginTable ReliableEnds;

  uint32_t UnreliableSendSequence;
  // Per sender, the sequence of its last unreliable message delivered: newest
  // wins among one sender's messages, never across senders.
  NetOriginTable UnreliableLast;
  NetHeldUnreliable* HeldHead;  // oldest sequence first
  int HeldCount;
  uint32_t HeldBytes;
  bool UnreliableAssembling;
  uint32_t UnreliableSequence;
  int UnreliableCount;
  int UnreliableLength;
  uint32_t UnreliableMask;
  uint8_t UnreliableBuffer[NetMaxUnreliableFragments * NetMaxPayload];

  uint32_t LastReceiveTime;
  uint32_t LastSendTime;
};

// A message waiting for the game.
struct NetIncomingMessage {
  NetIncomingMessage* Next;
  DPID Sender;
  DPID Addressee;
  int Length;
  // Made by this layer (player created, player removed, session lost); no
  // datagram can set it.
  bool System;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// A game found by browsing: where its host is, its game code (0 for a host
// found on the network or typed as an address) and its name.
struct NetSessionEntry {
  NetAddress Address;
  uint32_t GameCode;
  char Name[NetListNameChars + 1];
};

// Where a session listens and asks. The game hosts on 27015 with discovery
// on 27016 and asks by broadcast; tests bind any free port (0) and send
// their queries to the ports they name, never to a broadcast address.
struct NetSessionConfig {
  uint16_t GamePort = NetGamePort;
  uint16_t DiscoveryPort = NetDiscoveryPort;
  // Set: browse queries go to QueryTargets alone (even when it is empty).
  bool DirectedQueries = false;
  std::vector<NetAddress> QueryTargets;
};

// Frees a message taken from a session's incoming queue.
void NetIncomingMessage_Free(NetIncomingMessage* message);

// What a session has sent and read, for reports and benchmarks.
struct NetSessionStats {
  uint64_t DatagramsSent = 0;
  uint64_t BytesSent = 0;
  uint64_t DatagramsReceived = 0;
  uint64_t BytesReceived = 0;
  uint64_t Retransmissions = 0;
};

class NetSession {
 public:
  // localId is where the session keeps LocalDPID: the game's global for its
  // session, the session's own when null.
  NetSession(DatagramNetwork& network, NetClock& clock, DPID* localId = nullptr);
  // Frees the peers and the queue and closes the sockets; says no goodbye.
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  // ------------------------------------------------ the session's state
  DatagramNetwork& Network;
  NetClock& Clock;
  int Mode = NetMode_None;
  NetSessionPeer* Peers[NetMaxPeers] = {};
  int PeerCount = 0;
  DPID& LocalDPID;
  bool SessionOpen = false;
  DPID NextDPID = 2;
  std::unique_ptr<DatagramSocket> GameSocket;
  int NetJoinState = NetJoin_Idle;
  // The relay, while it stands between this machine and its peers.
  bool RelayInUse = false;
  NetAddress RelayAddress;
  int32_t LastRelayError = 0;
  bool RelayAnswered = false;   // a valid relay datagram came since the session started
  bool RelayConfirmed = false;  // the host's game is open on the relay
  int RelayMisses = 0;          // relay opens without a confirmation
  uint32_t RelayLastSendTime = 0;
  uint32_t GameCode = 0;

  NetSessionConfig Config;
  // The host's discovery socket, or a browsing machine's query socket.
  std::unique_ptr<DatagramSocket> DiscoverySocket;
  char SessionName[NetSessionNameChars + 1] = "Kez Game";  // answered to discovery
  bool Browsing = false;
  uint32_t BrowsePollCounter = 0;
  NetSessionEntry SessionList[NetMaxSessions] = {};
  int SessionCount = 0;
  char JoinName[NetNameChars + 1] = {};  // what a join request carries
  uint32_t JoinStartTime = 0;
  uint32_t JoinRequestTime = 0;
  NetSessionStats Stats;
  // Where "net: " lines go; stderr when empty.
  std::function<void(const char* text)> Printer;

  // Hosting begins over a bound game socket: this machine is DPID 1 and
  // clients are numbered from 2.
  void BeginHost(std::unique_ptr<DatagramSocket> socket);
  // Joining begins over a bound game socket: the host becomes the one peer
  // and LocalDPID stays 0 until the welcome.
  void BeginClient(std::unique_ptr<DatagramSocket> socket, const NetAddress& host);

  // ------------------------------------ hosting, joining and discovery
  // A socket for game datagrams: a 1 MiB receive buffer, bound to port on
  // every local address (0: any free port); null on failure.
  std::unique_ptr<DatagramSocket> OpenSocket(uint16_t port);
  // Ends whatever ran, then hosts under the session name (at most 63
  // characters; the answers carry 39); false when no game socket could be
  // bound.
  bool StartHost(const char* sessionName);
  // Answers every discovery query waiting (host).
  void AnswerDiscovery();
  // Ends whatever ran and starts a search; a typed address or game code is
  // listed at once.
  void StartBrowse(const char* joinAddressText);
  // One browse step: queries every 30th step, then reads the answers; true
  // when a new host entered the list.
  bool BrowseLan();
  // Ends whatever ran and asks the host at address (0 with a game code:
  // through the relay) to let the player in; NetJoinState tells the outcome.
  void JoinSession(const NetAddress& address, uint32_t gameCode, const char* playerName);
  void SendJoinRequest();
  // One step of a join waiting for its welcome: poll, then give up after
  // 5 s or resend the request after 250 ms.
  void DriveJoin();
  // Discovery (unless left out), datagrams, relay upkeep and peer upkeep.
  void Poll(bool answerDiscovery = true);
  // Says goodbye to every peer and closes everything; safe in any state.
  void Shutdown();

  // ------------------------------------------------------------ sending
  // One message to every matching peer but except (null for none).
  void SendToPeers(NetSessionPeer* except, DPID from, DPID to, bool reliable, const void* data, int length);
  // Stores and sends the message's fragments; false, and nothing sent, when
  // they cannot all be stored.
  bool SendReliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length);
  // 0, or -1 when more than 15 fragments would be needed (nothing is sent;
  // the sequence is used all the same).
  int SendUnreliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length);
  // A datagram of kinds 3..8 with at most 1176 payload bytes.
  void SendControl(NetSessionPeer* peer, int kind, int32_t a, uint32_t b, const void* payload, int length);
  void SendRaw(NetSessionPeer* peer, const void* datagram, int length);
  // To an address that need not be a peer (0: through the relay).
  void SendRawTo(const NetAddress& to, const void* datagram, int length);

  // ---------------------------------------------------------- receiving
  void ReceiveDatagrams();
  void ProcessAck(NetSessionPeer* peer, const uint8_t* datagram, int length);
  // A reliable fragment in sequence.
  void ReceiveReliable(NetSessionPeer* peer, const uint8_t* datagram, int length);
  void ReceiveUnreliable(NetSessionPeer* peer, const uint8_t* datagram, int length);
  void Deliver(NetSessionPeer* peer, DPID from, DPID to, bool reliable, const uint8_t* data, int length);
  // Appends a copy of a game message; lost when memory runs out.
  void QueueIncoming(DPID from, DPID to, const void* data, int length);
  // The head of the incoming queue, taken off (free it with
  // NetIncomingMessage_Free), or null.
  NetIncomingMessage* TakeIncoming();
  void ClearIncoming();

  // ------------------------------------------------------------- upkeep
  void ServicePeers();
  // A zeroed peer added to the table, both times now; null when the table
  // is full or memory runs out.
  NetSessionPeer* NewPeer(const NetAddress& address, DPID id);
  void FreePeer(NetSessionPeer* peer);
  void RemovePeer(int index, bool notify);
  void AnnouncePlayer(DPID id, const char* name);
  // The next client id: from NextDPID, skipping 18 and 20.
  DPID TakeNextDPID();
  NetSessionPeer* FindPeer(const NetAddress& address) const;
  int PeerIndex(const NetSessionPeer* peer) const;
  // A client's request to join (host side).
  void HandleJoinRequest(const NetAddress& from, const uint8_t* datagram, int length);

  // The relay's side of sending and receiving: a datagram for a peer of
  // address 0 (true when it left), and a datagram from the relay's address
  // (1 when it unwrapped a session datagram in place, 0 when it used it up).
  bool RelaySend(const NetAddress& to, const void* datagram, int length);
  int HandleRelayDatagram(uint8_t* datagram, int* length, NetAddress* from);
  // One relay datagram to the relay (false, nothing sent, without a game
  // socket or with more than 1200 payload bytes); the host's relay upkeep
  // in a poll.
  bool SendToRelay(int kind, uint32_t value, const void* payload, int length);
  void RelayUpkeep();
  // Looks up NetRelayServer (Net_ResolveRelay), printing here.
  bool ResolveRelay(NetAddress* out);
  // The game code's five characters once the relay opened the host's game
  // or the client is in through it (Net_GetGameCodeText).
  bool GameCodeText(char out[6]) const;

  // A "net: " line (printf-style).
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  void HandleDatagram(const NetAddress& from, uint8_t* datagram, int length);
  void OrderReliable(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length);
  void ReliableFragment(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length);
  void UnreliableFragment(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length);
  // A complete unreliable message: delivered when its reliable predecessors
  // are in, else held.
  void UnreliableMessage(NetSessionPeer* peer, const NetHeader& h, const uint8_t* data, int length);
  void HoldUnreliable(NetSessionPeer* peer, const NetHeader& h, const uint8_t* data, int length);
  // Drops one held message to keep within the bounds.
  void ThinHeld(NetSessionPeer* peer);
  // Delivers, per sender, the newest held message whose predecessors are in
  // now, dropping the older ones it supersedes.
  void ReleaseHeld(NetSessionPeer* peer);
  void DeliverUnreliable(NetSessionPeer* peer, uint32_t sequence, DPID from, DPID to, const uint8_t* data, int length);
  // Whether an unreliable message of sender from with this sequence is newer
  // than the last delivered of that sender.
  bool UnreliableIsNew(const NetSessionPeer* peer, DPID from, uint32_t sequence) const;
  // The sender a message from this peer is delivered as.
  DPID OriginOf(const NetSessionPeer* peer, DPID headerSender) const;
  void Acknowledgement(NetSessionPeer* peer, const NetHeader& h, const uint8_t* payload, int payloadLength);
  // The acknowledgement of what the peer has sent: the next expected
  // sequence, the mask of the 32 after it and, past them, the wide payload.
  void SendAcknowledgement(NetSessionPeer* peer);
  // Sends a stored fragment again (its time-out is the caller's).
  void Resend(NetSessionPeer* peer, NetSendSlot& slot, uint32_t now);
  void QueueMessage(DPID from, DPID to, const void* data, int length, bool system);
  void QueueSystemWords(const int32_t* words, int count);
  void Backlog(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length, int fragments);
  uint32_t InitialTimeout(const NetSessionPeer* peer) const;
  // The peers in the table now, last first, by serial: a walk that looks
  // each one up again sees removals made under it.
  int SnapshotPeers(uint32_t serials[NetMaxPeers]) const;
  NetSessionPeer* PeerBySerial(uint32_t serial) const;

  // A discovery answer from a host (browsing); true when it made a new entry.
  bool TakeAnswer(const NetAddress& from, const uint8_t* answer, int length);

  DPID OwnLocalDPID = 0;
  uint32_t NextSerial = 1;
  NetIncomingMessage* IncomingHead = nullptr;
  NetIncomingMessage* IncomingTail = nullptr;
};

// Holds the session's sends on its game socket for the scope, handing them
// to the system together at its end (see DatagramSocket::BeginBatch). A
// socket closed or replaced meanwhile has sent what it held.
class NetSendBatch {
 public:
  explicit NetSendBatch(NetSession& session) : Session(session), Socket(session.GameSocket.get()) {
    if (Socket) Socket->BeginBatch();
  }
  ~NetSendBatch() {
    if (Socket && Session.GameSocket.get() == Socket) Socket->EndBatch();
  }
  NetSendBatch(const NetSendBatch&) = delete;
  NetSendBatch& operator=(const NetSendBatch&) = delete;

 private:
  NetSession& Session;
  DatagramSocket* Socket;
};

// -------------------------------------------------- the game's one session

// The game's session, over UDP on every local address and the platform's
// tick, printing to stderr; it keeps LocalDPID in the global above.
NetSession& Net_GameSession();
// Tests: the game's session is made anew over network and clock (both
// outliving it), or over UDP and the tick again when they are null. The
// old one goes without a goodbye.
void Net_UseGameSession(DatagramNetwork* network, NetClock* clock);

void Net_SendToPeers(NetSessionPeer* except, DPID from, DPID to, int reliable, const void* data, int length);
int Net_SendReliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length);
int Net_SendUnreliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length);
void Net_SendControl(NetSessionPeer* peer, int kind, int32_t a, uint32_t b, const void* payload, int length);
void Net_SendRaw(NetSessionPeer* peer, const void* datagram, int length);
void Net_ReceiveDatagrams();
void Net_ProcessAck(NetSessionPeer* peer, const uint8_t* datagram, int length);
void Net_ReceiveReliable(NetSessionPeer* peer, const uint8_t* datagram, int length);
void Net_ReceiveUnreliable(NetSessionPeer* peer, const uint8_t* datagram, int length);
void Net_Deliver(NetSessionPeer* peer, DPID from, DPID to, int reliable, const uint8_t* data, int length);
void Net_QueueIncoming(DPID from, DPID to, const void* data, int length);
void Net_ServicePeers();
NetSessionPeer* Net_NewPeer(const NetAddress& address, DPID id);
void Net_FreePeer(NetSessionPeer* peer);
void Net_RemovePeer(int index, int notify);
void Net_AnnouncePlayer(DPID id, const char* name);
