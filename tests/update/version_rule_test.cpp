/*
 * Checks the version rule in three table-driven steps, without any server. belowTarget() compares
 * a running build with a target through the shared UpdateService, fromMap() reads one JSON object
 * into an AdminAppVersionInfo, and load() merges two sources given as coroutine readers. The last
 * two flatten their result with summary(), so a table row states all the fields in one string.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "models/admin_app_version_info.h"
#include "services/update_service.h"
#include "api/admin_api_core.h"
#include "api/app_version_api_handler.h"
#include "utils/helper/version_helper.h"

#include <QTest>

namespace {

bj::object objectOf(const char *text)
{
    // Broken JSON or a value that is not an object ends the whole run, so a typo in a table cannot
    // pass for a result of the code under test.
    const std::optional<bj::value> parsed = parseJson(QByteArray(text));
    if (!parsed || !parsed->is_object())
        qFatal("bad test JSON: %s", text);
    return parsed->get_object();
}

// "min|latest|download|website|notes|file|force" of a value, for compact table rows.
QString summary(const AdminAppVersionInfo &info)
{
    // Seven fields give six separators even when all are empty: "|2.0.0|||||" has just the latest
    // version, and "||||||" has nothing.
    return QStringList{info.minimumVersion, info.latestVersion, info.downloadUrl, info.websiteUrl,
                       info.releaseNotes, info.fileName, info.forceUpdate ? QStringLiteral("force") : QString()}
        .join(QLatin1Char('|'));
}

} // namespace

// How the version rule is read from its two sources, merged, and compared with the running build.
class VersionRuleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // belowTarget() leaves its version and build in the shared service, so they are cleared after
    // every row.
    void cleanup() { UpdateService::instance().resetForTesting(); }

    // A target of digits alone is compared with the build number, other targets part by part with
    // the version.
    void belowTarget_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("below");
        QTest::newRow("1.2.9 < 1.2.10 (numeric parts)") << "1.2.9"
                                                        << "1"
                                                        << "1.2.10" << true;
        QTest::newRow("1.2.10 > 1.2.9") << "1.2.10"
                                        << "1"
                                        << "1.2.9" << false;
        QTest::newRow("trailing zeros equal") << "1.3"
                                              << "1"
                                              << "1.3.0" << false;
        // The text after "+" is dropped, leaving 1.3.0 against 1.3.0.
        QTest::newRow("build part after + ignored") << "1.3.0+57"
                                                    << "57"
                                                    << "1.3.0" << false;
        QTest::newRow("older with build part") << "1.2.0+99"
                                               << "99"
                                               << "1.3.0+1" << true;
        // A part counts by its leading digits: "3-beta" is 3, which equals 1.3. In the next row
        // "x" has none and counts 0, so 1.0 is below 1.1.
        QTest::newRow("part 3-beta reads 3") << "1.3-beta"
                                             << "1"
                                             << "1.3" << false;
        QTest::newRow("part x reads 0") << "1.x"
                                        << "1"
                                        << "1.1" << true;
        QTest::newRow("target trimmed") << "1.0.0"
                                        << "1"
                                        << "  1.0.1 " << true;
        // Version 9.9.9 would win any version comparison, so the result true can come only from 57
        // being below 58.
        QTest::newRow("build 57 below 58") << "9.9.9"
                                           << "57"
                                           << "58" << true;
        QTest::newRow("build 58 not below 58") << "0.0.1"
                                               << "58"
                                               << "58" << false;
        // "b12" counts as 0, which is below 1.
        QTest::newRow("non-numeric build counts 0") << "1.0.0"
                                                    << "b12"
                                                    << "1" << true;
        // A very low running version makes the point: even 0.0.1 is not below a word.
        QTest::newRow("word target never above") << "0.0.1"
                                                 << "1"
                                                 << "latest" << false;
        // Taken as a build number, 5 would be above the running 1 and give true. The sign keeps it
        // from being read that way.
        QTest::newRow("signed number is not a build") << "0.0.1"
                                                      << "1"
                                                      << "+5" << false;
        QTest::newRow("blank target never above") << "0.0.1"
                                                  << "1"
                                                  << "   " << false;
    }
    void belowTarget()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, target);
        QFETCH(bool, below);
        // Version and build are all that the comparison needs; the other settings keep their
        // defaults.
        UpdateService::instance().setTestEnvironment({.version = version, .buildNumber = build});
        QCOMPARE(UpdateService::instance().isBelowTarget(target), below);
    }

    // With resolvedMinimum the minimum is taken from "minimumVersion" alone; without it, several
    // keys are tried in order.
    void fromMap_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("resolvedMinimum");
        QTest::addColumn<QString>("expected");
        // The platform object is found in capitals too, and its 2.0.0 goes before the top-level
        // 1.0.0.
        QTest::newRow("platforms.MACOS object")
            << QByteArray("{\"platforms\":{\"MACOS\":{\"latestVersion\":\"2.0.0\"}},\"latestVersion\":\"1.0.0\"}") << false
            << "|2.0.0|||||";
        QTest::newRow("prefixed key in any case at top level")
            << QByteArray("{\"macosdownloadurl\":\"https://x/a.dmg\",\"downloadUrl\":\"https://x/b.dmg\"}") << false
            << "||https://x/a.dmg||||";
        // DOWNLOADURL does not match because keys without the platform prefix are case-sensitive,
        // so the search moves on to "url" and trims its value.
        QTest::newRow("unprefixed key is exact")
            << QByteArray("{\"DOWNLOADURL\":\"https://x/a.dmg\",\"url\":\" https://x/u.pkg \"}") << false
            << "||https://x/u.pkg||||";
        // Both spellings match the same key when case is ignored, and the later entry replaces the
        // earlier one.
        QTest::newRow("last of same-case keys wins")
            << QByteArray("{\"MACOSFILENAME\":\"a.dmg\",\"macOSFileName\":\"b.dmg\"}") << false << "|||||b.dmg|";
        // The platform object's 1.5 and "n" are used although the top level has a minimum and a
        // changelog of its own.
        QTest::newRow("platform object before top level, row order inside")
            << QByteArray("{\"minVersion\":\"1.0\",\"macos\":{\"requiredVersion\":\"1.5\",\"notes\":\"n\"},\"changelog\":\"c\"}")
            << false << "1.5||||n||";
        // Blank text and null count as absent, so the minimum falls through to the number 58, kept
        // as text.
        QTest::newRow("blank and null skipped, numbers as text")
            << QByteArray("{\"minimumVersion\":\" \",\"minVersion\":null,\"requiredVersion\":58,\"version\":2.5}") << false
            << "58|2.5|||||";
        // A "macos" entry of the wrong type ends the search for a platform object: the 9 under
        // "platforms" is never read and the top-level 3 is used.
        QTest::newRow("non-object platform entry stops the search")
            << QByteArray("{\"macos\":\"yes\",\"platforms\":{\"macos\":{\"version\":\"9\"}},\"version\":\"3\"}") << false
            << "|3|||||";
        // Null here means that there is no minimum, so the 1.0 in "minVersion" must not step in.
        QTest::newRow("resolved minimum decides even when null")
            << QByteArray("{\"minimumVersion\":null,\"minVersion\":\"1.0\",\"latestVersion\":\"1.1\"}") << true << "|1.1|||||";
        QTest::newRow("resolved minimum trimmed")
            << QByteArray("{\"minimumVersion\":\" 1.5.0 \",\"MacosMinimumVersion\":\"9\"}") << true << "1.5.0||||||";
        // Same keys as the row above, but without the flag the prefixed 9 goes before 1.5.0.
        QTest::newRow("without the flag the prefixed minimum wins")
            << QByteArray("{\"minimumVersion\":\"1.5.0\",\"MacosMinimumVersion\":\"9\"}") << false << "9||||||";
        // A boolean false is a decision and stops the search, so "required" is not reached. The
        // text "no" in the next row does not stop it, and " YES " then forces.
        QTest::newRow("first boolean decides, false included")
            << QByteArray("{\"forceUpdate\":false,\"required\":true}") << false << "||||||";
        QTest::newRow("texts no then YES force")
            << QByteArray("{\"forceUpdate\":\"no\",\"required\":\" YES \"}") << false << "||||||force";
        QTest::newRow("number 1 forces") << QByteArray("{\"mandatory\":1}") << false << "||||||force";
        // The platform object's false settles it before the top-level true is looked at.
        QTest::newRow("platform object's force key before the map's")
            << QByteArray("{\"forceUpdate\":true,\"macos\":{\"forceUpdate\":false}}") << false << "||||||";
        QTest::newRow("case-insensitive prefixed force")
            << QByteArray("{\"MACOSFORCEUPDATE\":\"true\"}") << false << "||||||force";
    }
    void fromMap()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, resolvedMinimum);
        QFETCH(QString, expected);
        QCOMPARE(summary(AdminAppVersionInfo::fromMap(objectOf(json.constData()), resolvedMinimum)), expected);
    }

    // Each source may fail alone; the manifest overlays the endpoint only when it has a rule.
    void load_data()
    {
        QTest::addColumn<QByteArray>("endpoint"); // empty: the reader fails
        QTest::addColumn<QByteArray>("manifest"); // empty: fails; "none": nothing
        QTest::addColumn<QString>("expected");    // empty: the load fails
        // An empty minimum from the endpoint does not block the manifest's 2.0.0.
        QTest::newRow("empty minimum overlaid by manifest minimum")
            << QByteArray("{\"minimumVersion\":\"\"}") << QByteArray("{\"minimumVersion\":\"2.0.0\"}")
            << "2.0.0||||||";
        // The merge works field by field: 1.5.0 stays because the manifest has no minimum, while
        // its download address replaces the endpoint's.
        QTest::newRow("endpoint minimum kept when manifest has only latest")
            << QByteArray("{\"minimumVersion\":\"1.5.0\",\"downloadUrl\":\"https://e/a.dmg\"}")
            << QByteArray("{\"latestVersion\":\"1.6.0\",\"downloadUrl\":\"https://m/b.dmg\",\"forceUpdate\":true}")
            << "1.5.0|1.6.0|https://m/b.dmg||||force";
        // A website alone is not a rule, so not even that address is taken over from the manifest.
        QTest::newRow("manifest without a rule is ignored")
            << QByteArray("{\"minimumVersion\":\"1.0\",\"websiteUrl\":\"https://e/\"}")
            << QByteArray("{\"websiteUrl\":\"https://m/\"}") << "1.0|||https://e/|||";
        QTest::newRow("endpoint down, manifest rule") << QByteArray() << QByteArray("{\"version\":\"3.0\"}")
                                                      << "|3.0|||||";
        // An endpoint answer counts as a success even when it holds no rule. The result is
        // "||||||", unlike the empty string that stands for a failed load.
        QTest::newRow("endpoint answer without rule still found")
            << QByteArray("{\"minimumVersion\":null}") << QByteArray("none") << "||||||";
        QTest::newRow("manifest failure ignored") << QByteArray("{\"minimumVersion\":\"1.0\"}") << QByteArray()
                                                  << "1.0||||||";
        QTest::newRow("both down") << QByteArray() << QByteArray() << "";
        // Notes are no rule either, so with the endpoint down nothing usable remains and the load
        // fails.
        QTest::newRow("endpoint down, manifest without rule") << QByteArray() << QByteArray("{\"notes\":\"x\"}") << "";
    }
    void load()
    {
        QFETCH(QByteArray, endpoint);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, expected);
        // A coroutine lambda reads its captures from the closure object, so the reader must stay
        // alive until its task has ended. Both readers are moved into the load for that time.
        VersionEndpointReader endpointReader = [endpoint]() -> QCoro::Task<bj::object> {
            if (endpoint.isEmpty())
                throw AdminApiException(QStringLiteral("Failed to load app version."), 503);
            co_return objectOf(endpoint.constData());
        };
        // Fails with a different exception type than the endpoint reader, so the load has to cope
        // with more than AdminApiException here. nullopt stands for a manifest with nothing to
        // offer.
        VersionManifestReader manifestReader = [manifest]() -> QCoro::Task<std::optional<bj::object>> {
            if (manifest.isEmpty())
                throw std::runtime_error("Update manifest timed out");
            if (manifest == "none")
                co_return std::nullopt;
            co_return objectOf(manifest.constData());
        };
        try {
            const AdminAppVersionInfo info = runTask(loadAdminUpdateInfo(std::move(endpointReader), std::move(manifestReader)));
            // A load that succeeds where failure is expected is caught here too: a summary always
            // has its separators and never equals the empty string.
            QCOMPARE(summary(info), expected);
        } catch (const AdminApiException &e) {
            // Reports the exception's own text when a row expected a result.
            QVERIFY2(expected.isEmpty(), qPrintable(e.message()));
            // When both sources fail, the caller gets this general message and not the one thrown
            // by the endpoint reader.
            QCOMPARE(e.message(), QStringLiteral("Update information is unavailable."));
        }
    }
};

KORVELIN_TEST(VersionRuleTest)

#include "version_rule_test.moc"
