/*
 * Types out message lines one at a time and slides their block in and out of view. AddMessage
 * wraps a text and either starts a line or queues it; when a TeletypeDaemon reaches the line's
 * full width it calls LineFinished, which starts the next queued line or, with none left, the
 * countdown that hides the block. TrimLines, run before each drawing, ages the finished lines and
 * lowers VisibleCount, from which the scroll target follows. Lines are reference counted: the
 * queue holds one reference for each entry and each teletype its own.
 */
#include "frontend/teletype.h"

#include <algorithm>

#include "frontend/console.h"
#include "frontend/profiles.h"
#include "platform/frametimer.h"
#include "win95/scstring.h"

int TextReportGadget::VisibleCount;

namespace {

constexpr Fixed TypingSpeed = 12288;  // pixels a second
constexpr int TypingSound = 56;
constexpr int CursorWidth = 10;
constexpr Fixed FlashSpeed = 4 * ONE_FIXED;
constexpr Fixed LifetimeSpeed = ONE_FIXED;

// A block cursor a line high at (x, y), clipped, white with alpha / 256.
void DrawBlockCursor(int x, int y, const ScreenRect& clip, int alpha) {
  const ScreenRect block = Gadget_Intersect({x, y, x + CursorWidth, y + Gadget_LineHeight()}, clip);
  // A full alpha of 65536 gives 256, one more than a colour byte holds, hence the clamp.
  if (!Gadget_IsEmpty(block)) GadgetCalls.Fill(block, 255, 255, 255, std::clamp(alpha / 256, 0, 255));
}

}  // namespace

// ------------------------------------------------------------ teletypes

TeletypeDaemon::TeletypeDaemon(TeletypeGadget* owner, Fixed lineWidth)
    : Daemon(true), gadget(owner), width(lineWidth) {}

TeletypeDaemon::~TeletypeDaemon() {
  if (soundHandle != -1) GadgetCalls.HaltSound(soundHandle);
}

void TeletypeDaemon::Activity() {
  // The speed is a plain integer, so its product with the Fixed step stays Fixed; a 300-pixel line
  // takes about 0.024 seconds.
  revealed += Step * TypingSpeed;
  if (revealed < width) return;
  // Cut back to the exact width, so the cursor stands right at the end of the text.
  revealed = width;
  finished = true;
  Stop();
  if (soundHandle != -1) {
    GadgetCalls.HaltSound(soundHandle);
    // Marks the sound as halted, so the destructor does not halt the same handle again.
    soundHandle = -1;
  }
  gadget->Report()->LineFinished();
}

TeletypeGadget::TeletypeGadget(TextReportGadget* owner, SCString* text) : report(owner), line(text) {
  line->AddRef();
  // The daemon has to exist before the sound starts, because the sound's handle is stored in it.
  daemon = new TeletypeDaemon(this, line->Extent(GadgetFontIndex).width * ONE_FIXED);
  GadgetCalls.StartSound(TypingSound, "el", &daemon->soundHandle);
}

TeletypeGadget::~TeletypeGadget() {
  delete daemon;
  line->Release();
}

void TeletypeGadget::Render(const ScreenPos& position, const ScreenRect& clip, int alpha) {
  // The clip's right edge stands where the typing has got to.
  const int r = Revealed();
  ScreenRect revealedClip = clip;
  // Counted from the clip's left edge, where the text is expected to start: with a clip from 100
  // to 400 and 120 pixels revealed, the right edge moves to 220.
  if (r < clip.x1 - clip.x0) revealedClip.x1 = clip.x0 + r;
  if (IndexedFont* font = Gadget_Font()) font->RenderString(position, revealedClip, alpha, line);
  // Takes the full clip, since the narrowed one ends just where the cursor begins.
  if (!Finished()) DrawBlockCursor(position.x + r, position.y, clip, alpha);
}

// ------------------------------------------------------- report daemons

TextReportDaemon_Disappear::TextReportDaemon_Disappear(TextReportGadget* owner, Fixed period)
    : PulsingTriggerDaemon(true, period), report(owner) {}

void TextReportDaemon_Disappear::Triggered() { report->ForgetLines(); }

// ---------------------------------------------------------------- report

Fixed TextReportGadget::MessagePeriod() {
  const Fixed fiveSeconds = 5 * ONE_FIXED;
  return MessageTimeout >= 0 && MessageTimeout <= 2 ? fiveSeconds << MessageTimeout : fiveSeconds;
}

TextReportGadget::TextReportGadget()
    : flash(new CheesyDaemon_Flash(0, 1, FlashSpeed, true)),
      lifetime(new CheesyDaemon_Lifetime(1, 0, LifetimeSpeed)),
      scroll(new TextReportDaemon_Scroll(-TextReportRows * Gadget_LineHeight(), -TextReportRows * Gadget_LineHeight())),
      disappear(new TextReportDaemon_Disappear(this, MessagePeriod())) {}

TextReportGadget::~TextReportGadget() {
  for (List_Iterator_Forward<TeletypeGadget*> it(&shownLines); !it.Done(); it.Next()) delete *it;
  shownLines.Empty();
  ReleasePendingLines();
  lineTimers.Empty();
  delete disappear;
  delete scroll;
  delete lifetime;
  delete flash;
  VisibleCount = 0;
}

void TextReportGadget::RecomputeScrollTarget() {
  // With n lines visible the bottom n rows of the block hang down from the top.
  const int h = Gadget_LineHeight();
  // With 3 of 20 rows visible and a line height of 12 the target is -204, which leaves the bottom
  // 36 pixels on screen.
  scroll->SetTarget(Console_HasFocus() ? 0 : h * (VisibleCount - TextReportRows));
}

void TextReportGadget::AddMessage(SCString* message) {
  if (!message) return;
  List<SCString*>* lines;
  if (IndexedFont* font = Gadget_Font()) {
    lines = message->WordWrap(font, GadgetColumnWidth, GadgetColumnWidth);
  } else {
    lines = new List<SCString*>;
    // Matches the wrapped case: either way the loop below owns one reference per line and must
    // release it or pass it to the queue.
    message->AddRef();
    lines->AddTail(message);
  }
  for (List_Iterator_Forward<SCString*> it(lines); !it.Done(); it.Next()) {
    SCString* line = *it;
    // A finished newest line means the queue is empty, as LineFinished starts a waiting line at
    // once; typing this one directly therefore keeps the order.
    if (shownLines.Count() == 0 || shownLines.At(shownLines.Count() - 1)->Finished()) {
      AddLine(line);
      line->Release();
    } else {
      pendingLines.AddTail(line);
      // A flood of lines (a chat flood, a long listing) keeps only the newest waiting.
      if (pendingLines.Count() > MaxPendingLines) {
        SCString* oldest = pendingLines.First();
        pendingLines.Remove(oldest);
        oldest->Release();
        // The dropped line was counted when it was queued. The count may be zero here, because
        // ForgetLines resets it but leaves the queue alone.
        if (VisibleCount > 0) --VisibleCount;
      }
    }
    ++VisibleCount;
  }
  delete lines;
  RecomputeScrollTarget();
  // New text must not be hidden by a countdown already running; LineFinished starts it again once
  // the queue is empty.
  disappear->Stop();
}

void TextReportGadget::AddLine(SCString* line) {
  shownLines.AddTail(new TeletypeGadget(this, line));
  // When a finishing line led here it is now next to last, so with 20 rows the deleted head is not
  // the teletype whose Activity is still running.
  if (shownLines.Count() > TextReportRows) {
    TeletypeGadget* oldest = shownLines.First();
    shownLines.Remove(oldest);
    delete oldest;
  }
  RecomputeScrollTarget();
  disappear->Stop();
}

void TextReportGadget::LineFinished() {
  if (pendingLines.Count() != 0) {
    SCString* next = pendingLines.First();
    pendingLines.Remove(next);
    AddLine(next);
    // Drops the queue's reference only after the new teletype has taken its own.
    next->Release();
  } else {
    disappear->SetCountdown(MessagePeriod());
    disappear->Start();
    lifetime->SetValue(1);
  }
  // Added for each finished line, whether or not another follows, so a line's time starts when its
  // typing ends and the list runs from oldest to newest.
  lineTimers.AddTail(MessagePeriod());
}

void TextReportGadget::TrimLines() {
  // Lines beyond the block's rows give up their time early: with 23 visible, up to three timers
  // are removed from the front.
  while (VisibleCount > TextReportRows) {
    if (lineTimers.Count() != 0) lineTimers.Remove(lineTimers.First());
    --VisibleCount;
  }
  int expired = 0;
  for (List_Iterator_Forward<Fixed> it(&lineTimers); !it.Done(); it.Next()) {
    *it -= UnscaledFrameTime;
    // Only counted here and removed below, so the list does not change while it is being walked.
    expired += *it <= 0;
  }
  // Timers that ran out are interchangeable by value, so each goes by its value.
  for (; expired > 0; --expired) {
    Fixed gone = 0;
    for (ConstList_Iterator_Forward<Fixed> it(&lineTimers); !it.Done(); it.Next())
      if (*it <= 0) {
        gone = *it;
        break;
      }
    lineTimers.Remove(gone);
    if (VisibleCount > 0) --VisibleCount;
    RecomputeScrollTarget();
  }
}

ScreenPos TextReportGadget::Origin(const ScreenRect& clip) const {
  return {(clip.x1 - clip.x0 - GadgetColumnWidth) / 2, scroll->Value()};
}

ScreenPos TextReportGadget::Size() const { return {GadgetColumnWidth, TextReportRows * Gadget_LineHeight()}; }

void TextReportGadget::ShowNow() {
  scroll->SetTarget(0);
  disappear->Stop();
}

void TextReportGadget::ForgetLines() {
  VisibleCount = 0;
  lineTimers.Empty();
  // Set directly, because RecomputeScrollTarget would choose 0 and keep the block in view while
  // the console has focus.
  scroll->SetTarget(-TextReportRows * Gadget_LineHeight());
  disappear->Stop();
}

void TextReportGadget::ReleasePendingLines() {
  for (List_Iterator_Forward<SCString*> it(&pendingLines); !it.Done(); it.Next()) (*it)->Release();
  pendingLines.Empty();
}

void TextReportGadget::Render(const ScreenPos& origin, const ScreenRect& clip, int alpha) {
  const bool scaled = MessageTextSize >= 1 && MessageTextSize <= 4;
  // Sizes 1 to 4 give scales of 1.25 to 2; 150 is half the 300-pixel column.
  if (scaled) GadgetCalls.SetScreenScale(1.0f + 0.25f * float(MessageTextSize), float(origin.x + 150), 0.0f);
  const int h = Gadget_LineHeight();
  const ScreenRect back =
      Gadget_Intersect({origin.x, origin.y, origin.x + GadgetColumnWidth, origin.y + TextReportRows * h}, clip);
  // Dividing by 384 keeps the backing fainter than the text: a full alpha of 65536 gives 170 of
  // 255.
  GadgetCalls.Fill(back, 0, 64, 0, std::clamp(alpha / 384, 0, 255));
  // Bottom-aligned: the newest line on the block's last row.
  const int shown = shownLines.Count();
  ScreenPos at = {origin.x, origin.y + (TextReportRows - shown) * h};
  for (List_Iterator_Forward<TeletypeGadget*> it(&shownLines); !it.Done(); it.Next()) {
    (*it)->Render(at, back, alpha);
    at.y += h;
  }
  if (shown != 0) {
    const TeletypeGadget* newest = shownLines.At(shown - 1);
    if (newest->Finished() && lifetime->ValueFixP() > 0) {
      // Widened to 64 bits because 65536 times 65536 does not fit in 32.
      const int flashAlpha = static_cast<int>(int64_t{alpha} * flash->ValueFixP() / ONE_FIXED);
      // The loop has moved at.y one row past the newest line, so one line height is taken off.
      DrawBlockCursor(origin.x + newest->Revealed(), at.y - h, back, flashAlpha);
    }
  }
  // The scale would otherwise carry over to whatever is drawn next.
  if (scaled) GadgetCalls.SetScreenScale(1.0f, 0.0f, 0.0f);
}
