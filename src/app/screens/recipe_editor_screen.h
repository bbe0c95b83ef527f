#pragma once

#include "app_export.h"
#include "screen_models/recipe_editor/recipe_editor_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

class AdminEditorActionBar;
class AppHeaderBar;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The recipe editor page over RecipeEditorModel: the loading placeholders, the load error, or
// the editor list (item header, banners, details, base item, orphaned components, the option
// tabs with their groups and option cards) above the save bar. Only the selected type's options
// are built.
class APP_EXPORT RecipeEditorScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    // Where the parts change their arrangement, for the width of the editor list's content.
    struct Arrangement {
        bool headerOneRow = false;   // header pills beside the texts
        bool detailsOneRow = false;  // name and yield side by side
        bool tabsShareRow = false;   // the three tabs share the width
        bool composerOneRow = false; // dropdown, fields and buttons on one row
        bool ingredientOneRow = false;
        bool operator==(const Arrangement &) const = default;
    };
    static Arrangement arrangementFor(int contentWidth, bool phone);

    explicit RecipeEditorScreen(RecipeEditorInputs inputs, QWidget *parent = nullptr);
    ~RecipeEditorScreen() override;

    // Pushes the page; true after a save, false when it was left otherwise.
    static QCoro::Task<bool> open(QWidget *context, RecipeEditorInputs inputs);

    RecipeEditorModel *model() const { return m_model; }
    AdminEditorActionBar *actionBar() const { return m_actionBar; }
    // Builds the page for the model's current state now instead of after the event loop turn.
    void rebuildNow();
    // How many of the selected type's option cards exist as widgets (the others wait until they
    // come near the view).
    int builtOptionCardCount() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void closeWith(bool saved);
    int contentWidth() const;
    QWidget *buildHeader(const Arrangement &arrangement);
    QWidget *buildDetails(const Arrangement &arrangement);
    QWidget *buildConfiguration(const Arrangement &arrangement);
    QWidget *buildScopeArea(const Arrangement &arrangement, const QString &type, const std::optional<QString> &reference);
    QWidget *buildComponentRow(const Arrangement &arrangement, RecipeComponentDraft *component);
    QWidget *buildComposer(const Arrangement &arrangement, const QString &type, const std::optional<QString> &reference);
    QWidget *buildOptionCard(const Arrangement &arrangement, const InventoryRecipeReferenceOption &option);
    QWidget *lazyOptionCard(const Arrangement &arrangement, const InventoryRecipeReferenceOption &option);
    void scheduleBuildVisibleCards();
    void buildVisibleCards();
    QWidget *buildTabs(const Arrangement &arrangement);

    RecipeEditorModel *m_model;
    AppHeaderBar *m_bar;
    QScrollArea *m_scroll;
    QWidget *m_bottom;
    AdminEditorActionBar *m_actionBar = nullptr;
    QWidget *m_actionBarLoading = nullptr;
    Arrangement m_built;
    bool m_rebuildQueued = false;
    bool m_cardsQueued = false;
    QList<QPointer<QWidget>> m_lazyCards;
    QHash<QString, int> m_cardHeights;
    bool m_closed = false;
};
