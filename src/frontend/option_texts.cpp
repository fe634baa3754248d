/*
 * Turns a numeric text id into the string shown for an option's label, help line or choice. Fixed
 * strings sit in one constant table whose rows run without gaps, so a lookup is a range check and
 * a subtraction instead of a search, and a compile-time check holds the table to that layout. A
 * few rows carry a null pointer and are answered by a switch ahead of the table read; among these
 * are the texts that contain the relay server's name and the one that reports relay status. The
 * two longer relay texts are built on first request and then kept for the rest of the run, so the
 * caller gets a plain pointer and has nothing to free.
 */
#include "frontend/option_texts.h"

#include <string>

#include "platform/platform_config.h"

namespace {

// One row of the table. The lookup goes by position and reads only the text; the id is stored so
// that the compile-time check can prove that position and number agree, and so that a row can be
// found by its number in the source.
struct OptionText {
  // Must equal FirstId plus the row's index: the row at index 0 holds 1356, the row at index 48
  // holds 1404.
  int Id;
  // A null still takes up a row, since dropping it would shift each later text by one. Whoever
  // adds a null row must also add a case for its id in OptionText_Get, because the compile-time
  // check looks at ids only and the default branch would hand the null pointer to the caller.
  const char* Text;  // null: made at run time (below)
};

// One text per id, in id order; the choices of an option follow its label
// and help, which is why one text stands at several ids.
constexpr OptionText Texts[] = {
    {1356, "Quit the game."},
    {1357, "Credits"},
    {1358, "View the credits."},
    {1359, "Show Crosshair"},
    {1360, "Crosshair helps with aiming."},
    {1361, "Show FPS"},
    {1362, "Displays an FPS (Frames Per Second) counter at top left as 'gameplay fps/screen Hz'."},
    {1363, "Refresh Rate"},
    {1364, "Sets the refresh rate of the headset."},
    {1365, "72 Hz (Default)"},
    {1366, "80 Hz"},
    {1367, "90 Hz"},
    {1368, "120 Hz"},
    {1369, "Off (Default)"},
    {1370, "On"},
    {1371, "Anti-Aliasing (MSAA)"},
    {1372, "Adjust the multi-sample anti-aliasing to reduce jaggies. May get frame dips if set at highest."},
    {1373, "Off"},
    {1374, "2x (Default)"},
    {1375, "4x"},
    {1376, "Anisotropic Filtering"},
    {1377, "Sharpens textures viewed at a steep angle, such as floors and walls ahead of you."},
    {1378, "16x (Default)"},
    {1379, "8x"},
    {1380, "4x"},
    {1381, "2x"},
    {1382, "Off"},
    {1383, "Texture Filtering"},
    {1384, "Trilinear blends between mip levels. Nearest gives the unfiltered, pixelated original look."},
    {1385, "Trilinear (Default)"},
    {1386, "Bilinear"},
    {1387, "Nearest"},
    {1388, "NPOT Texture Mipmaps"},
    {1389, "Mipmaps textures that had to be padded to a power of two, reducing shimmer in the distance."},
    {1390, "Off (Default)"},
    {1391, "On"},
    {1392, "Desktop Mirror"},
    {1393,
     "Copies the headset view to the monitor. A lower rate, or Off, frees a little GPU time and desktop "
     "compositing."},
    {1394, "Every Frame (Default)"},
    {1395, "Every 2nd Frame"},
    {1396, "Every 3rd Frame"},
    {1397, "Off"},
    {1398, "FSR Upscaling"},
    {1399, "Off"},
    {1400, "Ultra Quality"},
    {1401, "Quality"},
    {1402, "Balanced"},
    {1403, "Performance"},
    {1404, "Controller Configuration"},
    {1405, "Configure your controllers for playing the game."},
    {1406, "Back"},
    {1407, "Turning Mode"},
    {1408, "Snap rotates in fixed steps. Smooth rotates continuously."},
    {1409, "Snap (Default)"},
    {1410, "Smooth"},
    {1411, "Snap Turn Angle"},
    {1412, "How far each snap turn rotates. Used in Snap mode."},
    {1413, "30 Degrees"},
    {1414, "45 Degrees (Default)"},
    {1415, "60 Degrees"},
    {1416, "90 Degrees"},
    {1417, "Smooth Turn Speed"},
    {1418, "How fast you rotate. Used in Smooth mode."},
    {1419, "Smooth Turn Deadzone"},
    {1420, "How far the stick must move before turning. Used in Smooth mode."},
    {1421, "Comfort Vignette"},
    {1422, "Darkens your peripheral vision while smooth turning to reduce motion sickness."},
    {1423, "Off"},
    {1424, "On (Default)"},
    {1425, "Vignette Strength"},
    {1426, "How much the peripheral vision closes in while smooth turning."},
    {1427, "Press X or A button to auto-select a name and again to Continue."},
    {1428, "Press A to select a profile, or B to delete a profile."},
    {1429, "Create a New Profile."},
    {1430, "Save Progress?"},
    {1431, "Extra Cheats"},
    {1432, "Cheat options for single-player (not Skirmish or Multiplayer)."},
    {1433, "Give All Weapons"},
    {1434, "Start each Single Player level with every weapon for your species."},
    {1435, "Off (Default)"},
    {1436, "On"},
    {1437, "Invincibility"},
    {1438, "Become immortal in Single Player (not Skirmish or Multiplayer)."},
    {1439, "No (Default)"},
    {1440, "Yes"},
    {1441, "Disable Jetpack"},
    {1442,
     "Start each Single Player level without the Marine's jetpack, even where the level or Give all "
     "weapons would provide one. Frees the left grip for two-handed weapons in VR."},
    {1443, "No (Default)"},
    {1444, "Yes"},
    {1445, "Ozrak Speed"},
    {1446, "Marine Speed"},
    {1447, "Vorrak Speed"},
    {1448,
     "Slow this enemy type down in Single Player. Full is normal speed, empty stops them (not Skirmish or "
     "Multiplayer)."},
    {1449, "Reduce Overall HUD Size"},
    {1450, "Shrinks the whole HUD toward the centre of view. 1 is full size, 5 is the smallest."},
    {1451, "1 (Default)"},
    {1452, "2"},
    {1453, "3"},
    {1454, "4"},
    {1455, "5"},
    {1456, "Manual Reload"},
    {1457, "Manually reload weapons by almost touching the controllers together."},
    {1458, "Off (Default)"},
    {1459, "On"},
    {1460, "Comfort Vignette On Ozrak Climbing"},
    {1461,
     "Darkens your peripheral vision while the view swings onto a wall or ceiling. Clears once you are on "
     "the surface."},
    {1462, "Off"},
    {1463, "On (Default)"},
    {1464, "Ozrak Climbing Vignette Strength"},
    {1465, "How much the peripheral vision closes in while the view swings onto a wall or ceiling."},
    {1466, "Show Marine Left Arm"},
    {1467, "Off hides the Marine's left arm on every weapon except the dual pistols, where it holds the second gun."},
    {1468, "Off"},
    {1469, "On (Default)"},
    {1470, "Version"},
    {1471, "1.4"},
    {1472, "VR Controls"},
    {1473, "Handedness, joysticks, deadzones, turning and its vignette, and the two-handed grip."},
    {1474, "Marine Controller Configuration"},
    {1475, "Vorrak Controller Configuration"},
    {1476, "Ozrak Controller Configuration"},
    {1477, "Primary Fire"},
    {1478, "Secondary Fire"},
    {1479, "Jump"},
    {1480, "Crouch"},
    {1481, "Operate"},
    {1482, "Cycle Vision Modes"},
    {1483, "Taunt"},
    {1484, "Jetpack"},
    {1485, "Recall Disc"},
    {1486, "Throw Flare"},
    {1487, "Next Weapon"},
    {1488, "Previous Weapon"},
    {1489,
     "Which control performs this action. A Long Press option fires after holding the control for half a "
     "second, so one control can do two things. X and the stick directions cannot be long pressed. A stick "
     "direction given an action stops moving or turning that way."},
    {1490, "World Scale (Default: 1.30)"},
    {1491,
     "How large the world feels. Higher values make one real step cover more ground, so the world seems "
     "smaller."},
    {1492, "Eye Separation (Default: 100%)"},
    {1493,
     "Lower values make things look larger, higher values smaller, without changing your height. Combine "
     "with World Scale."},
    {1494, "Sitting Mode"},
    {1495,
     "Play seated at full standing height, with the world at its normal size. Recentre the view while "
     "seated (hold the Meta button on Quest)."},
    {1496, "No (Default)"},
    {1497, "Yes"},
    {1498, "Adjust HUD On X Axis"},
    {1499, "Moves the whole HUD left or right. The middle is the default."},
    {1500, "Adjust HUD On Y Axis"},
    {1501, "Moves the whole HUD down or up. The middle is the default."},
    {1502, "Left Joystick X Deadzone"},
    {1503,
     "How far the left stick must be pushed sideways before it registers. Applies to VR controllers and to "
     "a gamepad, and stays with the left stick if the sticks are swapped."},
    {1504, "Reset All To Default"},
    {1505,
     "Put every control for this species back to its original mapping. Use These Settings still has to be "
     "chosen to keep it."},
    {1506, "Unbound"},
    {1507, "Right Trigger"},
    {1508, "Right Grip"},
    {1509, "A"},
    {1510, "B"},
    {1511, "Left Trigger"},
    {1512, "Left Grip"},
    {1513, "X"},
    {1514, "Y"},
    {1515, "Left Stick Click"},
    {1516, "Right Stick Up"},
    {1517, "Right Stick Down"},
    {1518, "Right Stick Click"},
    {1519, "Left Stick Up"},
    {1520, "Left Stick Down"},
    {1521, "Left Stick Left"},
    {1522, "Left Stick Right"},
    {1523, "Right Stick Left"},
    {1524, "Right Stick Right"},
    {1525,
     "Choose which controller button performs this action. A Long Press option fires after holding the "
     "button for half a second, so one button can do two things. A stick direction given an action stops "
     "moving or looking that way."},
    {1526, "Unbound"},
    {1527, "A / Cross"},
    {1528, "B / Circle"},
    {1529, "X / Square"},
    {1530, "Y / Triangle"},
    {1531, "Left Shoulder"},
    {1532, "Right Shoulder"},
    {1533, "Left Trigger"},
    {1534, "Right Trigger"},
    {1535, "Left Stick Click"},
    {1536, "Right Stick Click"},
    {1537, "D-Pad Up"},
    {1538, "D-Pad Down"},
    {1539, "D-Pad Left"},
    {1540, "D-Pad Right"},
    {1541, "Start"},
    {1542, "Back / Select"},
    {1543, "Left Stick Up"},
    {1544, "Left Stick Down"},
    {1545, "Left Stick Left"},
    {1546, "Left Stick Right"},
    {1547, "Right Stick Up"},
    {1548, "Right Stick Down"},
    {1549, "Right Stick Left"},
    {1550, "Right Stick Right"},
    {1551, "Sensitivity"},
    {1552, "How far the right stick turns or looks on this axis."},
    {1553, "Vertical Sensitivity"},
    {1554, "Horizontal Sensitivity"},
    {1555, "Choose which controller button performs each action for this species."},
    {1556, "Ozrak Configuration"},
    {1557, "Marine Configuration"},
    {1558, "Vorrak Configuration"},
    {1559, "Zoom (Always uses Cycle Vision Modes button)"},
    {1560,
     "Long press the Cycle Vision Modes button to step the zoom. It has no button of its own, so it "
     "follows whatever that is bound to."},
    {1561, "Cloak"},
    {1562, "Grappling Hook"},
    {1563, "Reload"},
    {1564, "Claw"},
    {1565, "Tail"},
    {1566, "Navigate/Hunt Toggle"},
    {1567, "Image Intensifier"},
    {1568, "Reset To Defaults"},
    {1569,
     "Turn every cheat off and put all enemy speeds back to normal. Use These Settings still has to be "
     "chosen to keep it."},
    {1570, "Swap Joysticks"},
    {1571, "No (Default)"},
    {1572, "Yes"},
    {1573,
     "Swap the left and right sticks: movement moves to the right stick and turning to the left. Applies "
     "to VR controllers and to a gamepad."},
    {1574, "Right Joystick X Deadzone"},
    {1575,
     "How far the right stick must be pushed sideways before it registers. Applies to VR controllers and "
     "to a gamepad, and stays with the right stick if the sticks are swapped."},
    {1576, "Enlarge Messages Text"},
    {1577, "Draw the messages, logs and instructions that drop down from the top of the screen at a larger size."},
    {1578, "Off (Default)"},
    {1579, "1.25x"},
    {1580, "1.5x"},
    {1581, "1.75x"},
    {1582, "2.0x"},
    {1583, "Timeout Of Messages"},
    {1584,
     "How long the messages, logs and instructions that drop down from the top of the screen stay there "
     "before scrolling away."},
    {1585, "5 Seconds (Default)"},
    {1586, "10 Seconds"},
    {1587, "20 Seconds"},
    {1588, "Use Video Background For Menu"},
    {1589,
     "Play the animated video behind the menus like Heirloom Edition instead of the still background from "
     "Vintage 2000."},
    {1590, "Off"},
    {1591, "On (Default)"},
    {1592, "Auto Two-Handed Weapons"},
    {1593,
     "Bring your left hand to the front of the Assault Rifle, Auto Gun, Grenade Launcher, Flamethrower or "
     "Vorrak Rifle and it takes hold of the weapon. Move it away to let go."},
    {1594, "Off"},
    {1595, "On (Default)"},
    {1596, "Grip Weapon With Opposing Grip Button"},
    {1597,
     "Yes: hold the grip on your other controller to hold a two-handed weapon with both hands; the weapon "
     "then aims along the line between your controllers. The Marine cannot bind that grip to anything but "
     "its Jetpack; the Ozrak and Vorrak can, and an action there takes priority over holding the weapon. "
     "No: that grip is an ordinary control you can bind to anything."},
    {1598, "No"},
    {1599, "Yes (Default)"},
    {1600, "Left-Handed Mode"},
    {1601,
     "Hold the weapon in your left hand. The arms and weapon are mirrored, and the triggers and grips swap "
     "sides."},
    {1602, "No (Default)"},
    {1603, "Yes"},
    {1604, "Enable Physical Melee Attacks"},
    {1605,
     "Yes: as the Ozrak, swipe either hand to strike with its claws; as the Vorrak, punch with your weapon "
     "hand to strike with the wristblades. No: only the attack buttons attack."},
    {1606, "No"},
    {1607, "Yes (Default)"},
    {1608, nullptr},
    {1609, "HUD placement, message text size, the Ozrak climbing vignette, the Marine's left arm and world scale."},
    {1610, "Left Joystick Y Deadzone"},
    {1611,
     "How far the left stick must be pushed forward or back before it registers. Applies to VR controllers "
     "and to a gamepad, and stays with the left stick if the sticks are swapped."},
    {1612, "Right Joystick Y Deadzone"},
    {1613,
     "How far the right stick must be pushed forward or back before it registers. Applies to VR "
     "controllers and to a gamepad, and stays with the right stick if the sticks are swapped."},
    {1614, "Trigger Climb"},
    {1615, "Grabs a wall or ceiling in front of you, and lets go again. No Long Press controls are offered."},
    {1616, "Stay On Walls If Hold Trigger Climb button?"},
    {1617,
     "No: press Trigger Climb to grab a wall and press again to let go. Yes: you only stay on the wall "
     "while the Trigger Climb control is held, and letting go of it drops you off."},
    {1618, "No (Default)"},
    {1619, "Yes"},
    {1620, "Relay Server:"},
    {1621, nullptr},
    {1622, "Could not join the internet game. Go back to try again."},
    {1623, nullptr},
    {1624, "Local Area Network (LAN)"},
    {1625, "Custom"},
    {1626, "Custom Address"},
    {1627, nullptr},
    {1628, "Relay Status:"},
    {1629, nullptr},
    {1630, "Environmental Reverb"},
    {1631,
     "The echo of each area, from the level's original EAX settings: hangars ring, corridors and rooms "
     "sound different, and distant sounds carry more of the room."},
    {1632, "Normal (Default)"},
    {1633, "Strong"},
    {1634, "Very Strong"},
    {1635, "Off"},
};

// Both ends are inclusive, so the table must have 1635 - 1356 + 1 = 280 rows. A text added at the
// end needs LastId raised with it. One inserted in the middle would renumber the rows after it,
// and with them the ids that callers and the switch below use.
constexpr int FirstId = 1356, LastId = 1635;
// Walks the table during compilation and answers whether row i holds id FirstId + i throughout.
// That is the property that lets OptionText_Get index by subtraction; a swapped pair, a repeated
// id or a skipped one makes it false.
constexpr bool OneTextPerIdInOrder() {
  // The row count is compared first because the loop depends on it. With too few rows the loop
  // would index past the end, and with too many it would stop at LastId and never look at the
  // surplus rows.
  if (sizeof Texts / sizeof Texts[0] != LastId - FirstId + 1) return false;
  // i runs from 0 to 279, the index of LastId, hence <= and not <.
  for (int i = 0; i <= LastId - FirstId; ++i)
    if (Texts[i].Id != FirstId + i) return false;
  // Reached only when the count matched and no row was out of place.
  return true;
}
// Stops the build when the table and the two id limits disagree, so a mistake in editing shows up
// at once and not as a wrong text on a menu page. It costs nothing at run time.
static_assert(OneTextPerIdInOrder());

// The texts that name the built-in relay server take it from the setting the
// relay code uses, so the two cannot differ.
const char* RelayHelpText() {
  // A function-local static is built once, on the first call, and later calls reuse it. The
  // leading literal is wrapped in std::string so that each + joins text; two bare character
  // pointers could not be added. The server name is copied in at that moment, so the sentence
  // stays as first built.
  static const std::string text = std::string("The internet relay server. ") + DefaultRelayServer +
                                  " is the built-in one. (LAN) plays on the local network only. Custom uses the "
                                  "address typed below. With a relay, hosting also opens an internet game; its code "
                                  "is shown in the game and on the scores.";
  // The pointer stays valid after the return because the string is static and const: nothing
  // reallocates it, and it lives until the program shuts down. With an ordinary local string the
  // caller would be left holding freed memory.
  return text.c_str();
}

// Help for the typed relay address, made the same way as RelayHelpText: the default server's name
// goes into the middle of a sentence, and the result is kept for reuse.
const char* CustomRelayHelpText() {
  // Static for the sake of the returned pointer as well as to save rebuilding the text each time
  // it is asked for.
  static const std::string text =
      std::string("Another relay server, as an address or name with an optional :port. Left blank, the Relay Server "
                  "goes back to ") +
      DefaultRelayServer + ".";
  return text.c_str();
}

}  // namespace

// Answers the text for an id. The special ids are picked out first and the rest are read from the
// table. The caller must not free or change the result.
const char* OptionText_Get(int id) {
  // Keeps the subtraction below inside the table: 1355 would give index -1 and 1636 index 280, one
  // past the last row. An unknown id gets an empty string and not null, so it can be used as text
  // without a check.
  if (id < FirstId || id > LastId) return "";
  // The five ids named here are exactly the rows whose Text is null, so the default branch never
  // meets one of them. They also lie within FirstId to LastId; a case outside that range would be
  // cut off by the check above.
  switch (id) {
    // A fixed string, though its table row is null. The tab and the space after it are part of the
    // text handed to the caller.
    case 1608: return "VR Comfort and\t Display";
    case 1621: return RelayHelpText();
    // The bare server name, from the same setting that both help texts quote.
    case 1623: return DefaultRelayServer;
    case 1627: return CustomRelayHelpText();
    // Asked for again at each call and not stored in a static like the help texts, so the answer
    // can follow a status that changes while the program runs.
    case 1629: return Relay_StatusText();
    // For example, 1404 gives index 48, "Controller Configuration", and 1635 gives index 279, the
    // last row.
    default: return Texts[id - FirstId].Text;
  }
}
