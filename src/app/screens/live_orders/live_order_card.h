#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_card_rules.h"

#include <QWidget>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What a card's control asks the board to do.
enum class LiveOrderCardCommand { primary,
                                  details,
                                  print,
                                  cancel,
                                  retryRider,
                                  callRider,
                                  whatsappRider };

// One order on the board. It owns no state of its own: it draws a LiveOrderCardData and hands
// every press to the board. The grid keeps one card per order id and calls update() with each
// new listing; the card compares what it would show with what it shows: new texts are set in
// place, and only a change of its parts (stage colour, items, buttons, rider notice) builds its
// content anew, so a 30 s refresh of 200 unchanged orders touches no widget but the age line.
// Its buttons and labels are real widgets only while its controls are live (see
// setControlsLive); otherwise it draws them, and the card itself takes Tab and speaks its texts.
class APP_EXPORT LiveOrderCard : public QWidget
{
    Q_OBJECT
public:
    using Handler = std::function<void(LiveOrderCardCommand, const LiveOrderCardData &)>;
    // Builds the card's customer history strip; null or a null answer leaves the slot empty.
    using StripFactory = std::function<QWidget *(const LiveOrderCardData &, bool compact)>;

    LiveOrderCard(Handler handler, StripFactory stripFactory, QWidget *parent = nullptr);

    // Returns true when what the card shows changed (built anew, or texts set in place).
    bool update(const bj::object &row, const bj::object &source, const LiveOrderCardContext &context);
    const LiveOrderCardData &data() const { return m_data; }
    QString orderId() const { return m_data.orderId; }
    // How many times the card's content was brought up to date for a change.
    int buildCount() const { return m_buildCount; }
    // Re-reads the order's age against the clock.
    void refreshAge();
    // Live: the card's buttons and labels are widgets (the default). A card far from the screen
    // can draw them instead; it goes live again when the pointer enters it or Tab reaches it.
    void setControlsLive(bool live);
    bool controlsLive() const { return m_live; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    enum class Change { none,
                        texts,
                        shape };
    Change changeTo(const LiveOrderCardData &next, const LiveOrderCardContext &context) const;
    void applyTexts();
    void rebuild();
    void applyWidthRules(int cardWidth);
    QWidget *buildHeader();
    QWidget *buildMetadata();
    QWidget *buildAddress();
    QWidget *buildItemsPreview();
    QWidget *buildItemRow(const IncomingOrderItemSummary &item);
    QWidget *buildFooter();
    QWidget *buildTotalPill();
    QWidget *buildRiderNotice();
    QWidget *footerButton(const QString &label, LiveOrderGlyph glyph, int tone, LiveOrderCardCommand command);
    QWidget *addControl(QWidget *slot);
    void applyAccessibleText();
    void send(LiveOrderCardCommand command);

    Handler m_handler;
    StripFactory m_stripFactory;
    LiveOrderCardData m_data;
    bj::object m_row;
    LiveOrderCardContext m_context;
    bool m_hasData = false;
    bool m_sourceIsRow = false;
    int m_buildCount = 0;
    bool m_live = true;
    // The places of the card's buttons and labels, in Tab order.
    QList<QPointer<QWidget>> m_controls;
    QPointer<QWidget> m_strip;

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_age;
    // Parts that change arrangement with the card's width.
    QPointer<QBoxLayout> m_headerLayout;
    QPointer<QBoxLayout> m_totalLayout;
    QPointer<QBoxLayout> m_riderLayout;
    QList<QPointer<QBoxLayout>> m_itemLayouts;
    QPointer<QBoxLayout> m_bottomRow;
    QPointer<QVBoxLayout> m_footerLayout;
    QPointer<QWidget> m_cancel;
    // Parts whose texts change in place.
    QPointer<QWidget> m_number;
    QPointer<QWidget> m_statusText;
    QPointer<QWidget> m_payment;
    QPointer<QWidget> m_addressText;
    QPointer<QWidget> m_total;
    QPointer<QWidget> m_primary;
    int m_arrangedWidth = -1;
};
