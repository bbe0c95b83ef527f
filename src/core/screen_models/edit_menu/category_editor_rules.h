#pragma once

// What the category editor is opened with and closes with, and its rules that need no widget:
// the submit checks, the delete confirmation and the featured toggle.

#include "app_export.h"
#include "models/discount_recurrence.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct APP_EXPORT CategoryEditorRequest {
    QString title;       // "Add Category" or "Edit Category"
    QString actionLabel; // "Create" or "Save"
    QString initialName;
    QString initialDescription; // passed through to the result; the dialog has no field for it
    QString initialImageUrl;
    bool initialFeatured = false;
    qint64 displayOrder = 0;
    qint64 initialDiscountPercent = 0; // clamped to 0..100 when shown
    std::optional<QString> discountStartsAt;
    std::optional<QString> discountEndsAt;
    std::optional<DiscountRecurrence> discountRecurrence;
    std::optional<QString> categoryId; // none when adding
    int itemCount = 0;
    bool featuredCategoriesEnabled = false;
};

struct APP_EXPORT CategoryEditorResult {
    bj::object schedulePayload;         // merged into the create or update body
    bj::object discountSchedulePayload; // sent with the discount write
    QString name;
    QString description;
    qint64 displayOrder = 0;
    qint64 discountPercent = 0;
    bool isFeatured = false;
    std::optional<QByteArray> imageBytes; // the prepared 720 × 720 PNG
    QString imageFileName = QStringLiteral("category-image.png");
    bool removeImage = false;
};

namespace categoryeditor {

// The first failing check of a submit, or none: the name, then the discount text.
APP_EXPORT std::optional<QString> validate(const QString &name, const QString &discountText);
// The discount of a valid text (call validate first).
APP_EXPORT qint64 discountOf(const QString &discountText);
APP_EXPORT QString replaceDiscountsMessage(int itemCount);

// What a tap on the featured toggle does.
enum class FeatureToggle { turnOff,
                           explainFeatureMode,
                           explainEmptyCategory,
                           turnOn };
APP_EXPORT FeatureToggle featureToggle(bool featured, bool featuredCategoriesEnabled, int itemCount);

APP_EXPORT bool deleteConfirmed(const QString &typed, const QString &categoryName);
APP_EXPORT QString deleteMessage(const QString &categoryName, int itemCount);
// "Add at least one item to …": the trimmed name in quotation marks, or "this category".
APP_EXPORT QString emptyCategoryMessage(const QString &categoryName);

} // namespace categoryeditor
