#pragma once
// Shape and texture animation, morphing.

// Steps every display block's shape animation; once per normal frame.
void ShapeAnim_UpdateAll();
