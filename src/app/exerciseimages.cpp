/*
 * Maps an exercise type to an image index by a fixed offset, after a range check.
 */
#include "app/exerciseimages.h"

#include "app/images/imagelist.h"

int ExerciseTypeImageIndex(int exerciseType)
{
    if (exerciseType < 0 || exerciseType >= TImageList::kExerciseTypeCount)
        exerciseType = 0;
    return TImageList::kFirstExerciseImage + exerciseType;
}
