#pragma once

// Placeholders of the recipe pages while their data loads: the whole recipe editor, its bottom
// action bar, and the recipe item picker's category strip. Shimmering blocks shaped like what
// they replace; the editor's parts change shape at their widths after a resize.

#include "app_export.h"

#include <QMargins>
#include <QWidget>

class APP_EXPORT RecipeEditorLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    // The item header puts its pills beside the text from this width, else under it.
    static constexpr int headerWideFrom = 560;
    // The details' two fields sit side by side (2 : 1) from this width.
    static constexpr int fieldsWideFrom = 650;
    // The configuration's three tabs share the width from this width, else they scroll.
    static constexpr int tabsWideFrom = 760;

    explicit RecipeEditorLoadingSkeleton(QMargins contentInsets, QWidget *parent = nullptr);
};

// Two text lines on the left, two button blocks on the right.
class APP_EXPORT RecipeEditorActionBarLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit RecipeEditorActionBarLoadingSkeleton(QWidget *parent = nullptr);
};

// The shared category strip placeholder, named for the recipe picker.
class APP_EXPORT RecipeCategoryStripLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit RecipeCategoryStripLoadingSkeleton(bool compact = false, QWidget *parent = nullptr);
};
