#pragma once

// The menu item editor page: item details, pricing with the discount schedule, picture,
// category and subcategory, scope, availability schedule, loyalty reward, variation groups and
// add-on groups, with the save bar. The state and every flow live in EditMenuItemModel; the
// page draws it again after each change the model reports (text fields follow their own
// fields without a redraw).

#include "app_export.h"
#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screens/edit_menu/edit_menu_item_page_port.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/kit/kit_next_turn.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTime>

#include <memory>
#include <optional>

class AdminEditorActionBar;
class QScrollArea;
class QVBoxLayout;

class APP_EXPORT EditMenuItemScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    // Where the sections go for a body width.
    struct Arrangement {
        bool compact = false;           // tablets and desktops
        bool sideImage = false;         // compact and 780 wide or more: the picture in its own column
        int imageColumnWidth = 0;       // 264 / 250 / 232 with a side picture
        bool optionsSideBySide = false; // compact and 860 or more
        int metaColumns = 2;            // the owner's meta panel: 3 from 900, else 2
        bool operator==(const Arrangement &) const = default;
    };
    static Arrangement arrangementFor(double width, bool compact, bool owner);

    EditMenuItemScreen(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items, QList<MenuCategory> categories,
                       QWidget *parent = nullptr);
    ~EditMenuItemScreen() override;

    // Pushes the editor; true after a save or a delete.
    static QCoro::Task<bool> open(QWidget *context, std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                  QList<MenuCategory> categories);

    EditMenuItemModel *model() const { return m_model; }
    AdminEditorActionBar *actionBar() const { return m_actionBar; }
    const Arrangement &builtArrangement() const { return m_built; }
    // The width the sections are laid out in.
    double bodyWidth() const;
    // Draws the page from the model now (model changes do it after the current event).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRebuild();
    void replaceCard(QWidget *old, QWidget *fresh);
    Arrangement currentArrangement() const;

    QWidget *buildItemDetails(bool compact);
    QWidget *buildPricing(bool compact);
    QWidget *buildImage(bool compact);
    QWidget *buildLoyalty(bool compact);
    QWidget *buildScope(bool compact);
    QWidget *buildSchedule(bool compact);
    QWidget *buildCategory(bool compact);
    QWidget *buildMetaPanel(bool compact, int columns);
    QWidget *buildVariations(bool compact);
    QWidget *buildVariationCard(VariationDraft *group, int index, bool compact);
    QWidget *buildVariationOption(VariationDraft *group, int index, bool editable);
    QWidget *buildUpgradeGroups(VariationOptionDraft *option, bool editable);
    QWidget *buildAddOns(bool compact);
    QWidget *buildAddOnCard(ItemAddOnDraft *group, int index, bool compact);
    QWidget *buildAddOnOption(ItemAddOnDraft *group, int index, bool editable);
    // The "Options" part of a variation or add-on group card, which differs only in these.
    struct OptionsList {
        QString prefix;
        QString fadeKey;
        bool expanded = false;
        bool editable = false;
        QStringList names;
        bool canFlip = false;
        // Opens or closes the list in the model; false when the group is gone.
        std::function<bool()> flip;
        std::function<QWidget *()> redraw;
        std::function<QWidget *(int)> buildOption;
        std::function<void()> onAdd;
    };
    void addOptionsList(QWidget *card, const OptionsList &list);
    // A section part whose state flipped since the last drawing fades in (180 ms).
    QWidget *fadeOnSwitch(QWidget *content, const QString &key, bool state);
    void pickScheduleTime(EditorTextField *field);
    QCoro::Task<void> askScheduleTime(QPointer<EditorTextField> field, QTime initial);

    std::unique_ptr<EditMenuItemPagePort> m_port;
    EditMenuItemModel *m_model = nullptr;
    QScrollArea *m_scroll = nullptr;
    AdminEditorActionBar *m_actionBar = nullptr;
    QPointer<QWidget> m_duplicateWarning;
    Arrangement m_built;
    QHash<QString, bool> m_shownStates;
    KitNextTurn m_rebuild{this, [this] { rebuild(); }};
    bool m_redrawOnlyCard = false;
};
