// kez_xkeys: plays a script of key presses and pointer moves into the X
// display named by DISPLAY through the XTest extension, as a person at the
// keyboard would make them. The game sees them through its windowing
// library like any other input; nothing in the game knows about the test.
//
//   kez_xkeys STEP...
//     focus NAME     wait up to 60 s for a window titled NAME, put the pointer
//                    in its middle and give it the keyboard focus
//     hold KEY MS    press KEY (an X key name: Left, Up, Return, Print ...),
//                    keep it down for MS milliseconds, release it
//     down KEY, up KEY
//     wait MS
//     move DX DY     move the pointer by DX, DY pixels
//     type TEXT      type TEXT's printable ASCII characters, each one's key
//                    pressed and released, with Shift held where the
//                    character needs it
//     await FILE TEXT MS
//                    wait up to MS milliseconds for a line of FILE that
//                    begins with TEXT, looking only past the line the last
//                    await on FILE matched, so that a script follows a log
//                    as it grows
//
//   kez_xkeys -      reads a step a line from its input, the step's words
//                    separated by tabs, and answers each line with a line
//                    holding the step's status (below), so that one client
//                    keeps the keys it holds down from one step to the next
//
// Exit status 0 when every step ran, 2 on a bad script, 3 without a display,
// the XTest extension or the window, 4 when an await ran out of time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <iostream>
#include <string>
#include <vector>

namespace {

void SleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

// Windows come and go while the game starts (a mode change makes a new
// one): a request about a window that has gone fails with an X error, which
// by default ends the program. The search skips such a window instead, and
// focusing tries again.
int LastXError = 0;
int NoteXError(Display*, XErrorEvent* e) {
  LastXError = e->error_code;
  return 0;
}

bool TitleIs(Display* d, Window w, const char* name) {
  char* title = nullptr;
  bool same = XFetchName(d, w, &title) && title && std::strcmp(title, name) == 0;
  if (title) XFree(title);
  return same;
}

// The first viewable window titled name, searched depth first from w.
Window FindWindow(Display* d, Window w, const char* name) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && TitleIs(d, w, name)) return w;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(d, children[i], name);
  if (children) XFree(children);
  return found;
}

bool Focus(Display* d, const char* name) {
  for (int tries = 0; tries < 600; ++tries) {
    LastXError = 0;
    if (Window w = FindWindow(d, DefaultRootWindow(d), name)) {
      XWindowAttributes a;
      int x = 0, y = 0;
      Window child;
      if (XGetWindowAttributes(d, w, &a) &&
          XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child)) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        if (!LastXError) return true;
      }
    }
    SleepMs(100);
  }
  std::fprintf(stderr, "kez_xkeys: no window titled \"%s\"\n", name);
  return false;
}

bool Key(Display* d, const char* name, bool down) {
  KeySym sym = XStringToKeysym(name);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (!code) {
    std::fprintf(stderr, "kez_xkeys: unknown key \"%s\"\n", name);
    return false;
  }
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
  return true;
}

// A key press as a typist makes it: short, with a pause after it, both
// well under any key repeat.
constexpr long TypeHoldMs = 40, TypeGapMs = 40;

bool TypeChar(Display* d, char c) {
  if (c < 0x20 || c > 0x7e) {
    std::fprintf(stderr, "kez_xkeys: cannot type character %d\n", int(c));
    return false;
  }
  // Printable ASCII characters are their own key symbols.
  const KeySym sym = KeySym(c);
  const KeyCode code = XKeysymToKeycode(d, sym);
  if (!code) {
    std::fprintf(stderr, "kez_xkeys: no key types '%c'\n", c);
    return false;
  }
  int perCode = 0;
  KeySym* syms = XGetKeyboardMapping(d, code, 1, &perCode);
  const bool shifted = syms && perCode > 1 && syms[0] != sym && syms[1] == sym;
  if (syms) XFree(syms);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XSync(d, False);
  SleepMs(TypeHoldMs);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XSync(d, False);
  SleepMs(TypeGapMs);
  return true;
}

// Lines of each awaited file already matched, by file name.
std::map<std::string, size_t> AwaitedLines;

bool Await(const std::string& file, const std::string& text, long ms) {
  size_t& matched = AwaitedLines[file];
  for (long waited = 0;; waited += 20) {
    std::ifstream in(file);
    std::string line;
    // A line still being written (no line feed yet) waits for the next look.
    for (size_t n = 0; std::getline(in, line) && !in.eof(); ++n)
      if (n >= matched && line.rfind(text, 0) == 0) {
        matched = n + 1;
        return true;
      }
    if (waited >= ms) break;
    SleepMs(20);
  }
  std::fprintf(stderr, "kez_xkeys: no line \"%s...\" in %s after %ld ms\n", text.c_str(), file.c_str(), ms);
  return false;
}

bool Number(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !*text || *end) return false;
  *out = v;
  return true;
}

// Runs the steps of args; the status as the exit status has it.
int RunSteps(Display* d, const std::vector<std::string>& args) {
  const int argc = int(args.size());
  auto argv = [&](int k) { return args[size_t(k)].c_str(); };
  int status = 0;
  for (int i = 0; i < argc && status == 0;) {
    const std::string step = argv(i);
    auto arg = [&](int k) -> const char* { return i + k < argc ? argv(i + k) : nullptr; };
    long a = 0, b = 0;
    if (step == "focus" && arg(1)) {
      if (!Focus(d, arg(1))) status = 3;
      i += 2;
    } else if (step == "hold" && arg(1) && arg(2) && Number(arg(2), &a)) {
      if (!Key(d, arg(1), true)) status = 2;
      SleepMs(a);
      if (status == 0 && !Key(d, arg(1), false)) status = 2;
      i += 3;
    } else if ((step == "down" || step == "up") && arg(1)) {
      if (!Key(d, arg(1), step == "down")) status = 2;
      i += 2;
    } else if (step == "wait" && arg(1) && Number(arg(1), &a)) {
      SleepMs(a);
      i += 2;
    } else if (step == "move" && arg(1) && arg(2) && Number(arg(1), &a) && Number(arg(2), &b)) {
      XTestFakeRelativeMotionEvent(d, int(a), int(b), CurrentTime);
      XSync(d, False);
      i += 3;
    } else if (step == "type" && arg(1)) {
      for (const char* c = arg(1); *c && status == 0; ++c)
        if (!TypeChar(d, *c)) status = 2;
      i += 2;
    } else if (step == "await" && arg(1) && arg(2) && arg(3) && Number(arg(3), &a)) {
      if (!Await(arg(1), arg(2), a)) status = 4;
      i += 4;
    } else {
      std::fprintf(stderr, "kez_xkeys: bad step \"%s\"\n", step.c_str());
      status = 2;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "kez_xkeys: cannot open the display\n");
    return 3;
  }
  XSetErrorHandler(NoteXError);
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "kez_xkeys: the display has no XTest extension\n");
    return 3;
  }
  int status = 0;
  if (argc == 2 && std::string(argv[1]) == "-") {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::vector<std::string> words;
      for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        words.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      status = RunSteps(d, words);
      std::cout << status << std::endl;
    }
  } else {
    status = RunSteps(d, std::vector<std::string>(argv + 1, argv + argc));
  }
  XCloseDisplay(d);
  return status;
}
