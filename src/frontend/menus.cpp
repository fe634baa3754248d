/*
 * Runs the front end and the in-game menu. Kez_MainMenus sets the screen up and runs menu frames
 * while MenuState is 0, then returns 1 to play a level or 0 to end. Each frame Menus_UpdateFrame
 * does the current page's own work, draws the page and passes the keys to one input step: typing,
 * number entry, key capture or navigation. Pages change through Menus_OpenMenu, which resets the
 * shared page state, prepares the rows and may pass on to another page. Completion bytes in the
 * user profile decide which episodes and difficulties are offered, so a finished level has to be
 * recorded before its episode page opens.
 */
#include "frontend/menus.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/intro.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_elements.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "frontend/texts.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/win95/levelnames.h"
#include "net/gametypes.h"
#include "net/net_autostart.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/relay.h"
#include "net/session_facade.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/input_script.h"
#include "platform/mainloop.h"
#include "platform/menu_surface.h"
#include "platform/movie.h"
#include "platform/platform_config.h"
#include "platform/render_2d.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "engine/decals.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"
#include "win95/logfile.h"

// 0 while the front end runs, 1 while the in-game menu is open, 2 to leave through the credits, 3
// to leave and play a level.
int MenuState;
int MarineEpisode;
int VorrakEpisode;
int OzrakEpisode;
int SaveThenQuit;
char PlayerNameText[PlayerNameChars + 1] = "Player";
char SessionNameText[SessionNameChars + 1] = "TEST SESH";
int32_t CharacterChoice;
int32_t JoinGameTypeChoice;
int32_t JoinLevelChoice;
int32_t SkirmishFlag;
int ChosenConnectionType = -1;
int LobbyLaunchFlag;
// Not zero-terminated: TypedCharCount is the length. The text and number steps use up the
// characters and set the count back to 0.
char TypedChars[MaxTypedChars];
int TypedCharCount;

int CurrentMenuId;
// Normally the rows of MenuTable[CurrentMenuId]; pages 22 and 30 point it at rows built when they
// open.
MenuElement* CurrentMenuElements = MenuTable[0].Elements;
int CurrentMenuCount;
int CurrentMenuSelection;
int CurrentMenuBigFont;
int CurrentMenuHeight;
int MenuInputFlags;
// 1 when the next key may act. Acting clears it, and it comes back once the keys are let go or
// have been held long enough to repeat.
int MenuKeyReleased = 1;
Fixed MenuRepeatTimer;
Fixed BackspaceRepeatTimer;
int TextFieldPos;
int TextFieldRoom;
Fixed MenuListScroll;
// The highest episode number that may be started on the open episode page.
int EpisodeUnlocked;
int BindingColumn;
// The key page's editing copy, taken from KeyTables when pages 40 to 42 open; the first index is
// the column, 0 for the primary key.
uint8_t WorkingKeyTables[2][32];
int32_t WorkingControlSettings[6];
int32_t WorkingJoystickSettings[13];
// While this is -1, EnterFrontEnd starts at the profile page, 6, instead of page 0.
int32_t SelectedProfileIndex = -1;

namespace {

// Game key indices the menus read.
enum : int {
  KeyEscape = 0,
  KeyV = 32,
  KeyLeft = 37,
  KeyRight = 38,
  KeyUp = 39,
  KeyDown = 40,
  KeyReturn = 41,
  KeyBackspace = 49,
  KeySpace = 52,
  KeyCtrlA = 57,
  KeyCtrlB = 58,
};


// The page, row and key state last written to the log (KEZ_TRACE_PLAYER);
// -1 logs the next.
int TracedPage = -1, TracedRow = -1, TracedReleased = -1;

// A test driving the menus by real keys learns from these lines what each
// key did, and when the menus saw the keys let go (a held key acts once).
void TracePage() {
  if (!PlayerTraceEnabled ||
      (CurrentMenuId == TracedPage && CurrentMenuSelection == TracedRow && MenuKeyReleased == TracedReleased))
    return;
  TracedPage = CurrentMenuId;
  TracedRow = CurrentMenuSelection;
  TracedReleased = MenuKeyReleased;
  Log_Printf("MENU: page %d row %d keys %s", TracedPage, TracedRow, MenuKeyReleased ? "up" : "down");
}

bool Pressed(int key) { return KeyPressedThisFrame[key] != 0; }

// The species' completion bytes.
int8_t* CompletionBytes(KEZ_USER_PROFILE* profile, int species) {
  // A byte holds the highest difficulty completed plus one, or 0 for an episode not completed. Any
  // species but 0 and 1 gets the ozrak bytes.
  if (!profile) return nullptr;
  return species == 0 ? profile->MarineEpisodes : species == 1 ? profile->VorrakEpisodes : profile->OzrakEpisodes;
}

// Unlike CompletionBytes, this gives null for a species outside 0 to 2.
int* EpisodeVariable(int species) {
  return species == 0 ? &MarineEpisode : species == 1 ? &VorrakEpisode : species == 2 ? &OzrakEpisode : nullptr;
}

void SetLevelFromEpisode(int species, int episode) {
  if (species == 0) SetLevelFromMarineEpisode(episode);
  if (species == 1) SetLevelFromVorrakEpisode(episode);
  if (species == 2) SetLevelFromOzrakEpisode(episode);
}

// The page order is not the species order: page 11 is ozrak (2) and page 12 is vorrak (1).
int SpeciesOfEpisodeMenu(int menu) { return menu == 10 ? 0 : menu == 12 ? 1 : 2; }

// The episode pages: which episodes may be started, and where the choice starts.
void OpenEpisodeMenu(int menu) {
  const int species = SpeciesOfEpisodeMenu(menu);
  const bool ozrak = species == 2;
  int* episode = EpisodeVariable(species);
  *episode = 0;
  MenuListScroll = 0;
  const int8_t* bytes = CompletionBytes(CurrentUserProfile, species);
  // Without a profile every episode counts as not completed, so only episode 0 is open.
  static const int8_t none[16] = {};
  if (!bytes) bytes = none;
  // Counts the unbroken run of completed episodes from the first: bytes 2, 1, 0, 3 give 2, as the
  // gap at episode 2 ends the run.
  auto leading = [&](int n) {
    int k = 0;
    while (k < n && bytes[k] > 0) ++k;
    return k;
  };
  // The run's length is also the number of the first episode not completed, which is the furthest
  // that may be started. The cap is the last main episode, 4 for ozrak and 5 for the others.
  EpisodeUnlocked = leading(ozrak ? 4 : 5);
  // The lowest byte over the main episodes alone, five for ozrak and six for the others; one
  // episode not completed makes it 0 and keeps the bonus episodes shut.
  int lowest = bytes[0];
  for (int i = 1; i < (ozrak ? 5 : 6); ++i)
    if (bytes[i] < lowest) lowest = bytes[i];
  MenuElement& row = MenuTable[menu].Elements[0];
  // Every main episode completed at one difficulty unlocks bonus episodes; at
  // the cheat mode's difficulty (byte 4) none, as the completion rule has it.
  if (lowest >= 1 && lowest <= 3) {
    // Indexed by the lowest byte; the first table serves both marine and vorrak. Marine bytes 3,
    // 2, 2, 3, 2, 2 have a lowest of 2, which opens episodes up to 9. The row itself then ranges
    // over all the bonus episodes, and EpisodeUnlocked tells which of them are open.
    static const int marine[4] = {0, 7, 9, 10}, alien[4] = {0, 6, 8, 9};
    EpisodeUnlocked = ozrak ? alien[lowest] : marine[lowest];
    row.Parameter = ozrak ? 9 : 10;
  } else {
    row.Parameter = EpisodeUnlocked;
  }
  *episode = leading(ozrak ? 9 : 10);
}

// The difficulty page: episode 0 offers all three with the middle chosen;
// a later one as many as the previous episode's completion byte, the last chosen.
void ShowDifficultyRows() {
  const int species = Kez.PlayerSpecies;
  const int* episode = EpisodeVariable(species);
  const int8_t* bytes = CompletionBytes(CurrentUserProfile, species);
  // An episode number above 15 has no completion byte; the 99 that RunTestStart sets for a level
  // outside the episodes ends up here too.
  if (!episode || *episode == 0 || !bytes || *episode > 15) {
    CurrentMenuCount = 3;
    CurrentMenuSelection = 1;
  } else {
    // With a previous byte of 2, two rows are offered and the second is selected. Byte 0 still
    // offers one row, and byte 4 is held to the three that exist.
    int n = bytes[*episode - 1];
    n = n < 1 ? 1 : n > 3 ? 3 : n;
    CurrentMenuCount = n;
    CurrentMenuSelection = n - 1;
  }
  // Menus_CountCurrentRows has already measured the whole page, so the height is taken again for
  // the offered rows only. This must therefore run after it.
  CurrentMenuHeight = 0;
  for (int i = 0; i < CurrentMenuCount; ++i) CurrentMenuHeight += Menus_ElementHeight(&CurrentMenuElements[i]);
  Menus_SetEpisodeDescription(episode ? *episode : 0, species);
}

// Keeps the headset refresh settings across a profile being applied.
struct KeptRefresh {
  // The initialisers take the snapshot as the object is made, so it has to be declared before the
  // profile is applied.
  int32_t choice = HeadsetRefreshChoice, rate = HeadsetRefreshRate;
  void Restore() const {
    // A rate of 0 or less means there was nothing to keep, and the profile's own values stand.
    if (rate > 0) {
      HeadsetRefreshChoice = choice;
      HeadsetRefreshRate = rate;
    }
  }
};

// The settings a newest profile's apply must not change at the front end's start.
struct NotedSettings {
  int32_t values[12];
  // Note and WriteBack walk the same address list, so each value goes back to the variable it came
  // from. Another setting needs the 12 raised in values, in the list and in both loops.
  static int32_t* const* Fields() {
    static int32_t* const fields[12] = {&SnapTurnAngle,      &ShowFps,          &HeadsetRefreshChoice,
                                        &HeadsetRefreshRate, &AntiAliasing,     &TurningMode,
                                        &SmoothTurnSpeed,    &ComfortVignette,  &VignetteStrength,
                                        &ClimbVignette,      &ClimbVignetteStrength, &ShowMarineLeftArm};
    return fields;
  }
  void Note() {
    for (int i = 0; i < 12; ++i) values[i] = *Fields()[i];
  }
  void WriteBack() const {
    for (int i = 0; i < 12; ++i) *Fields()[i] = values[i];
  }
};

// The network test start takes the profile once.
bool NetAutostartProfileTaken;

// The test start: a level named by KEZ_TEST_LEVEL played at once.
bool TestStartRequested() { return std::getenv("KEZ_TEST_LEVEL") != nullptr; }

int TestSpecies() {
  const char* s = std::getenv("KEZ_SPECIES");
  if (!s) return 0;
  if (std::strcmp(s, "vorrak") == 0) return 1;
  if (std::strcmp(s, "ozrak") == 0) return 2;
  return 0;
}

// The episode number of a level index, found as its position in the species' map, or -1. The
// search ends at the NotALevel entry or at the end of the array.
template <int N>
int PositionIn(const int32_t (&map)[N], int row) {
  for (int i = 0; i < N && map[i] != NotALevel; ++i)
    if (map[i] == row) return i;
  return -1;
}

// The newest profile applied, or a new one named "Player" at the defaults, made and written.
void TakeNewestProfile() {
  UserProfiles_LoadList();
  if (Profiles_Count() > 0) {
    CurrentUserProfile = Profiles_Row(1);
    SelectedProfileIndex = 1;
    ApplyUserProfile();
    return;
  }
  // Saved profiles start at row 1; row 0 is the one a new profile is made from.
  CurrentUserProfile = Profiles_Row(0);
  SelectedProfileIndex = 0;
  if (!CurrentUserProfile) return;
  std::memset(CurrentUserProfile->Name, 0, sizeof CurrentUserProfile->Name);
  // Copies the six letters without their zero; the cleared field supplies the end of the string.
  std::memcpy(CurrentUserProfile->Name, "Player", sizeof "Player" - 1);
  ApplyUserProfile();
  UserProfile_WriteFile(CurrentUserProfile);
}

// The first entry of a test run starts the level; the next records a
// completed level and ends the program.
int RunTestStart() {
  static int entries;
  if (entries++) {
    // Recording tests LevelCompleted, so the flag may only be cleared afterwards.
    Menus_RecordCompletedLevel();
    Kez.StateFlags &= ~LevelCompleted;
    Log_Printf("Kez_MainMenus: returning %d", 0);
    return 0;
  }
  TakeNewestProfile();
  // A cheat mode left active would keep Menus_RecordCompletedLevel from recording the level on the
  // next entry.
  ActiveCheatMode = NoCheatMode;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", Menus_TestLevel());
  Kez.PlayerSpecies = TestSpecies();
  // The level is the species' episode when it is one of them.
  const int row = GetCurrentLevelIndex();
  const int species = Kez.PlayerSpecies;
  // A level outside the species' episodes gets number 99, which Menus_RecordCompletedLevel turns
  // away because it takes only 0 to 15.
  const int position = species == 0   ? PositionIn(MarineEpisodeLevels, row)
                       : species == 1 ? PositionIn(VorrakEpisodeLevels, row)
                                      : PositionIn(OzrakEpisodeLevels, row);
  *EpisodeVariable(species) = position >= 0 ? position : 99;
  Kez.Difficulty = 1;
  Kez.NetworkMode = 0;
  Kez.Environment = 0;
  MenuState = 3;
  Log_Printf("Kez_MainMenus: returning %d", 1);
  return 1;
}

}  // namespace

// Starts the level of the save slot in PendingLoadSlot, which the caller has checked to be in
// range. An empty or unplayable slot resets the request to -1 and the front end goes on. On
// success the request stays set, which also keeps Kez_MainMenus from playing the intro movie.
void Menus_StartFromPendingSlot() {
  const int slot = PendingLoadSlot;
  const SaveSlotSummaryEntry& s = SaveSlotSummary[slot];
  if (!s.InUse || !SaveSlot_HeaderPlayable(s.Species, s.Episode, s.Difficulty)) {
    PendingLoadSlot = -1;
    return;
  }
  Kez.PlayerSpecies = s.Species;
  Kez.Difficulty = s.Difficulty;
  *EpisodeVariable(s.Species) = s.Episode;
  SetLevelFromEpisode(s.Species, s.Episode);
  Menus_SetEpisodeDescription(s.Episode, s.Species);
  MenuState = 3;
}

namespace {

// The menu loop's frame around the page work (step 6); with credits, their
// page in place of the menus.
struct CreditsText {
  Fixed position;
  const char* bytes;
  size_t size;
};

// Returns 1 for a menu frame; for the credits it passes on what Credits_DrawPage returns, and 0
// ends them.
int RunMenuFrame(const CreditsText* credits) {
  int creditsLeft = 1;
  Platform_PumpEvents();
  Menus_IntroBackdrop();
  Input_PollAnalogFrame();
  if (credits)
    creditsLeft = Credits_DrawPage(credits->position, credits->bytes, credits->size);
  else
    Menus_UpdateFrame();
  Menus_DrawFrameRate();
  Platform_PresentMenuScreen();
  FrameTimer_Tick();
  FMV_UpdateIntroSound();
  GameSound_FrameUpdate();
  UpdateGammaTable();
  return creditsLeft;
}

void ShowCredits() {
  size_t size = 0;
  void* loaded = LoadFileToMemory("credits.txt", &size);
  // Without the file the credits are skipped and the program goes on to its end.
  if (!loaded) return;
  const uint8_t* text = static_cast<const uint8_t*>(loaded);
  uint8_t* unpacked = nullptr;
  // The file may be plain text or Huffman-packed, told apart by its first eight bytes. The packed
  // copy is freed as soon as it is unpacked, and the pointer is cleared so that the end of the
  // function does not free it again.
  if (size >= 8 && std::memcmp(text, "ULVCLOF1", 8) == 0) {
    unpacked = HuffmanUnpackBuffer(text, size, &size);
    FreeLoadedFile("credits.txt", loaded);
    loaded = nullptr;
    if (!unpacked) return;
    text = unpacked;
  }
  CreditsText credits{614400, reinterpret_cast<const char*>(text), size};
  Intro_TraceStage("credits");
  // The position counts down by the frame time until the page reports that nothing is left, or any
  // key is pressed.
  while (RunMenuFrame(&credits)) {
    credits.position -= UnscaledFrameTime;
    if (AnyKeyPressedThisFrame) break;
  }
  if (loaded) FreeLoadedFile("credits.txt", loaded);
  std::free(unpacked);
}

void PlayMovieFullScreen(const char* name) {
  Intro_TraceStage(name);
  // The cleared screen is presented before the movie starts, so the menu does not stay on show
  // while it loads.
  MenuGfx_ClearScreen();
  Platform_PresentMenuScreen();
  MenuGfx_ClearScreen();
  FMV_PlayBlocking(name);
}

// Step 3: a completed level, its outro movie and the species' episode page.
void ReturnFromCompletedLevel() {
  const int species = Kez.PlayerSpecies;
  const int* episode = EpisodeVariable(species);
  // The last main episode of marine, vorrak and ozrak; the outro plays only after that one, and
  // only with intro movies switched on.
  static const int lastMain[3] = {5, 5, 4};
  static const char* const outros[3] = {"fmvs/marineoutro.bik", "fmvs/vorrakoutro.bik", "fmvs/ozrakoutro.bik"};
  if (IntroMovies && episode && *episode == lastMain[species]) PlayMovieFullScreen(outros[species]);
  // This comes before the page opens, because OpenEpisodeMenu works out the open episodes and the
  // starting choice from the completion bytes. The flag is cleared after both, since recording
  // needs it.
  Menus_RecordCompletedLevel();
  static const int pages[3] = {10, 12, 11};
  Menus_OpenMenu(pages[species]);
  Kez.StateFlags &= ~LevelCompleted;
  MenuState = 0;
}

// Step 4: the profiles and the first page of the front end.
void EnterFrontEnd() {
  const KeptRefresh kept;
  UserProfiles_LoadList();
  NotedSettings noted;
  noted.Note();
  if (Profiles_Count() > 0) {
    CurrentUserProfile = Profiles_Row(1);
    ApplyUserProfile();
    // Replaces the first note with the values as the profile set them, so that WriteBack undoes
    // only what opening the page changes.
    noted.Note();
  }
  Menus_OpenMenu(SelectedProfileIndex == -1 ? 6 : 0);
  // WriteBack also covers the two refresh settings, so the kept ones must be restored after it or
  // they would be overwritten.
  noted.WriteBack();
  kept.Restore();
  MenuState = 0;
}

void PlayIntroMovie() {
  static const struct {
    const char* level;
    const char* movie;
  } intros[] = {{"derelict", "fmvs/marineintro.bik"}, {"temple", "fmvs/ozrakintro.bik"}, {"fall", "fmvs/vorrakintro.bik"}};
  // The match is on the level's name, ignoring case, not on the episode; any other level starts
  // without a movie.
  for (const auto& i : intros)
    if (strcasecmp(CurrentLevelName, i.level) == 0) PlayMovieFullScreen(i.movie);
}

// ------------------------------------------------------------ text input

// Characters a profile name may take: those a safe name may hold there.
bool AcceptsCharacter(const char* text, int length, char c) {
  // Only the profile name page, 7, restricts what may be typed. There the name is tested as it
  // would read with the new character added.
  if (CurrentMenuId != 7) return true;
  char candidate[UserProfileNameChars + 2];
  // At the greatest length the new character and the closing zero exactly fill the candidate
  // buffer.
  if (length > UserProfileNameChars) return false;
  std::memcpy(candidate, text, length);
  candidate[length] = c;
  candidate[length + 1] = 0;
  return UserProfile_NameIsSafe(candidate);
}

// Ends typing, for Escape and Return alike, and keeps what was typed. Pages 7, 13 and 16 also fill
// in an empty name and move on to the next row.
void LeaveTextEntry(MenuElement* e, char* text) {
  MenuInputFlags &= ~MenuTextEntry;
  Platform_SetTextInput(0);
  const int menu = CurrentMenuId;
  if (menu != 7 && menu != 13 && menu != 16) return;
  // Done before the check for duplicates, so a suggested name is made unique as well.
  if (!text[0]) SuggestProfileName(text, e->Parameter);
  // A new profile never takes the name, and so the files, of another.
  if (menu == 7 && CurrentUserProfile && text == CurrentUserProfile->Name)
    UserProfile_MakeNameUnique(CurrentUserProfile->Name, CurrentUserProfile);
  Menus_MoveSelection(1);
}

void TextEntryStep(MenuElement* e) {
  char* text = static_cast<char*>(e->Value);
  if (!text) {
    MenuInputFlags &= ~MenuTextEntry;
    return;
  }
  // The bound buffer needs one byte more than the row's Parameter, as the closing zero may land at
  // text[capacity].
  const int capacity = e->Parameter;
  int length = static_cast<int>(strnlen(text, capacity));
  text[length] = 0;
  if (Pressed(KeyEscape) || Pressed(KeyReturn)) {
    LeaveTextEntry(e, text);
  } else if (Pressed(KeyBackspace) || Pressed(KeyLeft)) {
    if (length > 0) text[--length] = 0;
  } else if (BackspaceRepeatTimer > 0x8000) {
    // Once Backspace has been held past 0x8000, one character goes for each 3276 of the timer. At
    // 40000, (40000 - 32769) / 3276 + 1 is 3, so three go and the timer falls to 30172, below the
    // threshold until more time has passed.
    const int n = (BackspaceRepeatTimer - 32769) / 3276 + 1;
    BackspaceRepeatTimer -= n * 3276;
    length = length > n ? length - n : 0;
    text[length] = 0;
  } else if ((KeyState[KeyCtrlA] || KeyState[KeyCtrlB]) && KeyState[KeyV]) {
    std::fprintf(stderr, "PasteFromClipboard(%p, %d)\n", static_cast<void*>(text), capacity);
    TextFieldPos = length;
  } else {
    // Typing is limited by width as well as by length. In the big font each character counts 32,
    // so with 70 left two fit, and the third is refused at 6.
    const bool fixedWidth = CurrentMenuBigFont && e->Kind != MEK_DescriptionField;
    for (int i = 0; i < TypedCharCount && length < capacity; ++i) {
      const char c = TypedChars[i];
      const int width = fixedWidth ? 32 : FontWidthTable[static_cast<unsigned char>(c)];
      // A character that does not fit ends this frame's typing, while one that is not accepted is
      // only skipped.
      if (TextFieldRoom < width) break;
      if (!AcceptsCharacter(text, length, c)) continue;
      text[length++] = c;
      text[length] = 0;
      TextFieldRoom -= width;
    }
    if (PlayerTraceEnabled && TypedCharCount > 0) Log_Printf("MENU: text \"%s\"", text);
  }
  TextFieldPos = length;
  // Characters not used are dropped, so what arrived along with Return does not turn up in the
  // next field.
  TypedCharCount = 0;
}

// Edits the bound value in place, so Escape keeps the new number just as Return does. Backspace
// drops the last digit by dividing by ten: 125 becomes 12.
void NumberEntryStep(MenuElement* e) {
  int32_t* value = static_cast<int32_t*>(e->Value);
  if (Pressed(KeyEscape) || Pressed(KeyReturn)) {
    MenuInputFlags &= ~MenuNumberEntry;
  } else if (value && (Pressed(KeyBackspace) || Pressed(KeyLeft))) {
    *value /= 10;
  } else if (value) {
    for (int i = 0; i < TypedCharCount; ++i) {
      const char c = TypedChars[i];
      if (c < '0' || c > '9') continue;
      // The sum is made in 64 bits so that another digit cannot overflow before the limit is
      // applied. With a limit of 99, typing 5 after 12 makes 125, which is stored as 99.
      const int64_t v = int64_t(*value) * 10 + (c - '0');
      *value = v > e->Parameter ? e->Parameter : static_cast<int32_t>(v);
    }
  }
  TypedCharCount = 0;
}

void KeyCaptureStep() {
  if (Pressed(KeyEscape)) {
    MenuInputFlags &= ~MenuKeyCapture;
    return;
  }
  // Key indices below 11 cannot be bound. When several keys go down in one frame the lowest index
  // wins.
  for (int key = 11; key < 256; ++key) {
    if (!KeyPressedThisFrame[key]) continue;
    // Two rows stand above the bindings on these pages, so row 2 is entry 0.
    const int entry = CurrentMenuSelection - 2;
    if (entry >= 0 && entry < 32) WorkingKeyTables[(MenuInputFlags & MenuCapturePrimary) ? 0 : 1][entry] = uint8_t(key);
    MenuInputFlags &= ~MenuKeyCapture;
    return;
  }
}

// Escape on a page: its own step, then back to where the page came from.
void EscapeStep() {
  const int menu = CurrentMenuId;
  switch (menu) {
    case 24:
    case 26:
      // The same configuration that opening page 16 or 23 loads, again with an empty description.
      MPConfig_Load(Text_Get(1284));
      ConfigDescriptionText[0] = 0;
      break;
    case 25:
      // The leaving message is only queued here; it has to be flushed before the connection is
      // closed, or the others would not get it.
      NetMsg_AddLeaving();
      Multiplayer_FlushOutgoing();
      DirectPlay_Disconnect();
      break;
    case 35:
    case 36:
    case 50: UserProfile_WriteFile(CurrentUserProfile); break;
    case 46: ActiveCheatMode = NoCheatMode; break;
    case 47:
      DetailLevels_Apply();
      UserProfile_WriteFile(CurrentUserProfile);
      break;
    default: break;
  }
  // In the game the table's escape page is not used: page 47 returns to 35 and the others to 38,
  // which Menus_OpenMenu turns into 39 in a network game.
  if (MenuState == 1)
    Menus_OpenMenu(menu == 47 ? 35 : 38);
  else
    Menus_OpenMenu(MenuTable[menu].EscapeMenu);
}

// On these pages up and down step the selected row's value, as left and right do, instead of
// moving between rows.
bool IsListMenu(int menu) { return menu == 6 || (menu >= 10 && menu <= 12); }

void MoveAndSound(int direction) {
  const int before = CurrentMenuSelection;
  // The key binding pages stop at their first and last rows, where the others wrap round. At an
  // end the selection stays put and no sound plays.
  if (CurrentMenuId >= 40 && CurrentMenuId <= 42) {
    if (direction < 0 && CurrentMenuSelection > 0) --CurrentMenuSelection;
    if (direction > 0 && CurrentMenuSelection < CurrentMenuCount - 1) ++CurrentMenuSelection;
  } else {
    Menus_MoveSelection(direction);
  }
  if (CurrentMenuSelection != before) GameSound_Start(158, "r");
}

void NavigationStep() {
  // Pages 0, 38 and 39 are the tops of their menus, with nothing for Escape to go back to.
  if (Pressed(KeyEscape) && CurrentMenuId != 0 && CurrentMenuId != 38 && CurrentMenuId != 39) {
    EscapeStep();
    return;
  }
  const bool select = MenuKey_Select(), up = MenuKey_Up(), down = MenuKey_Down(), left = MenuKey_Left(),
             right = MenuKey_Right();
  if (select || up || down || left || right) {
    // One action for each press. With several keys down, select comes first, then up, down, left
    // and right.
    if (MenuKeyReleased) {
      MenuKeyReleased = 0;
      if (select)
        InteractWithMenuElement(MenuSelect);
      else if (up)
        IsListMenu(CurrentMenuId) ? InteractWithMenuElement(MenuPrevious) : MoveAndSound(-1);
      else if (down)
        IsListMenu(CurrentMenuId) ? InteractWithMenuElement(MenuNext) : MoveAndSound(1);
      else if (left)
        InteractWithMenuElement(MenuPrevious);
      else
        InteractWithMenuElement(MenuNext);
    } else if (!select) {
      // Time held counts towards a repeat for the direction keys only; holding select does not
      // build one up.
      MenuRepeatTimer += UnscaledFrameTime;
    }
  } else {
    const MenuElement* e = CurrentMenuCount > 0 ? &CurrentMenuElements[CurrentMenuSelection] : nullptr;
    // Row 0 is for a new profile and cannot be deleted, hence the test for an index above 0.
    if (Pressed(KeyBackspace) && e && e->Kind == MEK_ProfileChoice && SelectedProfileIndex > 0) {
      Menus_OpenMenu(8);
    } else if (Pressed(KeyBackspace) && e && e->Kind == MEK_KeyBindingRow) {
      const int entry = CurrentMenuSelection - 2;
      // 255 clears the binding in the selected column of the working copy.
      if (entry >= 0 && entry < 32) WorkingKeyTables[BindingColumn ? 1 : 0][entry] = 255;
    } else if (Pressed(KeyBackspace) && e && e->Kind == MEK_ConfigRow) {
      std::snprintf(MenuConfigToDelete, sizeof MenuConfigToDelete, "%s", Text_Get(e->Label));
      MenuConfigIndexToDelete = CurrentMenuSelection;
      // A name bound to the row takes the place of the label's text.
      if (const char* name = static_cast<const char*>(e->Value))
        std::snprintf(MenuConfigToDelete, sizeof MenuConfigToDelete, "%s", name);
            Menus_OpenMenu(31);
    } else {
      MenuKeyReleased = 1;
      MenuRepeatTimer = 0;
    }
  }
  // The repeat does not reset the timer, so past this point a held key acts on every frame until
  // it is let go.
  if (MenuRepeatTimer > 0x10000) MenuKeyReleased = 1;
}

// Menus_MoveSelection steps over hidden rows, but Menus_CountCurrentRows still includes them in
// the count and the height.
bool HiddenLabel(int menu, int label) {
  if (label == 1470 || label == 1559 || label == 1628) return true;
  if (menu == 13 && label == 1626) return RelaySettingMode != 2;
  // These two pages show either the row for turning mode 1 or the rows for the other modes: mode 1
  // hides label 1411, any other mode hides 1417, 1421 and 1425.
  if (menu == 51 || menu == 58) {
    if (TurningMode == 1) return label == 1411;
    return label == 1417 || label == 1421 || label == 1425;
  }
  return false;
}

// The set-up pages' level row follows the game type (a skirmish is always co-op).
void FitSetupPage() {
  if (SkirmishFlag) NetGame.GameType = 4;
  const bool coop = NetGame.GameType == 4;
  int count = 0;
  for (const int32_t* m = coop ? CoopLevels : MultiplayerLevels; *m != NotALevel; ++m) ++count;
  // With the level-name tables built, the custom levels follow the built-in ones.
  if (CustomLevels_RowCount(NetGame.GameType) > 0) count = CustomLevels_RowCount(NetGame.GameType);
  // The count is a divisor below, so an empty list must not leave it at 0.
  if (count < 1) count = 1;
  for (MenuElement* e = CurrentMenuElements; e->Kind != MEK_End; ++e) {
    if (e->Kind != MEK_LevelChoice && e->Kind != MEK_LevelDisplay) continue;
    e->Parameter = count - 1;
    if (const char* const* names = CustomLevels_LevelNames(NetGame.GameType)) e->ChoiceStrings = names;
  }
  // Changing the game type can leave the number beyond the new list, so it is wrapped into range,
  // negatives included: with 5 levels, 7 becomes 2 and -1 becomes 4.
  NetGame.LevelNumber = ((NetGame.LevelNumber % count) + count) % count;
}

}  // namespace

// The test level's name from the environment, or "temple" if it is unset or unusable. It must fit
// CurrentLevelName with its closing zero and hold only letters, digits, underscores and hyphens.
// The result belongs to the environment or is a literal, so the caller must not free it.
const char* Menus_TestLevel() {
  const char* s = std::getenv("KEZ_TEST_LEVEL");
  if (!s) return "temple";
  const size_t n = std::strlen(s);
  bool plain = n > 0 && n < sizeof CurrentLevelName;
  for (size_t i = 0; plain && i < n; ++i)
    plain = std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-';
  if (plain) return s;
  Log_Printf("MENU: KEZ_TEST_LEVEL \"%s\" is not a level name; the temple is played", s);
  return "temple";
}

int Menus_GameKeepsRunning() { return MenuState == 0 || MenuState == 1; }

// Drops control characters, and whatever arrives once the buffer is full.
void Menus_AddTypedChar(int character) {
  if (character < 32 || TypedCharCount >= MaxTypedChars) return;
  TypedChars[TypedCharCount++] = (char)character;
}

// The key tests tell whether a key is held, not newly pressed; NavigationStep uses MenuKeyReleased
// to make one action of a press.
int MenuKey_Up() { return KeyState[KeyUp]; }
int MenuKey_Down() { return KeyState[KeyDown]; }
int MenuKey_Left() { return KeyState[KeyLeft]; }
int MenuKey_Right() { return KeyState[KeyRight]; }
int MenuKey_Select() { return KeyState[KeyReturn] || KeyState[KeySpace]; }

int Menus_ElementHidden(const MenuElement* element) {
  return element && HiddenLabel(CurrentMenuId, element->Label) ? 1 : 0;
}

// Measures the page and resets its rows' brightness. The elements and the font must be set first,
// as the row heights depend on both; a page with null elements counts no rows.
void Menus_CountCurrentRows() {
  CurrentMenuCount = 0;
  CurrentMenuHeight = 0;
  for (MenuElement* e = CurrentMenuElements; e && e->Kind != MEK_End; ++e) {
    e->Brightness = 0x4000;
    ++CurrentMenuCount;
    CurrentMenuHeight += Menus_ElementHeight(e);
  }
  if (CurrentMenuId >= 40 && CurrentMenuId <= 42) CurrentMenuHeight += 50;
}

int Menus_ElementHeight(const MenuElement* element) {
  switch (element->Kind) {
    case MEK_PictureLink: return MenuGfx_GetGraphicHeight(element->Label) + 9;
    case MEK_DescriptionField: return 69;
    case MEK_VideoModeChoice: return 60;
    case MEK_SaveSlot:
    case MEK_LoadSlot: return 34;
    default: return CurrentMenuBigFont ? 30 : 19;
  }
}

void Menus_MoveSelection(int direction) {
  if (CurrentMenuCount <= 0) return;
  int s = CurrentMenuSelection;
  // Wraps at both ends and passes over hidden rows: from the last of four rows, down goes to row
  // 0, or to row 1 if 0 is hidden. The step limit ends the search even when no other row can be
  // shown, and a page of one row stays put.
  for (int step = 0; step < CurrentMenuCount - 1; ++step) {
    s += direction;
    if (s < 0) s = CurrentMenuCount - 1;
    if (s >= CurrentMenuCount) s = 0;
    if (!HiddenLabel(CurrentMenuId, CurrentMenuElements[s].Label)) break;
  }
  CurrentMenuSelection = s;
}

// Returns 1 when the profile was written, 0 when the level does not count: not completed, played
// in a cheat mode or debug mode, or with an episode or difficulty out of range.
int Menus_RecordCompletedLevel() {
  if (!(Kez.StateFlags & LevelCompleted) || ActiveCheatMode != NoCheatMode || DebugMode) return 0;
  const int species = Kez.PlayerSpecies;
  const int* episode = EpisodeVariable(species);
  int8_t* bytes = CompletionBytes(CurrentUserProfile, species);
  if (!episode || !bytes || *episode < 0 || *episode >= 16 || Kez.Difficulty < 0 || Kez.Difficulty > 3) return 0;
  // The byte only rises: finishing at difficulty 1 stores 2, but an earlier 3 stays.
  if (bytes[*episode] < Kez.Difficulty + 1) bytes[*episode] = static_cast<int8_t>(Kez.Difficulty + 1);
  UserProfile_WriteFile(CurrentUserProfile);
  return 1;
}

void Menus_ApplyCheatModeStart() {
  switch (ActiveCheatMode) {
    // A time scale of 65536 is normal speed, so 45875 is about 0.7, 0x20000 double and 0x8000
    // half. Modes 13 and 15 also replace the difficulty that was chosen.
    case 11: TimeScale = 45875; break;
    case 13:
      TimeScale = 0x20000;
      Kez.Difficulty = 0;
      break;
    case 14: TimeScale = 0x8000; break;
    case 15: Kez.Difficulty = 3; break;
    default: break;
  }
}

int Kez_MainMenus() {
  Log_Printf("BOOT: Kez_MainMenus returned");
  InputScript_EnterMenus();
  TracedPage = TracedRow = TracedReleased = -1;
  // Both kinds of test start return before the menu graphics are set up, so neither shows a menu.
  if (TestStartRequested()) return RunTestStart();
  if (NetAutostart_Requested()) {
    if (!NetAutostartProfileTaken) {
      NetAutostartProfileTaken = true;
      TakeNewestProfile();
      ActiveCheatMode = NoCheatMode;
    }
    return NetAutostart_MainMenus();
  }
  LoadDefaultKeyTables();
  GameSound_FullVolume();
  GameSound_FrameUpdate();
  // Undoes the speed that a cheat mode may have set for the level before.
  TimeScale = 65536;
  Log_Printf("MENU: before SelectMenuDisplayMode");
  SelectMenuDisplayMode();
  Log_Printf("MENU: before InitialiseMenuGfx");
  InitialiseMenuGfx();
  Log_Printf("MENU: before InitMainMenusBackdrop");
  InitMainMenusBackdrop();
  Log_Printf("MENU: before LoadAllKezMenuGfx");
  LoadAllKezMenuGfx();
  FrameTimer_Reset();
  Log_Printf("MENU: before PlayIntroSequence");
  PlayIntroSequence();
  Log_Printf("MENU: before while loop");

  // Both ways set MenuState back to 0; after a played level it would still be 3 and the loop below
  // would not run.
  if ((Kez.StateFlags & LevelCompleted) && ActiveCheatMode == NoCheatMode && !DebugMode)
    ReturnFromCompletedLevel();
  else
    EnterFrontEnd();
  // Cleared only now, because the test above needs to know whether the finished level was played
  // in a cheat mode.
  ActiveCheatMode = NoCheatMode;

  while (MenuState == 0) {
    RunMenuFrame(nullptr);
    if (PendingLoadSlot >= 0 && PendingLoadSlot < NumSaveSlots) Menus_StartFromPendingSlot();
  }
  if (MenuState == 2) ShowCredits();

  FMV_StopIntroSound();
  FMV_StopMenuBackground();
  ReleaseAllKezMenuGfx();
  GameSound_HaltAll();
  GameSound_FrameUpdate();

  // A level loaded from a slot or played in a cheat mode starts without its intro movie.
  if (PendingLoadSlot == -1 && ActiveCheatMode == NoCheatMode && IntroMovies && MenuState == 3) PlayIntroMovie();
  Menus_ApplyCheatModeStart();
  // Without this a level finished in a cheat mode would leave the flag set, and the next entry
  // would take it for a normal completion.
  Kez.StateFlags &= ~LevelCompleted;
  const int result = MenuState == 3 ? 1 : 0;
  Log_Printf("Kez_MainMenus: returning %d", result);
  return result;
}

// Makes a page current and prepares its rows; a number outside the table is ignored. Where a case
// passes on to another page it returns at once, since the inner call has already counted that
// page's rows.
void Menus_OpenMenu(int menu) {
  if (menu < 0 || menu >= NumMenus) return;
  // The relay setting takes effect on leaving page 13, not when the page is merely opened again.
  if (CurrentMenuId == 13 && menu != 13) Relay_ApplySetting();
  Menus_FindDuplicateBindings();
  // Only page 49 keeps the request; going to any other page drops it.
  if (menu != 49) SaveThenQuit = 0;
  const int previous = CurrentMenuId;
  CurrentMenuId = menu;
  CurrentMenuSelection = 0;
  CurrentMenuElements = MenuTable[menu].Elements;
  CurrentMenuBigFont = MenuTable[menu].BigFont;
  MenuInputFlags &= ~(MenuTextEntry | MenuNumberEntry | MenuKeyCapture);
  TextFieldPos = TextFieldRoom = 0;

  switch (menu) {
    case 0: {
      // Page 0 applies the profile again, which may change the headset refresh settings, so they
      // are kept across it.
      const KeptRefresh kept;
      ApplyUserProfile();
      kept.Restore();
      UserProfile_WriteFile(CurrentUserProfile);
      if (DebugMode) {
        Menus_OpenMenu(CheatModes_AnyUnlocked() ? 3 : 2);
        return;
      }
      if (CheatModes_AnyUnlocked()) {
        Menus_OpenMenu(1);
        return;
      }
      break;
    }
    case 6:
      SetGammaLevel(128);
      MenuListScroll = 0;
      UserProfiles_LoadList();
      Menus_CountProfiles();
      break;
    case 7:
      MenuInputFlags |= MenuTextEntry;
      Platform_SetTextInput(1);
      // The row is bound to the profile's own name, so each typed letter goes straight into the
      // profile.
      MenuTable[7].Elements[0].Value = CurrentUserProfile ? CurrentUserProfile->Name : nullptr;
      if (CurrentUserProfile) std::memset(CurrentUserProfile->Name, 0, sizeof CurrentUserProfile->Name);
      TypedCharCount = 0;
      break;
    case 29:
      MenuInputFlags |= MenuTextEntry;
      Platform_SetTextInput(1);
      TypedCharCount = 0;
      break;
    case 10:
    case 11:
    case 12: OpenEpisodeMenu(menu); break;
    case 16:
      SkirmishFlag = 1;
      MPConfig_Load(Text_Get(1284));
      ConfigDescriptionText[0] = 0;
      break;
    case 23:
      SkirmishFlag = 0;
      MPConfig_Load(Text_Get(1284));
      DirectPlay_EnumConnections();
      Menus_BuildMultiplayerTypeRows();
      // With a single connection type there is nothing to choose and page 23 is passed over.
      // Escape on page 13 must then go where page 23 would have gone, because returning to 23
      // would only lead forward again.
      if (const int type = Menus_SingleGameTypeValue(); type >= 0 && type != 4) {
        ChosenConnectionType = type;
        MenuTable[13].EscapeMenu = MenuTable[23].EscapeMenu;
        Menus_OpenMenu(13);
        return;
      }
      MenuTable[13].EscapeMenu = 23;
      break;
    case 18:
      // Browsing (19) and typing a code or address (21) both stay reachable,
      // so the page shows even when a connection type was chosen for it.
      JoinAddressText[0] = 0;
      AddressNameText[0] = 0;
      break;
    case 19:
      // Menus_UpdateFrame reopens this page whenever the sessions change; that must rebuild the
      // rows without saving the address or joining again.
      if (previous != 19) {
        AddressFile_Save(AddressNameText, JoinAddressText);
        DirectPlay_JoinGame();
      }
      Menus_BuildSessionRows();
      break;
    case 21: Menus_BuildAddressList(); break;
    case 22:
      AddressFile_BuildList();
      CurrentMenuElements = AddressRowElements;
      break;
    case 24:
      if (SkirmishFlag) {
        Menus_OpenMenu(26);
        return;
      }
      MenuTable[24].EscapeMenu = 13;
      break;
    case 25: MenuTable[25].EscapeMenu = 13; break;
    case 30:
      // With no saved configurations it goes back to the set-up page, where a skirmish is passed
      // on to page 26.
      if (MPConfig_BuildList() <= 0) {
        Menus_OpenMenu(24);
        return;
      }
      CurrentMenuElements = ConfigRowElements;
      break;
    case 33: std::memcpy(WorkingControlSettings, ControlSettings, sizeof WorkingControlSettings); break;
    case 34:
      std::memcpy(WorkingJoystickSettings, JoystickSettings, sizeof WorkingJoystickSettings);
      Menus_BuildSpeciesOptionRows();
      break;
    case 37: VideoMode_LoadSaved(); break;
    case 38:
    case 39:
      if (Kez.NetworkMode != 0 && menu == 38) {
        Menus_OpenMenu(39);
        return;
      }
      Menus_SetSpeciesControllerRow();
      break;
    case 40:
    case 41:
    case 42: {
      // These pages follow the species order, unlike the episode pages.
      const int species = menu - 40;
      Menus_BuildKeyBindingRows(species);
      std::memcpy(WorkingKeyTables, KeyTables[species], sizeof WorkingKeyTables);
      MenuListScroll = 0;
      BindingColumn = 0;
      break;
    }
    case 48:
    case 49: Menus_ScanSaveSlots(); break;
    case 51:
    case 58: Menus_BuildSpeciesFilteredRows(menu); break;
    default: break;
  }

  // Comes after the switch, as several pages build or replace their rows there, and before the
  // difficulty page, which cuts the count down.
  Menus_CountCurrentRows();
  if (menu == 44)
    ShowDifficultyRows();
  else if (menu == 45)
    Menus_SetEpisodeDescription(EpisodeVariable(Kez.PlayerSpecies) ? *EpisodeVariable(Kez.PlayerSpecies) : 0,
                                Kez.PlayerSpecies);
  else if (menu == 46)
    ActiveCheatMode = 0;
  else
    Menus_BlankEpisodeDescription();
}

void Menus_UpdateFrame() {
  const int menu = CurrentMenuId;
  if (menu == 25 || menu == 28) {
    Multiplayer_PumpIncoming();
    if (Kez.NetworkMode == 1) {
      DirectPlay_Disconnect();
      Menus_OpenMenu(0);
      return;
    }
    if (menu == 28) {
      // Choices 0, 1 and 2 are the three species; 3 to 10 are marines with subtypes 1 to 8, so
      // choice 5 gives species 0 and subtype 3. The result is sent to the others on each frame.
      Multiplayer_CycleCharacterChoice(&CharacterChoice, 1);
      const int32_t c = CharacterChoice;
      NetGame.NextSpecies = c == 1 ? 1 : c == 2 ? 2 : 0;
      NetGame.CharacterSubtype = c >= 3 && c <= 10 ? c - 2 : 0;
      Kez.PlayerSpecies = NetGame.NextSpecies;
      NetMsg_AddPlayerChoice();
      Multiplayer_FlushOutgoing();
    }
  } else if (menu == 27) {
    Multiplayer_CycleCharacterChoice(&CharacterChoice, 1);
  } else if (menu == 32) {
    // 25 means the connection is made, and any other result but 0 keeps waiting. On 0 a relay
    // error is shown and the page stays up; without one the menu returns to page 13.
    const int result = DirectPlay_PollConnect();
    if (result != 0) {
      Menus_SetConnectText(nullptr);
      if (result == 25) Menus_OpenMenu(25);
    } else if (const char* error = Net_LastRelayErrorText(); error && error[0]) {
      Menus_SetConnectText(error);
    } else {
      Menus_OpenMenu(13);
    }
  } else if (menu == 19) {
    if (DirectPlay_UpdateSessions()) {
      // Reopening the page puts the selection back to row 0, so it is restored unless the list has
      // become too short for it.
      const int keep = CurrentMenuSelection;
      Menus_OpenMenu(19);
      CurrentMenuSelection = keep < CurrentMenuCount ? keep : 0;
    }
  } else if (menu >= 24 && menu <= 26) {
    FitSetupPage();
  } else if (menu >= 40 && menu <= 42) {
    Menus_MarkDuplicateKeys();
  } else if (menu == 46) {
    CheatModes_StepMode(&ActiveCheatMode, 1);
    CheatModes_StepSpecies(&CheatModeSpecies, 1);
    CheatModes_StepLevel(&CheatModeLevel, 1);
  }
  // The page is drawn before the input is read, so keys act on what the player sees and a page
  // they open appears in the next frame.
  Menus_DrawCurrentPage();
  Menus_DrawHelpText();
  Menus_HandleInput();
  TracePage();
}

void Menus_HandleInput() {
  // Measures how long Backspace is held, for the repeat in TextEntryStep.
  if (KeyState[KeyBackspace])
    BackspaceRepeatTimer += UnscaledFrameTime;
  else
    BackspaceRepeatTimer = 0;
  MenuElement* e = CurrentMenuCount > 0 ? &CurrentMenuElements[CurrentMenuSelection] : nullptr;
  // At most one input step runs in a frame, so keys pressed while typing or binding do not also
  // move through the menu.
  if ((MenuInputFlags & MenuTextEntry) && e) {
    TextEntryStep(e);
    return;
  }
  if ((MenuInputFlags & MenuNumberEntry) && e) {
    NumberEntryStep(e);
    return;
  }
  if (MenuInputFlags & MenuKeyCapture) {
    KeyCaptureStep();
    return;
  }
  NavigationStep();
}

int Menus_InGameMenuActive() { return MenuState == 1; }

// Resetting the traced values makes the next frame log the page even if it is the one logged last.
// An open console gives up the focus so that it does not take the menu's keys.
void Menus_OpenPauseMenu() {
  Log_Printf("MENU: in-game (pause) menu opened");
  MenuState = 1;
  TracedPage = TracedRow = TracedReleased = -1;
  Menus_OpenMenu(Kez.NetworkMode ? 39 : 38);
  if (Console_HasFocus()) Console_ToggleFocus();
}

// Draws the in-game menu over the game's picture, the overlay first so that the page lies on top
// of it. Returns 0 when the menu is not open. Unlike RunMenuFrame, it leaves pumping events and
// presenting the screen to the caller.
int Menus_RunInGameFrame() {
  if (MenuState != 1) return 0;
  Render_ScreenOverlay(8192, 0);
  Menus_UpdateFrame();
  UpdateGammaTable();
  return 1;
}
