#pragma once

#include "app_export.h"

#include <QWidget>

#include <optional>

// The loading placeholder of a category chip strip: a white card holding one row of five
// shimmering pills (64, 104, 88, 116 and 92 wide, 8 apart) that never scrolls; one element
// "Loading categories" for assistive technology.
class APP_EXPORT MenuCategoryLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr double compactChipHeight = 34;
    static constexpr double chipHeight = 38;

    explicit MenuCategoryLoadingSkeleton(bool compact = false, std::optional<double> chipHeight = std::nullopt,
                                         QWidget *parent = nullptr);

    double pillHeight() const { return m_pillHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_pillHeight;
    int m_inset;
};
