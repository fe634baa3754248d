#pragma once
// Images, palettes and image paths.
#include <cstddef>

// Search rules of the image load flags (bits 5-6).
enum {
  ImageSearch_Mask = 0x60,
  ImageSearch_Path = 0x00,        // the name is the path
  ImageSearch_Graphics = 0x20,    // the graphics folder
  ImageSearch_Catalogues = 0x40,  // the level's bitmap catalogues
  ImageSearch_None = 0x60,        // no path
};

// Load modes (bits 0-1 of the image load flags) and the other bits.
enum {
  ImageLoad_ModeMask = 0x3,
  ImageLoad_NoImage = 0,  // a zeroed record is added and -1 answered
  ImageLoad_Surface = 1,
  ImageLoad_Texture = 2,
  ImageLoad_Flag10 = 0x4,   // texture-library flag 0x10
  ImageLoad_Flag1 = 0x8,    // texture-library flag 0x1 (transparency)
  ImageLoad_Flag8 = 0x10,   // texture-library flag 0x8
  ImageLoad_Backup = 0x100,
  // The level images of the shapes: from the graphics folder, transparent,
  // with a backup; as textures once the game's video mode is set.
  ImageLoad_TextureFromGraphics = 298,
  ImageLoad_NoImageFromGraphics = 296,
};

// Sets the default view proportions and flags before the menus.
void InitialVideoMode();

// Writes the path of an image file into buffer (length bytes with the
// terminating zero) by the search rule of the load flags; answers buffer,
// or null when the image is not found or its path does not fit.
char* resolve_image_path(char* buffer, size_t length, const char* name, int flags);

// Loads the image named by name (resolved by the search rule of flags) into
// the next record of the level image table, or answers the record that
// already holds that path. The record keeps one byte a texel (0 where the
// texel is transparent) for the sprite fit. Answers the record index, or
// -1 when the image cannot be found, made or held (a path longer than a
// record's name, or a full table).
int load_image_to_table(const char* name, int flags);

struct LofHandle;

// 1 while the images of a game mode of the level are in use.
extern int GameModeImageSetActive;

// The level images of a LOF file's bitmap catalogue into the handle's
// image index table; 1 when the file has a catalogue, else 0.
int load_lof_bmp_names(LofHandle* handle);
void load_lof_game_modes(LofHandle* handle);
void load_lof_palette(LofHandle* handle);
void load_lof_tlt(LofHandle* handle);
void load_lof_colour_lookup(LofHandle* handle);
