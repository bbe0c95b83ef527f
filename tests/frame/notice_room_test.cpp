#include "frame_fixture.h"

#include "support/test_registry.h"

#include "navigation/app_dialog.h"
#include "navigation/floating_notice_area.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_header_bar.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Where the new-order notice settles on a wide window: 14 px from the top and the right edge.
QRect noticeAt(const QSize &window, int width)
{
    return QRect(window.width() - 14 - width, 14, width, 62);
}

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A page with a header bar holding actions of the given widths, a side panel and a body.
AdaptiveAdminScaffold *pageWithActions(const QList<int> &actionWidths)
{
    auto *page = new AdaptiveAdminScaffold;
    auto *bar = new AppHeaderBar(QStringLiteral("Orders"));
    for (int width : actionWidths) {
        auto *action = new QPushButton(QStringLiteral("Action"));
        action->setFixedSize(width, 36);
        bar->addAction(action);
    }
    page->setAppBar(bar);
    page->setNavigationBuilder([](QWidget *, bool) -> QWidget * { return new QWidget; });
    page->setBody(new QWidget);
    return page;
}

} // namespace

// The new-order notice floats over every page and dialog; whatever lies under it can be neither
// seen nor clicked, so pages and dialogs make room for it.
class NoticeRoomTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { FloatingNoticeArea::instance().reserve(nullptr, QRect()); }

    // The bar's actions end before the notice when the row still fits beside it, and move with
    // the title below it when not; the page under the bar starts below the notice. Freed, the
    // page goes back to its own layout.
    void headerAndPageMakeRoom_data()
    {
        QTest::addColumn<QList<int>>("actions");
        QTest::addColumn<bool>("rowMovesDown");
        QTest::newRow("fits beside") << QList<int>{40, 100} << false;
        QTest::newRow("branch switcher too") << QList<int>{40, 100, 390} << true;
    }
    void headerAndPageMakeRoom()
    {
        QFETCH(QList<int>, actions);
        QFETCH(bool, rowMovesDown);
        FrameFixture f;
        AdaptiveAdminScaffold *page = pageWithActions(actions);
        f.navigator->push(page);
        settle();
        auto *bar = qobject_cast<AppHeaderBar *>(page->appBar());
        QCOMPARE(bar->height(), AppHeaderBar::defaultHeight);
        const QRect pageCard = page->contentCardRect();

        const QRect notice = noticeAt(f.window->size(), 470);
        FloatingNoticeArea::instance().reserve(f.window.get(), notice);
        settle();
        const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), actions.size());
        for (const QPushButton *button : buttons)
            QVERIFY2(!inWindow(button).intersects(notice), qPrintable(QString::number(button->width())));
        QVERIFY(!inWindow(bar->titleLabel()).intersects(notice));
        QCOMPARE(bar->height() > AppHeaderBar::defaultHeight, rowMovesDown);
        QVERIFY(inWindow(page->contentArea()).top() > notice.bottom());

        FloatingNoticeArea::instance().reserve(f.window.get(), QRect());
        settle();
        QCOMPARE(bar->height(), AppHeaderBar::defaultHeight);
        QCOMPARE(page->contentCardRect(), pageCard);
    }

    // A dialog tall enough to reach under the notice opens below it instead; one that stays
    // clear keeps its centred place.
    void dialogStartsBelowTheNotice_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("moves");
        QTest::newRow("tall") << 640 << true;
        QTest::newRow("short") << 200 << false;
    }
    void dialogStartsBelowTheNotice()
    {
        QFETCH(int, height);
        QFETCH(bool, moves);
        FrameFixture f;
        f.navigator->push(new QWidget);
        const QRect notice = noticeAt(f.window->size(), 410);
        auto *dialog = new AppDialog;
        auto *column = new QVBoxLayout(dialog);
        auto *content = new QWidget(dialog);
        content->setMinimumHeight(height);
        column->addWidget(content);
        QVERIFY(dialog->open(f.navigator));
        settle();
        const QRect centred = inWindow(dialog);

        FloatingNoticeArea::instance().reserve(f.window.get(), notice);
        settle();
        QVERIFY(!inWindow(dialog).intersects(notice));
        QCOMPARE(inWindow(dialog) != centred, moves);

        FloatingNoticeArea::instance().reserve(f.window.get(), QRect());
        settle();
        QCOMPARE(inWindow(dialog), centred);
        dialog->reject();
    }
};

KORVELIN_TEST(NoticeRoomTest)
#include "notice_room_test.moc"
