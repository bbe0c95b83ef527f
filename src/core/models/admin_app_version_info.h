#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// What the business requires or offers for this installation: read from the back end's
// version answer and from the update manifest, then merged. All texts are trimmed.
class APP_EXPORT AdminAppVersionInfo
{
public:
    QString minimumVersion;
    QString latestVersion;
    QString downloadUrl;
    QString websiteUrl;
    QString releaseNotes;
    QString fileName;
    bool forceUpdate = false;

    bool hasVersionRule() const;
    bool hasLaunchTarget() const;

    // Reads keys of this build's platform (an object under "macos" in any letter case, at
    // the top level or inside "platforms", is read before the top level). With
    // `useResolvedMinimum` a top-level "minimumVersion" decides the minimum on its own,
    // even when blank: the back end has already resolved it.
    static AdminAppVersionInfo fromMap(const bj::object &map, bool useResolvedMinimum = false);

    // Field by field, `other`'s non-blank texts win; either side's forceUpdate forces.
    AdminAppVersionInfo merge(const AdminAppVersionInfo &other) const;

    friend bool operator==(const AdminAppVersionInfo &, const AdminAppVersionInfo &) = default;

private:
    static QString pick(const QString &preferred, const QString &fallback);
    static QString platformPrefix();
    static bj::object platformMap(const bj::object &map);
    static bj::object mapOf(const bj::value *value);
};
