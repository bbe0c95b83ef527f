#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

// Rider account rules shared by every screen that shows, edits or contacts a rider: the user
// ID of a row, phone normalisation, the field rules with their messages, change detection and
// the update body. Pure functions; no state.
class APP_EXPORT RiderAccountForm
{
public:
    // The first non-blank of "username", "email" (trimmed); empty when neither is set.
    static QString usernameFrom(const bj::object &row);

    // "+92…" for a local 0 + ten digits; an international number (optional "+", a first digit
    // 1–9, 6 to 14 more digits) with a leading "+"; none otherwise. White space (any Unicode
    // space), parentheses and hyphens are ignored.
    static std::optional<QString> normalizedPhone(const QString &phone);
    // The phone without any white space, "(", ")" or "-".
    static QString strippedPhone(const QString &phone);

    static std::optional<QString> usernameError(const QString &username);
    // `required` when creating: an empty password then is an error; when editing it keeps
    // the stored one.
    static std::optional<QString> passwordError(const QString &password, bool required);
    static std::optional<QString> phoneError(const QString &phone);

    // Whether `after` differs from `before` (nullptr: the value was not there). User IDs compare
    // without letter case, phones by their normalised form, numbers by value.
    static bool fieldChanged(std::string_view key, const bj::value *before, const bj::value &after);

    // The body of an update: each changed, non-null profile value in the fixed key order, then
    // the password exactly as typed when it is not empty.
    static bj::object updatePayload(const bj::object &values, const bj::object &initialValues,
                                    const QString &password);
};
