#pragma once
// Model surgery: severing sections, detaching them, shape-set swaps.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct HModelSectionTemplate;
struct StrategyBlock;

// Counts the changes to any model's section tree (sections made, freed,
// linked, unlinked, reordered or given another template): a section found
// by a search stays the answer while the count stands.
extern uint32_t HModel_TreeEdits;

// Moves section and its subtree into controller (a severed piece's); the
// section stays behind as a hidden, cut-off stump. Answers the template
// bits 0x3FF0002 of the moved sections (0 when no copy could be made).
uint32_t HModel_DetachSubtree(HModelController* controller, HModelSection* section);

// Severs sections below section at random: each whose 16-bit draw of the
// second generator is below chance (out of 65536) becomes debris; then,
// on one more draw, the section itself.
void HModel_SeverRandomSections(StrategyBlock* object, HModelSection* section, Fixed chance);
void HModel_SeverRandomSectionsRecursive(StrategyBlock* object, HModelSection* section, Fixed chance);
// Zeroes the health of sections below section at random, without severing.
void HModel_ZeroRandomHealth(HModelSection* section, Fixed chance);
void HModel_ZeroRandomHealthRecursive(HModelSection* section, Fixed chance);

// Moves the controller's live tree onto another template tree, matching
// sections by name: sections the new set lacks go (as debris when
// asDebris); sections new to the set are made when addNew; sections of
// both sets missing from the live tree are made again when regrow.
void HModel_SwapShapeSet(StrategyBlock* object, HModelController* controller, HModelSectionTemplate* newRoot,
                         int asDebris, int addNew, int regrow);
void HModel_SwapShapeSetRecursive(StrategyBlock* object, HModelController* controller, HModelSection* live,
                                  HModelSectionTemplate* newTemplate, HModelSectionTemplate* oldTemplate,
                                  int asDebris, int addNew, int regrow);
// Removes the live sections whose names the new template tree lacks; no
// template changes and nothing is added.
void HModel_RemoveMissingSections(StrategyBlock* object, HModelController* controller,
                                  HModelSectionTemplate* newRoot, int asDebris);
void HModel_RemoveMissingSectionsRecursive(StrategyBlock* object, HModelSection* live,
                                           HModelSectionTemplate* newTemplate, int asDebris);

// Unlinks a section from its parent and siblings and frees its subtree.
void HModel_RemoveSection(HModelSection* section);

// What surgery calls to send a section flying (Debris_FragmentHierarchy);
// tests put their own in.
extern DisplayBlock* (*HModel_FragmentHierarchy)(StrategyBlock* owner, HModelSection* section,
                                                 const Vector* position, const Matrix* orientation,
                                                 uint32_t* detachResult, int impulseShift);
