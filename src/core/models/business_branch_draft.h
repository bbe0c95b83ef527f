#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A branch draft the back end would refuse; the message is the one the form shows.
class APP_EXPORT BranchDraftFormatError : public std::runtime_error
{
public:
    explicit BranchDraftFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The checks of a business branch before it is sent.
class APP_EXPORT BusinessBranchDraft
{
public:
    static constexpr double maxMinimumOrder = 21474836.47;

    // A new map with trimmed texts and numbers in place of the typed coordinates, radius and
    // minimum order, "tenantId" removed and the key order kept. Throws BranchDraftFormatError
    // at the first failing check. The draft itself is never changed.
    static bj::object validate(const bj::object &draft, bool brandRequired);

    // A typed number: an integer when the text is one, else a finite decimal; nothing otherwise.
    static std::optional<bj::value> readNumber(const QString &text);
};
