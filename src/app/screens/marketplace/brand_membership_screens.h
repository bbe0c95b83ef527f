#pragma once

// The two brand lists of the marketplace home page: a custom section's brand order (dragged by
// the handle, or moved with Move up/Move down) and the brands that carry one business type.
// Both paint their rows; only the visible rows' logos are fetched.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "models/marketplace_home_section.h"
#include "services/brand_type_tags_service.h"
#include "services/marketplace_home_sections_service.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QLabel;
class QVBoxLayout;
class SectionBrandOrderModel;
class SectionBrandOrderUi;
class SignedCachedImage;
class TagBrandsModel;

// One brand row: a 42-point logo tile (storefront icon without a logo), the name, and the
// position line; with a handle, a 48-point drag handle at the end. Reads the roles of
// SectionBrandOrderModel.
class APP_EXPORT BrandRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 74;
    static constexpr int handleWidth = 48;

    explicit BrandRowDelegate(bool withHandle, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The handle's area inside a row's rectangle.
    static QRect handleRect(const QRect &row);

    // The logo of a URL once loaded; starts its load on first ask and repaints `view` when it
    // arrives. Null while loading or when it failed.
    QImage logoFor(const QString &url, QWidget *view) const;

private:
    bool m_withHandle;
    mutable QHash<QString, QPointer<SignedCachedImage>> m_logos;
};

// The brand list: painted rows; with a handle, a press on a row's handle drags it and the drop
// is reported as (from, drop row counted before removal). Alt+Up/Alt+Down and the context menu
// move the current row.
class APP_EXPORT BrandRowList : public QListView
{
    Q_OBJECT
public:
    explicit BrandRowList(bool withHandle, QWidget *parent = nullptr);

    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    void setOnDrop(std::function<void(int from, int dropRow)> onDrop) { m_onDrop = std::move(onDrop); }
    bool isDragging() const { return m_dragRow >= 0; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int dropRowAt(const QPoint &pos) const;
    void runDrop(int from, int dropRow);

    bool m_withHandle;
    bool m_dragEnabled = true;
    int m_dragRow = -1;
    int m_dropRow = -1;
    std::function<void(int, int)> m_onDrop;
};

// A failed load: the message in the warning tone and "Retry" under it, at the top centre.
class APP_EXPORT BrandLoadError : public QWidget
{
    Q_OBJECT
public:
    BrandLoadError(const QString &message, std::function<void()> onRetry, QWidget *parent = nullptr);
};

class APP_EXPORT SectionBrandOrderScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    SectionBrandOrderScreen(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                            MarketplaceHomeSectionsService service, QWidget *parent = nullptr);
    ~SectionBrandOrderScreen() override;

    SectionBrandOrderModel *model() const { return m_model; }
    BrandRowList *list() const { return m_list; }

private:
    void refresh();

    std::unique_ptr<SectionBrandOrderUi> m_ownUi;
    SectionBrandOrderModel *m_model;
    BrandRowList *m_list;
    QVBoxLayout *m_top = nullptr;
    QPointer<QWidget> m_topContent;
    QPointer<QWidget> m_status;
    QPointer<QWidget> m_bottom;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_menuButton = nullptr;
};

// The brands that carry one business type, with All / Active / Inactive chips.
class APP_EXPORT TagBrandsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    TagBrandsScreen(BrandTypeTag tag, BrandTypeTagsService service, QWidget *parent = nullptr);

    const BrandTypeTag &tag() const;
    TagBrandsModel *model() const { return m_model; }

private:
    void refresh();

    TagBrandsModel *m_model;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_result;
    QList<QWidget *> m_chips;
};
