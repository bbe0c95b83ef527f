#pragma once

// The option template editor page: details, option cards with their pictures and (for
// variation templates) each option's add-on groups, and the save bar. The state, list edits and
// the save live in EditTemplateModel; the page is drawn again from it after every list edit.

#include "app_export.h"
#include "screen_models/edit_template/edit_template_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/kit/kit_next_turn.h"

#include <QCoroTask>
#include <QPointer>

class AdminEditorActionBar;
class QScrollArea;
class QVBoxLayout;

class APP_EXPORT EditTemplatePage : public AdaptiveAdminScaffold, private EditTemplateUi
{
    Q_OBJECT
public:
    explicit EditTemplatePage(EditTemplateScreen screen, QWidget *parent = nullptr);
    ~EditTemplatePage() override;

    // Pushes the editor; true when it closed after a save.
    static QCoro::Task<bool> open(QWidget *context, EditTemplateScreen screen);

    EditTemplateModel *model() const { return m_model; }
    QString title() const;
    // The details panel's width beside the options, none when the sections are stacked.
    static std::optional<int> sidePanelWidth(double contentWidth, bool tablet);

    QCoro::Task<void> pickOptionImage(EditableTemplateOption *option);
    void clearOptionImage(EditableTemplateOption *option);
    // Draws the page from the model now (list edits do it after the current event).
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSnack(const QString &message, bool sensitive) override;
    void closeEditor(bool result) override;

    void scheduleRebuild();
    // The content's padding and the width left inside it.
    std::pair<QMargins, int> contentArea(bool tablet) const;
    QWidget *buildDetails(bool sidePanel, bool wideRow);
    QWidget *buildOptions(int width);
    QWidget *buildOptionCard(int index, EditableTemplateOption *option, int width);
    QWidget *buildUpgradeGroups(EditableTemplateOption *option);
    QWidget *buildUpgradeGroup(EditableTemplateOption *option, EditableUpgradeGroup *group);

    EditTemplateModel *m_model = nullptr;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    AdminEditorActionBar *m_actionBar = nullptr;
    KitNextTurn m_rebuild{this, [this] { rebuild(); }};
    std::optional<int> m_builtSidePanel;
    bool m_builtWideCards = false;
    bool m_closed = false;
};
