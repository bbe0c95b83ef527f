#include "utils/fuzzy_search.h"

#include <QChar>
#include <QSet>

#include <limits>
#include <vector>

namespace {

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

bool isNumberCodePoint(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Number_DecimalDigit || category == QChar::Number_Letter
        || category == QChar::Number_Other;
}

bool containsNumber(const QList<uint> &codePoints)
{
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return isNumberCodePoint(c); });
}

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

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

FuzzySearch::FuzzySearch(const QString &query)
    : m_query(query.trimmed().toLower()), m_normalizedQuery(normalize(query)), m_terms(m_normalizedQuery.split(u' ', Qt::SkipEmptyParts))
{
}

QString FuzzySearch::normalize(const QString &text)
{
    // Runs once per field of every item when a catalog is indexed: the word characters are
    // copied straight over, one space between runs, with no string per character.
    const QString lower = text.toLower();
    const qsizetype size = lower.size();
    const QChar *units = lower.constData();
    QString out;
    out.reserve(size);
    bool gap = false;
    for (qsizetype i = 0; i < size;) {
        char32_t c = units[i].unicode();
        qsizetype width = 1;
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
    const int base = std::clamp(position, 0, 49);
    if (field == query)
        return base;
    if (QString(u' ' + field + u' ').contains(QString(u' ' + query + u' ')))
        return base + 100;
    if (field.startsWith(query))
        return base + 200;
    if (field.contains(query))
        return base + 300;
    return std::nullopt;
}

std::optional<int> FuzzySearch::typoCost(const QString &termText, const QString &wordText)
{
    const QString key = termText + QChar(u'\0') + wordText;
    const auto cached = m_typoCache.constFind(key);
    if (cached != m_typoCache.constEnd())
        return *cached;

    auto compute = [&]() -> std::optional<int> {
        const QList<uint> term = termText.toUcs4();
        const QList<uint> word = wordText.toUcs4();
        const int n = int(term.size());
        const int m = int(word.size());
        if (n < 4 || m < 3 || n > 64 || m > 64 || containsNumber(term) || containsNumber(word))
            return std::nullopt;
        const int allowed = (n < 6 || m < 6) ? 1 : 2;
        if (std::abs(n - m) > allowed)
            return std::nullopt;

        std::vector<int> twoUp;
        std::vector<int> up(m + 1);
        for (int j = 0; j <= m; ++j)
            up[j] = j;
        for (int i = 1; i <= n; ++i) {
            std::vector<int> row(m + 1, allowed + 1);
            row[0] = i;
            int rowMin = std::numeric_limits<int>::max();
            const int from = std::max(1, i - allowed);
            const int to = std::min(m, i + allowed);
            for (int j = from; j <= to; ++j) {
                const int cost = term[i - 1] == word[j - 1] ? 0 : 1;
                int value = std::min({up[j - 1] + cost, up[j] + 1, row[j - 1] + 1});
                if (i > 1 && j > 1 && term[i - 1] == word[j - 2] && term[i - 2] == word[j - 1])
                    value = std::min(value, twoUp[j - 2] + 1);
                row[j] = value;
                rowMin = std::min(rowMin, value);
            }
            if (rowMin > allowed)
                return std::nullopt;
            twoUp = std::move(up);
            up = std::move(row);
        }
        if (up[m] > allowed)
            return std::nullopt;
        return up[m] + 10;
    };

    const std::optional<int> result = compute();
    m_typoCache.insert(key, result);
    return result;
}

std::optional<int> FuzzySearch::score(const QStringList &fields)
{
    return score(fields, ScoreOptions());
}

std::optional<int> FuzzySearch::score(const QStringList &fields, const ScoreOptions &options)
{
    if (m_query.isEmpty())
        return 0;
    if (options.prioritizeFields)
        return scoreByFieldPriority(fields, options.exactFields);

    std::optional<int> best;
    int position = 0;
    for (const QStringList *list : {&fields, &options.exactFields}) {
        for (const QString &field : *list)
            keepLower(best, directScore(field.toLower(), m_query, position++));
    }
    if (m_normalizedQuery.isEmpty())
        return best;

    const QStringList normalizedFields = normalizedNonEmpty(fields);
    const QStringList normalizedExact = normalizedNonEmpty(options.exactFields);
    position = 0;
    for (const QStringList *list : {&normalizedFields, &normalizedExact}) {
        for (const QString &field : *list)
            keepLower(best, directScore(field, m_normalizedQuery, position++));
    }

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
    return total + (usedTypo ? 1000 : 500);
}

std::optional<int> FuzzySearch::scoreByFieldPriority(const QStringList &fields, const QStringList &exactFields)
{
    const int n = int(fields.size());
    ScoreOptions single{false, {}, false};
    for (int k = 0; k < n; ++k) {
        if (const auto s = score({fields.at(k)}, single))
            return k * 10000 + *s;
    }
    ScoreOptions all{false, exactFields, false};
    if (const auto s = score(fields, all))
        return n * 10000 + *s;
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

// The direct score of a field that cannot match skips the padded copies directScore makes:
// every way it matches contains the query.
std::optional<int> fuzzyIndexDirect(const QString &field, const QString &query)
{
    if (!field.contains(query))
        return std::nullopt;
    return FuzzySearch::directScore(field, query, 0);
}

constexpr int kFuzzyIndexNone = -1;
constexpr int kFuzzyIndexUnknown = -2;

int fuzzyIndexWordCost(const QString &word, const QString &term)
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
    const QList<uint> codePoints = term.toUcs4();
    return codePoints.size() < 4 || codePoints.size() > 64 || containsNumber(codePoints);
}

int fuzzyIndexLower(int best, int candidate)
{
    if (candidate == kFuzzyIndexNone)
        return best;
    return best == kFuzzyIndexNone || candidate < best ? candidate : best;
}

} // namespace

FuzzySearchIndex::FuzzySearchIndex(const QList<QStringList> &itemFields, const QList<QStringList> &itemExactFields)
{
    QHash<QString, int> fieldIds;
    QHash<QString, int> wordIds;
    m_items.reserve(itemFields.size());
    m_exact.reserve(itemFields.size());
    for (qsizetype i = 0; i < itemFields.size(); ++i) {
        m_items.append(this->fieldIds(itemFields.at(i), fieldIds, wordIds));
        m_exact.append(i < itemExactFields.size() ? this->fieldIds(itemExactFields.at(i), fieldIds, wordIds) : QList<int>());
    }
}

QList<int> FuzzySearchIndex::fieldIds(const QStringList &texts, QHash<QString, int> &fieldIds, QHash<QString, int> &wordIds)
{
    QList<int> ids;
    ids.reserve(texts.size());
    for (const QString &text : texts) {
        auto found = fieldIds.constFind(text);
        if (found == fieldIds.constEnd()) {
            Field field{text.toLower(), FuzzySearch::normalize(text), {}};
            for (const QString &word : field.normalized.split(u' ', Qt::SkipEmptyParts)) {
                auto wordId = wordIds.constFind(word);
                if (wordId == wordIds.constEnd()) {
                    wordId = wordIds.insert(word, int(m_words.size()));
                    m_words.append(word);
                }
                if (!field.words.contains(*wordId))
                    field.words.append(*wordId);
            }
            found = fieldIds.insert(text, int(m_fields.size()));
            m_fields.append(std::move(field));
        }
        ids.append(*found);
    }
    return ids;
}

QList<std::optional<int>> FuzzySearchIndex::scoreByFieldPriority(const QString &query) const
{
    return scoreAll(query, true);
}

QList<std::optional<int>> FuzzySearchIndex::score(const QString &query) const
{
    return scoreAll(query, false);
}

QList<std::optional<int>> FuzzySearchIndex::scoreAll(const QString &query, bool byFieldPriority) const
{
    FuzzySearch search(query);
    QList<std::optional<int>> scores(m_items.size());
    if (search.query().isEmpty()) {
        scores.fill(0);
        return scores;
    }
    const QString &lowered = search.query();
    const QString &normalized = search.normalizedQuery();
    const QStringList &terms = search.terms();
    const qsizetype termCount = terms.size();
    const qsizetype fieldCount = m_fields.size();

    // Direct scores at position 0 of the lowered and of the normalized text, and the better of
    // the two.
    std::vector<std::optional<int>> directLowered(fieldCount);
    std::vector<std::optional<int>> directNormalized(fieldCount);
    std::vector<std::optional<int>> direct(fieldCount);
    for (qsizetype f = 0; f < fieldCount; ++f) {
        const Field &field = m_fields.at(f);
        directLowered[f] = fuzzyIndexDirect(field.lowered, lowered);
        if (!normalized.isEmpty() && !field.normalized.isEmpty())
            directNormalized[f] = fuzzyIndexDirect(field.normalized, normalized);
        direct[f] = directLowered[f];
        keepLower(direct[f], directNormalized[f]);
    }

    // Per field text and term: the best plain word cost, and (worked out when first needed)
    // the best typo cost.
    std::vector<int> plain(fieldCount * termCount, kFuzzyIndexNone);
    std::vector<int> typo(fieldCount * termCount, kFuzzyIndexUnknown);
    std::vector<int> wordPlain(m_words.size() * termCount, kFuzzyIndexUnknown);
    std::vector<int> wordTypo(m_words.size() * termCount, kFuzzyIndexUnknown);
    std::vector<bool> termTakesTypos(termCount);
    for (qsizetype t = 0; t < termCount; ++t)
        termTakesTypos[t] = termCount <= 12 && !fuzzyIndexTermTakesNoTypos(terms.at(t));
    for (qsizetype f = 0; f < fieldCount; ++f) {
        for (qsizetype t = 0; t < termCount; ++t) {
            int best = kFuzzyIndexNone;
            for (int w : m_fields.at(f).words) {
                int &cost = wordPlain[w * termCount + t];
                if (cost == kFuzzyIndexUnknown)
                    cost = fuzzyIndexWordCost(m_words.at(w), terms.at(t));
                best = fuzzyIndexLower(best, cost);
            }
            plain[f * termCount + t] = best;
        }
    }
    const auto typoCost = [&](int f, qsizetype t) {
        int &best = typo[f * termCount + t];
        if (best != kFuzzyIndexUnknown)
            return best;
        best = kFuzzyIndexNone;
        if (!termTakesTypos[t])
            return best;
        for (int w : m_fields.at(f).words) {
            int &cost = wordTypo[w * termCount + t];
            if (cost == kFuzzyIndexUnknown)
                cost = search.typoCost(terms.at(t), m_words.at(w)).value_or(kFuzzyIndexNone);
            best = fuzzyIndexLower(best, cost);
        }
        return best;
    };
    // The word part of a score over `ids` and the exact fields `exact`: nullopt when a term
    // finds no word. Typos are looked for in `ids` only.
    const auto wordScore = [&](const int *ids, qsizetype count, bool allowTypos, const QList<int> &exact = {}) -> std::optional<int> {
        int total = 0;
        bool usedTypo = false;
        for (qsizetype t = 0; t < termCount; ++t) {
            int cost = kFuzzyIndexNone;
            for (qsizetype k = 0; k < count; ++k)
                cost = fuzzyIndexLower(cost, plain[ids[k] * termCount + t]);
            for (int id : exact)
                cost = fuzzyIndexLower(cost, plain[id * termCount + t]);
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
        const bool digitTerms = std::all_of(terms.begin(), terms.end(), isAsciiDigits);
        const QString digits = digitTerms ? terms.join(QString()) : QString();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QList<int> &ids = m_items.at(i);
            const QList<int> &exact = m_exact.at(i);
            std::optional<int> &score = scores[i];
            // Lowered texts count every field; normalized ones only those left non-empty.
            int position = 0;
            int normalizedPosition = 0;
            for (const QList<int> *list : {&ids, &exact}) {
                for (int id : *list) {
                    const int base = std::min(position++, 49);
                    if (directLowered[id])
                        keepLower(score, *directLowered[id] + base);
                    if (normalized.isEmpty() || m_fields.at(id).normalized.isEmpty())
                        continue;
                    const int normalizedBase = std::min(normalizedPosition++, 49);
                    if (directNormalized[id])
                        keepLower(score, *directNormalized[id] + normalizedBase);
                }
            }
            if (normalized.isEmpty())
                continue;
            if (digitTerms) {
                for (int id : exact) {
                    if (QString(m_fields.at(id).normalized).remove(u' ').contains(digits)) {
                        keepLower(score, 350);
                        break;
                    }
                }
            }
            if (!score)
                score = wordScore(ids.constData(), ids.size(), true, exact);
        }
        return scores;
    }

    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QList<int> &ids = m_items.at(i);
        const int n = int(ids.size());
        std::optional<int> &score = scores[i];
        // Each field alone, then all together, first without typos and then with them. A
        // direct match ends the first round, so the later rounds only need the word parts.
        for (int k = 0; k < n && !score; ++k) {
            if (const std::optional<int> d = direct[ids.at(k)]) {
                score = k * 10000 + *d;
            } else if (!normalized.isEmpty()) {
                if (const auto s = wordScore(ids.constData() + k, 1, false))
                    score = k * 10000 + *s;
            }
        }
        if (score || normalized.isEmpty())
            continue;
        if (const auto s = wordScore(ids.constData(), n, false)) {
            score = n * 10000 + *s;
            continue;
        }
        for (int k = 0; k < n && !score; ++k) {
            if (const auto s = wordScore(ids.constData() + k, 1, true))
                score = (n + 1 + k) * 10000 + *s;
        }
        if (score)
            continue;
        if (const auto s = wordScore(ids.constData(), n, true))
            score = (2 * n + 1) * 10000 + *s;
    }
    return scores;
}
