#pragma once

// The node image of an exercise type (the image module's exercise images; type 0 for types
// outside its table).
int ExerciseTypeImageIndex(int exerciseType);
