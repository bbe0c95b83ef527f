#include "support/test_registry.h"
#include "widgets/kit/kit_plain_edit.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The offer and campaign editors keep their drafts from onEdited: a text set from code must not
// come back as an edit, and typing past the limit must leave (and report) the cut text.
class KitPlainEditTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typingPastTheLimitIsCutAndReported();
    void textSetFromCodeIsNotReported();
};

void KitPlainEditTest::typingPastTheLimitIsCutAndReported()
{
    KitPlainEdit edit;
    edit.maxLength = 5;
    QStringList reported;
    edit.onEdited = [&reported](const QString &text) { reported.append(text); };
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTest::keyClicks(&edit, u"abcdefg"_s);
    QCOMPARE(edit.toPlainText(), u"abcde"_s);
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last(), u"abcde"_s);
    for (const QString &text : std::as_const(reported))
        QVERIFY2(text.size() <= 5, qPrintable(text));
    QCOMPARE(edit.textCursor().position(), 5);
}

void KitPlainEditTest::textSetFromCodeIsNotReported()
{
    KitPlainEdit edit;
    int reports = 0;
    edit.onEdited = [&reports](const QString &) { ++reports; };
    edit.applying = true;
    edit.setPlainText(u"from the server"_s);
    edit.applying = false;
    QCOMPARE(reports, 0);
    edit.insertPlainText(u"!"_s);
    QCOMPARE(reports, 1);
}

KORVELIN_TEST(KitPlainEditTest)
#include "kit_plain_edit_test.moc"
