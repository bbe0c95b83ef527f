#pragma once

#include "app_export.h"
#include "screen_models/promotions/promotion_action_options.h"
#include "widgets/app_bottom_sheet.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>

class QLabel;
class QLineEdit;
class QListView;

// The sheet's lines: the options left by the query, with group headings between them.
class APP_EXPORT BannerOptionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { headingRole = Qt::UserRole + 1,
                enabledRole,
                selectedRole,
                descriptionRole,
                countRole,
                idRole };

    explicit BannerOptionListModel(QObject *parent = nullptr);
    void setShown(QList<BannerActionOption> shown, std::optional<QString> selectedId);
    const QList<BannerActionOption> &shown() const { return m_shown; }
    const QList<BannerSheetRow> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<BannerActionOption> m_shown;
    QList<BannerSheetRow> m_rows;
    std::optional<QString> m_selected;
};

// Paints a heading (tree icon, group name, row count) or an option row (label, or label and
// description while disabled; the selected one tinted with a green check).
class APP_EXPORT BannerOptionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A searchable bottom sheet of picker options; yields the picked row's id, or none when
// dismissed. Every change of the query filters again at once.
class APP_EXPORT BannerOptionSheet : public AppBottomSheet
{
    Q_OBJECT
public:
    explicit BannerOptionSheet(BannerOptionSheetRequest request, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QString>> show(QWidget *context, BannerOptionSheetRequest request);

    BannerOptionListModel *listModel() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    void setQuery(const QString &query);
    // Picks the option at `row` of the list when it is an enabled option.
    void pickRow(int row);

private:
    BannerOptionSheetRequest m_request;
    BannerOptionFilter m_filter;
    BannerOptionListModel *m_model;
    QLineEdit *m_search = nullptr;
    QListView *m_list;
    QLabel *m_empty;
};
