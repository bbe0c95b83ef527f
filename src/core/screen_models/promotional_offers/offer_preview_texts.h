#pragma once

#include "app_export.h"
#include "models/branch.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The short texts of the offer editor's preview card, its date tiles and its action bar, as
// pure functions of what the editor holds.
namespace OfferPreviewTexts {
// "Not set", or local "dd/MM/yyyy  h:mm AM" (two spaces before the time).
APP_EXPORT QString dateText(const std::optional<QDateTime> &value);
APP_EXPORT QString schedule(const std::optional<QDateTime> &startsAt, const std::optional<QDateTime> &endsAt);
// From the benefit type and the value as typed (not reformatted).
APP_EXPORT QString benefit(const QString &benefitType, const QString &benefitValueText);
// From the scope, the ticked ids in order and the branches shown.
APP_EXPORT QString branches(const QString &scopeType, const QList<QString> &selectedIds, const QList<Branch> &shown);
APP_EXPORT QString name(const QString &nameText);
// The upper-cased code, else what applies without one.
APP_EXPORT QString code(const QString &promoCodeText, bool autoApply);
APP_EXPORT QString usage(const QString &usageLimitText);
} // namespace OfferPreviewTexts
