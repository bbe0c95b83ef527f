#pragma once

#include "app_export.h"
#include "widgets/kit/kit_panel.h"

class AppElevatedButton;
class QBoxLayout;
class QLabel;

// The settings entry to the data exports page, for owners and managers only; for anyone
// else it takes no space.
class APP_EXPORT DataExportsSettingsCard : public KitPanel
{
    Q_OBJECT
public:
    enum class SizeClass { narrow,
                           medium,
                           wide };
    // By window width: wide from 1120, medium from 720.
    static SizeClass sizeClassFor(double windowWidth);
    // 46, 40 or 38 times the text scale held between 1 and 2.
    static double buttonHeight(SizeClass sizeClass, double textScale);
    // One row from 430 px of the card's width divided by the text scale.
    static bool isRow(double width, double textScale);

    explicit DataExportsSettingsCard(QWidget *parent = nullptr);

    SizeClass sizeClass() const { return m_sizeClass; }
    bool isRowArrangement() const { return m_row; }
    AppElevatedButton *button() const { return m_button; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followAccess();
    void arrange();

    QBoxLayout *m_layout;
    QWidget *m_tile;
    QLabel *m_title;
    QLabel *m_text;
    AppElevatedButton *m_button;
    SizeClass m_sizeClass = SizeClass::narrow;
    bool m_row = false;
    bool m_arranged = false;
};
