/*
 * Keeps the state of the business types page and its add/rename form, and runs their requests as
 * coroutines. load() fills the catalog, rebuildVisible() derives the filtered list and the active
 * count from it, and the list model resets its rows on the signal that follows. action() and
 * edit() ask through the UI interface and then finish with a fresh load(), so the page shows what
 * the service now holds. The page model can be destroyed, or its session can end, during an await,
 * so it checks a QPointer and isCurrent() before it touches its members again.
 */
#include "screen_models/brand_type_tags/brand_type_tags_model.h"

#include <QPointer>
#include <QRegularExpression>

BrandTypeTagsUi::~BrandTypeTagsUi() = default;

BrandTypeTagsModel::BrandTypeTagsModel(BrandTypeTagsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

void BrandTypeTagsModel::setFilter(std::optional<bool> filter)
{
    // Comparing the optionals keeps "no filter" apart from "inactive only": an empty optional and
    // false are different values, so switching between them does rebuild.
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuildVisible();
    Q_EMIT changed();
}

// The active count covers the whole catalog whatever the filter is: with 3 active and 2 inactive
// tags and the filter on false, the visible list gets 2 tags and the count is still 3. Refilling
// the list invalidates pointers handed out earlier by the list model's tagAt().
void BrandTypeTagsModel::rebuildVisible()
{
    m_visible.clear();
    m_activeCount = 0;
    for (const BrandTypeTag &tag : m_catalog.tags()) {
        if (tag.isActive())
            ++m_activeCount;
        if (!m_filter || *m_filter == tag.isActive())
            m_visible.append(tag);
    }
    Q_EMIT visibleTagsChanged();
}

QString BrandTypeTagsModel::emptyTitle() const
{
    if (!m_filter)
        return QStringLiteral("No business types yet");
    return QStringLiteral("No ") + (*m_filter ? QStringLiteral("active") : QStringLiteral("inactive"))
        + QStringLiteral(" types");
}

QString BrandTypeTagsModel::emptyText() const
{
    return canManage() ? QStringLiteral("Add reusable types such as Restaurants or Groceries.")
                       : QStringLiteral("Ask the owner to add business types.");
}

// The values returned here are the ones action() understands. Archive and Reactivate share the
// value "archive"; action() picks the direction from the tag's own active flag.
QList<BrandTypeMenuItem> BrandTypeTagsModel::menuFor(const BrandTypeTag &tag) const
{
    if (!canManage())
        return {};
    QList<BrandTypeMenuItem> items{
        {QStringLiteral("edit"), QStringLiteral("Rename"), false},
        {QStringLiteral("archive"), tag.isActive() ? QStringLiteral("Archive") : QStringLiteral("Reactivate"), false},
    };
    // Only a type nothing uses can go; the back end refuses the rest anyway.
    if (tag.totalBrandCount() < 1 && tag.sectionCount() < 1)
        items.append({QStringLiteral("delete"), QStringLiteral("Delete"), true});
    return items;
}

// Starts a new generation, so of two overlapping loads only the later one may store its result: if
// the first got number 1 and the second 2, the first finds 1 != 2 after its await and leaves
// quietly. The loading flag is then left for the newer load to clear.
QCoro::Task<void> BrandTypeTagsModel::load()
{
    if (!isCurrent())
        co_return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_errorText.reset();
    Q_EMIT changed();

    QPointer<BrandTypeTagsModel> self(this);
    // The copy lives in the coroutine frame, so the call does not depend on the model surviving
    // the await.
    const BrandTypeTagsService service = m_service;
    std::optional<BrandTypeCatalog> catalog;
    std::optional<QString> failure;
    try {
        QCoro::Task<BrandTypeCatalog> listing = service.list();
        catalog = co_await std::move(listing);
    } catch (...) {
        failure = brandTypeError(std::current_exception());
    }
    // The pointer must be tested first, because the other two checks read the model.
    if (!self || !self->isCurrent() || generation != self->m_generation)
        co_return;
    if (catalog) {
        m_catalog = std::move(*catalog);
        m_loaded = true;
    } else {
        // A failed load keeps the previous catalog and the loaded flag, so types that were already
        // shown stay visible beside the error.
        m_errorText = failure;
    }
    m_loading = false;
    rebuildVisible();
    Q_EMIT changed();
}

// Both parameters are taken by value because the coroutine still reads them after it has been
// suspended; references could dangle by then. Flow: check rights, ask for confirmation, send the
// change, reload, and put a failure back on top of the reloaded state.
QCoro::Task<void> BrandTypeTagsModel::action(BrandTypeTag tag, QString value)
{
    if (m_loading || !canManage())
        co_return;
    if (value == u"edit") {
        QCoro::Task<void> editing = edit(tag);
        co_await std::move(editing);
        co_return;
    }
    const bool remove = value == u"delete";
    // An unknown value ends here, before a question is shown. From this point on, not removing
    // means archive or reactivate.
    if (!remove && value != u"archive")
        co_return;
    const QString quoted = u'\u201C' + tag.name() + u'\u201D';
    BrandTypeConfirmation question;
    if (remove)
        question = {QStringLiteral("Delete business type?"),
                    QStringLiteral("Delete ") + quoted + QStringLiteral("? Only unused types can be deleted."),
                    QStringLiteral("Delete")};
    else if (tag.isActive())
        question = {QStringLiteral("Archive business type?"),
                    quoted + QStringLiteral(" will no longer be offered for new selections. Existing businesses and "
                                            "sections stay visible."),
                    QStringLiteral("Archive")};
    else
        question = {QStringLiteral("Reactivate business type?"),
                    quoted + QStringLiteral(" will be available for new selections again."),
                    QStringLiteral("Reactivate")};

    QPointer<BrandTypeTagsModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirm(question);
    const bool confirmed = co_await std::move(asking);
    // A destroyed model, a refusal and an ended session all stop before anything is sent.
    if (!self || !confirmed || !isCurrent())
        co_return;

    // The loading flag also serves as the busy lock: until the reload below clears it, action(),
    // edit() and openBrands() return at once.
    m_loading = true;
    m_errorText.reset();
    Q_EMIT changed();
    const BrandTypeTagsService service = m_service;
    std::optional<QString> failure;
    std::optional<QString> success;
    try {
        if (remove) {
            QCoro::Task<void> deleting = service.deleteTag(tag.id());
            co_await std::move(deleting);
            success = QStringLiteral("Business type deleted.");
        } else {
            // The name comes from a fresh copy, so a rename by someone else meanwhile stays.
            QCoro::Task<BrandTypeTag> fetching = service.get(tag.id());
            const BrandTypeTag fresh = co_await std::move(fetching);
            BrandTypeTagSave save;
            save.id = tag.id();
            // The flag is flipped from the tag the user confirmed, not from the fresh copy. If
            // someone else archived it meanwhile, confirming "Archive" still sends false instead
            // of reactivating it.
            save.isActive = !tag.isActive();
            save.name = fresh.name();
            QCoro::Task<BrandTypeTag> saving = service.save(save);
            co_await std::move(saving);
            success = tag.isActive() ? QStringLiteral("Business type archived.")
                                     : QStringLiteral("Business type reactivated.");
        }
    } catch (...) {
        failure = brandTypeError(std::current_exception());
    }
    if (!self || !isCurrent())
        co_return;
    if (success)
        m_ui->showSuccess(*success);
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
    // The reload cleared the notice; the action's failure is what the user needs to see.
    if (failure && self && self->isCurrent()) {
        self->m_errorText = failure;
        Q_EMIT self->changed();
    }
}

// Opens the editor and reloads after it closes whether or not it saved; only the success message
// depends on the answer.
QCoro::Task<void> BrandTypeTagsModel::edit(std::optional<BrandTypeTag> tag)
{
    if (m_loading || !canManage())
        co_return;
    QPointer<BrandTypeTagsModel> self(this);
    // Has to be read before the tag is moved into the editor call below.
    const bool isNew = !tag.has_value();
    QCoro::Task<bool> editing = m_ui->openEditor(std::move(tag), m_service);
    const bool saved = co_await std::move(editing);
    if (!self || !isCurrent())
        co_return;
    if (saved)
        m_ui->showSuccess(isNew ? QStringLiteral("Business type created.") : QStringLiteral("Business type saved."));
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

void BrandTypeTagsModel::openBrands(const BrandTypeTag &tag)
{
    if (m_loading || !isCurrent())
        return;
    m_ui->openBrands(tag, m_service);
}

// ---- List model ---------------------------------------------------------------------------

BrandTypeTagListModel::BrandTypeTagListModel(BrandTypeTagsModel *page, QObject *parent)
    : QAbstractListModel(parent), m_page(page)
{
    // A rebuild can change any number of rows, so the whole model is reset. Passing this as
    // context ends the connection when the list model is destroyed.
    connect(page, &BrandTypeTagsModel::visibleTagsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int BrandTypeTagListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_page->visibleTags().size());
}

QVariant BrandTypeTagListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which tagAt() returns null.
    const BrandTypeTag *tag = tagAt(index.row());
    if (!tag || !index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return tag->name();
    if (role == Qt::ToolTipRole && m_page->canManage())
        return QString(QStringLiteral("Manage ") + tag->name());
    return {};
}

// The pointer refers into the page's visible list and holds only until the next rebuild. With 3
// visible tags, rows 0 to 2 are accepted and -1 or 3 give null.
const BrandTypeTag *BrandTypeTagListModel::tagAt(int row) const
{
    const QList<BrandTypeTag> &tags = m_page->visibleTags();
    if (row < 0 || row >= tags.size())
        return nullptr;
    return &tags.at(row);
}

// ---- Editor -------------------------------------------------------------------------------

BrandTypeTagEditorModel::BrandTypeTagEditorModel(std::optional<BrandTypeTag> tag, BrandTypeTagsService service,
                                                 QObject *parent)
    : QObject(parent), m_tag(std::move(tag)), m_service(std::move(service)), m_name(m_tag ? m_tag->name() : QString())
{
}

QString BrandTypeTagEditorModel::nameProblem(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Enter a display name.") : QString();
}

// An empty code passes, so the field is optional. "a - b" becomes "A - B" and then "A_B", which is
// valid. "A__B" fails because underscores are not merged, and "-A" fails because it turns into
// "_A". The normalized form serves this check only; save() sends the code as typed.
QString BrandTypeTagEditorModel::codeProblem(const QString &code)
{
    // Runs of Unicode blanks or hyphens read as one underscore, so "fast food" passes as
    // FAST_FOOD; the character classes are otherwise ASCII.
    static const QRegularExpression separators(
        QStringLiteral("[\\x{0009}-\\x{000D}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                       "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}-]+"));
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]+(?:_[A-Z0-9]+)*\\z"));
    QString normalized = code.trimmed().toUpper();
    normalized.replace(separators, QStringLiteral("_"));
    if (normalized.isEmpty() || valid.match(normalized).hasMatch())
        return {};
    return QStringLiteral("Use letters, numbers and single underscores.");
}

bool BrandTypeTagEditorModel::validate()
{
    m_nameError = nameProblem(m_name);
    // The code is checked for new types only; for a rename any earlier code error is cleared.
    m_codeError = isNew() ? codeProblem(m_code) : QString();
    Q_EMIT changed();
    return m_nameError.isEmpty() && m_codeError.isEmpty();
}

// Answers false when a save is already running, a field fails its check or the service throws. A
// refused second call returns before validate(), so it does not touch the field messages.
QCoro::Task<bool> BrandTypeTagEditorModel::save()
{
    if (m_saving || !validate())
        co_return false;
    m_saving = true;
    m_errorText.reset();
    Q_EMIT changed();

    QPointer<BrandTypeTagEditorModel> self(this);
    const BrandTypeTagsService service = m_service;
    // Like the service, the tag is copied so the requests can go on if the editor is destroyed
    // between them.
    const std::optional<BrandTypeTag> tag = m_tag;
    BrandTypeTagSave request;
    request.name = m_name;
    request.code = m_code;
    bool saved = false;
    std::optional<QString> failure;
    try {
        if (tag) {
            // The fresh copy keeps the active flag another user may have changed meanwhile.
            QCoro::Task<BrandTypeTag> fetching = service.get(tag->id());
            const BrandTypeTag fresh = co_await std::move(fetching);
            request.id = fresh.id();
            request.isActive = fresh.isActive();
        }
        QCoro::Task<BrandTypeTag> saving = service.save(request);
        co_await std::move(saving);
        saved = true;
    } catch (...) {
        failure = brandTypeError(std::current_exception());
    }
    // The real outcome is returned even when the editor is gone, so a caller still learns that the
    // type was stored.
    if (!self)
        co_return saved;
    m_errorText = failure;
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}
