#pragma once
// Lifts.

// The lift hand-over after the environment changed under a travelling lift.
void Lift_ArriveAfterEnvironmentChange();
