#include "support/test_registry.h"

#include "utils/fuzzy_search.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Fields = QStringList;
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
constexpr int noScore = -1;

int orNone(std::optional<int> s)
{
    return s ? *s : noScore;
}
} // namespace

class FuzzySearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scores_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<Fields>("exact");
        QTest::addColumn<bool>("typos");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<int>("expected");

        const Fields tea{u"Green Tea"_s};
        const Fields teaThird{u"x"_s, u"y"_s, u"Green Tea"_s};
        QTest::newRow("empty") << "" << tea << Fields{} << true << false << 0;
        QTest::newRow("blank") << "   " << Fields{u"abc"_s} << Fields{} << true << false << 0;
        QTest::newRow("punctuation found") << "-/" << Fields{u"a-/b"_s} << Fields{} << true << false << 300;
        QTest::newRow("punctuation absent") << "-/" << Fields{u"a b"_s} << Fields{} << true << false << noScore;
        QTest::newRow("whole word") << "tea" << tea << Fields{} << true << false << 100;
        QTest::newRow("substring") << "te" << tea << Fields{} << true << false << 300;
        QTest::newRow("prefix") << "gree" << tea << Fields{} << true << false << 200;
        QTest::newRow("word beats prefix") << "green" << tea << Fields{} << true << false << 100;
        QTest::newRow("equal") << "Green Tea " << tea << Fields{} << true << false << 0;
        QTest::newRow("third equal") << "green tea" << teaThird << Fields{} << true << false << 2;
        QTest::newRow("third word") << "tea" << teaThird << Fields{} << true << false << 102;
        QTest::newRow("third prefix") << "gree" << teaThird << Fields{} << true << false << 202;
        QTest::newRow("third substring") << "te" << teaThird << Fields{} << true << false << 302;
        QTest::newRow("normalized pass") << "green, tea!" << Fields{u"Green-Tea"_s} << Fields{} << true << false << 0;
        QTest::newRow("words any order") << "burger zinger" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                         << false << 500;
        QTest::newRow("word prefixes") << "burg zing" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                       << false << 502;
        QTest::newRow("word inside") << "urge zing" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                     << false << 503;
        QTest::newRow("one insertion") << "chiken" << Fields{u"Chicken Karahi"_s} << Fields{} << true << false
                                       << 1011;
        QTest::newRow("typos off") << "chiken" << Fields{u"Chicken Karahi"_s} << Fields{} << false << false
                                   << noScore;
        QTest::newRow("transposition") << "chikcen" << Fields{u"Chicken"_s} << Fields{} << true << false << 1011;
        QTest::newRow("two edits long") << "chcikn" << Fields{u"Chicken"_s} << Fields{} << true << false << 1012;
        QTest::newRow("short term") << "tea" << Fields{u"Tee"_s} << Fields{} << true << false << noScore;
        QTest::newRow("burgr burger") << "burgr" << Fields{u"burger"_s} << Fields{} << true << false << 1011;
        QTest::newRow("burgr burgers") << "burgr" << Fields{u"burgers"_s} << Fields{} << true << false << noScore;
        QTest::newRow("typo plus equal") << "chiken karahi" << Fields{u"Chicken Karahi"_s} << Fields{} << true
                                         << false << 1011;
        QTest::newRow("13 words no typo")
            << "chiken a b c d e f g h i j k l" << Fields{u"Chicken a b c d e f g h i j k l"_s} << Fields{} << true
            << false << noScore;
        QTest::newRow("12 words typo")
            << "chiken a b c d e f g h i j k" << Fields{u"Chicken a b c d e f g h i j k"_s} << Fields{} << true
            << false << 1011;
        QTest::newRow("digits in exact") << "03001234" << Fields{u"Ali"_s} << Fields{u"0300 1234 567"_s} << true
                                         << false << 350;
        QTest::newRow("split digits in exact") << "0300 1234" << Fields{u"Ali"_s} << Fields{u"0300-12-34567"_s}
                                               << true << false << 350;
        QTest::newRow("digits as field") << "03001234" << Fields{u"0300 1234 567"_s} << Fields{} << true << false
                                         << noScore;
        QTest::newRow("exact field position") << "ali" << Fields{u"Bob"_s} << Fields{u"Ali"_s} << true << false
                                              << 1;
        QTest::newRow("typo never in exact") << "chiken" << Fields{u"x"_s} << Fields{u"chicken"_s} << true
                                             << false << noScore;
        QTest::newRow("priority category equal")
            << "drinks" << Fields{u"Cola"_s, u"Drinks"_s} << Fields{} << true << true << 10000;
        QTest::newRow("priority name contains")
            << "rink" << Fields{u"Drinks special"_s, u"Food"_s} << Fields{} << true << true << 300;
        QTest::newRow("priority exact") << "ali" << Fields{u"Bob"_s, u"Cat"_s} << Fields{u"Ali"_s} << true
                                        << true << 20002;
        QTest::newRow("priority typo first field")
            << "chiken" << Fields{u"Chicken"_s, u"x"_s} << Fields{} << true << true << 31011;
        QTest::newRow("priority typo second field")
            << "chiken" << Fields{u"x"_s, u"Chicken"_s} << Fields{} << true << true << 41011;
        QTest::newRow("priority none") << "zzzz" << Fields{u"a"_s, u"b"_s} << Fields{} << true << true
                                       << noScore;
        // Code points, not UTF-16 units: a 4-letter word of astral letters is long enough
        // for a typo and its one substitution costs 1.
        QTest::newRow("astral letters typo") << u"\U0001D400\U0001D401\U0001D402\U0001D403"_s
                                             << Fields{u"\U0001D400\U0001D401\U0001D402\U0001D404"_s} << Fields{}
                                             << true << false << 1011;
        QTest::newRow("astral three too short")
            << u"\U0001D400\U0001D401\U0001D402"_s << Fields{u"\U0001D400\U0001D401\U0001D404"_s} << Fields{}
            << true << false << noScore;
        QTest::newRow("unicode letters kept") << "çay" << Fields{u"Türk Çay"_s} << Fields{} << true << false
                                              << 100;
    }
    void scores()
    {
        QFETCH(QString, query);
        QFETCH(Fields, fields);
        QFETCH(Fields, exact);
        QFETCH(bool, typos);
        QFETCH(bool, priority);
        QFETCH(int, expected);
        FuzzySearch search(query);
        FuzzySearch::ScoreOptions options;
        options.allowTypos = typos;
        options.exactFields = exact;
        options.prioritizeFields = priority;
        QCOMPARE(orNone(search.score(fields, options)), expected);
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("punctuation") << "  Green--Tea, (Large)!  "
                                     << "green tea large";
        QTest::newRow("symbols only") << "#$%  ..."
                                      << "";
        QTest::newRow("digits kept") << "0300-123"
                                     << "0300 123";
        QTest::newRow("unicode") << "ÇAY\tšálek"
                                 << "çay šálek";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(FuzzySearch::normalize(text), expected);
    }

    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<QStringList>("expected");
        // Items are "name|category".
        QTest::newRow("empty keeps all") << "" << false
                                         << QStringList{u"Tea|Drinks"_s, u"Drinks Combo|Deals"_s,
                                                        u"Teacake|Bakery"_s, u"Iced Tea|Drinks"_s,
                                                        u"Cola|Drinks"_s};
        QTest::newRow("scores then input order")
            << "tea" << false << QStringList{u"Tea|Drinks"_s, u"Iced Tea|Drinks"_s, u"Teacake|Bakery"_s};
        QTest::newRow("field priority") << "drinks" << true
                                        << QStringList{u"Drinks Combo|Deals"_s, u"Tea|Drinks"_s,
                                                       u"Iced Tea|Drinks"_s, u"Cola|Drinks"_s};
        QTest::newRow("no priority") << "drinks" << false
                                     << QStringList{u"Tea|Drinks"_s, u"Iced Tea|Drinks"_s, u"Cola|Drinks"_s,
                                                    u"Drinks Combo|Deals"_s};
    }
    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(bool, priority);
        QFETCH(QStringList, expected);
        const QStringList items{u"Tea|Drinks"_s, u"Drinks Combo|Deals"_s, u"Teacake|Bakery"_s,
                                u"Iced Tea|Drinks"_s, u"Cola|Drinks"_s};
        FuzzySearch search(query);
        const auto ranked = search.rank<QString>(
            items, [](const QString &item) { return item.split(u'|'); }, {}, priority);
        QCOMPARE(ranked, expected);
    }

    void rankUsesExactFields()
    {
        struct Customer {
            QString name;
            QString phone;
        };
        const QList<Customer> customers{{u"Ali"_s, u"0300 1234 567"_s}, {u"Sara"_s, u"0311 0300 123"_s}};
        FuzzySearch search(u"0300123"_s);
        const auto ranked = search.rank<Customer>(
            customers, [](const Customer &c) { return QStringList{c.name}; },
            [](const Customer &c) { return QStringList{c.phone}; });
        QCOMPARE(ranked.size(), 2);
        QCOMPARE(ranked.at(0).name, u"Ali"_s);
    }
};

KORVELIN_TEST(FuzzySearchTest)
#include "fuzzy_search_test.moc"
