/*
 * Stores angles and matrices as consecutive 32-bit values, three for an Euler and nine for a
 * Matrix from m11 to m33, so a reader must keep the order of its writer.
 */
#pragma once
// Angles and matrices in save images, component by component.
#include <initializer_list>

#include "kez/savegame.h"

inline void SaveWrite_Euler(SaveWriter& w, const Euler& e) {
  w.I32(e.x);
  w.I32(e.y);
  w.I32(e.z);
}

inline void SaveWrite_Matrix(SaveWriter& w, const Matrix& m) {
  for (int32_t v : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}) w.I32(v);
}

inline Euler SaveRead_Euler(SaveReader& r) {
  Euler e;
  e.x = r.I32();
  e.y = r.I32();
  e.z = r.I32();
  return e;
}

inline Matrix SaveRead_Matrix(SaveReader& r) {
  Matrix m;
  for (int32_t* v : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33}) *v = r.I32();
  return m;
}
