#pragma once

#include "app_export.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppHeaderBar;

// The page frame of nearly every screen: the header bar (with the branch switcher appended
// when asked), the content centred within a maximum width, and the navigation as a side
// panel on tablets and desktops or as a slide-in drawer on phones. It keeps no stored
// state: every resize re-reads the form factor, so a page moves between layouts at once.
//
// The side panel is named "admin-persistent-navigation": during a page transition between
// two pages that both show it in the same place it stays still while the pages move.
class APP_EXPORT AdaptiveAdminScaffold : public QWidget
{
    Q_OBJECT
public:
    // Builds the navigation drawer; `asPanel` true for the side panel. The frame owns it.
    using NavigationBuilder = std::function<QWidget *(QWidget *context, bool asPanel)>;

    static constexpr QRgb defaultBackground = AppColors::pageBackground;
    static constexpr double panelModeContentLimit = 1680;
    static constexpr double minimumBalancedWidth = 760;

    explicit AdaptiveAdminScaffold(QWidget *parent = nullptr);
    ~AdaptiveAdminScaffold() override;

    // Page fields; each widget is owned by the frame.
    void setAppBar(QWidget *appBar);
    QWidget *appBar() const { return m_appBar; }
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    void setBackgroundColor(const QColor &color);
    void setFloatingActionButton(QWidget *button);
    void setBottomNavigationBar(QWidget *bar);
    // Kept for pages that state it; the desktop has no on-screen keyboard to avoid.
    void setResizeToAvoidBottomInset(bool resize) { m_resizeToAvoidBottomInset = resize; }
    bool resizeToAvoidBottomInset() const { return m_resizeToAvoidBottomInset; }
    void setNavigationBuilder(NavigationBuilder builder);
    void setMaxContentWidths(double tabletMaxContentWidth, double desktopMaxContentWidth);
    void setTabletPadding(std::optional<QMargins> padding);
    void setDesktopPadding(std::optional<QMargins> padding);
    void setShowBranchSwitcher(bool show);

    // What the frame shows now.
    FormFactor formFactor() const { return FormFactorRules::at(this); }
    bool isPanelMode() const;
    double contentWidthLimit() const;
    QWidget *navigationPanel() const { return m_panel; }
    // The content area (the rounded card in panel mode); the body lies inside it.
    QWidget *contentArea() const { return m_content; }
    QRect contentCardRect() const;

    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();

    // Re-reads the form factor and lays everything out again (also after a forced change).
    void refreshLayout();

    // The nearest frame above (or at) `widget`.
    static AdaptiveAdminScaffold *of(const QWidget *widget);

    // Form-factor rules.
    static double screenDiagonalInches(const QWidget *context);
    static bool isTablet(const QWidget *context); // tablets and desktops
    static bool isDesktop(const QWidget *context);

    // Metrics (tablets and desktops / phones).
    static double compactScale(const QWidget *context);          // 0.98 tablet, 0.93 desktop, 1.0 phone
    static QMargins adaptivePagePadding(const QWidget *context); // 12 left/right; none on phones
    static QMargins dashboardMatchedContentPadding(const QWidget *context);
    static QMargins dashboardMatchedFollowOnPadding(const QWidget *context);
    static QMargins fixedActionContentPadding(const QWidget *context);
    static double fixedActionMaxChildHeight(const QWidget *context);
    static double fixedActionBottomInset(const QWidget *context);
    static double compactScaleFor(FormFactor formFactor);

    // The width the content gets from the offered width A and the limit W: W when A is not a
    // positive finite number, A below 760, else W limited to 760..A.
    static double balancedContentWidth(double offered, double limit);

    // On phones, a header-bar button (three bars) that opens the frame's drawer; elsewhere null.
    static QWidget *drawerLeading(const QWidget *context, QWidget *parent = nullptr);
    // The floating bottom action bar of editor pages, around `content`.
    static QWidget *fixedBottomActionBar(const QWidget *context, QWidget *content, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class DrawerOverlay;

    void rebuildNavigation(bool panelMode);
    void applyBranchSwitcher(FormFactor formFactor);
    void applyDrawerLeading(bool show);
    void layoutChildren();

    QPointer<QWidget> m_appBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_fab;
    QPointer<QWidget> m_bottomBar;
    QPointer<QWidget> m_panel;
    QPointer<DrawerOverlay> m_drawer;
    QPointer<QWidget> m_autoLeading;
    QWidget *m_content;
    QColor m_background;
    NavigationBuilder m_navigationBuilder;
    double m_tabletMaxContentWidth = 900;
    double m_desktopMaxContentWidth = 1040;
    std::optional<QMargins> m_tabletPadding;
    std::optional<QMargins> m_desktopPadding;
    bool m_showBranchSwitcher = false;
    bool m_resizeToAvoidBottomInset = true;
    std::optional<FormFactor> m_builtFor;
    std::optional<bool> m_navigationBuiltAsPanel;
};
