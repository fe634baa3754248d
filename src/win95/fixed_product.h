#pragma once
// The two ways of Matrix_Multiply, with the same answers: one product at a
// time, and, on a processor with AVX2 (Matrix_HasWideMultiply), three at a
// time. Matrix_Multiply takes the wider where it can; tests ask for each.
#include "win95/fixed.h"

void Matrix_MultiplyNarrow(const Matrix* a, const Matrix* b, Matrix* out);
void Matrix_MultiplyWide(const Matrix* a, const Matrix* b, Matrix* out);
bool Matrix_HasWideMultiply();
