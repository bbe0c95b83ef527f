/*
 * Chooses between a fixed-size bar and one that stretches with its row.
 */
#include "widgets/kit/kit_skeleton.h"

#include "widgets/app_skeleton.h"

AppSkeleton *kitSkeletonBar(double width, double height, double radius)
{
    // 120 is a pixel width, 0.6 a share of the row, and exactly 1 still counts as a share.
    if (width > 1) {
        auto *bar = new AppSkeleton(width, height, AppSkeleton::Shape::rectangle, radius);
        bar->setFixedSize(int(width), int(height));
        return bar;
    }
    auto *bar = new AppSkeleton(std::nullopt, height, AppSkeleton::Shape::rectangle, radius);
    bar->setFixedHeight(int(height));
    if (width > 0)
        bar->setWidthFactor(width);
    return bar;
}
