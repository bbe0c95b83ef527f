/*
 * Runs a table of JSON samples through the whole-number readers under three rules for blanks. The
 * data function turns each sample into one row per rule, and the test parses the text and checks
 * the optional result and the fallback result against the same expectation.
 */
#include "screen_models/draft_int.h"
#include "support/test_registry.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Qt Test can only hold a type in a data column once its metatype is declared, and the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(DraftIntBlanks)

// The editors' whole-number readers differ only in the blanks a text may carry; everything else
// (numbers, nulls, out-of-range values) must read alike under every rule.
class DraftIntTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsUnderEachBlankRule_data();
    void readsUnderEachBlankRule();
};

void DraftIntTest::readsUnderEachBlankRule_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<DraftIntBlanks>("blanks");
    QTest::addColumn<std::optional<qint64>>("expected");
    const std::optional<qint64> none;
    const struct {
        const char *name;
        QByteArray json;
        // The three results in each row follow this order; the no-break space sample reads 12,
        // none, none.
        std::optional<qint64> allowed, ascii, refused;
    } rows[] = {
        {"integer", "12", 12, 12, 12},
        {"negative integer", "-3", -3, -3, -3},
        {"fraction truncates toward zero", "12.9", 12, 12, 12},
        {"negative fraction truncates toward zero", "-12.9", -12, -12, -12},
        {"too large a double", "1e19", none, none, none},
        {"too large an unsigned", "18446744073709551615", none, none, none},
        {"null", "null", none, none, none},
        {"bool", "true", none, none, none},
        {"plain text", "\"42\"", 42, 42, 42},
        {"signed text", "\"+7\"", 7, 7, 7},
        {"text with spaces", "\" 12 \"", 12, 12, none},
        {"text with a tab", "\"\\t12\"", 12, 12, none},
        {"text with a no-break space", "\"\\u00a012\"", 12, none, none},
        {"decimal text", "\"1.5\"", none, none, none},
        {"empty text", "\"\"", none, none, none},
        {"text with letters", "\"12a\"", none, none, none},
    };
    for (const auto &row : rows) {
        QTest::addRow("%s, blanks allowed", row.name) << row.json << DraftIntBlanks::allowed << row.allowed;
        QTest::addRow("%s, ascii blanks", row.name) << row.json << DraftIntBlanks::ascii << row.ascii;
        QTest::addRow("%s, blanks refused", row.name) << row.json << DraftIntBlanks::refused << row.refused;
    }
}

void DraftIntTest::readsUnderEachBlankRule()
{
    QFETCH(QByteArray, json);
    QFETCH(DraftIntBlanks, blanks);
    QFETCH(std::optional<qint64>, expected);
    const bj::value value = bj::parse(std::string_view(json.constData(), size_t(json.size())));
    QCOMPARE(draftIntOrNull(&value, blanks), expected);
    // No sample reads as -99, so this result can only be the fallback.
    QCOMPARE(draftInt(&value, -99, blanks), expected.value_or(-99));
}

KORVELIN_TEST(DraftIntTest)
#include "draft_int_test.moc"
