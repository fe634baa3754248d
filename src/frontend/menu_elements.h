#pragma once
// What choosing a menu row does, and the rules of the binding rows.
#include <cstdint>

// Actions on the selected row: select (Return), previous (Left; Up in the
// list pages) and next (Right; Down in the list pages).
enum : int { MenuSelect = 0, MenuPrevious = 1, MenuNext = 2 };

// Acts on the selected row of the current menu.
void InteractWithMenuElement(int action);

// Binding rules: whether a code may be offered.
int Gamepad_ButtonAllowedA(int code);  // a button a binding may use
int Gamepad_ButtonAllowedB(int code);  // a button that takes a long press
int Gamepad_ButtonAllowedC(int code);  // a controller input that takes a long press
int Gamepad_BindingAllowed(int species, int action, int code);

// Steps a binding entry through the values its action allows (unbound, then
// each allowed code, each followed by its long press where allowed),
// wrapping at both ends, and marks it when another action of its species
// has the same value. Answers 0 (nothing changed) when value is not an
// entry of table (rows x actionsPerRow).
int Menus_StepBindingChoice(int32_t* value, int forward, int32_t* table, int actionsPerRow, int rows, int highestCode,
                            int longPressBit, int (*longPressRule)(int code), int (*validityRule)(int code),
                            int (*pairRule)(int actionA, int actionB),
                            int (*assignmentRule)(int species, int action, int code), uint8_t* marks);
// Unbinds every marked entry that still shares its value; clears the marks.
void Menus_FindDuplicateBindings();
// Whether an entry of a binding table shares its value with another action of its species.
int Menus_BindingIsDuplicate(const int32_t* entry);
// Recomputes the duplicate flags of the open key page's working tables.
void Menus_MarkDuplicateKeys();

// One mark per entry of each binding table (3 species x 13 actions).
extern uint8_t ControllerActionDuplicates[39];
extern uint8_t GamepadButtonDuplicates[39];
// One flag per entry of each working key table.
extern uint8_t KeyDuplicateFlags[2][32];
// The configuration the Backspace shortcut of the configuration list chose.
extern char MenuConfigToDelete[21];
// Its row in the configuration list.
extern int32_t MenuConfigIndexToDelete;
