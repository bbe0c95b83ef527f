/*
 * Checks the appearance settings along their whole path: raw values are normalised, saved to and
 * loaded from a preferences store, announced through a signal, and turned into theme colours and
 * fonts. A slot ending in _data fills a table, and the slot of the same name without the suffix
 * runs once for each row. Tests of loading and saving build their own memory store and service.
 * Tests that read the current AppColors or AppTypography use FrameFixture, which installs its
 * service globally; there the update has to run before a colour or font is read.
 */
#include "frame_fixture.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QSignalSpy>
#include <cmath>
#include <QTest>

using Settings = AdminAppearanceSettings;
using SavedPrefs = QMap<QString, PreferenceValue>;
// QTest columns carry their values by metatype, so the map has to be declared as one for addColumn
// and QFETCH. The alias is needed because the comma between the map's two template arguments would
// make the macro see two arguments.
Q_DECLARE_METATYPE(SavedPrefs)

class AppearanceTest : public QObject
{
    Q_OBJECT

private:
    // Seeding and checking go through the service's own key constants, so a key renamed there
    // cannot leave these tests using the old one.
    static QString fontKey() { return AdminAppearanceService::fontKey; }
    static QString primaryKey() { return AdminAppearanceService::primaryColorKey; }
    static QString accentKey() { return AdminAppearanceService::accentColorKey; }
    static QString scaleKey() { return AdminAppearanceService::textScaleKey; }

private Q_SLOTS:
    // The rows show two rules: alpha is forced to 0xFF whatever came in, and the scale is held
    // between 0.90 and 1.15. So 0x80123456 becomes 0xFF123456, while 0x1FF112233 loses its ninth
    // hex digit and gives 0xFF112233.
    void copyWithForcesOpaqueColoursAndClampsScale_data()
    {
        QTest::addColumn<qint64>("primary");
        QTest::addColumn<double>("scale");
        QTest::addColumn<quint32>("expectedPrimary");
        QTest::addColumn<double>("expectedScale");
        QTest::newRow("transparent green") << qint64(0x0000FF00) << 1.0 << 0xFF00FF00u << 1.0;
        QTest::newRow("scale above range") << qint64(0xFFF6D64A) << 1.3 << 0xFFF6D64Au << 1.15;
        QTest::newRow("scale below range") << qint64(0xFFF6D64A) << 0.5 << 0xFFF6D64Au << 0.90;
        QTest::newRow("scale at edges kept") << qint64(0x80123456) << 0.90 << 0xFF123456u << 0.90;
        QTest::newRow("bits above 32 dropped") << qint64(0x1FF112233) << 1.15 << 0xFF112233u << 1.15;
    }
    void copyWithForcesOpaqueColoursAndClampsScale()
    {
        QFETCH(qint64, primary);
        QFETCH(double, scale);
        QFETCH(quint32, expectedPrimary);
        QFETCH(double, expectedScale);
        // The braces fill font, primary, accent and scale in that order, and an empty pair leaves
        // that setting as it was. That is why the accent below must still be the default.
        const Settings s = Settings::defaults().copyWith({{}, primary, {}, scale});
        QCOMPARE(s.primaryColorValue(), expectedPrimary);
        QCOMPARE(s.textScale(), expectedScale);
        QCOMPARE(s.accentColorValue(), 0xFFFF5722u);
    }

    void loadReadsTheSavedChoice_data()
    {
        QTest::addColumn<SavedPrefs>("saved");
        QTest::addColumn<int>("font");
        QTest::addColumn<quint32>("primary");
        QTest::addColumn<quint32>("accent");
        QTest::addColumn<double>("scale");
        const int serif = int(AdminFontChoice::classicSerif);
        QTest::newRow("nothing saved") << SavedPrefs{} << serif << 0xFFF6D64Au
                                       << 0xFFFF5722u << 1.0;
        QTest::newRow("all four")
            << SavedPrefs{{fontKey(), QStringLiteral("monospace")},
                          {primaryKey(), qint64(0xFF7DD3FC)},
                          {accentKey(), qint64(0xFF2563EB)},
                          {scaleKey(), 1.1}}
            << int(AdminFontChoice::monospace) << 0xFF7DD3FCu << 0xFF2563EBu << 1.1;
        // Font names are matched by exact case, so "Monospace" is unknown and falls back to the
        // classic serif. An unknown name costs just that one setting: the saved primary and the
        // 0.95 still count.
        QTest::newRow("unknown font, others kept")
            << SavedPrefs{{fontKey(), QStringLiteral("Monospace")},
                          {primaryKey(), qint64(0xFF6EE7B7)},
                          {scaleKey(), 0.95}}
            << serif << 0xFF6EE7B7u << 0xFFFF5722u << 0.95;
        QTest::newRow("transparent colour and large scale")
            << SavedPrefs{{accentKey(), qint64(0x00112233)}, {scaleKey(), 4.0}}
            << serif << 0xFFF6D64Au << 0xFF112233u << 1.15;
        // A value of the wrong type is treated more harshly than an unknown name: the whole saved
        // set is dropped. The valid "system" font is in the row to prove it, since keeping it
        // would not give the expected serif.
        QTest::newRow("scale stored as integer: defaults")
            << SavedPrefs{{fontKey(), QStringLiteral("system")}, {scaleKey(), qint64(1)}}
            << serif << 0xFFF6D64Au << 0xFFFF5722u << 1.0;
        QTest::newRow("colour stored as text: defaults")
            << SavedPrefs{{fontKey(), QStringLiteral("system")},
                          {primaryKey(), QStringLiteral("0xFF000000")}}
            << serif << 0xFFF6D64Au << 0xFFFF5722u << 1.0;
        // Here the valid neighbour is the scale: 1.05 is within range, yet 1.0 is expected because
        // the font has the wrong type.
        QTest::newRow("font stored as bool: defaults")
            << SavedPrefs{{fontKey(), true}, {scaleKey(), 1.05}}
            << serif << 0xFFF6D64Au << 0xFFFF5722u << 1.0;
    }
    void loadReadsTheSavedChoice()
    {
        QFETCH(SavedPrefs, saved);
        QFETCH(int, font);
        QFETCH(quint32, primary);
        QFETCH(quint32, accent);
        QFETCH(double, scale);
        MemoryPreferencesStore store;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            store.seed(it.key(), it.value());
        AdminAppearanceService service(&store);
        QSignalSpy changed(&service, &AdminAppearanceService::changed);
        runTaskVoid(service.load());
        QVERIFY(service.isLoaded());
        // Loading signals once even when the result equals the defaults, as in the row with
        // nothing saved. This differs from reset, which stays silent when nothing changes.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(int(service.settings().fontChoice()), font);
        QCOMPARE(service.settings().primaryColorValue(), primary);
        QCOMPARE(service.settings().accentColorValue(), accent);
        QCOMPARE(service.settings().textScale(), scale);

        // A second load reads nothing and tells nobody.
        store.seed(scaleKey(), 0.9);
        runTaskVoid(service.load());
        QCOMPARE(changed.count(), 1);
    }

    // Two equal updates give one signal, because the second finds nothing changed. Saving is not
    // done field by field: the pick names two colours, yet all four keys are written, with the
    // font and scale taken from the current settings.
    void updateNotifiesAndWritesOnlyRealChanges()
    {
        MemoryPreferencesStore store;
        AdminAppearanceService service(&store);
        QSignalSpy changed(&service, &AdminAppearanceService::changed);
        // The index ties this test to the second preset. Its colours are written out below as
        // 0xFF7DD3FC and 0xFF2563EB, so reordering the list breaks the comparisons.
        const auto &sky = adminAppearancePalettes().at(1);
        Settings::Changes pick{{}, sky.primaryColorValue, sky.accentColorValue, {}};

        runTaskVoid(service.update(pick));
        runTaskVoid(service.update(pick));
        QCOMPARE(changed.count(), 1);
        const auto saved = store.snapshot();
        QCOMPARE(saved.size(), 4);
        // std::get throws when the variant holds another type, so these lines check the stored
        // type as well as the value. The type matters because load rejects a colour kept as text
        // or a scale kept as an integer.
        QCOMPARE(std::get<QString>(saved.value(fontKey())), QStringLiteral("classicSerif"));
        QCOMPARE(std::get<qint64>(saved.value(primaryKey())), qint64(0xFF7DD3FC));
        QCOMPARE(std::get<qint64>(saved.value(accentKey())), qint64(0xFF2563EB));
        QCOMPARE(std::get<double>(saved.value(scaleKey())), 1.0);

        // A second write of the same choice would have been visible as a pending write.
        store.setWriteDelay(std::chrono::milliseconds(50));
        runTaskVoid(service.update(pick));
        QCOMPARE(store.pendingWrites(), 0);

        // The theme maps the accent to the scheme's primary and the primary to raised buttons.
        const AppTheme theme = buildAppTheme(service.settings());
        QCOMPARE(theme.schemePrimary.rgba(), 0xFF2563EBu);
        QCOMPARE(theme.schemeSecondary.rgba(), 0xFF7DD3FCu);
        QCOMPARE(theme.raisedButtonBackground.rgba(), 0xFF7DD3FCu);
        // A font-size rule in a Qt style sheet wins over QWidget::setFont, so one here would
        // override the scaled pixel sizes set in code.
        QVERIFY(!theme.styleSheet.contains(QStringLiteral("font-size")));
    }

    void updateClampsWhatItStores_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("stored");
        QTest::newRow("1.3") << 1.3 << 1.15;
        QTest::newRow("0.5") << 0.5 << 0.90;
    }
    // Values are normalised before the write, not just when they are read back: a request for 1.3
    // leaves 1.15 in the store. The green without alpha shows the same for colours.
    void updateClampsWhatItStores()
    {
        QFETCH(double, requested);
        QFETCH(double, stored);
        MemoryPreferencesStore store;
        AdminAppearanceService service(&store);
        runTaskVoid(service.update({{}, qint64(0x0000FF00), {}, requested}));
        QCOMPARE(std::get<double>(store.snapshot().value(scaleKey())), stored);
        QCOMPARE(std::get<qint64>(store.snapshot().value(primaryKey())), qint64(0xFF00FF00));
    }

    // Nothing is rolled back when one write fails: the service keeps the new accent in memory
    // although the store refused it. The error surfaces while the task is run, so runTaskVoid
    // itself has to sit inside the try block.
    void failedWriteReachesCallerAndKeepsNewSettings()
    {
        MemoryPreferencesStore store;
        store.failWritesTo(accentKey());
        AdminAppearanceService service(&store);
        bool failed = false;
        try {
            runTaskVoid(service.update({AdminFontChoice::modernSans, {}, qint64(0xFF0F766E), {}}));
        } catch (const PreferencesWriteError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(service.settings().accentColorValue(), 0xFF0F766Eu);
        QCOMPARE(service.settings().fontChoice(), AdminFontChoice::modernSans);
        // The other three writes were started together and still landed.
        QVERIFY(store.snapshot().contains(fontKey()));
        QVERIFY(store.snapshot().contains(scaleKey()));
    }

    // Clearing the store and signalling are decided separately. The service is not loaded here, so
    // memory holds the defaults while the store holds a font and a scale; the first reset removes
    // the keys but has no change to announce. The second follows an update to 1.1, so the settings
    // really move back and the signal fires.
    void resetRemovesKeysAndNotifiesOnlyOnChange()
    {
        MemoryPreferencesStore store;
        store.seed(fontKey(), QStringLiteral("system"));
        store.seed(scaleKey(), 1.1);
        AdminAppearanceService service(&store);
        QSignalSpy changed(&service, &AdminAppearanceService::changed);

        runTaskVoid(service.reset()); // already at the defaults in memory
        QCOMPARE(changed.count(), 0);
        QVERIFY(store.snapshot().isEmpty());

        runTaskVoid(service.update({{}, {}, {}, 1.1}));
        QCOMPARE(changed.count(), 1);
        runTaskVoid(service.reset());
        QCOMPARE(changed.count(), 2);
        QVERIFY(service.settings().isDefault());
        // The update above wrote all four keys, so an empty store shows that reset removes the
        // unchanged settings too, not just the scale.
        QVERIFY(store.snapshot().isEmpty());
    }

    void derivedColoursFollowTheCurrentChoice()
    {
        FrameFixture f;
        runTaskVoid(f.appearance.update({{}, qint64(0xFFFDA4AF), qint64(0xFFE11D48), {}}));
        QCOMPARE(AppColors::brandYellow().rgba(), 0xFFFDA4AFu);
        QCOMPARE(AppColors::accent().rgba(), 0xFFE11D48u);
        // 22 % of the primary over white, 10 % of the accent over white.
        QCOMPARE(AppColors::selectedBg(), QColor(0xFF, 0xEB, 0xED));
        // Worked for green, where the accent has 0x1D, or 29: 255 - 0.10 × (255 - 29) = 232.4,
        // which gives 0xE8. The line above follows the same sum with the primary's 0xA4, or 164:
        // 255 - 0.22 × 91 = 234.98, which gives 0xEB.
        QCOMPARE(AppColors::feedbackIconBg(), QColor(0xFC, 0xE8, 0xED));
        const auto gradient = AppColors::drawerHeaderGradient();
        QCOMPARE(gradient.size(), 2);
        QCOMPARE(gradient.at(0).rgba(), 0xFFFDA4AFu);
        // The lower end is not the plain accent but a mix about 42 % of the way from the primary
        // to it. For green, 164 - 0.42 × (164 - 29) = 107.3, which is 0x6B.
        QCOMPARE(gradient.at(1), QColor(0xF1, 0x6B, 0x84));
    }

    // Every preset keeps text readable (WCAG AA, 4.5:1 for body text) wherever its colours
    // paint text or the surface under it. The ratio is computed here on its own, so a wrong
    // formula in the theme cannot pass itself.
    void presetsKeepTextReadable_data()
    {
        QTest::addColumn<quint32>("primary");
        QTest::addColumn<quint32>("accent");
        // The rows come from the preset list itself, so a preset added there is checked without a
        // change here.
        for (const AdminAppearancePalette &preset : adminAppearancePalettes())
            QTest::newRow(qPrintable(preset.name)) << preset.primaryColorValue << preset.accentColorValue;
    }
    void presetsKeepTextReadable()
    {
        QFETCH(quint32, primary);
        QFETCH(quint32, accent);
        FrameFixture f;
        runTaskVoid(f.appearance.update({{}, qint64(primary), qint64(accent), {}}));
        // Relative luminance: each sRGB channel is first made linear, then weighted, green the
        // most and blue the least. Black gives 0 and white gives 1.
        const auto luminance = [](const QColor &c) {
            const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        // The larger value goes on top, so the order of the arguments does not matter. The added
        // 0.05 keeps black from causing a division by zero: white on black gives 1.05 / 0.05 = 21.
        const auto ratio = [&](const QColor &a, const QColor &b) {
            const double x = luminance(a) + 0.05;
            const double y = luminance(b) + 0.05;
            return std::max(x, y) / std::min(x, y);
        };
        const AppTheme t = buildAppTheme();
        const QColor white(Qt::white);
        const QColor page = QColor::fromRgba(AppColors::pageBackground);
        const QColor dark = QColor::fromRgba(AppColors::textDark);
        struct Pair {
            const char *role;
            QColor text;
            QColor surface;
        };
        const QList<QColor> gradient = AppColors::drawerHeaderGradient();
        // An ink is listed again for each further surface it is checked on, because a colour that
        // is readable on white can fail on the page colour or on a tint.
        const QList<Pair> pairs{
            {"raised button label", t.raisedButtonForeground, t.raisedButtonBackground},
            {"outlined button label", t.outlinedButtonForeground, white},
            {"outlined button label on the page", t.outlinedButtonForeground, page},
            {"selected text", t.palette.color(QPalette::HighlightedText), t.palette.color(QPalette::Highlight)},
            {"link", t.palette.color(QPalette::Link), t.palette.color(QPalette::Base)},
            {"text on a selected row", dark, AppColors::selectedBg()},
            {"text on an icon tile", dark, AppColors::feedbackIconBg()},
            {"accent ink on white", AppColors::accentInk(), white},
            {"accent ink on the page", AppColors::accentInk(), page},
            {"accent ink on its tint", AppColors::accentInk(), AppColors::over(AppColors::accent(), 0.14)},
            {"drawer header text (top)", dark, gradient.value(0)},
            {"drawer header text (bottom)", dark, gradient.value(1)},
        };
        for (const Pair &pair : pairs) {
            const double r = ratio(pair.text, pair.surface);
            QVERIFY2(r >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1").arg(QLatin1String(pair.role), pair.text.name(), pair.surface.name()).arg(r, 0, 'f', 2)));
            // The theme's own contrast function has to reach the same verdict as the ratio worked
            // out here.
            QCOMPARE(AppColors::contrast(pair.text, pair.surface) >= AppColors::readableContrast, true);
        }
        // The inks stay the colour they stand for: the readable colour nearest to it.
        const int hueShift = std::abs(AppColors::accentInk().hue() - AppColors::accent().hue());
        // Hue is an angle, so the distance is taken the short way round: hues 358 and 2 differ by
        // 356, and 360 - 356 = 4 still passes.
        QVERIFY(std::min(hueShift, 360 - hueShift) <= 4);
    }

    // Text follows the chosen scale, but none is drawn under 9 px: neither a small size at
    // the smallest scale nor a value shrunk to fit its room.
    void textNeverDrawsUnderNinePixels_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("room"); // 0: not fitted
        QTest::addColumn<int>("pixels");
        // Sizes are rounded to whole pixels: 12 × 1.15 = 13.8 gives 14. In the third row 8 × 0.90
        // = 7.2 would give 7, and the floor lifts it to 9.
        QTest::newRow("12 at 115 %") << 12.0 << 1.15 << 0.0 << 14;
        QTest::newRow("10 at 90 %") << 10.0 << 0.90 << 0.0 << 9;
        QTest::newRow("8 at 90 %: the floor") << 8.0 << 0.90 << 0.0 << 9;
        // Twelve pixels cannot hold the whole amount, yet shrinking stops at 9. A caller of
        // shrunkToFit therefore cannot assume that the result fits.
        QTest::newRow("shrunk into a narrow room: the floor") << 15.0 << 1.0 << 12.0 << 9;
        QTest::newRow("fits already: unchanged") << 15.0 << 1.0 << 2000.0 << 15;
    }
    void textNeverDrawsUnderNinePixels()
    {
        QFETCH(double, size);
        QFETCH(double, scale);
        QFETCH(double, room);
        QFETCH(int, pixels);
        FrameFixture f;
        runTaskVoid(f.appearance.update({{}, {}, {}, scale}));
        QFont font = AppTypography::font(size, 900);
        if (room > 0)
            font = AppTypography::shrunkToFit(font, QStringLiteral("PKR 1,234,567,890"), room);
        QCOMPARE(font.pixelSize(), pixels);
    }

    // The two text forms are not interchangeable: adminFontChoiceText adds the "AdminFontChoice."
    // prefix, and adminFontChoiceFromName refuses a name that carries it. The store holds the
    // short form. The system choice names no family of its own.
    void fontChoicesMapToBundledFamilies()
    {
        QCOMPARE(adminFontChoiceFromName(QStringLiteral("modernSans")), std::optional(AdminFontChoice::modernSans));
        QCOMPARE(adminFontChoiceFromName(QStringLiteral("AdminFontChoice.modernSans")), std::nullopt);
        QCOMPARE(adminFontChoiceText(AdminFontChoice::monospace), QStringLiteral("AdminFontChoice.monospace"));
        QVERIFY(adminFontFamily(AdminFontChoice::system).isEmpty());
    }
};

KORVELIN_TEST(AppearanceTest)
#include "appearance_test.moc"
