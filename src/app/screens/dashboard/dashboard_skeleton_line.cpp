/*
 * Fixes the widget at the requested size rounded up, so 12.2 pixels becomes 13.
 */
#include "screens/dashboard/dashboard_skeleton_line.h"

#include <cmath>

DashboardSkeletonLine::DashboardSkeletonLine(double width, double height, QWidget *parent)
    : AppSkeleton(width, height, Shape::rectangle, cornerRadius, parent)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
}
