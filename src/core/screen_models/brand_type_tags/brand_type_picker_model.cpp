/*
 * Keeps a form's business-type selection and the searchable tick list for editing it, both held as
 * normalised codes without repeats. The picker starts from the record's codes, and `reload`
 * fetches the catalog that the options, labels and validation are then worked out from. Edits pass
 * through `change`, while `validate` needs a finished, successful load before it accepts anything.
 * The list model works on its own copies of the tags and the selection, so ticks reach the picker
 * only when a caller hands `selection()` back.
 */
#include "screen_models/brand_type_tags/brand_type_picker_model.h"

#include <QPointer>

namespace {

// Keeps the first occurrence of each code and drops those that normalise to nothing: a, b, a gives
// a, b. The set only answers the repeat test; the list carries the order.
QStringList normalizedUnique(const QStringList &codes)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &code : codes) {
        const QString normalized = normalizeBrandType(code);
        if (normalized.isEmpty() || seen.contains(normalized))
            continue;
        seen.insert(normalized);
        out.append(normalized);
    }
    return out;
}

const QString kInactiveSuffix = QStringLiteral(" \u00B7 Inactive");
const QString kUnavailableSuffix = QStringLiteral(" \u00B7 Unavailable");

} // namespace

BrandTypePickerModel::BrandTypePickerModel(QStringList initialCodes, bool multiple, QObject *parent)
    : QObject(parent), m_multiple(multiple), m_original(normalizedUnique(initialCodes)), m_selected(m_original)
{
}

QCoro::Task<void> BrandTypePickerModel::reload(std::optional<QString> error)
{
    if (!isCurrent())
        co_return;
    // Each reload takes a new number, so when two overlap only the latest may store its result,
    // whichever answers first.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_errorText = error;
    Q_EMIT changed();

    // The model may be destroyed while the coroutine is suspended, so the wait uses local copies
    // and this pointer tells afterwards whether members may still be touched.
    QPointer<BrandTypePickerModel> self(this);
    const BrandTypeTagsService service = m_service;
    // A new record is offered active types only; one that carries types needs the archived
    // ones too, to show and keep them.
    const std::optional<bool> active = m_original.isEmpty() ? std::optional<bool>(true) : std::nullopt;
    std::optional<BrandTypeCatalog> catalog;
    std::optional<QString> failure;
    try {
        QCoro::Task<BrandTypeCatalog> listing = service.list(active);
        catalog = co_await std::move(listing);
    } catch (...) {
        failure = brandTypeError(std::current_exception());
    }
    // `self` must be tested first, since the other two tests read the model. A superseded load
    // leaves `m_loading` set for the newer one to clear.
    if (!self || !self->isCurrent() || generation != self->m_generation)
        co_return;
    if (catalog) {
        m_catalog = std::move(*catalog);
        m_loaded = true;
        m_lastLoadFailed = false;
    } else {
        // The previous catalog stays in place, so labels still resolve, but clearing `m_loaded`
        // disables the control and makes `validate` refuse.
        m_loaded = false;
        m_lastLoadFailed = true;
        // With a given error "A" and a load failure "B" the text becomes "A", a line break, then
        // "B".
        m_errorText = error ? QString(*error + u'\n' + *failure) : *failure;
    }
    m_loading = false;
    Q_EMIT changed();
}

QList<BrandTypeTag> BrandTypePickerModel::offeredTags() const
{
    // Passes the original codes, not the current selection, so an archived type the user has
    // removed can still be picked again.
    return m_catalog.selectable(m_original);
}

QList<BrandTypeOption> BrandTypePickerModel::options() const
{
    QList<BrandTypeOption> out{{QString(), QStringLiteral("No business type")}};
    QSet<QString> offered;
    for (const BrandTypeTag &tag : offeredTags()) {
        offered.insert(tag.normalizedCode());
        out.append({tag.normalizedCode(), tag.isActive() ? tag.name() : QString(tag.name() + kInactiveSuffix)});
    }
    // Selected codes outside the offer still get an entry, so the user can see and remove what
    // `validate` would reject. The name comes from the catalog if it is known there, else the code
    // stands in.
    for (const QString &code : m_selected) {
        if (offered.contains(code))
            continue;
        const std::optional<BrandTypeTag> known = m_catalog.find(code);
        out.append({code, QString((known ? known->name() : code) + kUnavailableSuffix)});
    }
    return out;
}

QString BrandTypePickerModel::labelFor(const QString &code) const
{
    const QString normalized = normalizeBrandType(code);
    for (const BrandTypeOption &option : options()) {
        if (option.first == normalized)
            return option.second;
    }
    return code;
}

bool BrandTypePickerModel::isControlEnabled(bool enabled) const
{
    // Both flags are needed: during a repeat load `m_loaded` is still true from the previous one.
    return enabled && m_loaded && !m_loading && isCurrent();
}

QString BrandTypePickerModel::fieldText() const
{
    if (m_selected.isEmpty())
        return QStringLiteral("Choose business types");
    return QString::number(m_selected.size()) + QStringLiteral(" selected");
}

QString BrandTypePickerModel::emptyHint() const
{
    if (!m_loaded || m_loading || !offeredTags().isEmpty())
        return {};
    return canManage() ? QStringLiteral("No active types. Add one to the catalog.")
                       : QStringLiteral("Ask the owner to add business types.");
}

void BrandTypePickerModel::change(const QStringList &codes)
{
    m_selected = normalizedUnique(codes);
    m_errorText.reset();
    Q_EMIT changed();
}

void BrandTypePickerModel::choose(const QString &code)
{
    change(code.trimmed().isEmpty() ? QStringList() : QStringList{code});
}

void BrandTypePickerModel::removeCode(const QString &code)
{
    // Works on a copy so that the edit goes through `change`, which also clears the error and
    // signals.
    QStringList rest = m_selected;
    rest.removeAll(normalizeBrandType(code));
    change(rest);
}

// The checks run from the broadest to the narrowest and the first problem wins; selected codes are
// compared with the offer only once a catalog is loaded.
bool BrandTypePickerModel::validate()
{
    std::optional<QString> problem;
    if (!isCurrent()) {
        problem = QStringLiteral("Account changed. Reopen the form.");
    } else if (m_loading || !m_loaded) {
        problem = QStringLiteral("Load business types before saving.");
    } else if (m_multiple && (m_selected.isEmpty() || m_selected.size() > maxSelected)) {
        // The count applies to multiple mode only; in single mode an empty selection passes as "No
        // business type".
        problem = QStringLiteral("Choose between 1 and 100 business types.");
    } else {
        QSet<QString> offered;
        for (const BrandTypeTag &tag : offeredTags())
            offered.insert(tag.normalizedCode());
        for (const QString &code : m_selected) {
            if (!offered.contains(code)) {
                problem = QStringLiteral("A selected type is no longer available. Choose another type or remove it.");
                break;
            }
        }
    }
    // Also clears an earlier message when nothing is wrong.
    m_errorText = problem;
    Q_EMIT changed();
    return !problem;
}

QStringList BrandTypePickerModel::selectedCodes() const
{
    QStringList out;
    for (const QString &code : m_selected) {
        const std::optional<BrandTypeTag> known = m_catalog.find(code);
        out.append(known ? known->code() : code);
    }
    return out;
}

// ---- Choice dialog ------------------------------------------------------------------------

BrandTypeChoicesModel::BrandTypeChoicesModel(QList<BrandTypeTag> choices, QStringList selected, QObject *parent)
    : QAbstractListModel(parent), m_choices(std::move(choices)), m_selected(normalizedUnique(selected))
{
    // `m_haystacks` runs parallel to `m_choices`, while `m_rows` maps visible rows to positions in
    // both. If a search matches only the third choice, `m_rows` is {2} and row 0 shows choice 2.
    m_haystacks.reserve(m_choices.size());
    m_rows.reserve(m_choices.size());
    for (int i = 0; i < m_choices.size(); ++i) {
        const BrandTypeTag &tag = m_choices.at(i);
        m_haystacks.append(QString(tag.name() + u' ' + tag.code()).toLower());
        m_rows.append(i);
    }
    // Mirrors `m_selected` for quick tick lookups; `toggle` must change both together.
    m_selectedSet = QSet<QString>(m_selected.cbegin(), m_selected.cend());
}

void BrandTypeChoicesModel::setQuery(const QString &text)
{
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    beginResetModel();
    m_rows.clear();
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_query.isEmpty() || m_haystacks.at(i).contains(m_query))
            m_rows.append(i);
    }
    endResetModel();
}

void BrandTypeChoicesModel::toggle(const QString &code)
{
    const QString normalized = normalizeBrandType(code);
    if (normalized.isEmpty())
        return;
    if (m_selectedSet.contains(normalized)) {
        m_selectedSet.remove(normalized);
        m_selected.removeAll(normalized);
    } else {
        // Only adding is limited, so a full selection can still be unticked.
        if (m_selected.size() >= BrandTypePickerModel::maxSelected)
            return;
        m_selectedSet.insert(normalized);
        m_selected.append(normalized);
    }
    // Only visible rows are signalled; a code hidden by the search, or not among the choices,
    // still changes the selection.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_choices.at(m_rows.at(row)).normalizedCode() == normalized) {
            const QModelIndex changedIndex = index(row);
            Q_EMIT dataChanged(changedIndex, changedIndex, {CheckedRole});
        }
    }
}

void BrandTypeChoicesModel::toggleRow(int row)
{
    if (const BrandTypeTag *tag = tagAt(row))
        toggle(tag->normalizedCode());
}

const BrandTypeTag *BrandTypeChoicesModel::tagAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return &m_choices.at(m_rows.at(row));
}

int BrandTypeChoicesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BrandTypeChoicesModel::data(const QModelIndex &index, int role) const
{
    const BrandTypeTag *tag = tagAt(index.row());
    if (!tag || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tag->isActive() ? tag->name() : QString(tag->name() + kInactiveSuffix);
    case SubtitleRole:
        return QString(QString::number(tag->activeBrandCount()) + QStringLiteral(" active businesses"));
    case CheckedRole:
        return m_selectedSet.contains(tag->normalizedCode());
    case CodeRole:
        return tag->normalizedCode();
    default:
        return {};
    }
}
