// Model templates: the built-in section damage table and the one-time
// preparation of a loaded template tree (shapes, damage values, section
// ids, slerp data, bleed directions).
#include <cstring>

#include "kez/hmodel.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "win95/trig_tables.h"

namespace {

// The second set of civilian rows answers only to these model variants.
const char* const CivilianExtraNames[] = {"Android shotgun", "Android Shotgun Special", "Android Pistol Special",
                                          "Android template", nullptr};

}  // namespace

// The civilian and Mekrax pelvis rows, and two of the queen's, are keyed by
// the names the model files give those sections ("pelvis kestrow", "Morwen",
// "Talis").
const SectionDamageTemplate SectionDamageTable[] = {
    {"hnpcclutcher", "body", nullptr, 5, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right air sack", nullptr, 5, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left air sack", nullptr, 5, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l00 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l01 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l02 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l03 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l04 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l05 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l06 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l07 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l08 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l09 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l10 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "l11 tail", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left a1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left a2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left a3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left b1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left b2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left b3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left c1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left c2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left c3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left d1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left d2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "left d3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right a1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right a2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right a3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right b1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right b2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right b3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right c1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right c2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right c3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right d1 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right d2 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"hnpcclutcher", "right d3 finger", nullptr, 4, 0, 0, 1, 0x12, 0},
    {"HNPCozrak", "head", nullptr, 10, 5, 0, 8, 0x1000012, 0},
    {"HNPCozrak", "chest", nullptr, 20, 5, 0, 8, 0x2012, 0},
    {"HNPCozrak", "abdom", nullptr, 20, 5, 0, 8, 0x12, 0},
    {"HNPCozrak", "left thigh", nullptr, 20, 5, 0, 8, 0x40010, 0},
    {"HNPCozrak", "left shin", nullptr, 15, 5, 0, 8, 0x40010, 0},
    {"HNPCozrak", "left foot", nullptr, 5, 5, 0, 8, 0x100010, 0},
    {"HNPCozrak", "right thigh", nullptr, 20, 5, 0, 8, 0x80010, 0},
    {"HNPCozrak", "right shin", nullptr, 15, 5, 0, 8, 0x80010, 0},
    {"HNPCozrak", "right foot", nullptr, 5, 5, 0, 8, 0x200010, 0},
    {"HNPCozrak", "pipe_rt", nullptr, 5, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "pipe_rb", nullptr, 5, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "pipe_lt", nullptr, 5, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "pipe_lb", nullptr, 5, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "spike", nullptr, 5, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "neck", nullptr, 5, 5, 0, 8, 0x12, 0},
    {"HNPCozrak", "bite main", nullptr, 3, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "bite bottom", nullptr, 3, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "bite top", nullptr, 3, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "right bicep", nullptr, 10, 5, 0, 8, 0x20010, 0},
    {"HNPCozrak", "right forearm", nullptr, 10, 5, 0, 8, 0x20010, 0},
    {"HNPCozrak", "right palm", nullptr, 10, 5, 0, 8, 0x800010, 0},
    {"HNPCozrak", "right thumb b", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "right thumb a", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "right finger b", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "right finger a", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "left bicep", nullptr, 10, 5, 0, 8, 0x10010, 0},
    {"HNPCozrak", "left forearm", nullptr, 10, 5, 0, 8, 0x10010, 0},
    {"HNPCozrak", "left palm", nullptr, 10, 5, 0, 8, 0x400010, 0},
    {"HNPCozrak", "left thumb b", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "left thumb a", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "left finger b", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "left finger a", nullptr, 2, 5, 0, 8, 0x10, 0},
    {"HNPCozrak", "l00 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l01 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l02 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l03 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l04 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l05 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l06 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l07 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l08 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l09 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l10 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"HNPCozrak", "l11 tail", nullptr, 5, 5, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "head", nullptr, 50, 120, 0, 8, 0x1000012, 0},
    {"hnpcwarden", "chest", nullptr, 100, 60, 0, 8, 0x2012, 0},
    {"hnpcwarden", "abdom", nullptr, 100, 60, 0, 8, 0x12, 0},
    {"hnpcwarden", "left thigh", nullptr, 100, 60, 0, 8, 0x40010, 0},
    {"hnpcwarden", "left shin", nullptr, 75, 60, 0, 8, 0x40010, 0},
    {"hnpcwarden", "left ankle", nullptr, 50, 60, 0, 8, 0x40010, 0},
    {"hnpcwarden", "left foot", nullptr, 25, 60, 0, 8, 0x100010, 0},
    {"hnpcwarden", "right thigh", nullptr, 100, 60, 0, 8, 0x80010, 0},
    {"hnpcwarden", "right shin", nullptr, 75, 60, 0, 8, 0x80010, 0},
    {"hnpcwarden", "right ankle", nullptr, 50, 60, 0, 8, 0x80010, 0},
    {"hnpcwarden", "right foot", nullptr, 25, 60, 0, 8, 0x200010, 0},
    {"hnpcwarden", "neck", nullptr, 25, 60, 0, 8, 0x12, 0},
    {"hnpcwarden", "bite main", nullptr, 15, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "bite bottom", nullptr, 15, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "bite top", nullptr, 15, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "right bicep", nullptr, 50, 60, 0, 8, 0x20010, 0},
    {"hnpcwarden", "right forearm", nullptr, 50, 60, 0, 8, 0x20010, 0},
    {"hnpcwarden", "right palm", nullptr, 50, 60, 0, 8, 0x800010, 0},
    {"hnpcwarden", "right thumb b", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "right thumb a", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "right finger b", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "right finger a", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "left bicep", nullptr, 50, 60, 0, 8, 0x10010, 0},
    {"hnpcwarden", "left forearm", nullptr, 50, 60, 0, 8, 0x10010, 0},
    {"hnpcwarden", "left palm", nullptr, 50, 60, 0, 8, 0x400010, 0},
    {"hnpcwarden", "left thumb b", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "left thumb a", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "left finger b", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "left finger a", nullptr, 10, 60, 0, 8, 0x10, 0},
    {"hnpcwarden", "l00 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l01 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l02 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l03 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l04 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l05 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l06 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l07 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l08 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l09 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l10 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcwarden", "l11 tail", nullptr, 25, 60, 0, 8, 0x2000090, 0},
    {"hnpcvorr_ozrak", "head", nullptr, 80, 40, 0, 9, 0x1000012, 0},
    {"hnpcvorr_ozrak", "chest", nullptr, 160, 40, 0, 9, 0x2012, 0},
    {"hnpcvorr_ozrak", "tummy", nullptr, 160, 40, 0, 9, 0x2012, 0},
    {"hnpcvorr_ozrak", "arse", nullptr, 160, 40, 0, 9, 0x12, 0},
    {"hnpcvorr_ozrak", "left thigh", nullptr, 160, 40, 0, 9, 0x40010, 0},
    {"hnpcvorr_ozrak", "left shin", nullptr, 120, 40, 0, 9, 0x40010, 0},
    {"hnpcvorr_ozrak", "left foot", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "lx", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe a", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe b", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe c", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "right thigh", nullptr, 160, 40, 0, 9, 0x80010, 0},
    {"hnpcvorr_ozrak", "right shin", nullptr, 120, 40, 0, 9, 0x80010, 0},
    {"hnpcvorr_ozrak", "right foot", nullptr, 40, 40, 0, 9, 0x200010, 0},
    {"hnpcvorr_ozrak", "rx", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe d", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe e", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "toe f", nullptr, 40, 40, 0, 9, 0x100010, 0},
    {"hnpcvorr_ozrak", "neck", nullptr, 40, 40, 0, 9, 0x12, 0},
    {"hnpcvorr_ozrak", "right bicep", nullptr, 80, 40, 0, 9, 0x20010, 0},
    {"hnpcvorr_ozrak", "right forearm", nullptr, 80, 40, 0, 9, 0x20010, 0},
    {"hnpcvorr_ozrak", "right hand", nullptr, 80, 40, 0, 9, 0x800010, 0},
    {"hnpcvorr_ozrak", "right thumb", nullptr, 16, 40, 0, 9, 0x800010, 0},
    {"hnpcvorr_ozrak", "right fing a", nullptr, 16, 40, 0, 9, 0x800010, 0},
    {"hnpcvorr_ozrak", "right fing b", nullptr, 16, 40, 0, 9, 0x800010, 0},
    {"hnpcvorr_ozrak", "right fing c", nullptr, 16, 40, 0, 9, 0x800010, 0},
    {"hnpcvorr_ozrak", "right arm fin", nullptr, 20, 40, 0, 9, 0x10, 0},
    {"hnpcvorr_ozrak", "left bicep", nullptr, 80, 40, 0, 9, 0x10010, 0},
    {"hnpcvorr_ozrak", "left forearm", nullptr, 80, 40, 0, 9, 0x10010, 0},
    {"hnpcvorr_ozrak", "left hand", nullptr, 80, 40, 0, 9, 0x400010, 0},
    {"hnpcvorr_ozrak", "left thumb", nullptr, 16, 40, 0, 9, 0x400010, 0},
    {"hnpcvorr_ozrak", "left fing a", nullptr, 16, 40, 0, 9, 0x400010, 0},
    {"hnpcvorr_ozrak", "left fing b", nullptr, 16, 40, 0, 9, 0x400010, 0},
    {"hnpcvorr_ozrak", "left fing c", nullptr, 16, 40, 0, 9, 0x400010, 0},
    {"hnpcvorr_ozrak", "left arm fin", nullptr, 20, 40, 0, 9, 0x10, 0},
    {"hnpcvorr_ozrak", "tail base", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail a", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail b", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail c", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail d", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail e", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail f", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail g", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail h", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcvorr_ozrak", "tail i", nullptr, 40, 40, 0, 9, 0x2000090, 0},
    {"hnpcmarine", "pelvis", nullptr, 10, 8, 0, 0, 0x40A, 0},
    {"hnpcmarine", "Lthigh", nullptr, 10, 8, 0, 0, 0x4040A, 0},
    {"hnpcmarine", "Lshin", nullptr, 10, 8, 0, 0, 0x4040A, 0},
    {"hnpcmarine", "Lfoot", nullptr, 10, 8, 0, 0, 0x10040A, 0},
    {"hnpcmarine", "Lpouch", nullptr, 10, 4, 0, 0, 0x4100, 0},
    {"hnpcmarine", "Rthigh", nullptr, 10, 8, 0, 0, 0x8040A, 0},
    {"hnpcmarine", "Rshin", nullptr, 10, 8, 0, 0, 0x8040A, 0},
    {"hnpcmarine", "Rfoot", nullptr, 10, 8, 0, 0, 0x20040A, 0},
    {"hnpcmarine", "Rpouch", nullptr, 10, 4, 0, 0, 0x4100, 0},
    {"hnpcmarine", "chest", nullptr, 10, 8, 0, 0, 0x120A, 0},
    {"hnpcmarine", "Rbicep", nullptr, 10, 8, 0, 0, 0x2040A, 0},
    {"hnpcmarine", "Rforearm", nullptr, 10, 8, 0, 0, 0x2040A, 0},
    {"hnpcmarine", "Rpalm", nullptr, 10, 8, 0, 0, 0x80040A, 0},
    {"hnpcmarine", "R1fingers", nullptr, 10, 8, 0, 0, 0x800408, 0},
    {"hnpcmarine", "R2fingers", nullptr, 10, 8, 0, 0, 0x800408, 0},
    {"hnpcmarine", "R1thumb", nullptr, 10, 8, 0, 0, 0x800408, 0},
    {"hnpcmarine", "R2thumb", nullptr, 10, 8, 0, 0, 0x800408, 0},
    {"hnpcmarine", "Rpad", nullptr, 10, 8, 0, 0, 0x4100, 0},
    {"hnpcmarine", "Lbicep", nullptr, 10, 8, 0, 0, 0x1040A, 0},
    {"hnpcmarine", "Lforearm", nullptr, 10, 8, 0, 0, 0x1040A, 0},
    {"hnpcmarine", "Lpalm", nullptr, 10, 8, 0, 0, 0x40040A, 0},
    {"hnpcmarine", "L1fingers", nullptr, 10, 8, 0, 0, 0x400408, 0},
    {"hnpcmarine", "L2fingers", nullptr, 10, 8, 0, 0, 0x400408, 0},
    {"hnpcmarine", "L1thumb", nullptr, 10, 8, 0, 0, 0x400408, 0},
    {"hnpcmarine", "L2thumb", nullptr, 10, 8, 0, 0, 0x400408, 0},
    {"hnpcmarine", "Lpad", nullptr, 10, 8, 0, 0, 0x4100, 0},
    {"hnpcmarine", "light pack", nullptr, 5, 8, 0, 0, 0x4100, 0},
    {"hnpcmarine", "light ", nullptr, 5, 8, 0, 0, 0x4100, 0},
    {"hnpcmarine", "neck", nullptr, 10, 8, 0, 0, 0x40A, 0},
    {"hnpcmarine", "head", nullptr, 10, 8, 0, 0, 0x100020A, 0},
    {"hnpcmarine", "neck guard", nullptr, 10, 8, 0, 0, 0x4100, 0},
    {"hnpcmarine", "helm", nullptr, 10, 8, 0, 0, 0x4100, 0},
    {"hnpcvorrak", "Pelvis", nullptr, 100, 200, 0, 0, 0x422, 0},
    {"hnpcvorrak", "chest", nullptr, 200, 200, 0, 0, 0x22, 0},
    {"hnpcvorrak", "neck", nullptr, 100, 200, 0, 0, 0x422, 0},
    {"hnpcvorrak", "head", nullptr, 100, 200, 0, 0, 0x1000022, 0},
    {"hnpcvorrak", "L shoulder", nullptr, 100, 200, 0, 0, 0x10422, 0},
    {"hnpcvorrak", "L bicep", nullptr, 100, 200, 0, 0, 0x10422, 0},
    {"hnpcvorrak", "L elbow", nullptr, 100, 200, 0, 0, 0x10422, 0},
    {"hnpcvorrak", "L forearm", nullptr, 100, 200, 0, 0, 0x10422, 0},
    {"hnpcvorrak", "L hand palm", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand thumb a", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand thumb b", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 1a", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 1b", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 2a", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 2b", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 3a", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 3b", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 4a", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "L hand finger 4b", nullptr, 100, 200, 0, 0, 0x400422, 0},
    {"hnpcvorrak", "R shoulder", nullptr, 100, 200, 0, 0, 0x20422, 0},
    {"hnpcvorrak", "R bicep", nullptr, 100, 200, 0, 0, 0x20422, 0},
    {"hnpcvorrak", "R elbow", nullptr, 100, 200, 0, 0, 0x20422, 0},
    {"hnpcvorrak", "R forearm", nullptr, 100, 200, 0, 0, 0x20422, 0},
    {"hnpcvorrak", "R hand palm", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand thumb a", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand thumb b", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 1a", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 1b", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 2a", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 2b", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 3a", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 3b", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 4a", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R hand finger 4b", nullptr, 100, 200, 0, 0, 0x800422, 0},
    {"hnpcvorrak", "R thi", nullptr, 100, 200, 0, 0, 0x80422, 0},
    {"hnpcvorrak", "R shin", nullptr, 100, 200, 0, 0, 0x80422, 0},
    {"hnpcvorrak", "R foot", nullptr, 100, 200, 0, 0, 0x200422, 0},
    {"hnpcvorrak", "L thi", nullptr, 100, 200, 0, 0, 0x40422, 0},
    {"hnpcvorrak", "L shin", nullptr, 100, 200, 0, 0, 0x40422, 0},
    {"hnpcvorrak", "L foot", nullptr, 100, 200, 0, 0, 0x100422, 0},
    {"hnpcvorrak", "staff center retracted", nullptr, 1000, 2000, 0, 0, 0x100, 0},
    {"hnpc_civvie", "pelvis kestrow", nullptr, 8, 1, 0, 0, 0x40A, 0},
    {"hnpc_civvie", "male left thigh", nullptr, 8, 1, 0, 0, 0x4040A, 0},
    {"hnpc_civvie", "male left shin", nullptr, 8, 1, 0, 0, 0x4040A, 0},
    {"hnpc_civvie", "male left foot", nullptr, 8, 1, 0, 0, 0x10040A, 0},
    {"hnpc_civvie", "male right thigh", nullptr, 8, 1, 0, 0, 0x8040A, 0},
    {"hnpc_civvie", "male right shin", nullptr, 8, 1, 0, 0, 0x8040A, 0},
    {"hnpc_civvie", "male right foot", nullptr, 8, 1, 0, 0, 0x20040A, 0},
    {"hnpc_civvie", "stomach", nullptr, 8, 1, 0, 0, 0x140A, 0},
    {"hnpc_civvie", "chest", nullptr, 8, 1, 0, 0, 0x120A, 0},
    {"hnpc_civvie", "neck", nullptr, 8, 1, 0, 0, 0x40A, 0},
    {"hnpc_civvie", "head", nullptr, 8, 1, 0, 0, 0x20A, 0},
    {"hnpc_civvie", "male right bicep", nullptr, 8, 1, 0, 0, 0x2040A, 0},
    {"hnpc_civvie", "male right forearm", nullptr, 8, 1, 0, 0, 0x2040A, 0},
    {"hnpc_civvie", "right palm", nullptr, 8, 1, 0, 0, 0x80040A, 0},
    {"hnpc_civvie", "right fings top", nullptr, 8, 1, 0, 0, 0x80040A, 0},
    {"hnpc_civvie", "right fings end", nullptr, 8, 1, 0, 0, 0x80040A, 0},
    {"hnpc_civvie", "male right thumb", nullptr, 8, 1, 0, 0, 0x80040A, 0},
    {"hnpc_civvie", "male left bicep", nullptr, 8, 1, 0, 0, 0x1040A, 0},
    {"hnpc_civvie", "male left forearm", nullptr, 8, 1, 0, 0, 0x1040A, 0},
    {"hnpc_civvie", "left palm", nullptr, 8, 1, 0, 0, 0x40040A, 0},
    {"hnpc_civvie", "left fings top", nullptr, 8, 1, 0, 0, 0x40040A, 0},
    {"hnpc_civvie", "left fings end", nullptr, 8, 1, 0, 0, 0x40040A, 0},
    {"hnpc_civvie", "male left thumb", nullptr, 8, 1, 0, 0, 0x40040A, 0},
    {"hnpc_civvie", "hair", nullptr, 10, 8, 0, 0, 0x4500, 0},
    {"hnpc_civvie", "pelvis kestrow", CivilianExtraNames, 8, 1, 0, 0, 0x40A, 0},
    {"hnpc_civvie", "male left thigh", CivilianExtraNames, 8, 1, 0, 0, 0x4040A, 0},
    {"hnpc_civvie", "male left shin", CivilianExtraNames, 8, 1, 0, 0, 0x4040A, 0},
    {"hnpc_civvie", "male left foot", CivilianExtraNames, 8, 1, 0, 0, 0x10040A, 0},
    {"hnpc_civvie", "male right thigh", CivilianExtraNames, 8, 1, 0, 0, 0x8040A, 0},
    {"hnpc_civvie", "male right shin", CivilianExtraNames, 8, 1, 0, 0, 0x8040A, 0},
    {"hnpc_civvie", "male right foot", CivilianExtraNames, 8, 1, 0, 0, 0x20040A, 0},
    {"hnpc_civvie", "stomach", CivilianExtraNames, 8, 1, 0, 0, 0x140A, 0},
    {"hnpc_civvie", "chest", CivilianExtraNames, 8, 1, 0, 0, 0x100A, 0},
    {"hnpc_civvie", "neck", CivilianExtraNames, 8, 1, 0, 0, 0x40A, 0},
    {"hnpc_civvie", "head", CivilianExtraNames, 8, 1, 0, 0, 0xA, 0},
    {"hnpc_civvie", "male right bicep", CivilianExtraNames, 8, 1, 0, 0, 0x20408, 0},
    {"hnpc_civvie", "male right forearm", CivilianExtraNames, 8, 1, 0, 0, 0x20408, 0},
    {"hnpc_civvie", "right palm", CivilianExtraNames, 8, 1, 0, 0, 0x800408, 0},
    {"hnpc_civvie", "right fings top", CivilianExtraNames, 8, 1, 0, 0, 0x800408, 0},
    {"hnpc_civvie", "right fings end", CivilianExtraNames, 8, 1, 0, 0, 0x800408, 0},
    {"hnpc_civvie", "male right thumb", CivilianExtraNames, 8, 1, 0, 0, 0x800408, 0},
    {"hnpc_civvie", "male left bicep", CivilianExtraNames, 8, 1, 0, 0, 0x10408, 0},
    {"hnpc_civvie", "male left forearm", CivilianExtraNames, 8, 1, 0, 0, 0x10408, 0},
    {"hnpc_civvie", "left palm", CivilianExtraNames, 8, 1, 0, 0, 0x400408, 0},
    {"hnpc_civvie", "left fings top", CivilianExtraNames, 8, 1, 0, 0, 0x400408, 0},
    {"hnpc_civvie", "left fings end", CivilianExtraNames, 8, 1, 0, 0, 0x400408, 0},
    {"hnpc_civvie", "male left thumb", CivilianExtraNames, 8, 1, 0, 0, 0x400408, 0},
    {"hnpc_civvie", "hair", CivilianExtraNames, 10, 8, 0, 0, 0x4500, 0},
    {"vorr_hud", "lbs", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lba", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "lbw", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lbh", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "lbffff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lbfff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lbff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lbf", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lbt", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbs", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rba", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rbw", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbh", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rbffff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbfff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbf", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rbt", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rps", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rpa", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rpw", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rph", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rpffff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rpfff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rpff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rpf", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rpt", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lds", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "lda", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "ldw", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "ldh", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "ldffff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "ldfff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "ldff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "ldf", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "ldt", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rds", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rda", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rdw", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rdh", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "rdffff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rdfff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rdff", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rdf", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "rdt", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L palm", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L little finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L mid finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L ring finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L thumb", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff L index finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "staff L forearm", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "Staff L bicep", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R palm", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R little finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R mid finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R ring finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R thumb", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "Staff R index finger", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"vorr_hud", "staff R forearm", nullptr, 100, 100, 0, 0, 0x200, 0},
    {"vorr_hud", "Staff R bicep", nullptr, 100, 100, 0, 0, 0x400, 0},
    {"hnpc_mekrax", "pelvis kestrow", nullptr, 400, 120, 0, 9, 0x12, 0},
    {"hnpc_mekrax", "right thigh", nullptr, 270, 120, 0, 9, 0x80042, 0},
    {"hnpc_mekrax", "right shin", nullptr, 270, 120, 0, 9, 0x80042, 0},
    {"hnpc_mekrax", "right foot", nullptr, 270, 120, 0, 9, 0x200042, 0},
    {"hnpc_mekrax", "left thigh", nullptr, 270, 50, 0, 9, 0x40012, 0},
    {"hnpc_mekrax", "left shin", nullptr, 270, 50, 0, 9, 0x40012, 0},
    {"hnpc_mekrax", "left foot", nullptr, 270, 120, 0, 9, 0x100012, 0},
    {"hnpc_mekrax", "left foot", nullptr, 270, 120, 0, 9, 0x100012, 0},
    {"hnpc_mekrax", "tail a", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail b", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail c", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail d", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail e", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail f", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail g", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail h", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tail i", nullptr, 50, 50, 0, 9, 0x2000090, 0},
    {"hnpc_mekrax", "tummy", nullptr, 470, 120, 0, 9, 0x812, 0},
    {"hnpc_mekrax", "chest", nullptr, 500, 100, 0, 9, 0x812, 0},
    {"hnpc_mekrax", "back pac", nullptr, 400, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "exhaust", nullptr, 80, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "pipe", nullptr, 50, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "shunt a", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "piss a", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "shunt b", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "piss b", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "shunt c", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "piss c", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "shunt d", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "piss d", nullptr, 20, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "right bicep", nullptr, 220, 50, 0, 9, 0x20010, 0},
    {"hnpc_mekrax", "right forearm", nullptr, 220, 50, 0, 9, 0x20010, 0},
    {"hnpc_mekrax", "left bicep", nullptr, 220, 120, 0, 9, 0x10040, 0},
    {"hnpc_mekrax", "left forearm", nullptr, 220, 120, 0, 9, 0x10040, 0},
    {"hnpc_mekrax", "neck", nullptr, 190, 120, 0, 9, 0x42, 0},
    {"hnpc_mekrax", "head", nullptr, 400, 50, 0, 9, 0x1000002, 0},
    {"hnpc_mekrax", "sights", nullptr, 50, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "jaw", nullptr, 50, 120, 0, 9, 0x40, 0},
    {"hnpc_mekrax", "led", nullptr, 20, 20, 0, 9, 0x42, 0},
    {"sentry", "legs", nullptr, 50, 50, 0, 9, 0x42, 0},
    {"sentry", "pivot", nullptr, 50, 50, 0, 9, 0x42, 0},
    {"sentry", "gun", nullptr, 50, 50, 0, 9, 0x42, 0},
    {"queen", "chest", nullptr, 4000, 1000, 0, 9, 0x812, 0},
    {"queen", "pelvis", nullptr, 4000, 1000, 0, 9, 0x812, 0},
    {"queen", "l00 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l01 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l02 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l03 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l04 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l05 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l06 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l07 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l08 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l09 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l10 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "l11 tail", nullptr, 160, 500, 0, 9, 0x10, 0},
    {"queen", "tummy", nullptr, 4000, 1000, 0, 9, 0x812, 0},
    {"queen", "right bicep", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "right fore arm", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "right hand", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "r fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "rr fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "rrr fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "rrrr fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "rrrrr fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "rrrrrr fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "left bicep", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "left fore arm", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "left hand", nullptr, 2400, 1000, 0, 9, 0x810, 0},
    {"queen", "l fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "ll fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "lll fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "llll fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "lllll fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "llllll fing", nullptr, 160, 100, 0, 9, 0x10, 0},
    {"queen", "right thigh", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "right shin", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "right bird", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "right foot", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "left thigh", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "left shin", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "left bird", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "left foot", nullptr, 3200, 1000, 0, 9, 0x810, 0},
    {"queen", "lbx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "lfx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "lhx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "rbx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "rfx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "rhx", nullptr, 400, 500, 0, 9, 0x10, 0},
    {"queen", "s", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "ss", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "sss", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "ssss", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "sssss", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "ssssss", nullptr, 80, 50, 0, 9, 0x10, 0},
    {"queen", "neck", nullptr, 4000, 1000, 0, 9, 0x810, 0},
    {"queen", "Morwen", nullptr, 4000, 1000, 0, 9, 0x810, 0},
    {"queen", "face", nullptr, 1600, 1000, 0, 9, 0x812, 0},
    {"queen", "jaw", nullptr, 400, 1000, 0, 9, 0x10, 0},
    {"queen", "Talis", nullptr, 800, 1000, 0, 9, 0x10, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};
// The -1 leaves out the closing row of nulls, so valid indices run from 0 to
// SectionDamageTableRows - 1. The count follows the array's size, so adding or deleting a row
// needs no change here. SectionDamageTable_Find does not use the count but walks until a null
// ModelName. A new row therefore has to go above the closing one: below it the row would be
// counted but never found.
const int SectionDamageTableRows = int(sizeof SectionDamageTable / sizeof SectionDamageTable[0]) - 1;

// Answers whether name is in a list that ends with a null pointer, such as CivilianExtraNames. The
// comparison is exact, including case and spaces: "Android shotgun" is in that list, while
// "Android Shotgun" is not.
static bool ListsName(const char* const* names, const char* name) {
  // A null list ends the loop at once, so a row whose ExtraNames is null never matches an extra
  // name. The *names test stops at the terminator before strcmp could be handed a null pointer.
  for (; names && *names; ++names)
    if (std::strcmp(*names, name) == 0) return true;
  return false;
}

// Searches the table from the top in one of two ways. With a null extra it answers the first row
// whose model and section names match; with an extra name it takes only rows whose ExtraNames list
// that name. For "hnpc_civvie" and "chest", a null extra gives the row with 0x120A, "Android
// template" gives the one with 0x100A, and an unlisted name gives null. The result points into the
// constant table, so it stays valid for the whole run and must not be freed.
const SectionDamageTemplate* SectionDamageTable_Find(const char* model, const char* section, const char* extra) {
  // Both names are needed, because strcmp may not be given null. A tree prepared without a file
  // name therefore finds no row at all, and its sections get the default damage values.
  if (!model || !section) return nullptr;
  const SectionDamageTemplate* found = nullptr;
  // The null ModelName of the closing row is the only stop, so that row must stay last and no row
  // before it may lack a model name.
  for (const SectionDamageTemplate* row = SectionDamageTable; row->ModelName; ++row) {
    // Names must agree to the letter. The table has "Pelvis" for "hnpcvorrak" but "pelvis" for
    // "hnpcmarine", and the marine's "light " row ends in a space, so a section called "light"
    // does not find it. Changing the case or spacing of a string here cuts that row off from the
    // sections it served.
    if (std::strcmp(row->ModelName, model) != 0 || std::strcmp(row->SectionName, section) != 0) continue;
    // The row's ExtraNames are not looked at in this mode, so the order of rows matters. The plain
    // civilian rows stand above the rows with CivilianExtraNames that repeat their section names.
    // If the two groups changed places, a plain search would answer the variants' values for every
    // civilian.
    if (!extra) return row;
    // There is no early return here, so the search runs to the end of the table. If two rows for
    // the same section list the same extra name, the later one is the answer, the opposite of the
    // plain search.
    if (ListsName(row->ExtraNames, extra)) found = row;
  }
  // With an extra name, null means only that no row lists it for this section; a plain row may
  // still exist. PrepareRecursive relies on this and asks a second time without the extra name.
  return found;
}

namespace {

// The id the next section will get. HModel_PrepareTemplate sets it to 0 and PrepareRecursive
// raises it by one for each section, so the numbering carries on across all levels of one tree.
// Since the whole recursion shares it, one tree has to be finished before another is begun.
int NextSectionId;

// The slerp angle, shortest-path flag and duration scale of every keyframe.
void PrepareSequence(HModelSequence* seq) {
  // Works in two passes over the keyframes: the first adds up the durations and counts the
  // keyframes, the second writes the results into them. They cannot be merged, because each
  // DurationScale needs the total of the whole sequence.
  HModelKeyframe* first = seq->FirstKeyframe;
  // A sequence without keyframes has nothing to prepare, and the second pass would otherwise start
  // from a null pointer.
  if (!first) return;
  int32_t total = 0;
  int count = 0;
  // The list may end in three ways: a keyframe with KeyframeFlag_Last, a link back to the first
  // keyframe, or a null link. All three are handled, so both open and circular lists come to an
  // end.
  for (HModelKeyframe* k = first; k; k = k->Next) {
    total += k->Duration;
    ++count;
    // Tested after the keyframe has been added, so the closing one is part of both the total and
    // the count. Keyframes linked behind one flagged as last are left out and are not prepared.
    if ((k->Flags & KeyframeFlag_Last) || k->Next == first) break;
  }
  HModelKeyframe* k = first;
  // Goes by the count from the first pass and not by the links, because stepping on from the last
  // keyframe leads back to the first. Each keyframe is therefore handled once, even in a circular
  // list.
  for (int i = 0; i < count; ++i) {
    // The partner is the following keyframe, or the first one for the last, so the step that
    // closes the loop gets an angle too. With three keyframes the pairs are 1-2, 2-3 and 3-1. A
    // sequence of one keyframe is paired with itself, which gives an angle of about zero.
    HModelKeyframe* n = (k->Flags & KeyframeFlag_Last) || !k->Next ? first : k->Next;
    Quat a, b;
    Quat_UnpackFromKeyframe(k, &a);
    Quat_UnpackFromKeyframe(n, &b);
    // The dot product of the quaternions as Fixed, from their unpacked values.
    Fixed c = Quat_Dot(&a, &b);
    // The angle and the negate flag share one field with other bits such as KeyframeFlag_Last. The
    // old values have to go first, since the lines below only OR bits in and a stale angle would
    // mix with the new one. Because of this a sequence can be prepared a second time with the same
    // result.
    k->Flags &= ~(KeyframeFlag_AngleMask | KeyframeFlag_NegateNext);
    // A quaternion and its negative stand for the same rotation, but the arcs leading to them
    // differ in length. A negative dot product means the next one lies on the far side, so the
    // flag records that its negative is the nearer target. With a dot product of -0.5 the two are
    // 120 degrees apart; after negating they are 60 degrees apart.
    if (c < 0) k->Flags |= KeyframeFlag_NegateNext;
    // The arc cosine is taken of the size of c, to go with the flag set above, so the angle is
    // never more than a quarter turn. Dot products of 0.5 and -0.5 both store 60 degrees and
    // differ only in the flag. The mask keeps the angle inside its own bits, so it cannot disturb
    // the other flags in the field.
    k->Flags |= (uint16_t)(Angle_ArcCos(c < 0 ? -c : c) & KeyframeFlag_AngleMask);
    // The whole sequence's duration divided by this keyframe's own. It turns a part of the
    // sequence into a part of the keyframe. With durations 100 and 300 the total is 400 and the
    // scales are 4 and 1.33; an eighth of the sequence is 50 units, and 1/8 times 4 is half of the
    // first keyframe. A keyframe with no duration gets 0, which avoids dividing by zero.
    k->DurationScale = k->Duration ? Fixed_Div(total, k->Duration) : 0;
    k = n;
  }
}

// The first keyframe's position of the template's first sequence; 0 without one.
Vector FirstPosition(const HModelSectionTemplate* t) {
  // Zero is also the answer when there is no keyframe to read, so such a child adds nothing to the
  // sum built in PrepareRecursive.
  Vector v{0, 0, 0};
  // The order of the tests matters: the count and the array pointer must both hold before element
  // 0 is looked at. Only the first sequence is asked, so a first sequence without keyframes gives
  // zero even if later ones have some.
  if (t->NumSequences > 0 && t->Sequences && t->Sequences[0].FirstKeyframe)
    HModel_UnpackKeyframeOffset(t->Sequences[0].FirstKeyframe, &v);
  return v;
}

// Prepares one section and then everything below it, depth first: shape, damage values and flags,
// id, sequences, and last the bleed direction, which needs the children's positions. The same
// fileName goes down the whole tree, so all its sections are looked up under one model name. The
// template is used without a null test; HModel_PrepareTemplate checks the root, and the child loop
// stops at the null terminator.
void PrepareRecursive(HModelSectionTemplate* t, const char* fileName) {
  // A section without a shape name keeps the ShapeIndex and Shape it came with. Otherwise the name
  // gives the index and the index gives the shape, so the two lines cannot change places.
  if (t->ShapeName) {
    t->ShapeIndex = get_shape_index_by_name(t->ShapeName);
    t->Shape = GetShapeListEntry(t->ShapeIndex);
  }
  // Stays null until one of the two lookups succeeds; the later test on it chooses between the
  // table's values and the defaults.
  const SectionDamageTemplate* row = nullptr;
  // The lookup with the second name has to come first. The plain one ignores ExtraNames and would
  // already succeed with the ordinary civilian row, so the variants' own rows would never be used.
  if (t->SecondName) row = SectionDamageTable_Find(fileName, t->SectionName, t->SecondName);
  // Reached when there is no second name or no row lists it. A "head" in "hnpc_civvie" whose
  // second name is not in CivilianExtraNames fails the first lookup and gets the plain row with
  // 0x20A here, not the variants' row with 0xA.
  if (!row) row = SectionDamageTable_Find(fileName, t->SectionName, nullptr);
  if (row) {
    // The values are copied, so changing a template's damage later leaves the table as it is. The
    // braces fill the members of Damage in the order they are declared, so reordering those
    // members would silently put the values in the wrong places.
    t->Damage = {row->Health, row->Armour, row->Spare, row->DamageKind};
    // The row's flags are added to those the template already has; only HTemplateFlag_Root is
    // taken away. That bit is given back to the real root by HModel_PrepareTemplate once the
    // recursion is over. Using the same row again leaves the flags unchanged, as setting a bit
    // twice makes no difference.
    t->Flags = (t->Flags & ~HTemplateFlag_Root) | row->Flags;
  } else {
    // Sections without a row get values well above the table's: no row there has more than 4000
    // health or 2000 armour, and none uses damage kind 15. Nothing reports the missing row, so a
    // section whose name differs from the table by one letter ends up here and is simply much
    // tougher than intended by its row.
    t->Damage = {10000, 5000, 0, 15};
    // The table gives the same bits to, among others, the marine's "helm" and "Lpouch" rows, so an
    // unlisted section is marked in the same way as those. Bits already set in the template are
    // kept.
    t->Flags |= 0x4100;
  }
  // The id is taken before the children are visited, so a parent's id is lower than those of all
  // its descendants. A root with children A and B, where A has a child C, gets 0, A gets 1, C gets
  // 2 and B gets 3. Adding, removing or moving a section in the tree therefore shifts the ids of
  // the sections that come after it.
  t->SectionId = NextSectionId++;
  // Each sequence is prepared on its own, with its own total duration. The test on Sequences
  // covers a template that has a count but no array.
  for (int i = 0; i < t->NumSequences && t->Sequences; ++i) PrepareSequence(&t->Sequences[i]);
  // Collects the first positions of the direct children; the bleed direction is worked out from
  // this sum.
  Vector s{0, 0, 0};
  // The first test covers a section with no child list, the second ends the list at its null
  // entry. In both cases of an empty list the sum stays zero.
  for (HModelSectionTemplate** c = t->Children; c && *c; ++c) {
    // Finishes the child's whole subtree before the next child is begun, which is what keeps the
    // ids of a subtree together. Grandchildren count towards their own parent's direction, not
    // towards the sum here.
    PrepareRecursive(*c, fileName);
    Vector p = FirstPosition(*c);
    Vector_Add(&p, &s);
  }
  // The sum is zero for a section without children, but also when the children cancel out, as with
  // (50, 0, 0) and (-50, 0, 0). A zero vector has no direction to normalise, so a vector along x
  // takes its place. Its length does not matter, as it is normalised below; after the change of
  // sign such a section ends up with negative x.
  if (s.x == 0 && s.y == 0 && s.z == 0) s = {4096, 0, 0};
  // The sign is turned so that the direction points away from the children. Children at (0, 0,
  // 100) and (0, 0, 300) add up to (0, 0, 400), which gives (0, 0, -400) here and a unit vector
  // along negative z after the next line.
  t->BleedDirection = {-s.x, -s.y, -s.z};
  // Brings the vector to unit length, so the number of children and their distance affect only
  // where it points, not how long it is. A child farther away still pulls the direction more
  // strongly than a near one.
  Vector_NormaliseFixed(&t->BleedDirection);
}

}  // namespace

// The way in for a whole tree, which is changed in place. fileName has to equal a ModelName of the
// damage table exactly, or every section falls back to the default damage values. The steps after
// the recursion correct what it wrote into the root, so they must stay behind it.
void HModel_PrepareTemplate(HModelSectionTemplate* root, const char* fileName) {
  if (!root) return;
  // Starting again at 0 makes the ids depend on the shape of this tree alone, not on how many
  // models were prepared before it.
  NextSectionId = 0;
  PrepareRecursive(root, fileName);
  // Set only now, because PrepareRecursive clears this bit in a section that has a damage row; set
  // any earlier, it would be lost for such a root.
  root->Flags |= HTemplateFlag_Root;
  // Replaces the unit vector the recursion worked out from the root's children. The root is left
  // with no bleed direction, so code that uses this field must be ready for a zero vector there.
  root->BleedDirection = {0, 0, 0};
}
