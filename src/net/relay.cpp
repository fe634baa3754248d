/*
 * Carries a game through a relay server: it resolves the relay's name, wraps session datagrams in
 * a small header and turns game codes into text and back. RelayUpkeep sends opens until the relay
 * confirms or refuses, then keeps sending them to hold the game; HandleRelayDatagram takes in the
 * answers and unwraps forwarded datagrams for the session. A name lookup can block, so the game
 * thread hands it to a helper thread and waits a limited time, while a probe runs wholly on a
 * thread of its own. Those threads are detached, so the state they share is locked and never
 * freed.
 */
#include "net/relay.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "kez/savegame.h"
#include "net/session.h"

char NetRelayServer[NetRelayNameChars + 1];

namespace {

constexpr uint8_t RelayMagic[4] = {'K', 'E', 'Z', 'R'};
// 32 characters, five bits each, without I, O, 0 and 1, which are easily confused. A character's
// place is its digit value, so a change of order changes the meaning of codes already given out.
constexpr char CodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int CodeDigits = 5;
constexpr uint32_t CodeMask = 0x1FFFFFF;  // 25 bits: five base-32 digits
constexpr size_t NameLookChars = 127;
constexpr auto GameThreadLookupLimit = std::chrono::milliseconds(100);
constexpr int ProbeAttempts = 3;
constexpr int ProbeWaitMs = 1000;

// Unsigned subtraction followed by a signed reading keeps this right when the clock wraps: now 5
// and then 0xFFFFFFFB give 10.
int32_t Elapsed(uint32_t now, uint32_t then) { return int32_t(now - then); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Runs fn(arg) on a detached thread; false when the thread cannot start.
bool StartDetached(void* (*fn)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attr, fn, arg) == 0;
  pthread_attr_destroy(&attr);
  // On true the thread has taken over arg; on false the caller still owns it and must free it.
  return ok;
}

// ------------------------------------------------------- name resolution

// A relay name taken apart: the host part and the port.
struct RelayName {
  std::string Host;
  uint16_t Port = NetRelayPort;
};

RelayName SplitRelayName(const char* name) {
  std::string text(name ? name : "", name ? strnlen(name, NameLookChars) : 0);
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  text = text.substr(first, last - first);
  RelayName out;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = text.substr(colon + 1);
    // At most five digits, so the conversion cannot overflow. An unusable port leaves the default:
    // "host:99999" gives "host" with NetRelayPort.
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos) {
      const long v = std::strtol(port.c_str(), nullptr, 10);
      if (v >= 1 && v <= 65535) out.Port = uint16_t(v);
    }
    // The text after the last colon is cut off even when it was no valid port.
    text.resize(colon);
  }
  out.Host = text;
  return out;
}

// What the resolver remembers for the whole run: the failure last
// announced, and the last answer a name server gave. Never destroyed, so a
// lookup still running at exit finds it.
struct ResolverMemory {
  std::mutex Lock;
  bool Announced = false;
  std::string AnnouncedHost;
  bool Cached = false;
  std::string CachedHost;
  uint32_t CachedIp = 0;
};

ResolverMemory& Memory() {
  static ResolverMemory* memory = new ResolverMemory;
  return *memory;
}

// Atomic, because lookup threads read it while another thread may set it.
std::atomic<bool (*)(const char*, uint32_t*)> LookupHook{nullptr};

bool SystemLookup(const char* host, uint32_t* ip) {
  addrinfo hints{};
  // IPv4 only, and only the first answer is used. The address is returned in host byte order, and
  // MeasureRelay turns it back with htonl.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  if (list->ai_addr && list->ai_addr->sa_family == AF_INET) {
    *ip = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    found = true;
  }
  freeaddrinfo(list);
  return found;
}

enum class Quick { Found, NotFound, AskNameServer };

// Names answered without a name server: a dotted address, an empty name,
// and names under the reserved domain "invalid", which name nothing and
// must never cause a query to leave the machine.
Quick QuickLookup(const std::string& host, uint32_t* ip) {
  if (host.empty()) return Quick::NotFound;
  if (NetIp_Parse(host.c_str(), ip)) return Quick::Found;
  std::string lower;
  for (char c : host) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // A closing dot only marks a full name, so "x.invalid." is treated like "x.invalid".
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  // The suffix includes its dot, so "x.invalid" matches and "xinvalid" does not.
  const std::string suffix = ".invalid";
  if (lower == "invalid" ||
      (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0))
    return Quick::NotFound;
  return Quick::AskNameServer;
}

bool NameServerLookup(const std::string& host, uint32_t* ip) {
  bool (*hook)(const char*, uint32_t*) = LookupHook.load();
  const bool found = hook ? hook(host.c_str(), ip) : SystemLookup(host.c_str(), ip);
  if (found) {
    ResolverMemory& m = Memory();
    std::lock_guard<std::mutex> lock(m.Lock);
    // One name is remembered, the latest found. A lookup that ends after BoundedLookup stopped
    // waiting still gets here, so the next try can be answered from the cache.
    m.Cached = true;
    m.CachedHost = host;
    m.CachedIp = *ip;
  }
  return found;
}

// A lookup handed to a thread, shared by it and the caller that may stop
// waiting for it.
struct LookupJob {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Found = false;
  uint32_t Ip = 0;
  std::string Host;
};

void* LookupThread(void* arg) {
  // The handle is a shared pointer on the heap, because a thread takes only a plain pointer. The
  // thread moves it out and deletes the handle, and the job then lives until both sides have let
  // go.
  auto* handle = static_cast<std::shared_ptr<LookupJob>*>(arg);
  std::shared_ptr<LookupJob> job = std::move(*handle);
  delete handle;
  pthread_setname_np(pthread_self(), "relaylookup");
  uint32_t ip = 0;
  // Run without the job's lock, because the waiting side must get that lock back to stop waiting
  // when its time is up.
  const bool found = NameServerLookup(job->Host, &ip);
  {
    std::lock_guard<std::mutex> lock(job->Lock);
    job->Finished = true;
    job->Found = found;
    job->Ip = ip;
  }
  job->Done.notify_all();
  return nullptr;
}

// The game thread's lookup: at most 100 ms for a fresh answer, then the
// last answer this name had, if any.
bool BoundedLookup(const std::string& host, uint32_t* ip) {
  auto job = std::make_shared<LookupJob>();
  job->Host = host;
  auto* handle = new (std::nothrow) std::shared_ptr<LookupJob>(job);
  if (!handle) return false;
  if (!StartDetached(LookupThread, handle)) {
    delete handle;
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(job->Lock);
    // The test of Finished covers a thread that ends before the wait begins, as well as a wake
    // without cause. A lookup that finished in time with a failure is returned as one; the cache
    // is used only after a timeout.
    if (job->Done.wait_for(lock, GameThreadLookupLimit, [&] { return job->Finished; })) {
      *ip = job->Ip;
      return job->Found;
    }
  }
  ResolverMemory& m = Memory();
  std::lock_guard<std::mutex> lock(m.Lock);
  if (!m.Cached || m.CachedHost != host) return false;
  *ip = m.CachedIp;
  return true;
}

// True when this failure is to be announced: not while the same name keeps
// failing.
bool AnnounceFailure(const std::string& host) {
  ResolverMemory& m = Memory();
  std::lock_guard<std::mutex> lock(m.Lock);
  // A different name is announced at once. The same name is announced again only after
  // ForgetFailure has noted a success in between.
  if (m.Announced && m.AnnouncedHost == host) return false;
  m.Announced = true;
  m.AnnouncedHost = host;
  return true;
}

void ForgetFailure(const std::string& host) {
  ResolverMemory& m = Memory();
  std::lock_guard<std::mutex> lock(m.Lock);
  if (m.Announced && m.AnnouncedHost == host) m.Announced = false;
}

// Resolves a relay name; on a failure to announce, print gets the line.
template <class Print>
bool Resolve(const char* name, NetAddress* out, bool bounded, Print print) {
  const RelayName parts = SplitRelayName(name);
  uint32_t ip = 0;
  bool found;
  switch (QuickLookup(parts.Host, &ip)) {
    case Quick::Found:
      found = true;
      break;
    case Quick::NotFound:
      found = false;
      break;
    default:
      // The game thread asks for the bounded form; the probe thread can afford to wait and calls
      // the name server directly.
      found = bounded ? BoundedLookup(parts.Host, &ip) : NameServerLookup(parts.Host, &ip);
      break;
  }
  if (!found) {
    if (AnnounceFailure(parts.Host)) print(parts.Host.c_str());
    return false;
  }
  ForgetFailure(parts.Host);
  *out = {ip, parts.Port};
  return true;
}

void PrintToStderr(const char* host) { std::fprintf(stderr, "net: cannot resolve relay '%s'\n", host); }

// ----------------------------------------------------------------- probe

// What the probe threads share with the game thread. Made on the first
// probe and never destroyed, so a thread that ends while the program exits
// still finds its lock.
struct ProbeShared {
  std::mutex Lock;
  // Goes up with each call of Net_StartRelayProbe. A thread whose request has an older number must
  // not store its result.
  uint32_t Generation = 0;
  int Status = 0;
  int Milliseconds = 0;
  // Threads still at work, including those whose result will be thrown away.
  int Running = 0;
};

ProbeShared* Probe;

struct ProbeRequest {
  uint32_t Generation;
  char Name[NetRelayNameChars + 1];
};

int MillisecondsSince(std::chrono::steady_clock::time_point then) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then).count());
}

// Up to three probes, each given 1000 ms: 2 and the answer time, or 3.
int MeasureRelay(const NetAddress& relay, uint32_t generation, int* milliseconds) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 3;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(relay.Port);
  to.sin_addr.s_addr = htonl(relay.Ip);
  int status = 3;
  for (int attempt = 0; attempt < ProbeAttempts && status == 3; ++attempt) {
    // Ties an answer to one attempt of one probe: generation 3, attempt 1 sends 49. A late answer
    // to attempt 0 carries 48 and is passed over, so it is not timed against the wrong send.
    const uint32_t value = generation * 16 + uint32_t(attempt);
    uint8_t probe[NetRelayHeaderBytes];
    NetRelay_WriteHeader(RelayKind_Probe, value, probe);
    const auto sent = std::chrono::steady_clock::now();
    sendto(fd, probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // The time left is worked out afresh each round, so stray datagrams and interrupted waits
    // cannot stretch an attempt beyond its 1000 ms.
    for (int left; status == 3 && (left = ProbeWaitMs - MillisecondsSince(sent)) > 0;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, left);
      // An interrupted poll is tried again; another error ends this attempt and the next one
      // begins.
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      uint8_t answer[64];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      // The socket does not block, so if poll reported data that can't be read after all, this
      // fails and the wait goes on.
      if (n < 0) continue;
      // Only the relay's own answer counts, not a datagram from elsewhere.
      if (ntohl(from.sin_addr.s_addr) != relay.Ip || ntohs(from.sin_port) != relay.Port) continue;
      NetRelayHeader h;
      if (NetRelay_ReadHeader(answer, int(n), &h) && h.Kind == RelayKind_ProbeAnswer && h.Value == value) {
        status = 2;
        *milliseconds = MillisecondsSince(sent);
      }
    }
  }
  close(fd);
  return status;
}

void* ProbeThread(void* arg) {
  ProbeRequest request = *static_cast<ProbeRequest*>(arg);
  delete static_cast<ProbeRequest*>(arg);
  pthread_setname_np(pthread_self(), "relayprobe");
  NetAddress relay;
  // 4 means the name could not be resolved; MeasureRelay replaces it with 2 or 3 once there is an
  // address to ask.
  int status = 4, milliseconds = 0;
  if (Resolve(request.Name, &relay, false, PrintToStderr)) status = MeasureRelay(relay, request.Generation, &milliseconds);
  if (status != 2) milliseconds = 0;
  std::lock_guard<std::mutex> lock(Probe->Lock);
  // A newer probe started meanwhile: this result is stale.
  if (Probe->Generation == request.Generation) {
    Probe->Status = status;
    Probe->Milliseconds = milliseconds;
  }
  // Done for stale probes too, since Running counts threads and not results.
  --Probe->Running;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- datagrams

void NetRelay_WriteHeader(uint8_t kind, uint32_t value, uint8_t* out) {
  SaveWriter w(out, NetRelayHeaderBytes);
  w.Raw(RelayMagic, 4);
  w.U8(kind);
  w.U8(NetRelayVersion);
  // Two zero bytes that NetRelay_ReadHeader skips; they keep the value at offset 8.
  w.U16(0);
  w.U32(value);
}

bool NetRelay_ReadHeader(const uint8_t* datagram, int length, NetRelayHeader* h) {
  if (length < NetRelayHeaderBytes) return false;
  SaveReader r(datagram, NetRelayHeaderBytes);
  uint8_t magic[4];
  r.Raw(magic, 4);
  h->Kind = r.U8();
  h->Version = r.U8();
  r.Skip(2);
  h->Value = r.U32();
  // The fields of h are filled before the mark is checked, so they may be used only when this
  // returns true. The version is handed to the caller and not judged here.
  return r.Ok() && std::memcmp(magic, RelayMagic, 4) == 0;
}

// ------------------------------------------------------------ names, codes

void Net_SetRelayServer(const char* name) {
  std::strncpy(NetRelayServer, name ? name : "", NetRelayNameChars);
  // strncpy leaves no end mark when the name fills the space, so it is set here.
  NetRelayServer[NetRelayNameChars] = 0;
}

// A name made up only of blanks counts as none.
bool Net_RelayConfigured() { return NetRelayServer[std::strspn(NetRelayServer, " \t")] != 0; }

int Net_ResolveRelay(const char* name, NetAddress* out) {
  return Resolve(name, out, true,
                 [](const char* host) { Net_GameSession().Print("net: cannot resolve relay '%s'\n", host); })
             ? 1
             : 0;
}

bool NetSession::ResolveRelay(NetAddress* out) {
  return Resolve(NetRelayServer, out, true, [this](const char* host) { Print("net: cannot resolve relay '%s'\n", host); });
}

uint32_t Net_GameCodeFromText(const char* text) {
  if (!text) return 0;
  uint32_t value = 0;
  int digits = 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (IsBlank(c) || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const char* at = std::strchr(CodeAlphabet, c);
    // Fails on a character outside the alphabet and on a sixth digit, so value holds at most 25
    // bits.
    if (!at || ++digits > CodeDigits) return 0;
    value = value * 32 + uint32_t(at - CodeAlphabet);
  }
  // Codes start at 1 so that 0 can mean "no code": "AAAAA" is 1 and "AAAAB" is 2.
  return digits == CodeDigits ? value + 1 : 0;
}

void Net_GameCodeToText(uint32_t code, char out[6]) {
  // Takes off the 1 that Net_GameCodeFromText adds. Code 34 becomes 33, which is 1*32 + 1, so the
  // text is "AAABB".
  uint32_t v = (code - 1) & CodeMask;
  for (int i = CodeDigits - 1; i >= 0; --i, v >>= 5) out[i] = CodeAlphabet[v & 31];
  out[CodeDigits] = 0;
}

const char* Net_RelayErrorString(int code) {
  switch (code) {
    case RelayError_NoGame:
      return "no game with that code";
    case RelayError_GameFull:
      return "that game is full";
    case RelayError_NoRooms:
      return "the relay has no free rooms";
    case RelayError_Version:
      return "the relay runs a different version";
    case RelayError_NoAnswer:
      return "no answer from the relay server";
    case RelayError_HostSilent:
      return "the host did not answer";
    default:
      return "unknown relay error";
  }
}

const char* Net_LastRelayErrorText() {
  const int32_t error = Net_GameSession().LastRelayError;
  return error ? Net_RelayErrorString(error) : nullptr;
}

int Net_GetGameCodeText(char* buffer) { return Net_GameSession().GameCodeText(buffer) ? 1 : 0; }

// ------------------------------------------------------ the session's side

bool NetSession::GameCodeText(char out[6]) const {
  // The code is given out only once it is known to work: the relay has confirmed the game, or this
  // side has joined it.
  if (!RelayInUse || GameCode == 0 || !(RelayConfirmed || NetJoinState == NetJoin_Connected)) return false;
  Net_GameCodeToText(GameCode, out);
  return true;
}

bool NetSession::SendToRelay(int kind, uint32_t value, const void* payload, int length) {
  if (!GameSocket || length < 0 || length > NetRelayMaxPayload) return false;
  uint8_t datagram[NetRelayMaxDatagram];
  NetRelay_WriteHeader(uint8_t(kind), value, datagram);
  if (length) std::memcpy(datagram + NetRelayHeaderBytes, payload, size_t(length));
  GameSocket->SendTo(RelayAddress, datagram, size_t(NetRelayHeaderBytes + length));
  // Noted for every kind of datagram, so ordinary game traffic puts off the next open in
  // RelayUpkeep.
  RelayLastSendTime = Clock.NowMs();
  return true;
}

bool NetSession::RelaySend(const NetAddress& to, const void* datagram, int length) {
  // A host names the player the datagram is for, whose number it keeps in the port; a client names
  // the game by its code.
  return SendToRelay(RelayKind_Forward, Mode == NetMode_Host ? to.Port : GameCode, datagram, length);
}

int NetSession::HandleRelayDatagram(uint8_t* datagram, int* length, NetAddress* from) {
  NetRelayHeader h;
  if (!NetRelay_ReadHeader(datagram, *length, &h)) return 0;
  RelayAnswered = true;
  switch (h.Kind) {
    case RelayKind_GameOpen: {
      // Only a host opens a game, and only under a code its players can
      // type back.
      if (Mode != NetMode_Host || h.Value < 1 || h.Value > NetMaxGameCode) return 0;
      // Compared before GameCode is overwritten, so repeated confirmations of the same code are
      // not printed again.
      if (!RelayConfirmed || GameCode != h.Value) {
        char code[6];
        Net_GameCodeToText(h.Value, code);
        Print("net: internet game open, code %s\n", code);
      }
      GameCode = h.Value;
      LastRelayError = 0;
      RelayConfirmed = true;
      return 0;
    }
    case RelayKind_Forward: {
      const int inner = *length - NetRelayHeaderBytes;
      // What the relay forwards must stand as a session datagram by itself.
      NetHeader session;
      if (!NetHeader_Read(datagram + NetRelayHeaderBytes, inner, &session)) return 0;
      // The session datagram is moved to the front of the same buffer. Source and target overlap,
      // so memcpy would not do.
      std::memmove(datagram, datagram + NetRelayHeaderBytes, size_t(inner));
      *length = inner;
      *from = {0, Mode == NetMode_Host ? uint16_t(h.Value & 0xFFFF) : uint16_t(0)};
      return 1;
    }
    case RelayKind_Error: {
      // A code this side does not know still counts as a refusal, never as
      // "no error" or as one of the session's own.
      const int32_t code = h.Value >= 1 && h.Value <= 4 ? int32_t(h.Value) : RelayError_Unknown;
      // A refusal that repeats is printed once.
      if (code != LastRelayError) Print("net: relay: %s\n", Net_RelayErrorString(code));
      LastRelayError = code;
      // A client still waiting to join fails now instead of waiting for its time to run out.
      if (Mode == NetMode_Client && NetJoinState == NetJoin_Waiting) NetJoinState = NetJoin_Failed;
      return 0;
    }
    default:
      return 0;
  }
}

void NetSession::RelayUpkeep() {
  if (!RelayConfirmed) {
    // The relay refused the game: no more opens.
    if (LastRelayError > 0) return;
    // The error set here makes the test fail next time, so the line is printed once. A later
    // GameOpen clears the error.
    if (LastRelayError == 0 && RelayMisses >= NetRelayMissLimit) {
      Print("net: no answer from relay %s\n", NetRelayServer);
      LastRelayError = RelayError_NoAnswer;
    }
  }
  const uint32_t every = RelayConfirmed ? NetRelayHoldMs : NetRelayOpenMs;
  if (Elapsed(Clock.NowMs(), RelayLastSendTime) < int32_t(every)) return;
  // The same datagram asks for the game and later keeps it open; only the interval differs.
  SendToRelay(RelayKind_Open, GameCode, nullptr, 0);
  if (!RelayConfirmed) ++RelayMisses;
}

void Net_SendToRelay(int kind, uint32_t value, const void* payload, int length) {
  Net_GameSession().SendToRelay(kind, value, payload, length);
}

int Net_HandleRelayDatagram(uint8_t* datagram, int* length, NetAddress* from) {
  return Net_GameSession().HandleRelayDatagram(datagram, length, from);
}

// ------------------------------------------------------------------- probe

void Net_StartRelayProbe(const char* name, int repeat) {
  const char* text = name ? name : "";
  while (IsBlank(*text)) ++text;
  // Made before the first probe thread starts, so the threads can read the pointer without a lock.
  if (!Probe) Probe = new (std::nothrow) ProbeShared;
  if (!Probe) return;
  uint32_t generation;
  {
    std::lock_guard<std::mutex> lock(Probe->Lock);
    // Makes probes still running stale. An empty name does only this and sets the status to 0, so
    // it serves to cancel. With repeat set, the last result stays on show until the new one
    // arrives.
    generation = ++Probe->Generation;
    if (!*text)
      Probe->Status = 0;
    else if (!repeat)
      Probe->Status = 1;
    // Counted before the thread exists, so its own decrement cannot come first.
    if (*text) ++Probe->Running;
  }
  if (!*text) return;
  ProbeRequest* request = new (std::nothrow) ProbeRequest{generation, {}};
  if (request) std::snprintf(request->Name, sizeof request->Name, "%.*s", NetRelayNameChars, text);
  // From here the thread owns the request and deletes it. Otherwise it is freed below and the
  // count is taken back.
  if (request && StartDetached(ProbeThread, request)) return;
  delete request;
  std::lock_guard<std::mutex> lock(Probe->Lock);
  --Probe->Running;
  // A probe started meanwhile keeps its own status.
  if (Probe->Generation == generation) {
    Probe->Status = 3;
    Probe->Milliseconds = 0;
  }
}

int Net_GetRelayProbeStatus(int* milliseconds) {
  // 0 means no probe, 1 under way, 2 answered, 3 no answer and 4 a name that could not be
  // resolved. The time is of use only with 2.
  int status = 0, ms = 0;
  if (Probe) {
    std::lock_guard<std::mutex> lock(Probe->Lock);
    status = Probe->Status;
    ms = Probe->Milliseconds;
  }
  if (milliseconds) *milliseconds = ms;
  return status;
}

int Net_RelayProbesRunning() {
  if (!Probe) return 0;
  std::lock_guard<std::mutex> lock(Probe->Lock);
  return Probe->Running;
}

void Net_SetRelayLookup(bool (*lookup)(const char* host, uint32_t* ip)) { LookupHook.store(lookup); }

void Net_ResetRelayLookup() {
  LookupHook.store(nullptr);
  ResolverMemory& m = Memory();
  std::lock_guard<std::mutex> lock(m.Lock);
  // The cache goes as well as the hook, so an answer the hook gave cannot turn up in a later
  // lookup.
  m.Announced = m.Cached = false;
  m.AnnouncedHost.clear();
  m.CachedHost.clear();
}
