/*
 * Scores how well a typed query matches the texts of an item; a lower score is a better match and
 * nullopt is none. FuzzySearch scores one item per call, while FuzzySearchIndex stores each
 * distinct text and word once and then scores its whole list per query. Both look for the query as
 * one string first and, failing that, match it term by term against words, allowing typos last.
 * The tier numbers 350, 500, 1000 and 10000 and the limit of 12 terms stand in both paths, so
 * changing one means changing the other.
 */
#include "utils/fuzzy_search.h"

#include <QChar>
#include <QSet>

#include <limits>
#include <vector>

namespace {

// Decides what normalize keeps. Whatever falls outside letters and numbers, combining marks
// included, becomes a gap between words.
bool isWordCodePoint(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Typo matching is closed to texts with such a code point, so that "cola2" never passes for
// "cola3".
bool isNumberCodePoint(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Number_DecimalDigit || category == QChar::Number_Letter
        || category == QChar::Number_Other;
}

bool isAsciiDigits(const QString &text)
{
    // all_of holds for an empty range, so an empty text has to be turned down first.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isAsciiWord(char16_t c)
{
    // Capitals count too, because callers test the units before lowering them.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// Most texts are plain ASCII: their lowered and normalized forms come from one pass over the
// units with no case or category tables. False for a text with anything beyond ASCII; else
// `upper` says whether it has capitals and `plain` whether its normalized form is its lowered
// form (word characters with single blanks between them).
bool asciiShape(QStringView text, bool &upper, bool &plain)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    upper = false;
    plain = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        // `upper` and `plain` are half worked out at this point, so callers may read them only
        // after a true result.
        if (c >= 0x80)
            return false;
        // A capital leaves `plain` alone, since lowering keeps the length: "Cola Zero" is plain
        // with capitals. "7-up", " tea" and "a  b" are not plain, as each needs a unit replaced or
        // dropped.
        if (c >= u'A' && c <= u'Z')
            upper = true;
        else if (!isAsciiWord(c)
                 && !(c == u' ' && i > 0 && i + 1 < size && isAsciiWord(units[i - 1]) && isAsciiWord(units[i + 1])))
            plain = false;
    }
    return true;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The lowered form of an ASCII text, written to `out` (as long as the text).
void writeAsciiLowered(QStringView text, char16_t *out)
{
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = asciiLower(units[i]);
}

// The normalized form of an ASCII text, written to `out` (room for the text); its length.
qsizetype writeAsciiNormalized(QStringView text, char16_t *out)
{
    const char16_t *units = text.utf16();
    qsizetype length = 0;
    bool gap = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isAsciiWord(units[i])) {
            // The blank is written when the next word starts, so leading and trailing gaps leave
            // none: " 7-Up! " becomes "7 up". Each blank stands for at least one skipped unit, so
            // the output never outgrows the text.
            if (gap && length > 0)
                out[length++] = u' ';
            gap = false;
            out[length++] = asciiLower(units[i]);
        } else {
            gap = true;
        }
    }
    return length;
}

// Gives each distinct text an id in order of first sight. Only hashes and ids are kept: the
// caller says whether the text of an id equals the one looked up.
class FuzzyIndexTextIds
{
public:
    explicit FuzzyIndexTextIds(qsizetype expected)
    {
        size_t capacity = 64;
        // The capacity stays a power of two, because find wraps with a bit mask. An expected 100
        // texts gives 256 slots.
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        m_slots.resize(capacity);
    }

    // The id of the text of hash `fullHash` for which `same(id)` holds; else the text is new
    // and takes `next`.
    template<class Same>
    int find(size_t fullHash, int next, bool &isNew, const Same &same)
    {
        // Folds the high half of the hash into the low one. The cast to 64 bits keeps the shift by
        // 32 defined where size_t has 32 bits.
        const quint32 hash = quint32(fullHash ^ (quint64(fullHash) >> 32));
        const size_t mask = m_slots.size() - 1;
        // Linear probing, wrapping at the end. It stops because the table is never left more than
        // half full, so a free slot always turns up.
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.id < 0) {
                slot = {hash, next};
                isNew = true;
                // With 64 slots the 33rd text doubles the table. Growing replaces m_slots and
                // leaves `slot` dangling, which is why `next` is returned and not slot.id.
                if (++m_count * 2 > m_slots.size())
                    grow();
                return next;
            }
            // The cheap hash test comes first, so texts are compared only when all 32 bits agree.
            // `same` may be asked about any id given out earlier, so the caller must have stored
            // that text before the next call.
            if (slot.hash == hash && same(slot.id)) {
                isNew = false;
                return slot.id;
            }
        }
    }

private:
    // Eight bytes, so that the table stays small enough for the cache.
    struct Slot {
        quint32 hash = 0;
        int id = -1;
    };

    void grow()
    {
        // Made at double size and then swapped, so `old` ends up with the current entries and
        // m_slots with the larger empty table.
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.id < 0)
                continue;
            // The stored hash is enough to place an entry again. No texts are compared, as the
            // entries are known to differ.
            size_t i = slot.hash & mask;
            while (m_slots[i].id >= 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// The code points of a text, when it has at most 64.
qsizetype codePointsUpTo64(QStringView text, char32_t (&out)[64])
{
    qsizetype count = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            // Half a surrogate pair is no code point, so U+FFFD takes its place.
            c = QChar::ReplacementCharacter;
        }
        // 65 means "too long" and not a number of filled cells; callers must rule it out before
        // they read `out` up to the count.
        if (count == 64)
            return 65;
        out[count++] = c;
    }
    return count;
}

// FuzzySearch::typoCost without its cache.
std::optional<int> typoDistance(QStringView termText, QStringView wordText)
{
    char32_t term[64];
    char32_t word[64];
    const int n = int(codePointsUpTo64(termText, term));
    // Terms under four code points get no typos, since one edit would turn them into too many
    // other words. The checks on n and m come before any scan of the arrays, which hold 64.
    if (n < 4 || n > 64)
        return std::nullopt;
    const int m = int(codePointsUpTo64(wordText, word));
    if (m < 3 || m > 64 || std::any_of(term, term + n, isNumberCodePoint) || std::any_of(word, word + m, isNumberCodePoint))
        return std::nullopt;
    // One edit when either text is shorter than six code points, else two: "chees" against
    // "cheese" has 5 and 6, so one.
    const int allowed = (n < 6 || m < 6) ? 1 : 2;
    // The distance is at least the difference in length, so such a pair can be dropped before the
    // table is built.
    if (std::abs(n - m) > allowed)
        return std::nullopt;

    // Three rows of the banded table, turned over row by row; outside the band a cell is one
    // more than the allowed distance.
    int rows[3][65];
    // Row i needs the row above and, for swapped neighbours, the one before that. `twoUp` holds
    // nothing yet in the first round, which the i > 1 test below guards.
    int *twoUp = rows[0];
    int *up = rows[1];
    int *row = rows[2];
    for (int j = 0; j <= m; ++j)
        up[j] = j;
    for (int i = 1; i <= n; ++i) {
        // The buffer still holds an older row, and the next row reads one cell past this row's
        // band. Without the fill it would pick up a stale, perhaps lower, value.
        std::fill(row, row + m + 1, allowed + 1);
        row[0] = i;
        int rowMin = std::numeric_limits<int>::max();
        const int from = std::max(1, i - allowed);
        const int to = std::min(m, i + allowed);
        for (int j = from; j <= to; ++j) {
            const int cost = term[i - 1] == word[j - 1] ? 0 : 1;
            int value = std::min({up[j - 1] + cost, up[j] + 1, row[j - 1] + 1});
            // Two neighbours swapped count as one edit and not two: "coal" against "cola" comes to
            // 1, just within the limit for four letters.
            if (i > 1 && j > 1 && term[i - 1] == word[j - 2] && term[i - 2] == word[j - 1])
                value = std::min(value, twoUp[j - 2] + 1);
            row[j] = value;
            rowMin = std::min(rowMin, value);
        }
        // Later rows can't drop back under the limit. A swap does reach over this row, but this
        // row already has a substitution costing no more than that swap.
        if (rowMin > allowed)
            return std::nullopt;
        // The three buffers change roles without copying; the oldest row becomes the next one to
        // fill.
        int *const spare = twoUp;
        twoUp = up;
        up = row;
        row = spare;
    }
    if (up[m] > allowed)
        return std::nullopt;
    // Typo costs run from 10 to 12, clear of the plain word costs 0 to 2, so that callers can tell
    // a typo by a cost of 10 or more.
    return up[m] + 10;
}

// Whether `query` stands in `field` as whole words: " query " within " field ".
bool containsAsWords(QStringView field, QStringView query)
{
    const qsizetype length = query.size();
    // An occurrence inside a longer word doesn't end the search: "ham" in "hamburger ham" fails at
    // 0 and holds at 10.
    for (qsizetype at = field.indexOf(query); at >= 0; at = field.indexOf(query, at + 1)) {
        if ((at == 0 || field[at - 1] == u' ') && (at + length == field.size() || field[at + length] == u' '))
            return true;
    }
    return false;
}

std::optional<int> directScoreOf(QStringView field, QStringView query, int position)
{
    // The cap of 49 keeps the bands 0, 100, 200 and 300 apart, so the kind of match outweighs the
    // field's place. A field starting with the query scores 203 at position 3, and 249 from
    // position 49 on.
    const int base = std::clamp(position, 0, 49);
    if (field == query)
        return base;
    if (containsAsWords(field, query))
        return base + 100;
    if (field.startsWith(query))
        return base + 200;
    if (field.contains(query))
        return base + 300;
    return std::nullopt;
}

// Dropping empty texts moves the later ones up: of "***" and "cola", "cola" is left at position 0.
// FuzzySearchIndex::scoreAll counts its normalized positions the same way.
QStringList normalizedNonEmpty(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        QString n = FuzzySearch::normalize(text);
        if (!n.isEmpty())
            out.append(n);
    }
    return out;
}

// Repeated words would give the same costs again, so each is kept once.
QStringList uniqueWords(const QStringList &normalized)
{
    QStringList words;
    QSet<QString> seen;
    for (const QString &field : normalized) {
        for (const QString &word : field.split(u' ', Qt::SkipEmptyParts)) {
            if (!seen.contains(word)) {
                seen.insert(word);
                words.append(word);
            }
        }
    }
    return words;
}

void keepLower(std::optional<int> &best, std::optional<int> candidate)
{
    if (candidate && (!best || *candidate < *best))
        best = candidate;
}

} // namespace

// m_terms is split from m_normalizedQuery, so that member has to be declared before it. A query
// such as "%" has a non-empty m_query but no terms.
FuzzySearch::FuzzySearch(const QString &query)
    : m_query(query.trimmed().toLower()), m_normalizedQuery(normalize(query)), m_terms(m_normalizedQuery.split(u' ', Qt::SkipEmptyParts))
{
}

QString FuzzySearch::normalize(const QString &text)
{
    bool upper = false;
    bool plain = true;
    if (asciiShape(text, upper, plain)) {
        // Already in normal form, so the string is returned as it is, with no new buffer; an empty
        // text leaves here too.
        if (plain && !upper)
            return text;
        QString out(text.size(), Qt::Uninitialized);
        char16_t *units = reinterpret_cast<char16_t *>(out.data());
        if (plain)
            writeAsciiLowered(text, units);
        else
            out.truncate(writeAsciiNormalized(text, units));
        return out;
    }
    // The word characters are copied straight over, one space between runs, with no string
    // per character.
    const QString lower = text.toLower();
    // Measured on the lowered text, since lowering beyond ASCII can change the length.
    const qsizetype size = lower.size();
    const QChar *units = lower.constData();
    QString out;
    out.reserve(size);
    bool gap = false;
    for (qsizetype i = 0; i < size;) {
        char32_t c = units[i].unicode();
        qsizetype width = 1;
        // A pair has to be classed as one code point. Its halves alone are surrogates, not
        // letters, and would split the word.
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            width = 2;
        }
        if (isWordCodePoint(c)) {
            if (gap && !out.isEmpty())
                out.append(u' ');
            gap = false;
            out.append(units + i, width);
        } else {
            gap = true;
        }
        i += width;
    }
    return out;
}

std::optional<int> FuzzySearch::directScore(const QString &field, const QString &query, int position)
{
    return directScoreOf(field, query, position);
}

std::optional<int> FuzzySearch::typoCost(const QString &termText, const QString &wordText)
{
    // The NUL keeps the pairs "ab", "c" and "a", "bc" apart. Normalized words hold no NUL, so it
    // can't be mistaken for part of one.
    const QString key = termText + QChar(u'\0') + wordText;
    const auto cached = m_typoCache.constFind(key);
    if (cached != m_typoCache.constEnd())
        return *cached;

    const std::optional<int> result = typoDistance(termText, wordText);
    // A nullopt is stored as well, so a pair that doesn't match isn't measured again for the next
    // item.
    m_typoCache.insert(key, result);
    return result;
}

std::optional<int> FuzzySearch::score(const QStringList &fields)
{
    return score(fields, ScoreOptions());
}

std::optional<int> FuzzySearch::score(const QStringList &fields, const ScoreOptions &options)
{
    // An empty or blank query matches each item equally.
    if (m_query.isEmpty())
        return 0;
    if (options.prioritizeFields)
        return scoreByFieldPriority(fields, options.exactFields);

    std::optional<int> best;
    int position = 0;
    // Positions run on from the fields into the exact fields: after two fields the first exact one
    // is at position 2.
    for (const QStringList *list : {&fields, &options.exactFields}) {
        for (const QString &field : *list)
            keepLower(best, directScore(field.toLower(), m_query, position++));
    }
    // A query of punctuation alone has no terms, so the match on the lowered text is all it can
    // get.
    if (m_normalizedQuery.isEmpty())
        return best;

    const QStringList normalizedFields = normalizedNonEmpty(fields);
    const QStringList normalizedExact = normalizedNonEmpty(options.exactFields);
    position = 0;
    for (const QStringList *list : {&normalizedFields, &normalizedExact}) {
        for (const QString &field : *list)
            keepLower(best, directScore(field, m_normalizedQuery, position++));
    }

    // Finds a number however it is grouped: "12 34" becomes "1234" and is found in an exact field
    // "12-34-56". 350 puts it after the direct matches, which end at 349, and before word matches,
    // which start at 500.
    if (std::all_of(m_terms.begin(), m_terms.end(), isAsciiDigits)) {
        const QString digits = m_terms.join(QString());
        for (QString exact : normalizedExact) {
            exact.remove(u' ');
            if (exact.contains(digits)) {
                keepLower(best, 350);
                break;
            }
        }
    }
    if (best)
        return best;

    const QStringList itemWords = uniqueWords(normalizedFields);
    const QStringList exactWords = uniqueWords(normalizedExact);
    int total = 0;
    bool usedTypo = false;
    // Each term must find a word, but in any order and in any of the fields. "zer col" on "Zero
    // Sugar Cola" has two word starts at 1 each and scores 502.
    for (const QString &term : m_terms) {
        std::optional<int> cost;
        for (const QStringList *words : {&itemWords, &exactWords}) {
            for (const QString &word : *words) {
                if (word == term)
                    keepLower(cost, 0);
                else if (word.startsWith(term))
                    keepLower(cost, 1);
                else if (word.contains(term))
                    keepLower(cost, 2);
            }
        }
        // Typos are tried only for a term without a plain match, and not against exact fields,
        // where a near miss would be a different value.
        if (!cost && options.allowTypos && m_terms.size() <= 12) {
            for (const QString &word : itemWords)
                keepLower(cost, typoCost(term, word));
        }
        if (!cost)
            return std::nullopt;
        if (*cost >= 10)
            usedTypo = true;
        total += *cost;
    }
    // "cloa zero" on "Zero Sugar Cola" costs 11 for the swap and 0 for the exact word, so it
    // scores 1011, behind ordinary matches without typos.
    return total + (usedTypo ? 1000 : 500);
}

// Tries rounds from strict to loose and returns the first hit. With two fields, tiers 0 and 1 are
// each field alone, 2 is all together, 3 and 4 are each alone with typos, and 5 is all together
// with typos.
std::optional<int> FuzzySearch::scoreByFieldPriority(const QStringList &fields, const QStringList &exactFields)
{
    const int n = int(fields.size());
    // Both flags are off: score would otherwise come straight back here, and typos must wait for
    // the later rounds.
    ScoreOptions single{false, {}, false};
    for (int k = 0; k < n; ++k) {
        // The step of 10000 leaves ample room within a tier: with typos, at most 12 terms of 12
        // each plus 1000 make 1144.
        if (const auto s = score({fields.at(k)}, single))
            return k * 10000 + *s;
    }
    ScoreOptions all{false, exactFields, false};
    // Catches terms spread over fields, and exact fields: "cola large" on "Cola" and "Large cup"
    // fails on each alone and scores 20500 here.
    if (const auto s = score(fields, all))
        return n * 10000 + *s;
    // Switched on only after the rounds without typos have failed, so a plain match in the last
    // field still beats a typo in the first.
    single.allowTypos = true;
    for (int k = 0; k < n; ++k) {
        if (const auto s = score({fields.at(k)}, single))
            return (n + 1 + k) * 10000 + *s;
    }
    all.allowTypos = true;
    if (const auto s = score(fields, all))
        return (2 * n + 1) * 10000 + *s;
    return std::nullopt;
}

namespace {

// The direct score of a field that cannot match skips the whole-word search: every way it
// matches contains the query.
std::optional<int> fuzzyIndexDirect(QStringView field, QStringView query)
{
    if (!field.contains(query))
        return std::nullopt;
    // Position 0 makes the result the same for each item that shares the text; scoreAll adds the
    // item's own position where it counts.
    return directScoreOf(field, query, 0);
}

constexpr int kFuzzyIndexNone = -1;
// Unknown marks a cost not worked out yet, None one worked out with no match. Unknown must be
// replaced before it reaches fuzzyIndexLower, which would take it for the lowest cost.
constexpr int kFuzzyIndexUnknown = -2;

int fuzzyIndexWordCost(QStringView word, QStringView term)
{
    if (!word.contains(term))
        return kFuzzyIndexNone;
    if (word == term)
        return 0;
    return word.startsWith(term) ? 1 : 2;
}

// Whether no word at all can be within typo distance of the term; such terms skip the
// per-word work.
bool fuzzyIndexTermTakesNoTypos(const QString &term)
{
    char32_t codePoints[64];
    const qsizetype count = codePointsUpTo64(term, codePoints);
    // These are the limits typoDistance sets on its term, so the two must change together.
    return count < 4 || count > 64 || std::any_of(codePoints, codePoints + count, isNumberCodePoint);
}

int fuzzyIndexLower(int best, int candidate)
{
    if (candidate == kFuzzyIndexNone)
        return best;
    // None is -1 and would win a plain comparison, hence the separate test.
    return best == kFuzzyIndexNone || candidate < best ? candidate : best;
}

} // namespace

// What the index needs only while it is built: the distinct texts seen so far.
struct FuzzySearchIndex::Preparation {
    // The sizes are a first guess at the distinct texts, 141 for 100 items, and the tables grow
    // past it when needed.
    explicit Preparation(qsizetype itemCount)
        : fieldIds(itemCount + itemCount / 4 + 16), wordIds(itemCount + itemCount / 4 + 16)
    {
        fieldTexts.reserve(itemCount + itemCount / 4 + 16);
    }

    QStringList fieldTexts;
    FuzzyIndexTextIds fieldIds;
    FuzzyIndexTextIds wordIds;
};

FuzzySearchIndex::FuzzySearchIndex(const QList<QStringList> &itemFields, const QList<QStringList> &itemExactFields)
{
    Preparation preparation(itemFields.size());
    m_itemStart.reserve(itemFields.size() + 1);
    m_exactStart.reserve(itemFields.size() + 1);
    for (qsizetype i = 0; i < itemFields.size(); ++i) {
        addFields(itemFields.at(i), m_itemFields, preparation);
        // Pushes where the item's ids end. scoreAll reads item i from m_itemStart[i] to
        // m_itemStart[i + 1], so a leading 0 must already be there: items of two and three fields
        // give 0, 2, 5.
        m_itemStart.push_back(int(m_itemFields.size()));
        // The exact list may be shorter than the items. The end is pushed below either way, which
        // gives the remaining items an empty range.
        if (i < itemExactFields.size())
            addFields(itemExactFields.at(i), m_exactFields, preparation);
        m_exactStart.push_back(int(m_exactFields.size()));
    }
}

FuzzySearchIndex::FuzzySearchIndex(qsizetype itemCount, const std::function<void(qsizetype, QStringList &)> &fieldsOf)
{
    Preparation preparation(itemCount);
    m_itemStart.reserve(itemCount + 1);
    // All zeros give each item an empty exact range, so scoreAll needs no special case.
    m_exactStart.assign(itemCount + 1, 0);
    QStringList fields;
    for (qsizetype i = 0; i < itemCount; ++i) {
        // One list serves all items, so it has to be emptied before the callback fills it again.
        fields.clear();
        fieldsOf(i, fields);
        addFields(fields, m_itemFields, preparation);
        m_itemStart.push_back(int(m_itemFields.size()));
    }
}

void FuzzySearchIndex::addFields(const QStringList &texts, std::vector<int> &ids, Preparation &preparation)
{
    for (const QString &original : texts) {
        bool isNew = false;
        // The id doubles as the index into m_fields and fieldTexts. Both must gain exactly one
        // entry for a new text before the next lookup, or ids would point at the wrong text.
        const int fieldId = preparation.fieldIds.find(qHash(original), int(m_fields.size()), isNew, [&](int id) {
            return preparation.fieldTexts.at(id) == original;
        });
        // The id is noted for repeats too, since it belongs to the item; only the work below is
        // done once per text.
        ids.push_back(fieldId);
        if (!isNew)
            continue;
        preparation.fieldTexts.append(original);

        Field field;
        const qsizetype size = original.size();
        const qsizetype at = m_text.size();
        bool upper = false;
        bool plain = true;
        if (asciiShape(original, upper, plain)) {
            m_text.resize(at + (plain ? size : 2 * size));
            // Taken after the resize, which may move the buffer.
            char16_t *units = reinterpret_cast<char16_t *>(m_text.data()) + at;
            writeAsciiLowered(original, units);
            field.lowered = {int(at), int(size)};
            if (plain) {
                // Both forms share one span. scoreAll knows such a field by its equal offsets and
                // skips the second search.
                field.normalized = field.lowered;
            } else {
                const qsizetype length = writeAsciiNormalized(original, units + size);
                // Cuts off the room not used. "Tea (hot)" at 100 has its lowered form at 100 to
                // 108 and "tea hot" from 109, so the text ends at 116.
                m_text.truncate(at + size + length);
                field.normalized = {int(at + size), int(length)};
            }
        } else {
            const QString lowered = original.toLower();
            const QString normalized = FuzzySearch::normalize(original);
            m_text.append(lowered);
            m_text.append(normalized);
            field.lowered = {int(at), int(lowered.size())};
            field.normalized = {int(at + lowered.size()), int(normalized.size())};
        }

        field.firstWord = int(m_fieldWords.size());
        const QStringView normalized = text(field.normalized);
        for (qsizetype start = 0; start < normalized.size();) {
            qsizetype end = normalized.indexOf(u' ', start);
            if (end < 0)
                end = normalized.size();
            const QStringView word = normalized.mid(start, end - start);
            // Words are kept as offsets into m_text and not as views, because later fields make
            // m_text grow and may move it.
            const Text run{int(field.normalized.offset + start), int(end - start)};
            start = end + 1;
            const int wordId = preparation.wordIds.find(qHash(word), int(m_words.size()), isNew,
                                                        [&](int id) { return text(m_words[id]) == word; });
            if (isNew)
                m_words.push_back(run);
            // Looked up anew each time, as push_back may move m_fieldWords. The search covers this
            // field's ids alone, so "cola cola" counts one word, while other fields may list the
            // same id.
            const auto firstWord = m_fieldWords.cbegin() + field.firstWord;
            if (std::find(firstWord, m_fieldWords.cend(), wordId) == m_fieldWords.cend())
                m_fieldWords.push_back(wordId);
        }
        field.wordCount = int(m_fieldWords.size()) - field.firstWord;
        m_fields.push_back(field);
    }
}

QList<std::optional<int>> FuzzySearchIndex::scoreByFieldPriority(const QString &query) const
{
    return scoreAll(query, true);
}

QList<std::optional<int>> FuzzySearchIndex::score(const QString &query) const
{
    return scoreAll(query, false);
}

// Works out the costs per distinct text and word first, then puts each item's score together from
// those tables by id. A text shared by many items is thus searched once per query.
QList<std::optional<int>> FuzzySearchIndex::scoreAll(const QString &query, bool byFieldPriority) const
{
    FuzzySearch search(query);
    const qsizetype itemCount = size();
    QList<std::optional<int>> scores(itemCount);
    if (search.query().isEmpty()) {
        scores.fill(0);
        return scores;
    }
    const QString &lowered = search.query();
    const QString &normalized = search.normalizedQuery();
    const QStringList &terms = search.terms();
    const qsizetype termCount = terms.size();
    const qsizetype fieldCount = qsizetype(m_fields.size());
    const qsizetype wordCount = qsizetype(m_words.size());

    // Direct scores at position 0 of the lowered and of the normalized text, and the better of
    // the two. Where a field's two texts are one string and so are the query's, they agree.
    const bool sameQueryTexts = lowered == normalized;
    std::vector<std::optional<int>> directLowered(fieldCount);
    std::vector<std::optional<int>> directNormalized(fieldCount);
    std::vector<std::optional<int>> direct(fieldCount);
    for (qsizetype f = 0; f < fieldCount; ++f) {
        const Field &field = m_fields[f];
        directLowered[f] = fuzzyIndexDirect(text(field.lowered), lowered);
        if (!normalized.isEmpty() && field.normalized.length > 0) {
            // Equal offsets mean that the field has one string for both forms, and with equal
            // query texts the search would repeat itself.
            if (sameQueryTexts && field.normalized.offset == field.lowered.offset)
                directNormalized[f] = directLowered[f];
            else
                directNormalized[f] = fuzzyIndexDirect(text(field.normalized), normalized);
        }
        direct[f] = directLowered[f];
        keepLower(direct[f], directNormalized[f]);
    }

    // Per field text and term: the best plain word cost, and (worked out when first needed)
    // the best typo cost.
    std::vector<int> plain(fieldCount * termCount, kFuzzyIndexNone);
    // The tables are flat, with a row of termCount cells per text or word: with three terms, field
    // 2 and term 1 are at 7.
    std::vector<int> typo(fieldCount * termCount, kFuzzyIndexUnknown);
    std::vector<int> wordPlain(wordCount * termCount, kFuzzyIndexUnknown);
    std::vector<int> wordTypo(wordCount * termCount, kFuzzyIndexUnknown);
    std::vector<bool> termTakesTypos(termCount);
    for (qsizetype t = 0; t < termCount; ++t)
        termTakesTypos[t] = termCount <= 12 && !fuzzyIndexTermTakesNoTypos(terms.at(t));
    for (qsizetype f = 0; f < fieldCount; ++f) {
        const Field &field = m_fields[f];
        const int *words = m_fieldWords.data() + field.firstWord;
        for (qsizetype t = 0; t < termCount; ++t) {
            int best = kFuzzyIndexNone;
            for (int k = 0; k < field.wordCount; ++k) {
                int &cost = wordPlain[words[k] * termCount + t];
                // The cost belongs to the word, so further fields with the same word reuse it.
                if (cost == kFuzzyIndexUnknown)
                    cost = fuzzyIndexWordCost(text(m_words[words[k]]), terms.at(t));
                best = fuzzyIndexLower(best, cost);
            }
            plain[f * termCount + t] = best;
        }
    }
    const auto typoCost = [&](int f, qsizetype t) {
        int &best = typo[f * termCount + t];
        if (best != kFuzzyIndexUnknown)
            return best;
        // Stored before the work starts, so a term that takes no typos is settled for this field
        // as well.
        best = kFuzzyIndexNone;
        if (!termTakesTypos[t])
            return best;
        const Field &field = m_fields[f];
        const int *words = m_fieldWords.data() + field.firstWord;
        for (int k = 0; k < field.wordCount; ++k) {
            int &cost = wordTypo[words[k] * termCount + t];
            if (cost == kFuzzyIndexUnknown)
                cost = typoDistance(terms.at(t), text(m_words[words[k]])).value_or(kFuzzyIndexNone);
            best = fuzzyIndexLower(best, cost);
        }
        return best;
    };
    // The word part of a score over the fields `ids` and the exact fields `exact`: nullopt when
    // a term finds no word. Typos are looked for in `ids` only.
    const auto wordScore = [&](const int *ids, qsizetype count, bool allowTypos, const int *exact = nullptr,
                               qsizetype exactCount = 0) -> std::optional<int> {
        // Callers must have ruled out an empty normalized query: with no terms the loop is skipped
        // and any item would score 500.
        int total = 0;
        bool usedTypo = false;
        for (qsizetype t = 0; t < termCount; ++t) {
            int cost = kFuzzyIndexNone;
            for (qsizetype k = 0; k < count; ++k)
                cost = fuzzyIndexLower(cost, plain[ids[k] * termCount + t]);
            for (qsizetype k = 0; k < exactCount; ++k)
                cost = fuzzyIndexLower(cost, plain[exact[k] * termCount + t]);
            // Reached only when neither the fields nor the exact fields have a plain match, the
            // same order as in FuzzySearch::score.
            if (cost == kFuzzyIndexNone && allowTypos) {
                for (qsizetype k = 0; k < count; ++k)
                    cost = fuzzyIndexLower(cost, typoCost(ids[k], t));
            }
            if (cost == kFuzzyIndexNone)
                return std::nullopt;
            usedTypo = usedTypo || cost >= 10;
            total += cost;
        }
        return total + (usedTypo ? 1000 : 500);
    };

    if (!byFieldPriority) {
        // True for an empty list of terms too, but such a query leaves each item's turn before
        // this is read.
        const bool digitTerms = std::all_of(terms.begin(), terms.end(), isAsciiDigits);
        const QString digits = digitTerms ? terms.join(QString()) : QString();
        for (qsizetype i = 0; i < itemCount; ++i) {
            const int *ids = m_itemFields.data() + m_itemStart[i];
            const qsizetype idCount = m_itemStart[i + 1] - m_itemStart[i];
            const int *exact = m_exactFields.data() + m_exactStart[i];
            const qsizetype exactCount = m_exactStart[i + 1] - m_exactStart[i];
            std::optional<int> &score = scores[i];
            // Lowered texts count every field; normalized ones only those left non-empty.
            int position = 0;
            int normalizedPosition = 0;
            for (const auto &[list, listCount] : {std::pair{ids, idCount}, std::pair{exact, exactCount}}) {
                for (qsizetype k = 0; k < listCount; ++k) {
                    const int id = list[k];
                    // The stored score is for position 0, so adding the capped position gives what
                    // directScoreOf would: 200 in the fourth field becomes 203.
                    const int base = std::min(position++, 49);
                    if (directLowered[id])
                        keepLower(score, *directLowered[id] + base);
                    if (normalized.isEmpty() || m_fields[id].normalized.length == 0)
                        continue;
                    const int normalizedBase = std::min(normalizedPosition++, 49);
                    if (directNormalized[id])
                        keepLower(score, *directNormalized[id] + normalizedBase);
                }
            }
            if (normalized.isEmpty())
                continue;
            if (digitTerms) {
                for (qsizetype k = 0; k < exactCount; ++k) {
                    if (text(m_fields[exact[k]].normalized).toString().remove(u' ').contains(digits)) {
                        keepLower(score, 350);
                        break;
                    }
                }
            }
            // Word costs are a fallback: a direct or digit match, at most 350, beats the 500 they
            // start from.
            if (!score)
                score = wordScore(ids, idCount, true, exact, exactCount);
        }
        return scores;
    }

    for (qsizetype i = 0; i < itemCount; ++i) {
        const int *ids = m_itemFields.data() + m_itemStart[i];
        const int n = m_itemStart[i + 1] - m_itemStart[i];
        std::optional<int> &score = scores[i];
        // Each field alone, then all together, first without typos and then with them. A
        // direct match ends the first round, so the later rounds only need the word parts.
        for (int k = 0; k < n && !score; ++k) {
            // Each field is scored as if it were alone, hence position 0 and no base added; its
            // place counts through the tier k.
            if (const std::optional<int> d = direct[ids[k]]) {
                score = k * 10000 + *d;
            } else if (!normalized.isEmpty()) {
                if (const auto s = wordScore(ids + k, 1, false))
                    score = k * 10000 + *s;
            }
        }
        if (score || normalized.isEmpty())
            continue;
        // Finds terms spread over several fields. A direct match is ruled out by now, as it would
        // have ended the loop above.
        if (const auto s = wordScore(ids, n, false)) {
            score = n * 10000 + *s;
            continue;
        }
        for (int k = 0; k < n && !score; ++k) {
            if (const auto s = wordScore(ids + k, 1, true))
                score = (n + 1 + k) * 10000 + *s;
        }
        if (score)
            continue;
        // The last tier, for terms spread over fields with typos among them; an item that fails
        // here too keeps nullopt.
        if (const auto s = wordScore(ids, n, true))
            score = (2 * n + 1) * 10000 + *s;
    }
    return scores;
}
