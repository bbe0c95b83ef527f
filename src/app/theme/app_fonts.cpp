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
} // namespace

QStringList registerBundledFonts()
{
    static QHash<QString, QString> registered; // logical → real family
    QStringList missing;
    for (const BundledFamily &family : bundledFamilies()) {
        const QString logical = QString::fromLatin1(family.logical);
        if (registered.contains(logical))
            continue;
        QString realFamily;
        for (const QString &file : family.files) {
            const int id = QFontDatabase::addApplicationFont(file);
            const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (realFamily.isEmpty() && !names.isEmpty())
                realFamily = names.first();
        }
        if (realFamily.isEmpty()) {
            missing.append(logical);
            continue;
        }
        QFont::insertSubstitution(logical, realFamily);
        registered.insert(logical, realFamily);
    }
    return missing;
}
