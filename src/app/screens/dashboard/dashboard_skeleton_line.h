#pragma once

#include "app_export.h"
#include "widgets/app_skeleton.h"

// A loading placeholder line of the dashboard: a rectangular skeleton of a fixed size with
// corner radius 5.
class APP_EXPORT DashboardSkeletonLine : public AppSkeleton
{
    Q_OBJECT
public:
    static constexpr double cornerRadius = 5;
    DashboardSkeletonLine(double width, double height, QWidget *parent = nullptr);
};
