#pragma once

// State of the business-type form control and its choice dialog, without widgets.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "services/brand_type_tags_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One choice of the control: a normalised code (empty: none) and its label.
using BrandTypeOption = QPair<QString, QString>;

// The control's state: the codes the record carries (kept even when archived or gone), the
// selection in the order it was made, and the catalog it offers from. Its owner reads
// `validate` and `selectedCodes` when saving.
class APP_EXPORT BrandTypePickerModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxSelected = 100;

    BrandTypePickerModel(QStringList initialCodes, bool multiple, QObject *parent = nullptr);

    bool isMultiple() const { return m_multiple; }
    const BrandTypeTagsService &service() const { return m_service; }
    bool isCurrent() const { return m_service.isCurrent(); }
    bool canManage() const { return m_service.canManage(); }
    const BrandTypeCatalog &catalog() const { return m_catalog; }
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    std::optional<QString> errorText() const { return m_errorText; }
    const QStringList &originalCodes() const { return m_original; }
    // Normalised codes, in selection order.
    const QStringList &selected() const { return m_selected; }

    // Reloads the catalog. `error`, when given, shows at once, stays after a success and
    // leads the load's own failure text.
    QCoro::Task<void> reload(std::optional<QString> error = std::nullopt);

    // The tags offered: active ones plus those the record carried.
    QList<BrandTypeTag> offeredTags() const;
    // "No business type" first, then each offered tag, then selected codes nothing offers.
    QList<BrandTypeOption> options() const;
    // The option label of a code, or the code itself.
    QString labelFor(const QString &code) const;
    // Whether the user may change the selection now (the owner's `enabled` given).
    bool isControlEnabled(bool enabled) const;
    // The multiple field's text.
    QString fieldText() const;
    // The hint after a load that offers nothing; empty otherwise.
    QString emptyHint() const;

    // The selection becomes `codes`, normalised, without repeats, in that order.
    void change(const QStringList &codes);
    // Single mode: the empty code clears the selection, any other becomes the only one.
    void choose(const QString &code);
    void removeCode(const QString &code);

    // True when the selection may be saved; shows the outcome either way.
    bool validate();
    // The selection as the catalog spells each code (the normalised code when unknown).
    QStringList selectedCodes() const;

Q_SIGNALS:
    void changed();

private:
    BrandTypeTagsService m_service;
    bool m_multiple;
    QStringList m_original;
    QStringList m_selected;
    BrandTypeCatalog m_catalog;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_lastLoadFailed = false;
    quint64 m_generation = 0;
    std::optional<QString> m_errorText;
};

// The choice dialog's state: the offered tags, the selection (unavailable codes kept) and the
// search, which matches the name, a blank and the code, lower-cased.
class APP_EXPORT BrandTypeChoicesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { CheckedRole = Qt::UserRole + 1,
                SubtitleRole,
                CodeRole };

    BrandTypeChoicesModel(QList<BrandTypeTag> choices, QStringList selected, QObject *parent = nullptr);

    void setQuery(const QString &text);
    QString query() const { return m_query; }
    // Ticks or unticks a normalised code; a tick beyond the 100th does nothing.
    void toggle(const QString &code);
    void toggleRow(int row);
    const QStringList &selection() const { return m_selected; }
    const BrandTypeTag *tagAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<BrandTypeTag> m_choices;
    QStringList m_haystacks;
    QList<int> m_rows;
    QStringList m_selected;
    QSet<QString> m_selectedSet;
    QString m_query;
};
