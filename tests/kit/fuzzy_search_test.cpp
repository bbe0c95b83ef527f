/*
 * Checks the fuzzy matcher in three forms: one query scored against one set of fields, a list
 * filtered and ordered by that score, and a prepared index that scores a whole list at once. A
 * lower score is a better match, and an absent score means no match. The tables fix exact numbers
 * because ranking depends on how they compare. The index is held item by item against the single
 * scorer, so a change to the scoring has to land in both. Each _data slot fills the table for the
 * slot of the same name, which then runs once per row.
 */
#include "support/test_registry.h"

#include "utils/fuzzy_search.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Fields = QStringList;
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Stands for an absent score in the expected columns. It must differ from every real score, and
// those start at 0 here.
constexpr int noScore = -1;

// Flattens the optional so that a mismatch prints two plain numbers. A score of 0 stays 0, because
// the test is on presence and not on the value.
int orNone(std::optional<int> s)
{
    return s ? *s : noScore;
}
} // namespace

class FuzzySearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected numbers are sums. A direct match starts at 0 for equal text, 100 for whole
    // words, 200 for the start of the field and 300 for any other place, then adds the field's
    // position. Matching word by word starts at 500 and adds a cost per query word; once a word
    // needs a typo the start is 1000.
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
        // An empty query accepts the item with the best score, so a filter without text keeps its
        // list whole. A query of blanks counts as empty too.
        QTest::newRow("empty") << "" << tea << Fields{} << true << false << 0;
        QTest::newRow("blank") << "   " << Fields{u"abc"_s} << Fields{} << true << false << 0;
        // Normalizing leaves nothing of a query made of symbols, so it is looked up in the text as
        // written. It must not be taken for an empty query, or the next row would score 0 instead
        // of none.
        QTest::newRow("punctuation found") << "-/" << Fields{u"a-/b"_s} << Fields{} << true << false << 300;
        QTest::newRow("punctuation absent") << "-/" << Fields{u"a b"_s} << Fields{} << true << false << noScore;
        QTest::newRow("whole word") << "tea" << tea << Fields{} << true << false << 100;
        // The 200 band is for the start of the field, not of a word: "te" starts Tea but not Green
        // Tea, so it gets 300, while "gree" in the next row gets 200.
        QTest::newRow("substring") << "te" << tea << Fields{} << true << false << 300;
        QTest::newRow("prefix") << "gree" << tea << Fields{} << true << false << 200;
        QTest::newRow("word beats prefix") << "green" << tea << Fields{} << true << false << 100;
        // A whole word later in the text counts though the first occurrence is part of a word.
        QTest::newRow("whole word after a partial") << "tea" << Fields{u"Teacake Tea"_s} << Fields{} << true
                                                    << false << 100;
        QTest::newRow("whole words in the middle") << "green tea" << Fields{u"Big Green Tea Pot"_s} << Fields{}
                                                   << true << false << 100;
        QTest::newRow("only inside words") << "tea" << Fields{u"Steak Teacake"_s} << Fields{} << true << false
                                           << 300;
        QTest::newRow("equal") << "Green Tea " << tea << Fields{} << true << false << 0;
        // The third field adds its zero-based position to each band: 0 + 2 here, then 100 + 2, 200
        // + 2 and 300 + 2. The kind of match therefore outweighs the position.
        QTest::newRow("third equal") << "green tea" << teaThird << Fields{} << true << false << 2;
        QTest::newRow("third word") << "tea" << teaThird << Fields{} << true << false << 102;
        QTest::newRow("third prefix") << "gree" << teaThird << Fields{} << true << false << 202;
        QTest::newRow("third substring") << "te" << teaThird << Fields{} << true << false << 302;
        // The raw texts differ in punctuation; both normalize to "green tea" and then count as
        // equal.
        QTest::newRow("normalized pass") << "green, tea!" << Fields{u"Green-Tea"_s} << Fields{} << true << false << 0;
        // Both query words are whole words of the field and cost nothing, whatever their order:
        // 500 + 0 + 0.
        QTest::newRow("words any order") << "burger zinger" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                         << false << 500;
        // A query word costs 1 when it starts a word of the field and 2 when it sits inside one:
        // 500 + 1 + 1 here, 500 + 2 + 1 for "urge zing" below.
        QTest::newRow("word prefixes") << "burg zing" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                       << false << 502;
        QTest::newRow("word inside") << "urge zing" << Fields{u"Zinger Burger Meal"_s} << Fields{} << true
                                     << false << 503;
        // A word matched through typos costs 10 plus its number of edits, so one missing letter
        // gives 1000 + 10 + 1.
        QTest::newRow("one insertion") << "chiken" << Fields{u"Chicken Karahi"_s} << Fields{} << true << false
                                       << 1011;
        QTest::newRow("typos off") << "chiken" << Fields{u"Chicken Karahi"_s} << Fields{} << false << false
                                   << noScore;
        // Two swapped neighbours are a single edit. Counted as two substitutions they would give
        // 1012.
        QTest::newRow("transposition") << "chikcen" << Fields{u"Chicken"_s} << Fields{} << true << false << 1011;
        // Swapping "ci" gives "chickn" and adding the "e" gives "chicken": two edits, so 1000 + 10
        // + 2.
        QTest::newRow("two edits long") << "chcikn" << Fields{u"Chicken"_s} << Fields{} << true << false << 1012;
        // One substitution would do, but a word of three letters is too short to be allowed a
        // typo.
        QTest::newRow("short term") << "tea" << Fields{u"Tee"_s} << Fields{} << true << false << noScore;
        QTest::newRow("burgr burger") << "burgr" << Fields{u"burger"_s} << Fields{} << true << false << 1011;
        // "burgers" is two letters away and the five letters of "burgr" are allowed one edit,
        // whereas the six of "chcikn" above are allowed two.
        QTest::newRow("burgr burgers") << "burgr" << Fields{u"burgers"_s} << Fields{} << true << false << noScore;
        // The word that matches exactly adds nothing to the cost of the misspelt one: 1000 + 11 +
        // 0.
        QTest::newRow("typo plus equal") << "chiken karahi" << Fields{u"Chicken Karahi"_s} << Fields{} << true
                                         << false << 1011;
        // The typo pass runs for at most 12 query words. A thirteenth turns it off for the whole
        // query, even though the other twelve words match exactly.
        QTest::newRow("13 words no typo")
            << "chiken a b c d e f g h i j k l" << Fields{u"Chicken a b c d e f g h i j k l"_s} << Fields{} << true
            << false << noScore;
        QTest::newRow("12 words typo")
            << "chiken a b c d e f g h i j k" << Fields{u"Chicken a b c d e f g h i j k"_s} << Fields{} << true
            << false << 1011;
        // Digits are compared with the separators taken out: the exact field becomes 03001234567,
        // which contains the query. Such a match scores a flat 350, with no position added
        // although the field comes after "Ali".
        QTest::newRow("digits in exact") << "03001234" << Fields{u"Ali"_s} << Fields{u"0300 1234 567"_s} << true
                                         << false << 350;
        QTest::newRow("split digits in exact") << "0300 1234" << Fields{u"Ali"_s} << Fields{u"0300-12-34567"_s}
                                               << true << false << 350;
        // The comparison by digits is reserved for exact fields, so the same number among the
        // ordinary fields is not found across its blank.
        QTest::newRow("digits as field") << "03001234" << Fields{u"0300 1234 567"_s} << Fields{} << true << false
                                         << noScore;
        // Exact fields are numbered on from the ordinary ones. Here one field comes before, so
        // equal text scores 0 + 1.
        QTest::newRow("exact field position") << "ali" << Fields{u"Bob"_s} << Fields{u"Ali"_s} << true << false
                                              << 1;
        QTest::newRow("typo never in exact") << "chiken" << Fields{u"x"_s} << Fields{u"chicken"_s} << true
                                             << false << noScore;
        // With priority each field is scored alone in its own round, and a round adds 10000. The
        // position inside the round is 0, so equal text in the second field gives 1 * 10000 + 0.
        QTest::newRow("priority category equal")
            << "drinks" << Fields{u"Cola"_s, u"Drinks"_s} << Fields{} << true << true << 10000;
        QTest::newRow("priority name contains")
            << "rink" << Fields{u"Drinks special"_s, u"Food"_s} << Fields{} << true << true << 300;
        // Exact fields are reached in the round after the single fields: 2 * 10000, plus 2 for the
        // position behind both of them.
        QTest::newRow("priority exact") << "ali" << Fields{u"Bob"_s, u"Cat"_s} << Fields{u"Ali"_s} << true
                                        << true << 20002;
        // The typo rounds follow all direct ones. With two fields, rounds 0 to 2 are direct, so a
        // typo in the first field gives 3 * 10000 + 1011 and one in the second 4 * 10000 + 1011.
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
        // Three letters, but six UTF-16 units: a length check on units would wrongly let the typo
        // through.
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
        // Nothing but separators must give an empty text, not a single blank.
        QTest::newRow("symbols only") << "#$%  ..."
                                      << "";
        QTest::newRow("digits kept") << "0300-123"
                                     << "0300 123";
        // A tab separates like a blank, and letters beyond ASCII are lowered but keep their marks.
        QTest::newRow("unicode") << "ÇAY\tšálek"
                                 << "çay šálek";
        QTest::newRow("already normal") << "tea 2 go"
                                        << "tea 2 go";
        QTest::newRow("capitals only") << "TEA 2 Go"
                                       << "tea 2 go";
        QTest::newRow("blanks at the edges and doubled") << " Tea  2\tGo "
                                                         << "tea 2 go";
        // These symbols border the ASCII letter ranges: @ comes right before A, while ^, _ and `
        // lie between Z and a. A range check that is off by one would take one of them for a
        // letter.
        QTest::newRow("ascii symbols separate") << "a_b^c`d@E"
                                                << "a b c d e";
        QTest::newRow("unicode after ascii") << "Tea Çay"
                                             << "tea çay";
        // Outside the basic plane a character is two UTF-16 units: a digit stays whole, a
        // pictograph separates words, and a stray half of a pair is no word character.
        QTest::newRow("astral digit kept") << u"Tea\U0001D7D9x"_s << u"tea\U0001D7D9x"_s;
        QTest::newRow("pictograph separates") << u"\U0001F355Pizza\U0001F355\U0001F355Deal"_s << u"pizza deal"_s;
        // The letters between them keep the two halves apart. Next to each other, 0xD83C and
        // 0xDF55 would form U+1F355, the pictograph of the row above.
        QTest::newRow("stray surrogate") << u"ab"_s + QChar(0xD83C) + u"cd"_s + QChar(0xDF55)
                                         << u"ab cd"_s;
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
        // Tea is equal (0), Iced Tea holds the query as a whole word (100) and Teacake merely
        // starts with it (200), so the last two swap their input order.
        QTest::newRow("scores then input order")
            << "tea" << false << QStringList{u"Tea|Drinks"_s, u"Iced Tea|Drinks"_s, u"Teacake|Bakery"_s};
        // Drinks Combo scores 100 in its name, while the others match by category in the second
        // round and get 10000. Those three tie, so equal scores have to keep their input order.
        QTest::newRow("field priority") << "drinks" << true
                                        << QStringList{u"Drinks Combo|Deals"_s, u"Tea|Drinks"_s,
                                                       u"Iced Tea|Drinks"_s, u"Cola|Drinks"_s};
        // Without priority an equal category, 0 + 1, beats a whole word in the name, 100.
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
        // Splitting gives the name as field 0 and the category as field 1, the order that the
        // priority follows. The empty argument stands for no exact fields.
        const auto ranked = search.rank<QString>(
            items, [](const QString &item) { return item.split(u'|'); }, {}, priority);
        QCOMPARE(ranked, expected);
    }

    // The prepared index must give every item the score the one-by-one path gives it, in each
    // round of the field priority and without it (where exact fields count too): a direct match
    // in a later field, words spread over fields, a typo in one field or across fields, digits,
    // punctuation, empty and repeated texts, exact fields matched directly, by their words or by
    // their digits whatever the spacing.
    void indexMatchesScore_data()
    {
        // matches counts the items found by field priority, plainMatches those found when exact
        // fields count too. Fixed counts are needed because the index and the single scorer could
        // also agree on finding nothing.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("plainMatches");
        QTest::newRow("direct in the name") << u"Chicken Karahi"_s << 2 << 2;
        QTest::newRow("direct in a later field") << u"spicy"_s << 3 << 3;
        QTest::newRow("punctuation folded") << u"tikka-masala"_s << 1 << 1;
        QTest::newRow("words over two fields") << u"karahi mutton"_s << 1 << 1;
        QTest::newRow("typo in one field") << u"karhai"_s << 2 << 2;
        // "bbq" stands in the third field and the misspelt word in the first two, so no single
        // field holds both. Priority still has to find the item by taking its fields together.
        QTest::newRow("typo across fields") << u"karhai bbq"_s << 1 << 1;
        QTest::newRow("digits take no typos") << u"karahi 12"_s << 1 << 1;
        // Found inside the 12 of the second item, and as a word in "Mutton Pulao 2" and "2
        // glasses".
        QTest::newRow("digits only") << u"2"_s << 3 << 3;
        QTest::newRow("word inside a word") << u"ahi"_s << 2 << 2;
        QTest::newRow("unicode") << u"çay"_s << 1 << 1;
        QTest::newRow("symbols match the lowered text") << u"--"_s << 1 << 1;
        QTest::newRow("blank") << u"   "_s << 6 << 6;
        QTest::newRow("thirteen terms take no typos") << u"karhai a b c d e f g h i j k l"_s << 0 << 0;
        QTest::newRow("exact field equal") << u"item-2"_s << 0 << 1;
        QTest::newRow("exact word with a field word") << u"pulao item"_s << 0 << 1;
        QTest::newRow("exact digits whatever the spacing") << u"03001234"_s << 0 << 1;
        QTest::newRow("exact fields take no typos") << u"itme"_s << 0 << 0;
        QTest::newRow("capitals and blanks in the query") << u"  CHICKEN   Karahi "_s << 2 << 2;
        QTest::newRow("unicode capitals in the query") << u"TÜRK"_s << 1 << 1;
        QTest::newRow("whole word in a later field") << u"green"_s << 1 << 1;
    }
    void indexMatchesScore()
    {
        QFETCH(QString, query);
        QFETCH(int, matches);
        QFETCH(int, plainMatches);
        const QList<QStringList> items{
            {u"Chicken Karahi"_s, u"Karahi"_s, u"Others"_s, u"Spicy, with green chillies"_s},
            {u"Mutton Chicken Karahi 12"_s, u"Karahi"_s, u"BBQ"_s, QString()},
            {u"Tikka Masala"_s, u"Curries"_s, u"--"_s, u"spicy"_s},
            {u"Türk Çay"_s, u"Drinks"_s, u"Others"_s, u"  "_s},
            {u"Mutton Pulao 2"_s, u"Rice"_s, u"Others"_s, u"spicy"_s},
            {u"Lassi"_s, u"Drinks"_s, u"Others"_s, u"2 glasses"_s},
        };
        // Runs parallel to items: entry i belongs to item i, and an empty list means that the item
        // has no exact fields.
        const QList<QStringList> exact{
            {u"item-1"_s},
            {u"0300 1234 567"_s, QString()},
            {u"--"_s},
            {},
            {u"item-2"_s},
            {u"2"_s},
        };
        const FuzzySearchIndex index(items, exact);
        const QList<std::optional<int>> indexed = index.scoreByFieldPriority(query);
        const QList<std::optional<int>> plain = index.score(query);
        // Fields handed over item by item make the same index.
        const FuzzySearchIndex handedOver(items.size(), [&items](qsizetype i, QStringList &fields) { fields += items.at(i); });
        const QList<std::optional<int>> handedOverScores = handedOver.scoreByFieldPriority(query);
        // The sizes come first because at() in the loop needs a result for every item; a failed
        // compare leaves the slot before that.
        QCOMPARE(indexed.size(), items.size());
        QCOMPARE(handedOverScores.size(), items.size());
        QCOMPARE(plain.size(), items.size());
        FuzzySearch search(query);
        int matched = 0;
        int plainMatched = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The braces hold typos, exact fields and priority, in that order. Scoring by field
            // priority leaves exact fields out, so the single scorer gets none here, while the
            // plain comparison below passes the item's own.
            QCOMPARE(orNone(indexed.at(i)), orNone(search.score(items.at(i), {true, {}, true})));
            QCOMPARE(orNone(handedOverScores.at(i)), orNone(indexed.at(i)));
            QCOMPARE(orNone(plain.at(i)), orNone(search.score(items.at(i), {true, exact.at(i), false})));
            matched += indexed.at(i) ? 1 : 0;
            plainMatched += plain.at(i) ? 1 : 0;
        }
        QCOMPARE(matched, matches);
        QCOMPARE(plainMatched, plainMatches);
    }

    void rankUsesExactFields()
    {
        struct Customer {
            QString name;
            QString phone;
        };
        // Without blanks the numbers read 03001234567 and 03110300123. Both contain 0300123 and
        // score 350, so the input order puts Ali first.
        const QList<Customer> customers{{u"Ali"_s, u"0300 1234 567"_s}, {u"Sara"_s, u"0311 0300 123"_s}};
        FuzzySearch search(u"0300123"_s);
        const auto ranked = search.rank<Customer>(
            customers, [](const Customer &c) { return QStringList{c.name}; },
            [](const Customer &c) { return QStringList{c.phone}; });
        QCOMPARE(ranked.size(), 2);
        QCOMPARE(ranked.at(0).name, u"Ali"_s);
    }
};

// The moc include below has to stay after the class, since a Q_OBJECT class defined in a source
// file gets its meta-object code from there.
KORVELIN_TEST(FuzzySearchTest)
#include "fuzzy_search_test.moc"
