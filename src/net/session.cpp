#include "net/session.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "kez/savegame.h"

DPID LocalDPID;

namespace {

constexpr uint8_t Magic[4] = {'K', 'E', 'Z', 'U'};
constexpr uint8_t ProtocolVersion = 1;
constexpr uint32_t NoSampleTimeoutMs = 200;
constexpr uint32_t MinTimeoutMs = 40;
constexpr uint32_t MaxTimeoutMs = 500;
// The shortest and longest waits before a fragment no acknowledgement can
// name yet goes again.
constexpr uint32_t FarMinTimeoutMs = 1000;
constexpr uint32_t FarMaxTimeoutMs = 8000;

int FragmentCount(int length) { return length <= 0 ? 1 : (length + NetMaxPayload - 1) / NetMaxPayload; }

// Sequence numbers and times wrap: a is before b when b - a, read signed, is
// positive.
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
int32_t Elapsed(uint32_t now, uint32_t then) { return int32_t(now - then); }

// The sequence (value A) of a datagram held in a window.
uint32_t SequenceOf(const uint8_t* datagram) {
  SaveReader r(datagram + 8, 4);
  return r.U32();
}

void FreeDatagram(uint8_t*& datagram) {
  delete[] datagram;
  datagram = nullptr;
}

// An acknowledgement names the fragment it expects and the 32 after it.
constexpr uint32_t AckReach = 33;

const NetOriginMark* FindOrigin(const NetOriginTable& table, DPID sender) {
  for (int i = 0; i < table.Count; ++i)
    if (table.Marks[i].Sender == sender) return &table.Marks[i];
  return nullptr;
}

// The sender's sequence moves on to sequence (never back).
void NoteOrigin(NetOriginTable& table, DPID sender, uint32_t sequence) {
  for (int i = 0; i < table.Count; ++i) {
    NetOriginMark& m = table.Marks[i];
    if (m.Sender != sender) continue;
    if (Before(m.Sequence, sequence)) m.Sequence = sequence;
    return;
  }
  if (table.Count == NetMaxOrigins) {
    int earliest = 0;
    for (int i = 1; i < table.Count; ++i)
      if (Before(table.Marks[i].Sequence, table.Marks[earliest].Sequence)) earliest = i;
    const uint32_t pushed = table.Marks[earliest].Sequence;
    if (!table.FloorSet || Before(table.Floor, pushed)) table.Floor = pushed;
    table.FloorSet = true;
    table.Marks[earliest] = table.Marks[--table.Count];
  }
  table.Marks[table.Count++] = {sender, sequence};
}

void FreeHeld(NetSessionPeer* peer, NetHeldUnreliable* e) {
  --peer->HeldCount;
  peer->HeldBytes -= uint32_t(e->Length);
  e->~NetHeldUnreliable();
  ::operator delete(e);
}

}  // namespace

void NetHeader_Write(const NetHeader& h, uint8_t* out) {
  SaveWriter w(out, NetHeaderBytes);
  w.Raw(Magic, 4);
  w.U8(h.Kind);
  w.U8(h.Flags);
  w.U8(ProtocolVersion);
  w.U8(0);
  w.I32(h.A);
  w.U32(h.B);
  w.I32(h.Sender);
  w.I32(h.Addressee);
}

bool NetHeader_Read(const uint8_t* datagram, int length, NetHeader* h) {
  if (length < NetHeaderBytes || length > NetMaxDatagram) return false;
  SaveReader r(datagram, size_t(length));
  uint8_t magic[4];
  r.Raw(magic, 4);
  h->Kind = r.U8();
  h->Flags = r.U8();
  uint8_t version = r.U8();
  r.Skip(1);
  h->A = r.I32();
  h->B = r.U32();
  h->Sender = r.I32();
  h->Addressee = r.I32();
  return r.Ok() && std::memcmp(magic, Magic, 4) == 0 && version == ProtocolVersion && h->Kind >= NetKind_Reliable &&
         h->Kind <= NetKind_GameFull;
}

void NetIncomingMessage_Free(NetIncomingMessage* message) {
  if (message) {
    message->~NetIncomingMessage();
    ::operator delete(message);
  }
}

// ----------------------------------------------------------------- set-up

NetSession::NetSession(DatagramNetwork& network, NetClock& clock, DPID* localId)
    : Network(network), Clock(clock), LocalDPID(localId ? *localId : OwnLocalDPID) {}

NetSession::~NetSession() {
  while (PeerCount > 0) RemovePeer(PeerCount - 1, false);
  ClearIncoming();
  if (GameSocket) GameSocket->Close();
}

void NetSession::BeginHost(std::unique_ptr<DatagramSocket> socket) {
  GameSocket = std::move(socket);
  Mode = NetMode_Host;
  NextDPID = 2;
  LocalDPID = DPID_Host;
  SessionOpen = true;
}

void NetSession::BeginClient(std::unique_ptr<DatagramSocket> socket, const NetAddress& host) {
  GameSocket = std::move(socket);
  NewPeer(host, DPID_Host);
  SessionOpen = true;
  LocalDPID = DPID_None;
  Mode = NetMode_Client;
}

void NetSession::Print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Printer)
    Printer(text);
  else
    std::fputs(text, stderr);
}

// ------------------------------------------------------------------ peers

NetSessionPeer* NetSession::NewPeer(const NetAddress& address, DPID id) {
  if (PeerCount >= NetMaxPeers) return nullptr;
  NetSessionPeer* peer = new (std::nothrow) NetSessionPeer{};
  if (!peer) return nullptr;
  peer->Address = address;
  peer->DPID = id;
  peer->Serial = NextSerial++;
  peer->LastReceiveTime = peer->LastSendTime = Clock.NowMs();
  Peers[PeerCount++] = peer;
  return peer;
}

void NetSession::FreePeer(NetSessionPeer* peer) {
  if (!peer) return;
  for (NetSendSlot& s : peer->SendWindow) FreeDatagram(s.Datagram);
  for (NetReceiveSlot& s : peer->ReceiveWindow) FreeDatagram(s.Datagram);
  while (NetBacklogEntry* e = peer->BacklogHead) {
    peer->BacklogHead = e->Next;
    ::operator delete(e);
  }
  while (NetHeldUnreliable* e = peer->HeldHead) {
    peer->HeldHead = e->Next;
    FreeHeld(peer, e);
  }
  delete peer;
}

void NetSession::RemovePeer(int index, bool notify) {
  if (index < 0 || index >= PeerCount) return;
  DPID id = Peers[index]->DPID;
  FreePeer(Peers[index]);
  Peers[index] = Peers[PeerCount - 1];
  Peers[--PeerCount] = nullptr;
  if (!notify) return;
  if (Mode == NetMode_Host) {
    const int32_t removed[] = {NetSystem_PlayerRemoved, id, 4};
    QueueSystemWords(removed, 3);
    Print("net: - player DPID %d\n", id);
  } else {
    const int32_t lost[] = {NetSystem_SessionLost};
    QueueSystemWords(lost, 1);
  }
}

NetSessionPeer* NetSession::FindPeer(const NetAddress& address) const {
  for (int i = 0; i < PeerCount; ++i)
    if (Peers[i]->Address == address) return Peers[i];
  return nullptr;
}

int NetSession::PeerIndex(const NetSessionPeer* peer) const {
  for (int i = 0; i < PeerCount; ++i)
    if (Peers[i] == peer) return i;
  return -1;
}

int NetSession::SnapshotPeers(uint32_t serials[NetMaxPeers]) const {
  for (int i = 0; i < PeerCount; ++i) serials[i] = Peers[PeerCount - 1 - i]->Serial;
  return PeerCount;
}

NetSessionPeer* NetSession::PeerBySerial(uint32_t serial) const {
  for (int i = 0; i < PeerCount; ++i)
    if (Peers[i]->Serial == serial) return Peers[i];
  return nullptr;
}

DPID NetSession::TakeNextDPID() {
  DPID id = NextDPID;
  while (id == DPID_System || id == DPID_AllPlayers) ++id;
  NextDPID = id + 1;
  return id;
}

void NetSession::AnnouncePlayer(DPID id, const char* name) {
  char text[NetNameChars + 1] = {};
  std::strncpy(text, name && *name ? name : "player", NetNameChars);
  uint8_t message[NetPlayerCreatedBytes] = {};
  SaveWriter w(message, sizeof message);
  for (int32_t word : {int32_t(NetSystem_PlayerCreated), id, 4, 0, 24, 0}) w.I32(word);
  w.Raw(text, sizeof text);
  QueueMessage(DPID_System, LocalDPID, message, sizeof message, true);
  Print("net: + player DPID %d '%s'\n", id, text);
}

// ------------------------------------------------------------------ queue

void NetSession::QueueMessage(DPID from, DPID to, const void* data, int length, bool system) {
  if (length < 0) return;
  void* block = ::operator new(sizeof(NetIncomingMessage) + size_t(length), std::nothrow);
  if (!block) return;
  NetIncomingMessage* m = new (block) NetIncomingMessage{nullptr, from, to, length, system};
  if (length) std::memcpy(m->Bytes(), data, size_t(length));
  if (IncomingTail)
    IncomingTail->Next = m;
  else
    IncomingHead = m;
  IncomingTail = m;
}

void NetSession::QueueIncoming(DPID from, DPID to, const void* data, int length) {
  QueueMessage(from, to, data, length, false);
}

void NetSession::QueueSystemWords(const int32_t* words, int count) {
  uint8_t bytes[16];
  SaveWriter w(bytes, sizeof bytes);
  for (int i = 0; i < count; ++i) w.I32(words[i]);
  QueueMessage(DPID_System, LocalDPID, bytes, int(w.Used()), true);
}

NetIncomingMessage* NetSession::TakeIncoming() {
  NetIncomingMessage* m = IncomingHead;
  if (m) {
    IncomingHead = m->Next;
    if (!IncomingHead) IncomingTail = nullptr;
    m->Next = nullptr;
  }
  return m;
}

void NetSession::ClearIncoming() {
  while (NetIncomingMessage* m = TakeIncoming()) NetIncomingMessage_Free(m);
}

// ---------------------------------------------------------------- sending

uint32_t NetSession::InitialTimeout(const NetSessionPeer* peer) const {
  if (peer->SmoothedRtt == 0) return NoSampleTimeoutMs;
  uint64_t t = 2 * uint64_t(peer->SmoothedRtt) + 20;
  return uint32_t(t < MinTimeoutMs ? MinTimeoutMs : t > MaxTimeoutMs ? MaxTimeoutMs : t);
}

void NetSession::SendToPeers(NetSessionPeer* except, DPID from, DPID to, bool reliable, const void* data,
                             int length) {
  // A longer message could never be put together again (and would never
  // fit the window).
  if (length < 0 || length > NetMaxMessage) return;
  NetSendBatch batch(*this);
  uint32_t serials[NetMaxPeers];
  int n = SnapshotPeers(serials);
  for (int i = 0; i < n; ++i) {
    NetSessionPeer* peer = PeerBySerial(serials[i]);
    if (!peer || peer == except) continue;
    if (Mode == NetMode_Host && to != DPID_AllPlayers && to != peer->DPID) continue;
    if (!reliable) {
      SendUnreliable(peer, from, to, data, length);
      continue;
    }
    int fragments = FragmentCount(length);
    bool fits = !peer->BacklogHead && (peer->NextSendSequence - peer->SendBase) + uint32_t(fragments) <= NetWindowSlots;
    if (!fits || !SendReliable(peer, from, to, data, length)) Backlog(peer, from, to, data, length, fragments);
  }
}

void NetSession::Backlog(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length, int fragments) {
  void* block = nullptr;
  if (uint64_t(peer->BacklogBytes) + uint64_t(length) <= NetBacklogLimit)
    block = ::operator new(sizeof(NetBacklogEntry) + size_t(length), std::nothrow);
  if (!block) {
    Print("net: DPID %d has %d bytes waiting unacknowledged; dropping the link\n", peer->DPID,
          int(peer->BacklogBytes));
    RemovePeer(PeerIndex(peer), true);
    return;
  }
  NetBacklogEntry* e = new (block) NetBacklogEntry{nullptr, from, to, length, fragments};
  if (length) std::memcpy(e->Bytes(), data, size_t(length));
  if (peer->BacklogTail)
    peer->BacklogTail->Next = e;
  else
    peer->BacklogHead = e;
  peer->BacklogTail = e;
  peer->BacklogBytes += uint32_t(length);
  peer->BacklogFragments += uint32_t(fragments);
  // The backlog goes out in order: this message will end here.
  NoteOrigin(peer->ReliableEnds, from, peer->NextSendSequence + peer->BacklogFragments);
}

bool NetSession::SendReliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length) {
  if (length < 0 || length > NetMaxMessage) return false;
  const int n = FragmentCount(length);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Every fragment's buffer first: a message is sent whole or not at all.
  uint8_t* buffers[NetMaxMessage / NetMaxPayload + 1] = {};
  for (int i = 0; i < n; ++i) {
    int payload = i < n - 1 ? NetMaxPayload : length - i * NetMaxPayload;
    buffers[i] = new (std::nothrow) uint8_t[size_t(NetHeaderBytes + payload)];
    if (!buffers[i]) {
      for (int k = 0; k < i; ++k) delete[] buffers[k];
      return false;
    }
  }
  uint32_t now = Clock.NowMs();
  for (int i = 0; i < n; ++i) {
    int payload = i < n - 1 ? NetMaxPayload : length - i * NetMaxPayload;
    NetSendSlot& slot = peer->SendWindow[peer->NextSendSequence % NetWindowSlots];
    FreeDatagram(slot.Datagram);
    NetHeader h;
    h.Kind = NetKind_Reliable;
    h.Flags = uint8_t((i == 0 ? NetFlag_First : 0) | (i == n - 1 ? NetFlag_Last : 0));
    h.A = int32_t(peer->NextSendSequence);
    h.Sender = from;
    h.Addressee = to;
    NetHeader_Write(h, buffers[i]);
    if (payload) std::memcpy(buffers[i] + NetHeaderBytes, bytes + i * NetMaxPayload, size_t(payload));
    slot = {buffers[i], NetHeaderBytes + payload, now, InitialTimeout(peer), false};
    SendRaw(peer, slot.Datagram, slot.Length);
    ++peer->NextSendSequence;
  }
  // A message taken off the backlog ends where it was noted when it joined;
  // a later one of the same sender may still wait there, so the note only
  // moves on.
  NoteOrigin(peer->ReliableEnds, from, peer->NextSendSequence);
  peer->LastSendTime = now;
  return true;
}

int NetSession::SendUnreliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length) {
  const uint32_t sequence = peer->UnreliableSendSequence++;
  const int n = FragmentCount(length);
  if (length < 0 || n > NetMaxUnreliableFragments) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  NetHeader h;
  h.Kind = NetKind_Unreliable;
  h.A = int32_t(sequence);
  // The watermark is where the sender's own last reliable message ends: its
  // unreliable messages depend on nothing the other players sent, and a
  // receiver could not have what the backlog holds before the window drains.
  const NetOriginMark* end = FindOrigin(peer->ReliableEnds, from);
  h.B = end ? end->Sequence : peer->ReliableEnds.FloorSet ? peer->ReliableEnds.Floor : peer->SendBase;
  if (Before(h.B, peer->SendBase)) h.B = peer->SendBase;
  h.Sender = from;
  h.Addressee = to;
  uint8_t datagram[NetMaxDatagram];
  for (int i = 0; i < n; ++i) {
    int payload = i < n - 1 ? NetMaxPayload : length - i * NetMaxPayload;
    h.Flags = uint8_t(n * 16 + i);
    NetHeader_Write(h, datagram);
    if (payload) std::memcpy(datagram + NetHeaderBytes, bytes + i * NetMaxPayload, size_t(payload));
    SendRaw(peer, datagram, NetHeaderBytes + payload);
  }
  peer->LastSendTime = Clock.NowMs();
  return 0;
}

void NetSession::SendControl(NetSessionPeer* peer, int kind, int32_t a, uint32_t b, const void* payload,
                             int length) {
  if (length < 0) length = 0;
  if (length > NetMaxPayload) length = NetMaxPayload;
  uint8_t datagram[NetMaxDatagram];
  NetHeader h;
  h.Kind = uint8_t(kind);
  h.A = a;
  h.B = b;
  NetHeader_Write(h, datagram);
  if (length) std::memcpy(datagram + NetHeaderBytes, payload, size_t(length));
  SendRaw(peer, datagram, NetHeaderBytes + length);
  peer->LastSendTime = Clock.NowMs();
}

void NetSession::SendRaw(NetSessionPeer* peer, const void* datagram, int length) {
  SendRawTo(peer->Address, datagram, length);
}

void NetSession::SendRawTo(const NetAddress& to, const void* datagram, int length) {
  if (to.Ip == 0) {
    if (RelayInUse && RelaySend(to, datagram, length)) {
      ++Stats.DatagramsSent;
      Stats.BytesSent += uint64_t(length);
    }
    return;
  }
  if (!GameSocket) return;
  GameSocket->SendTo(to, datagram, size_t(length));
  ++Stats.DatagramsSent;
  Stats.BytesSent += uint64_t(length);
}

// -------------------------------------------------------------- receiving

void NetSession::ReceiveDatagrams() {
  uint8_t buffer[NetReadBufferBytes];
  while (GameSocket) {
    NetAddress from;
    int length = GameSocket->Receive(buffer, sizeof buffer, &from);
    if (length < 0) break;
    ++Stats.DatagramsReceived;
    Stats.BytesReceived += uint64_t(length);
    if (RelayInUse && from == RelayAddress && !HandleRelayDatagram(buffer, &length, &from)) continue;
    HandleDatagram(from, buffer, length);
  }
}

void NetSession::HandleDatagram(const NetAddress& from, uint8_t* datagram, int length) {
  NetHeader h;
  if (!NetHeader_Read(datagram, length, &h)) return;
  if (h.Kind == NetKind_JoinRequest) {
    if (Mode == NetMode_Host) HandleJoinRequest(from, datagram, length);
    return;
  }
  NetSessionPeer* peer = FindPeer(from);
  if (!peer) return;
  peer->LastReceiveTime = Clock.NowMs();
  switch (h.Kind) {
    case NetKind_Reliable:
      OrderReliable(peer, h, datagram, length);
      break;
    case NetKind_Unreliable:
      UnreliableFragment(peer, h, datagram, length);
      break;
    case NetKind_Ack:
      Acknowledgement(peer, h, datagram + NetHeaderBytes, length - NetHeaderBytes);
      break;
    case NetKind_Welcome:
      // Only the host names a client, once, and only with an id a client
      // may have.
      if (Mode == NetMode_Client && LocalDPID == DPID_None && peer->DPID == DPID_Host && h.A >= 2 &&
          h.A != DPID_System && h.A != DPID_AllPlayers) {
        LocalDPID = h.A;
        Print("net: assigned DPID %d by host\n", LocalDPID);
      }
      break;
    case NetKind_Goodbye:
      Print("net: DPID %d said goodbye\n", peer->DPID);
      RemovePeer(PeerIndex(peer), true);
      break;
    case NetKind_GameFull:
      if (Mode == NetMode_Client && NetJoinState == NetJoin_Waiting) {
        Print("net: the game is full\n");
        LastRelayError = 2;
        NetJoinState = NetJoin_Failed;
      }
      break;
    default:  // keep-alive: the receive time is all it carries
      break;
  }
}

void NetSession::OrderReliable(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length) {
  peer->AckPending = true;
  const uint32_t sequence = uint32_t(h.A);
  const int32_t d = int32_t(sequence - peer->NextExpected);
  if (d < 0 || d >= NetWindowSlots) return;
  if (d > 0) {
    NetReceiveSlot& slot = peer->ReceiveWindow[sequence % NetWindowSlots];
    if (slot.Datagram) return;
    // A copy that cannot be made is dropped: it comes again.
    slot.Datagram = new (std::nothrow) uint8_t[size_t(length)];
    if (slot.Datagram) {
      std::memcpy(slot.Datagram, datagram, size_t(length));
      slot.Length = length;
      ++peer->ReceiveHeld;
    }
    return;
  }
  const uint32_t serial = peer->Serial;
  ++peer->NextExpected;
  ReliableFragment(peer, h, datagram, length);
  // Delivery forwards to the other peers, and a forward may drop one of
  // them: look this one up again before each step.
  while ((peer = PeerBySerial(serial)) != nullptr) {
    NetReceiveSlot& slot = peer->ReceiveWindow[peer->NextExpected % NetWindowSlots];
    if (!slot.Datagram || SequenceOf(slot.Datagram) != peer->NextExpected) break;
    uint8_t* held = slot.Datagram;
    slot.Datagram = nullptr;
    --peer->ReceiveHeld;
    const int heldLength = slot.Length;
    ++peer->NextExpected;
    NetHeader heldHeader;
    if (NetHeader_Read(held, heldLength, &heldHeader)) ReliableFragment(peer, heldHeader, held, heldLength);
    delete[] held;
  }
  if ((peer = PeerBySerial(serial)) != nullptr && peer->HeldHead) ReleaseHeld(peer);
}

void NetSession::ReceiveReliable(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  NetHeader h;
  if (NetHeader_Read(datagram, length, &h)) ReliableFragment(peer, h, datagram, length);
}

void NetSession::ReliableFragment(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length) {
  const int payload = length - NetHeaderBytes;
  if (h.Flags & NetFlag_First) {
    peer->ReassemblyFill = 0;
    peer->Assembling = true;
  }
  if (!peer->Assembling) return;
  if (peer->ReassemblyFill + payload > NetMaxMessage) {
    peer->Assembling = false;
    return;
  }
  std::memcpy(peer->Reassembly + peer->ReassemblyFill, datagram + NetHeaderBytes, size_t(payload));
  peer->ReassemblyFill += payload;
  if (h.Flags & NetFlag_Last) {
    peer->Assembling = false;
    Deliver(peer, h.Sender, h.Addressee, true, peer->Reassembly, peer->ReassemblyFill);
  }
}

void NetSession::ReceiveUnreliable(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  NetHeader h;
  if (NetHeader_Read(datagram, length, &h)) UnreliableFragment(peer, h, datagram, length);
}

void NetSession::UnreliableFragment(NetSessionPeer* peer, const NetHeader& h, const uint8_t* datagram, int length) {
  const int index = h.Flags % 16;
  const int count = h.Flags < 16 ? 1 : h.Flags / 16;
  if (index >= count) return;
  // Every fragment but the last is full, so the pieces leave no gap.
  if (index < count - 1 && length != NetMaxDatagram) return;
  const uint32_t sequence = uint32_t(h.A);
  if (!UnreliableIsNew(peer, OriginOf(peer, h.Sender), sequence)) return;
  const int payload = length - NetHeaderBytes;
  const uint8_t* message = datagram + NetHeaderBytes;
  int messageLength = payload;
  if (count >= 2) {
    if (peer->UnreliableAssembling && peer->UnreliableSequence != sequence) {
      if (Before(sequence, peer->UnreliableSequence)) return;
      peer->UnreliableAssembling = false;
    }
    if (!peer->UnreliableAssembling) {
      peer->UnreliableAssembling = true;
      peer->UnreliableSequence = sequence;
      peer->UnreliableCount = count;
      peer->UnreliableLength = 0;
      peer->UnreliableMask = 0;
    }
    if (count != peer->UnreliableCount) return;
    std::memcpy(peer->UnreliableBuffer + index * NetMaxPayload, message, size_t(payload));
    peer->UnreliableMask |= 1u << index;
    if (index == count - 1) peer->UnreliableLength = index * NetMaxPayload + payload;
    if (peer->UnreliableMask != (1u << count) - 1) return;
    peer->UnreliableAssembling = false;
    message = peer->UnreliableBuffer;
    messageLength = peer->UnreliableLength;
  }
  if (messageLength > NetMaxMessage) return;
  UnreliableMessage(peer, h, message, messageLength);
}

DPID NetSession::OriginOf(const NetSessionPeer* peer, DPID headerSender) const {
  // A client speaks only for itself.
  return Mode == NetMode_Host ? peer->DPID : headerSender;
}

bool NetSession::UnreliableIsNew(const NetSessionPeer* peer, DPID from, uint32_t sequence) const {
  const NetOriginTable& last = peer->UnreliableLast;
  if (const NetOriginMark* m = FindOrigin(last, from)) return Before(m->Sequence, sequence);
  return !last.FloorSet || Before(last.Floor, sequence);
}

void NetSession::UnreliableMessage(NetSessionPeer* peer, const NetHeader& h, const uint8_t* data, int length) {
  // Every reliable fragment the sender meant to come first has arrived.
  if (int32_t(peer->NextExpected - h.B) >= 0) {
    DeliverUnreliable(peer, uint32_t(h.A), OriginOf(peer, h.Sender), h.Addressee, data, length);
    return;
  }
  // Else it waits for them, rather than be lost: while fragments are lost
  // again and again there is nearly always a gap somewhere before the newest
  // message, and dropping would deliver almost nothing.
  HoldUnreliable(peer, h, data, length);
}

void NetSession::HoldUnreliable(NetSessionPeer* peer, const NetHeader& h, const uint8_t* data, int length) {
  const uint32_t sequence = uint32_t(h.A);
  // Sorted by sequence; a repeat of a held message is dropped.
  NetHeldUnreliable** link = &peer->HeldHead;
  while (*link && Before((*link)->Sequence, sequence)) link = &(*link)->Next;
  if (*link && (*link)->Sequence == sequence) return;
  void* block = ::operator new(sizeof(NetHeldUnreliable) + size_t(length), std::nothrow);
  if (!block) return;
  NetHeldUnreliable* e =
      new (block) NetHeldUnreliable{*link, sequence, h.B, OriginOf(peer, h.Sender), h.Addressee, length};
  if (length) std::memcpy(e->Bytes(), data, size_t(length));
  *link = e;
  ++peer->HeldCount;
  peer->HeldBytes += uint32_t(length);
  while (peer->HeldCount > NetMaxHeldUnreliable || peer->HeldBytes > NetMaxHeldUnreliableBytes) ThinHeld(peer);
}

void NetSession::ThinHeld(NetSessionPeer* peer) {
  // Once a gap fills, only the newest ready message of each sender is
  // delivered. Dropping the oldest would throw away exactly the messages
  // about to be ready while the reliable stream lags: instead the sender
  // holding the most loses the message between the two that lie closest in
  // readiness (never its oldest or newest), so what stays spreads evenly
  // over the whole lag.
  DPID senders[NetMaxOrigins];
  int counts[NetMaxOrigins] = {};
  int known = 0;
  for (NetHeldUnreliable* e = peer->HeldHead; e; e = e->Next) {
    int i = 0;
    while (i < known && senders[i] != e->Sender) ++i;
    if (i == known && known < NetMaxOrigins) senders[known++] = e->Sender;
    if (i < known) ++counts[i];
  }
  const int most = int(std::max_element(counts, counts + NetMaxOrigins) - counts);
  NetHeldUnreliable** drop = &peer->HeldHead;
  if (counts[most] >= 3) {
    uint32_t smallest = UINT32_MAX;
    NetHeldUnreliable** before = nullptr;  // the sender's message before the candidate
    NetHeldUnreliable** candidate = nullptr;
    for (NetHeldUnreliable** link = &peer->HeldHead; *link; link = &(*link)->Next) {
      if ((*link)->Sender != senders[most]) continue;
      if (before && (*link)->Watermark - (*before)->Watermark < smallest) {
        smallest = (*link)->Watermark - (*before)->Watermark;
        drop = candidate;
      }
      before = candidate;
      candidate = link;
    }
  } else if (counts[most] == 2) {
    while ((*drop)->Sender != senders[most]) drop = &(*drop)->Next;
  }
  NetHeldUnreliable* e = *drop;
  *drop = e->Next;
  FreeHeld(peer, e);
}

void NetSession::ReleaseHeld(NetSessionPeer* peer) {
  // Per sender, the newest held message whose reliable predecessors are in.
  // A sender's watermarks grow with its sequences, so every older message
  // of that sender is ready too, and superseded.
  NetOriginMark newest[NetMaxOrigins];
  int senders = 0;
  bool crowded = false;
  for (NetHeldUnreliable* e = peer->HeldHead; e; e = e->Next) {
    if (int32_t(peer->NextExpected - e->Watermark) < 0) continue;
    int i = 0;
    while (i < senders && newest[i].Sender != e->Sender) ++i;
    if (i < senders)
      newest[i].Sequence = e->Sequence;
    else if (senders < NetMaxOrigins)
      newest[senders++] = {e->Sender, e->Sequence};
    else
      crowded = true;
  }
  if (senders == 0 && !crowded) return;
  NetHeldUnreliable* ready = nullptr;
  NetHeldUnreliable** readyTail = &ready;
  for (NetHeldUnreliable** link = &peer->HeldHead; *link;) {
    NetHeldUnreliable* e = *link;
    int i = 0;
    while (i < senders && newest[i].Sender != e->Sender) ++i;
    const bool known = i < senders;
    // With more senders than the table holds, the rest go in order unthinned.
    if (known ? Before(newest[i].Sequence, e->Sequence) : !crowded || int32_t(peer->NextExpected - e->Watermark) < 0) {
      link = &e->Next;
      continue;
    }
    *link = e->Next;
    if (known && e->Sequence != newest[i].Sequence) {
      FreeHeld(peer, e);
      continue;
    }
    --peer->HeldCount;
    peer->HeldBytes -= uint32_t(e->Length);
    e->Next = nullptr;
    *readyTail = e;
    readyTail = &e->Next;
  }
  // Delivery forwards on the host, which may drop other peers (never this
  // one, but look it up again all the same).
  const uint32_t serial = peer->Serial;
  while (NetHeldUnreliable* e = ready) {
    ready = e->Next;
    if ((peer = PeerBySerial(serial)) != nullptr)
      DeliverUnreliable(peer, e->Sequence, e->Sender, e->Addressee, e->Bytes(), e->Length);
    // Off the list and its counts already.
    e->~NetHeldUnreliable();
    ::operator delete(e);
  }
}

void NetSession::DeliverUnreliable(NetSessionPeer* peer, uint32_t sequence, DPID from, DPID to, const uint8_t* data,
                                   int length) {
  if (!UnreliableIsNew(peer, from, sequence)) return;
  NoteOrigin(peer->UnreliableLast, from, sequence);
  // Held messages of this sender that this one overtook are stale now.
  for (NetHeldUnreliable** link = &peer->HeldHead; *link;) {
    NetHeldUnreliable* e = *link;
    if (e->Sender == from && !Before(sequence, e->Sequence)) {
      *link = e->Next;
      FreeHeld(peer, e);
    } else {
      link = &e->Next;
    }
  }
  Deliver(peer, from, to, false, data, length);
}

void NetSession::Deliver(NetSessionPeer* peer, DPID from, DPID to, bool reliable, const uint8_t* data, int length) {
  if (Mode == NetMode_Host) {
    // A client speaks only for itself.
    from = peer->DPID;
  } else if (from == DPID_None || from == DPID_System || from == DPID_AllPlayers) {
    // No player has these ids: such a sender would pass for this layer's
    // own messages or for everyone.
    return;
  }
  QueueIncoming(from, to, data, length);
  if (Mode == NetMode_Host) SendToPeers(peer, from, to, reliable, data, length);
}

void NetSession::ProcessAck(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  NetHeader h;
  if (NetHeader_Read(datagram, length, &h)) Acknowledgement(peer, h, datagram + NetHeaderBytes, length - NetHeaderBytes);
}

void NetSession::Acknowledgement(NetSessionPeer* peer, const NetHeader& h, const uint8_t* payload, int payloadLength) {
  const uint32_t a = uint32_t(h.A);
  if (Before(peer->NextSendSequence, a)) return;
  const uint32_t now = Clock.NowMs();
  const bool baseMoves = Before(peer->SendBase, a);
  auto sample = [&](const NetSendSlot& slot) {
    if (slot.Retransmitted) return;
    const uint32_t rtt = now - slot.TimeSent;
    peer->SmoothedRtt = peer->SmoothedRtt == 0 ? rtt : (7 * peer->SmoothedRtt + rtt) / 8;
  };
  // Round-trip samples come only from fragments that reached the receiver
  // just now: the one it was waiting for, and those it names for the first
  // time while the base stays. The others may have sat in its window for
  // seconds behind a gap and would make every time-out the longest.
  bool waitedFor = true;
  while (Before(peer->SendBase, a)) {
    NetSendSlot& slot = peer->SendWindow[peer->SendBase % NetWindowSlots];
    if (slot.Datagram) {
      if (waitedFor) sample(slot);
      FreeDatagram(slot.Datagram);
    }
    waitedFor = false;
    ++peer->SendBase;
  }
  // A late acknowledgement may name a sequence whose slot a newer fragment
  // holds by now: free only the fragment it names.
  uint32_t newest = a;  // past the newest fragment the receiver names
  auto held = [&](uint32_t s) {
    newest = s + 1;
    NetSendSlot& slot = peer->SendWindow[s % NetWindowSlots];
    if (slot.Datagram && SequenceOf(slot.Datagram) == s) {
      if (!baseMoves) sample(slot);
      FreeDatagram(slot.Datagram);
    }
  };
  for (int k = 0; k < 32; ++k) {
    if (!(h.B >> k & 1)) continue;
    const uint32_t s = a + 1 + uint32_t(k);
    if (!Before(s, peer->NextSendSequence)) break;
    held(s);
  }
  if (h.Flags & NetAckFlag_Wide) {
    peer->WideAcks = true;
    const int bits = std::min(payloadLength, (NetWindowSlots - int(AckReach) + 7) / 8) * 8;
    for (int k = 0; k < bits; ++k) {
      if (!(payload[k / 8] >> (k % 8) & 1)) continue;
      const uint32_t s = a + AckReach + uint32_t(k);
      if (!Before(s, peer->NextSendSequence)) break;
      held(s);
    }
  }
  // The receiver is listening: a gap it shows whose last send would have
  // been acknowledged by now (with room for the round trip to vary) is
  // lost, and goes again at once rather than after a time-out grown to
  // 500 ms. Under steady loss the slowest gap holds the whole link back.
  // A receiver whose acknowledgements cover the window shows its gaps
  // anywhere before the newest fragment it holds; what lies past that may
  // still be on its way (a receiver kept off the processor acknowledges
  // late), and is left to the time-outs, which back off.
  const uint32_t rtt = peer->SmoothedRtt ? peer->SmoothedRtt : NoSampleTimeoutMs;
  const uint32_t lost = rtt + rtt / 2;
  uint32_t reach = peer->SendBase + AckReach;
  if (peer->WideAcks && Before(reach, newest)) reach = newest;
  for (uint32_t s = peer->SendBase; s != peer->NextSendSequence && Before(s, reach); ++s) {
    NetSendSlot& slot = peer->SendWindow[s % NetWindowSlots];
    if (slot.Datagram && Elapsed(now, slot.TimeSent) > int32_t(lost)) Resend(peer, slot, now);
  }
}

void NetSession::Resend(NetSessionPeer* peer, NetSendSlot& slot, uint32_t now) {
  SendRaw(peer, slot.Datagram, slot.Length);
  // A fragment an acknowledgement can name is at the head of the line:
  // every message behind it waits until it arrives. On a busy link under
  // loss some fragment there is nearly always lost three or four times
  // running, and each round costs a time-out or a round trip, which grow
  // long when either end is kept off the processor and answers only now
  // and then. Sent twice, a round is lost only when both copies are, and
  // the receiver drops the spare.
  if (Before(SequenceOf(slot.Datagram), peer->SendBase + AckReach)) SendRaw(peer, slot.Datagram, slot.Length);
  slot.TimeSent = now;
  slot.Retransmitted = true;
  peer->LastSendTime = now;
  ++Stats.Retransmissions;
}

// ----------------------------------------------------------------- upkeep

void NetSession::SendAcknowledgement(NetSessionPeer* peer) {
  auto held = [&](uint32_t s) {
    const NetReceiveSlot& slot = peer->ReceiveWindow[s % NetWindowSlots];
    return slot.Datagram && SequenceOf(slot.Datagram) == s;
  };
  uint32_t mask = 0;
  // Past the mask: while fragments are lost, what arrived beyond a gap would
  // otherwise be sent again and again until the gap fills.
  uint8_t wide[(NetWindowSlots - AckReach + 7) / 8] = {};
  int wideBytes = 0;
  // With nothing held past a gap (nearly always) both stay empty, and the
  // walk over the window is saved.
  if (peer->ReceiveHeld > 0) {
    for (int k = 0; k < 32; ++k)
      if (held(peer->NextExpected + 1 + uint32_t(k))) mask |= 1u << k;
    for (int k = 0; k < NetWindowSlots - int(AckReach); ++k) {
      if (!held(peer->NextExpected + AckReach + uint32_t(k))) continue;
      wide[k / 8] |= uint8_t(1u << (k % 8));
      wideBytes = k / 8 + 1;
    }
  }
  uint8_t datagram[NetHeaderBytes + sizeof wide];
  NetHeader h;
  h.Kind = NetKind_Ack;
  h.Flags = wideBytes ? NetAckFlag_Wide : 0;
  h.A = int32_t(peer->NextExpected);
  h.B = mask;
  NetHeader_Write(h, datagram);
  if (wideBytes) std::memcpy(datagram + NetHeaderBytes, wide, size_t(wideBytes));
  SendRaw(peer, datagram, NetHeaderBytes + wideBytes);
  peer->LastSendTime = Clock.NowMs();
  peer->AckPending = false;
}

void NetSession::ServicePeers() {
  const uint32_t now = Clock.NowMs();
  uint32_t serials[NetMaxPeers];
  const int n = SnapshotPeers(serials);
  for (int i = 0; i < n; ++i) {
    NetSessionPeer* peer = PeerBySerial(serials[i]);
    if (!peer) continue;
    if (Elapsed(now, peer->LastReceiveTime) > int32_t(NetTimeoutMs)) {
      Print("net: DPID %d timed out\n", peer->DPID);
      RemovePeer(PeerIndex(peer), true);
      continue;
    }
    if (peer->AckPending) SendAcknowledgement(peer);
    // What an acknowledgement can name (the oldest unacknowledged fragment
    // and the 32 after it) goes again on its time-out. Fragments further on
    // go again once on theirs, which mends most gaps there, and then wait at
    // least a second, twice as long each time: the receiver may well hold
    // them and cannot say so until the gaps before them fill, and sending
    // them all again every 500 ms behind a long gap floods the link.
    const uint32_t reach = peer->SendBase + AckReach;
    for (uint32_t s = peer->SendBase; s != peer->NextSendSequence; ++s) {
      NetSendSlot& slot = peer->SendWindow[s % NetWindowSlots];
      if (!slot.Datagram) continue;
      const bool nameable = Before(s, reach);
      uint32_t timeout = slot.Timeout;
      if (nameable && timeout > MaxTimeoutMs) timeout = MaxTimeoutMs;
      if (!nameable && slot.Retransmitted && timeout < FarMinTimeoutMs) timeout = FarMinTimeoutMs;
      if (Elapsed(now, slot.TimeSent) < int32_t(timeout)) continue;
      Resend(peer, slot, now);
      const uint32_t cap = nameable ? MaxTimeoutMs : FarMaxTimeoutMs;
      slot.Timeout = timeout * 2 > cap ? cap : timeout * 2;
    }
    while (NetBacklogEntry* e = peer->BacklogHead) {
      if ((peer->NextSendSequence - peer->SendBase) + uint32_t(e->Fragments) > NetWindowSlots) break;
      // Fragments that cannot be stored yet wait at the head for the next poll.
      if (!SendReliable(peer, e->Sender, e->Addressee, e->Bytes(), e->Length)) break;
      peer->BacklogHead = e->Next;
      if (!peer->BacklogHead) peer->BacklogTail = nullptr;
      peer->BacklogBytes -= uint32_t(e->Length);
      peer->BacklogFragments -= uint32_t(e->Fragments);
      ::operator delete(e);
    }
    if (Elapsed(now, peer->LastSendTime) > int32_t(NetKeepAliveMs))
      SendControl(peer, NetKind_KeepAlive, 0, 0, nullptr, 0);
  }
}

// ----------------------------------------------------- the game's session

// Made on first use and never destroyed, so a shutdown at exit still finds
// it.
static NetSession* GameSession;

void Net_UseGameSession(DatagramNetwork* network, NetClock* clock) {
  static PosixUdpNetwork* udp = new PosixUdpNetwork(0);
  static PlatformNetClock* tick = new PlatformNetClock;
  delete GameSession;
  GameSession = new NetSession(network ? *network : *udp, clock ? *clock : *tick, &LocalDPID);
}

NetSession& Net_GameSession() {
  if (!GameSession) Net_UseGameSession(nullptr, nullptr);
  return *GameSession;
}

void Net_SendToPeers(NetSessionPeer* except, DPID from, DPID to, int reliable, const void* data, int length) {
  Net_GameSession().SendToPeers(except, from, to, reliable != 0, data, length);
}
int Net_SendReliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length) {
  return Net_GameSession().SendReliable(peer, from, to, data, length) ? 0 : -1;
}
int Net_SendUnreliable(NetSessionPeer* peer, DPID from, DPID to, const void* data, int length) {
  return Net_GameSession().SendUnreliable(peer, from, to, data, length);
}
void Net_SendControl(NetSessionPeer* peer, int kind, int32_t a, uint32_t b, const void* payload, int length) {
  Net_GameSession().SendControl(peer, kind, a, b, payload, length);
}
void Net_SendRaw(NetSessionPeer* peer, const void* datagram, int length) {
  Net_GameSession().SendRaw(peer, datagram, length);
}
void Net_ReceiveDatagrams() { Net_GameSession().ReceiveDatagrams(); }
void Net_ProcessAck(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  Net_GameSession().ProcessAck(peer, datagram, length);
}
void Net_ReceiveReliable(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  Net_GameSession().ReceiveReliable(peer, datagram, length);
}
void Net_ReceiveUnreliable(NetSessionPeer* peer, const uint8_t* datagram, int length) {
  Net_GameSession().ReceiveUnreliable(peer, datagram, length);
}
void Net_Deliver(NetSessionPeer* peer, DPID from, DPID to, int reliable, const uint8_t* data, int length) {
  Net_GameSession().Deliver(peer, from, to, reliable != 0, data, length);
}
void Net_QueueIncoming(DPID from, DPID to, const void* data, int length) {
  Net_GameSession().QueueIncoming(from, to, data, length);
}
void Net_ServicePeers() { Net_GameSession().ServicePeers(); }
NetSessionPeer* Net_NewPeer(const NetAddress& address, DPID id) { return Net_GameSession().NewPeer(address, id); }
void Net_FreePeer(NetSessionPeer* peer) { Net_GameSession().FreePeer(peer); }
void Net_RemovePeer(int index, int notify) { Net_GameSession().RemovePeer(index, notify != 0); }
void Net_AnnouncePlayer(DPID id, const char* name) { Net_GameSession().AnnouncePlayer(id, name); }
