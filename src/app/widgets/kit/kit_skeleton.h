#pragma once

// Kit: the placeholder bar of the loading skeletons. Replaces the per-page `skeletonLine`
// helpers that each chose between a fixed width and a share of the row the same way.

#include "app_export.h"

class AppSkeleton;

// A rectangle placeholder `height` high with corner `radius`. `width` above 1 is pixels; from
// above 0 to 1 only that share of the row is drawn (from the left); 0 or below fills the row.
APP_EXPORT AppSkeleton *kitSkeletonBar(double width, double height, double radius);
