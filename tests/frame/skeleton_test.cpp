#include "frame_fixture.h"
#include "support/test_registry.h"

#include "widgets/app_skeleton.h"

#include <QBoxLayout>
#include <QTest>
#include <QVariantAnimation>

class SkeletonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineWidths_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("minWidthFactor");
        QTest::addColumn<QList<double>>("factors");
        QTest::newRow("three lines, defaults") << 3 << 0.55 << QList<double>{0.85, 0.70, 0.55};
        QTest::newRow("one line is the minimum") << 1 << 0.55 << QList<double>{0.55};
        QTest::newRow("none") << 0 << 0.55 << QList<double>{};
        QTest::newRow("factor above 1 is full width") << 2 << 1.4 << QList<double>{1.0, 1.0};
        QTest::newRow("negative factor never below 0") << 2 << -0.5 << QList<double>{0.25, 0.0};
    }
    void lineWidths()
    {
        QFETCH(int, count);
        QFETCH(double, minWidthFactor);
        QFETCH(QList<double>, factors);
        std::unique_ptr<QWidget> column(AppSkeleton::lines(count, 12, minWidthFactor));
        const auto lines = column->findChildren<AppSkeleton *>();
        QCOMPARE(lines.size(), factors.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(qAbs(lines.at(i)->widthFactor() - factors.at(i)) < 1e-9, qPrintable(QString::number(i)));
        column->resize(400, column->sizeHint().height());
        QCOMPARE(column->sizeHint().height(), count == 0 ? 0 : count * 12 + (count - 1) * 10);
    }

    void oneShimmerPerScope()
    {
        FrameFixture f;
        AppMotion::setAnimationsEnabled(true);
        QWidget window;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *a = AppSkeleton::block(40);
        auto *tile = AppSkeleton::tile(48);
        layout->addWidget(a);
        layout->addWidget(tile);
        auto *scope = new AppSkeletonScope(content, &window);
        auto *outside = new AppSkeleton(120, 14, AppSkeleton::Shape::circle, 4, &window);
        outside->move(0, 200);
        window.resize(400, 300);
        window.show();

        QVERIFY(scope->animation()->isRunning());
        const auto inScope = content->findChildren<AppSkeleton *>();
        QCOMPARE(inScope.size(), 5); // block, circle, three lines
        for (AppSkeleton *s : inScope) {
            QCOMPARE(s->drivingAnimation(), scope->animation());
            QVERIFY(!s->ownsAnimation());
        }
        QVERIFY(outside->ownsAnimation());
        QVERIFY(outside->drivingAnimation()->isRunning());
        QCOMPARE(a->borderRadius(), 16.0);

        // Removing the scope stops its animation; a placeholder moved out of it starts its own.
        a->setParent(&window);
        a->show();
        QVERIFY(a->ownsAnimation());
        scope->hide();
        QVERIFY(!scope->animation()->isRunning());
    }

    // A placeholder that comes and goes at once (a card's history strip whose history is
    // already known) just as another animation ends leaves Qt's animation timer asleep: with
    // a Qt animation per placeholder, Qt 6.4 kept that timer waking the console 60 times a
    // second with nothing to run.
    void placeholdersLeaveTheAnimationTimerAsleep()
    {
        FrameFixture f;
        AppMotion::setAnimationsEnabled(true);
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        struct DriverTicks : QObject {
            int ticks = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Timer
                    && qstrcmp(watched->metaObject()->className(), "QDefaultAnimationDriver") == 0)
                    ++ticks;
                return false;
            }
        } driver;
        qApp->installEventFilter(&driver);

        // A short animation of the page (a chip's count, say); as it ends, a placeholder shows
        // and is taken away again before the event loop comes round.
        auto *countFade = new QVariantAnimation(&window);
        countFade->setDuration(30);
        countFade->setStartValue(0.0);
        countFade->setEndValue(1.0);
        connect(countFade, &QAbstractAnimation::finished, &window, [&window] {
            auto *placeholder = new AppSkeleton(70, 14, AppSkeleton::Shape::rectangle, 7, &window);
            QMetaObject::invokeMethod(
                &window, [placeholder] { delete placeholder; }, Qt::QueuedConnection);
            placeholder->show();
        });
        countFade->start();
        QTRY_COMPARE(countFade->state(), QAbstractAnimation::Stopped);
        QTest::qWait(100);
        driver.ticks = 0;
        QTest::qWait(300);
        qApp->removeEventFilter(&driver);
        QCOMPARE(driver.ticks, 0);
    }

    void shimmerBandFollowsTheValue()
    {
        const QRectF box(0, 0, 200, 20);
        const auto start = AppShimmerAnimation::gradient(box, 0.0);
        QCOMPARE(start.start(), QPointF(100, 8)); // (-1 - t) with t = -1 → the centre
        QCOMPARE(start.finalStop(), QPointF(100, 12));
        const auto end = AppShimmerAnimation::gradient(box, 1.0);
        QCOMPARE(end.start(), QPointF(-100, 8));
        QCOMPARE(end.finalStop(), QPointF(300, 12));
        QCOMPARE(end.stops().at(2).second, QColor(Qt::white));
    }
};

KORVELIN_TEST(SkeletonTest)
#include "skeleton_test.moc"
