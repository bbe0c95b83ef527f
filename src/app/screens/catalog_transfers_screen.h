#pragma once

#include "app_export.h"
#include "screen_models/catalog_transfers/catalog_transfers_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

class AppHeaderBar;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The content rows on offer, in search order: a painted checkbox tile per row.
class APP_EXPORT CatalogTransferRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int selectedRole = Qt::UserRole + 1;
    static constexpr int subtitleRole = Qt::UserRole + 2;
    static constexpr int idRole = Qt::UserRole + 3;

    explicit CatalogTransferRowsModel(CatalogTransfersModel *state, QObject *parent = nullptr);
    // The visible rows again (rank and reset).
    void refresh();
    // Selection marks and the busy state only.
    void repaintMarks();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const bj::object &rowAt(int row) const;

private:
    QPointer<CatalogTransfersModel> m_state;
    QList<qsizetype> m_visible;
};

class APP_EXPORT CatalogTransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 70;
    static constexpr int gap = 6;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Copies or moves menu items and categories between brands, and copies item settings between
// two branches of a brand: a three-step wizard with a server preview, the execution, its
// result, a saved request's resume view and the recent transfers of this device.
class APP_EXPORT CatalogTransfersScreen : public AdaptiveAdminScaffold, public CatalogTransfersUi
{
    Q_OBJECT
public:
    explicit CatalogTransfersScreen(CatalogTransferService *service = nullptr, QWidget *parent = nullptr);
    ~CatalogTransfersScreen() override;

    CatalogTransfersModel *model() const { return m_model; }
    // 56 grown with the text scale, up to half as much again.
    static int toolbarHeightFor(double textScale);
    QListView *rowsView() const { return m_rowsView; }

    // CatalogTransfersUi
    QCoro::Task<bool> confirm(CatalogTransferConfirmation confirmation) override;
    QCoro::Task<std::optional<QString>> askName(QString subtitle, QString fieldLabel, QString initial) override;
    void scrollToTop(bool animated) override;
    void scrollToBottom() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onChanged();
    void rebuild();
    QString pageKey() const;
    void scrollTo(int value, bool animated);
    QWidget *panel(const QString &title, const QString &subtitle, LineIcon icon, const QList<QWidget *> &children);
    QWidget *action(QWidget *button);
    QWidget *disclosure(const QString &title, const QList<QWidget *> &children, bool expanded, LineIcon icon);
    QWidget *dropdown(const QString &label, const std::optional<QString> &current, const QList<bj::object> &rows,
                      std::function<void(std::optional<QString>)> onChange);
    QWidget *choices(const QList<std::tuple<QString, QString, LineIcon>> &options, const QString &current,
                     std::function<void(const QString &)> onChoose);
    QWidget *toggle(const QString &title, const QString &description, bool value, std::function<void(bool)> onChange);
    QWidget *buildWizard();
    QWidget *buildScopePanel();
    QWidget *buildSelectionPanel();
    QWidget *buildReviewPanel();
    QWidget *buildResultPanel();
    QWidget *buildResumePanel();
    QWidget *buildRecentPanel();
    void updateRowsArea();

    CatalogTransfersModel *m_model;
    AppHeaderBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_builtKey;
    bool m_rebuildQueued = false;
    bool m_guarded = false;
    // Kept across rebuilds: the search field (made again for each scope) and the row list.
    QPointer<QLineEdit> m_search;
    QString m_searchKey;
    QListView *m_rowsView = nullptr;
    CatalogTransferRowsModel *m_rows = nullptr;
    QPointer<QLabel> m_countLine;
    QPointer<QWidget> m_rowsBody;
};
