#pragma once

#include "app_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The matcher behind every search box: one instance per typed query. Lower scores are
// better; nullopt means the item does not match. Lengths are counted in code points.
class APP_EXPORT FuzzySearch
{
public:
    struct ScoreOptions {
        bool allowTypos = true;
        QStringList exactFields;
        bool prioritizeFields = false;
    };

    explicit FuzzySearch(const QString &query);

    // Lower-cased; runs of Unicode letters and numbers joined with one blank.
    static QString normalize(const QString &text);

    const QString &query() const { return m_query; }
    const QString &normalizedQuery() const { return m_normalizedQuery; }
    const QStringList &terms() const { return m_terms; }

    std::optional<int> score(const QStringList &fields);
    std::optional<int> score(const QStringList &fields, const ScoreOptions &options);

    // Matching items, best first; equal scores keep their input order. An empty query
    // returns every item unchanged.
    template<typename T>
    QList<T> rank(const QList<T> &items, const std::function<QStringList(const T &)> &fields,
                  const std::function<QStringList(const T &)> &exactFields = {}, bool prioritizeFields = false)
    {
        if (m_query.isEmpty())
            return items;
        QList<std::pair<int, qsizetype>> scored;
        for (qsizetype i = 0; i < items.size(); ++i) {
            ScoreOptions options;
            options.prioritizeFields = prioritizeFields;
            if (exactFields)
                options.exactFields = exactFields(items.at(i));
            if (const auto s = score(fields(items.at(i)), options))
                scored.append({*s, i});
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<T> result;
        result.reserve(scored.size());
        for (const auto &entry : scored)
            result.append(items.at(entry.second));
        return result;
    }

    // Exposed for tests of the banded distance: nullopt, or 10 + the edit distance.
    std::optional<int> typoCost(const QString &term, const QString &word);
    static std::optional<int> directScore(const QString &field, const QString &query, int position);

private:
    std::optional<int> scoreByFieldPriority(const QStringList &fields, const QStringList &exactFields);

    QString m_query;
    QString m_normalizedQuery;
    QStringList m_terms;
    QHash<QString, std::optional<int>> m_typoCache;
};

// Many items' fields prepared once, so that a newly typed query is compared with each distinct
// field text and each distinct word once rather than once per item.
class APP_EXPORT FuzzySearchIndex
{
public:
    FuzzySearchIndex() = default;
    // `itemExactFields`, when given, holds one list per item.
    explicit FuzzySearchIndex(const QList<QStringList> &itemFields, const QList<QStringList> &itemExactFields = {});
    // `itemCount` items without exact fields: `fieldsOf(i, fields)` appends item i's fields to
    // `fields`, which is empty each time, so no list is kept per item.
    FuzzySearchIndex(qsizetype itemCount, const std::function<void(qsizetype, QStringList &)> &fieldsOf);

    qsizetype size() const { return qsizetype(m_itemStart.size()) - 1; }
    // One score per item, in the order given: FuzzySearch::score with prioritizeFields set,
    // typos allowed and the exact fields left out.
    QList<std::optional<int>> scoreByFieldPriority(const QString &query) const;
    // One score per item, in the order given: FuzzySearch::score with typos allowed, the exact
    // fields and no field priority.
    QList<std::optional<int>> score(const QString &query) const;

private:
    // A run of m_text.
    struct Text {
        int offset = 0;
        int length = 0;
    };
    // One distinct field text: its lowered and normalized forms (one run when they agree) and
    // its distinct words, a run of m_fieldWords.
    struct Field {
        Text lowered;
        Text normalized;
        int firstWord = 0;
        int wordCount = 0;
    };
    struct Preparation;

    void addFields(const QStringList &texts, std::vector<int> &ids, Preparation &preparation);
    QStringView text(Text run) const { return QStringView(m_text).mid(run.offset, run.length); }
    QList<std::optional<int>> scoreAll(const QString &query, bool byFieldPriority) const;

    // Every field's texts one after the other: a few large blocks rather than two strings per
    // field and one per word.
    QString m_text;
    std::vector<Field> m_fields;
    std::vector<int> m_fieldWords;
    // Each distinct word, a run inside the normalized text of the first field that has it.
    std::vector<Text> m_words;
    // Item i's field ids are m_itemFields[m_itemStart[i]] up to m_itemStart[i + 1]; its exact
    // field ids likewise in m_exactFields.
    std::vector<int> m_itemFields;
    std::vector<int> m_itemStart{0};
    std::vector<int> m_exactFields;
    std::vector<int> m_exactStart{0};
};
