/*
 * Turns a loosely keyed JSON answer into one set of version facts, and combines two such sets.
 * Reading first adds the expected spelling of platform-prefixed keys to a copy of the input, then
 * finds the platform's own object, then fills each field from an ordered list of accepted keys.
 * Merging works on finished values and leaves both sides unchanged. Key order therefore decides
 * which value wins whenever an answer holds several.
 */
#include "models/admin_app_version_info.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The keys of each field, in the order they are tried. "Macos…" keys are also found in any
// letter case at the top level (see fromMap).
const QStringList kMinimumKeys{u"MacosMinimumVersion"_s, u"macosMinimumVersion"_s, u"minimumMacosVersion"_s,
                               u"minimumVersion"_s, u"minVersion"_s, u"requiredVersion"_s};
const QStringList kLatestKeys{u"MacosLatestVersion"_s, u"macosLatestVersion"_s, u"latestVersion"_s,
                              u"currentVersion"_s, u"version"_s};
const QStringList kDownloadKeys{u"MacosDownloadUrl"_s, u"MacosInstallerUrl"_s, u"macosDownloadUrl"_s,
                                u"macosInstallerUrl"_s, u"downloadUrl"_s, u"installerUrl"_s,
                                u"updateUrl"_s, u"url"_s};
const QStringList kWebsiteKeys{u"MacosWebsiteUrl"_s, u"MacosPageUrl"_s, u"macosWebsiteUrl"_s,
                               u"websiteUrl"_s, u"pageUrl"_s, u"landingUrl"_s};
const QStringList kNotesKeys{u"MacosReleaseNotes"_s, u"macosReleaseNotes"_s, u"releaseNotes"_s, u"notes"_s,
                             u"changelog"_s};
const QStringList kFileNameKeys{u"MacosFileName"_s, u"macosFileName"_s, u"fileName"_s, u"installerName"_s};
const QStringList kForceKeys{u"MacosForceUpdate"_s, u"macosForceUpdate"_s, u"forceUpdate"_s, u"required"_s,
                             u"mandatory"_s};

// One suffix for each "Macos…" key in the lists above. A new prefixed key needs its suffix here
// too, or it is found only in its exact spelling.
const std::array<const char *, 9> kPrefixedSuffixes{"MinimumVersion", "LatestVersion", "DownloadUrl",
                                                    "InstallerUrl", "WebsiteUrl", "PageUrl",
                                                    "ReleaseNotes", "FileName", "ForceUpdate"};

// Matches the exact letter case. A member holding JSON null still gives a non-null pointer, so
// absent and null stay distinct. The pointer refers into `map` and must not outlive it or a change
// to it.
const bj::value *memberNamed(const bj::object &map, const QString &key)
{
    const auto it = map.find(key.toStdString());
    return it == map.end() ? nullptr : &it->value();
}

// Absent, null and blank values all come out empty, which callers treat as "not given". A value
// that is not a string is read through its JSON text, so a number can serve as a version.
QString versionText(const bj::value *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return qstr(value->get_string()).trimmed();
    return jsonTextForm(*value).trimmed();
}

// Runs through all keys in the platform object before trying the top level, so a general key there
// beats a specific one outside: platform "version" 2.0 wins over top-level "MacosLatestVersion"
// 3.0. Blank values are passed over.
QString firstVersionText(const bj::object &platform, const bj::object &map, const QStringList &keys)
{
    for (const bj::object *source : {&platform, &map}) {
        for (const QString &key : keys) {
            const QString text = versionText(memberNamed(*source, key));
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

// Goes key by key, asking the platform object and then the top level for each, unlike
// firstVersionText, which finishes one object first.
bool readForce(const bj::object &platform, const bj::object &map)
{
    for (const QString &key : kForceKeys) {
        const bj::value *value = memberNamed(platform, key);
        if (!value)
            value = memberNamed(map, key);
        if (!value)
            continue;
        // A real boolean ends the search even when false. Text or a number ends it only when it
        // reads as yes: "no" under "forceUpdate" lets a later "required": true still force.
        if (value->is_bool())
            return value->get_bool();
        if (value->is_string() || value->is_number()) {
            const QString text = versionText(value).toLower();
            if (text == u"true" || text == u"1" || text == u"yes")
                return true;
        }
    }
    return false;
}

} // namespace

// The fields are public and may be set without trimming, so blanks are checked for here again.
bool AdminAppVersionInfo::hasVersionRule() const
{
    return !minimumVersion.trimmed().isEmpty() || !latestVersion.trimmed().isEmpty();
}

bool AdminAppVersionInfo::hasLaunchTarget() const
{
    return !downloadUrl.trimmed().isEmpty() || !websiteUrl.trimmed().isEmpty();
}

// Source of both the key prefix and the lower-case object name; the key lists spell the prefix out
// and must agree with it.
QString AdminAppVersionInfo::platformPrefix()
{
    return u"Macos"_s;
}

bj::object AdminAppVersionInfo::mapOf(const bj::value *value)
{
    if (value && value->is_object())
        return value->get_object();
    return {};
}

// The first key that matches settles the search even when its value is not an object: the result
// is then empty and "platforms" is not consulted.
bj::object AdminAppVersionInfo::platformMap(const bj::object &map)
{
    const QString word = platformPrefix().toLower();
    auto search = [&word](const bj::object &source) -> std::optional<bj::object> {
        for (const auto &entry : source) {
            if (qstr(entry.key()).compare(word, Qt::CaseInsensitive) == 0)
                return mapOf(&entry.value());
        }
        return std::nullopt;
    };
    if (std::optional<bj::object> found = search(map))
        return *found;
    const auto platforms = map.find("platforms");
    if (platforms != map.end() && platforms->value().is_object()) {
        if (std::optional<bj::object> found = search(platforms->value().get_object()))
            return *found;
    }
    return {};
}

AdminAppVersionInfo AdminAppVersionInfo::fromMap(const bj::object &source, bool useResolvedMinimum)
{
    bj::object map = source;
    for (const char *suffix : kPrefixedSuffixes) {
        const QString exact = platformPrefix() + QLatin1String(suffix);
        if (memberNamed(map, exact))
            continue;
        // With no exact key, any letter case will do: "MACOSLATESTVERSION" is also stored as
        // "MacosLatestVersion". If several spellings match, the last one met is used.
        const bj::value *match = nullptr;
        for (const auto &entry : map) {
            if (qstr(entry.key()).compare(exact, Qt::CaseInsensitive) == 0)
                match = &entry.value();
        }
        if (match) {
            // Copied before the insertion, because adding a key can move the object's storage and
            // leave `match` dangling.
            const bj::value copy = *match;
            map[exact.toStdString()] = copy;
        }
    }

    const bj::object platform = platformMap(map);
    AdminAppVersionInfo info;
    // For "minimumVersion" 1.4 beside "MacosMinimumVersion" 1.6, the flag gives 1.4 and its
    // absence 1.6. If the key is missing, the normal search runs despite the flag.
    const bj::value *resolved = memberNamed(map, u"minimumVersion"_s);
    if (useResolvedMinimum && resolved)
        info.minimumVersion = versionText(resolved);
    else
        info.minimumVersion = firstVersionText(platform, map, kMinimumKeys);
    info.latestVersion = firstVersionText(platform, map, kLatestKeys);
    info.downloadUrl = firstVersionText(platform, map, kDownloadKeys);
    info.websiteUrl = firstVersionText(platform, map, kWebsiteKeys);
    info.releaseNotes = firstVersionText(platform, map, kNotesKeys);
    info.fileName = firstVersionText(platform, map, kFileNameKeys);
    info.forceUpdate = readForce(platform, map);
    return info;
}

QString AdminAppVersionInfo::pick(const QString &preferred, const QString &fallback)
{
    const QString first = preferred.trimmed();
    return first.isEmpty() ? fallback.trimmed() : first;
}

// The order of the two sides matters: 1.2 merged with a blank minimum stays 1.2, but merged with
// 1.1 becomes 1.1, since versions are not compared. A forced update cannot be undone by merging.
AdminAppVersionInfo AdminAppVersionInfo::merge(const AdminAppVersionInfo &other) const
{
    AdminAppVersionInfo merged;
    merged.minimumVersion = pick(other.minimumVersion, minimumVersion);
    merged.latestVersion = pick(other.latestVersion, latestVersion);
    merged.downloadUrl = pick(other.downloadUrl, downloadUrl);
    merged.websiteUrl = pick(other.websiteUrl, websiteUrl);
    merged.releaseNotes = pick(other.releaseNotes, releaseNotes);
    merged.fileName = pick(other.fileName, fileName);
    merged.forceUpdate = forceUpdate || other.forceUpdate;
    return merged;
}
