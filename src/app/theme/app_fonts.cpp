/*
 * Loads bundled font files from the application's resources and makes each logical family name a
 * substitute for the real family found in them. registerBundledFonts goes through the whole list,
 * while ensureBundledFamily loads a single family on demand. Both end in registerFamily and share
 * one table of results, so a family is read at most once, whichever is called first.
 */
#include "theme/app_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>

namespace {
struct BundledFamily {
    const char *logical;
    QStringList files;
};

QList<BundledFamily> bundledFamilies()
{
    const QString dir = QStringLiteral(":/korvelin/fonts/");
    return {
        {"KorvelinInter",
         {dir + "Inter-Regular.otf", dir + "Inter-Medium.otf", dir + "Inter-SemiBold.otf",
          dir + "Inter-Bold.otf", dir + "Inter-ExtraBold.otf", dir + "Inter-Black.otf"}},
        {"KorvelinLora",
         {dir + "lora-latin-400-normal.woff2", dir + "lora-latin-500-normal.woff2",
          dir + "lora-latin-600-normal.woff2", dir + "lora-latin-700-normal.woff2"}},
        {"KorvelinRobotoMono",
         {dir + "roboto-mono-latin-400-normal.woff2", dir + "roboto-mono-latin-500-normal.woff2",
          dir + "roboto-mono-latin-600-normal.woff2", dir + "roboto-mono-latin-700-normal.woff2"}},
    };
}

// logical → real family for every family tried so far; empty when its typeface failed, so a
// failure is not read again on every use.
QHash<QString, QString> &registeredFamilies()
{
    static QHash<QString, QString> registered;
    return registered;
}

// Returns the remembered outcome if there is one; otherwise loads the files, records the result
// and adds the substitution.
bool registerFamily(const BundledFamily &family)
{
    const QString logical = QString::fromLatin1(family.logical);
    if (const auto known = registeredFamilies().constFind(logical); known != registeredFamilies().cend())
        return !known->isEmpty();
    QString realFamily;
    for (const QString &file : family.files) {
        // A negative id means the file could not be loaded. The loop goes on regardless, since
        // each file holds another weight and one usable file is enough for the family to count as
        // registered.
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (realFamily.isEmpty() && !names.isEmpty())
            realFamily = names.first();
    }
    // Stored before the failure check so that an empty name is remembered too.
    registeredFamilies().insert(logical, realFamily);
    if (realFamily.isEmpty())
        return false;
    // From here on a QFont asking for the logical name resolves to the real family.
    QFont::insertSubstitution(logical, realFamily);
    return true;
}
} // namespace

QStringList registerBundledFonts()
{
    QStringList missing;
    for (const BundledFamily &family : bundledFamilies()) {
        if (!registerFamily(family))
            missing.append(QString::fromLatin1(family.logical));
    }
    return missing;
}

bool ensureBundledFamily(const QString &logical)
{
    if (logical.isEmpty())
        return true;
    // Looked up first so that repeated calls do not build the family list again.
    if (const auto known = registeredFamilies().constFind(logical); known != registeredFamilies().cend())
        return !known->isEmpty();
    for (const BundledFamily &family : bundledFamilies()) {
        if (logical == QLatin1String(family.logical))
            return registerFamily(family);
    }
    // A name outside the bundled list is not a failure.
    return true;
}
