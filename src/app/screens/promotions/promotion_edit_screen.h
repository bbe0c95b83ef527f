/*
 * Declares a form screen for one banner that keeps a pointer to its model and guarded pointers to
 * the form's widgets. Messages, delete confirmation, option picking and closing come in through
 * PromotionEditUi, which the screen implements. AdaptiveAdminScaffold must stay first in the base
 * list, because Qt's moc needs the QObject-derived class there.
 */
#pragma once

#include "app_export.h"
#include "models/promo_admin.h"
#include "screen_models/promotions/promotion_edit_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

#include <optional>

class ActiveTogglePill;
class AdminEditorActionBar;
class AppDropdownButton;
class AppLoadingButton;
class BannerImagePreview;
class BannerPickerField;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;

// Adds a home-screen banner or changes one: its images, layout, scope, tap action and
// visibility. Leaves with true after a save, false after a delete.
class APP_EXPORT PromotionEditScreen : public AdaptiveAdminScaffold, public PromotionEditUi
{
    Q_OBJECT
public:
    enum class Arrangement { phone,
                             stacked,
                             sideBySide };

    // Without a banner the screen adds a new one; with a banner it edits that one. The promotions
    // list passes std::nullopt from its add button and the tapped row's banner otherwise.
    explicit PromotionEditScreen(std::optional<PromoAdmin> banner, QWidget *parent = nullptr);
    ~PromotionEditScreen() override;

    PromotionEditModel *model() const { return m_model; }
    Arrangement arrangement() const { return m_arrangement; }
    // The right column's width beside the form, from the body's width.
    static int imageColumnWidth(int bodyWidth);

    void showMessage(const QString &text, bool sensitive) override;
    QCoro::Task<bool> confirmDelete(bool tenantWide) override;
    QCoro::Task<std::optional<QString>> pickOption(BannerOptionSheetRequest request) override;
    // BranchPromotionsScreen::openEditor awaits this result and treats a screen left without one
    // as a third case.
    void close(bool result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The widgets of one image card, held once for mobile and once for web. Each pointer turns
    // null when its widget is deleted.
    struct ImageSlot {
        QPointer<QLabel> badge;
        QPointer<QLabel> caption;
        QPointer<BannerImagePreview> preview;
        QPointer<AppLoadingButton> button;
    };

    Arrangement arrangementFor(int width) const;
    void buildBody();
    QWidget *buildActionCard();
    QWidget *buildVisibilityCard();
    QWidget *buildImageCard(bool web, bool compact);
    void refresh();

    PromotionEditModel *m_model;
    AdminEditorActionBar *m_actionBar;
    QScrollArea *m_scroll = nullptr;
    Arrangement m_arrangement = Arrangement::sideBySide;
    bool m_relayoutQueued = false;
    bool m_closed = false;

    // These are null before they are built and again once deleted, so test each before use.
    QPointer<QWidget> m_imageColumn;
    QPointer<ActiveTogglePill> m_scopeSwitch;
    QPointer<AppDropdownButton> m_layout;
    QPointer<BannerPickerField> m_typeField;
    QPointer<QLineEdit> m_url;
    QPointer<QWidget> m_targetRows;
    QPointer<QProgressBar> m_targetProgress;
    QPointer<BannerPickerField> m_targetField;
    QPointer<QLabel> m_noOptions;
    QPointer<QLabel> m_visibilityText;
    QPointer<ActiveTogglePill> m_visibilitySwitch;
    ImageSlot m_mobile;
    ImageSlot m_web;
};
