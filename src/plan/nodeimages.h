// SPDX-License-Identifier: MIT
#pragma once

// Fixed indexes of the node picture list that the tree data refers to; the pictures themselves
// are drawn by TImageList.
namespace NodeImage {
// The first node picture of the exercise types, and how many there are.
constexpr int kFirstExercise = 40;
constexpr int kExerciseTypeCount = 64;
} // namespace NodeImage

// The node image of an exercise type (type 0 for types outside the table).
constexpr int ExerciseTypeImageIndex(int exerciseType)
{
    if (exerciseType < 0 || exerciseType >= NodeImage::kExerciseTypeCount)
        exerciseType = 0;
    return NodeImage::kFirstExercise + exerciseType;
}
