#include "support/test_registry.h"

#include "platform/diagnostic_log.h"
#include "utils/async/detached.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QtMessageHandler g_testHandler = nullptr;

// What the console's own handler does first, then QTest's as usual.
void forwardToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DiagnosticLog::instance().write(type, context.category, message);
    if (g_testHandler)
        g_testHandler(type, context, message);
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QCoro::Task<void> failingTask(QString message)
{
    throw std::runtime_error(message.toStdString());
    co_return;
}

} // namespace

// The diagnostic log: failures reach the file under their category, secrets never do, and the
// file rotates instead of growing.
class DiagnosticLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(DiagnosticLog::instance().open(m_dir.path()));
        g_testHandler = qInstallMessageHandler(forwardToLog);
    }
    void cleanup()
    {
        qInstallMessageHandler(g_testHandler);
        DiagnosticLog::instance().close();
        QDir(m_dir.path()).removeRecursively();
    }

    void secretsNeverReachTheFile_data();
    void secretsNeverReachTheFile();
    void levelsAndCategories();
    void detachedFailureIsLogged();
    void rotatesKeepingThreeFiles();

private:
    QTemporaryDir m_dir;
};

void DiagnosticLogTest::secretsNeverReachTheFile_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("secret");
    QTest::newRow("bearer") << u"[401] GET /api/v1/orders with Authorization: Bearer opaque-4b1d9c"_s
                            << u"opaque-4b1d9c"_s;
    QTest::newRow("signed token") << u"stale eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhbW5hIn0.c2lnbmF0dXJlLXZhbHVl"_s
                                  << u"eyJzdWIiOiJhbW5hIn0"_s;
    QTest::newRow("password in JSON") << uR"(login body {"username":"amna","password":"hunter2!"})"_s
                                      << u"hunter2!"_s;
    QTest::newRow("password field") << u"retry with password = 's3cret pass'"_s << u"s3cret"_s;
    QTest::newRow("otp") << u"reset confirm failed: otp=482913, username=amna"_s << u"482913"_s;
    QTest::newRow("refresh token") << uR"({"refreshToken": "r-7f3a9e"})"_s << u"r-7f3a9e"_s;
    QTest::newRow("code in an address") << u"open https://id.example/reset?code=991122&u=amna failed"_s
                                        << u"991122"_s;
}

void DiagnosticLogTest::secretsNeverReachTheFile()
{
    QFETCH(QString, message);
    QFETCH(QString, secret);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    qCWarning(lcSession).noquote() << message;
    const QByteArray text = fileText(DiagnosticLog::instance().filePath());
    QVERIFY2(text.contains(" warning korvelin.session: "), text.constData());
    QVERIFY2(!text.contains(secret.toUtf8()), text.constData());
}

void DiagnosticLogTest::levelsAndCategories()
{
    qCDebug(lcBoard) << "debug line";
    qCInfo(lcBoard) << "board info line";
    QLoggingCategory other("qt.other");
    qCInfo(other) << "foreign info line";
    QTest::ignoreMessage(QtWarningMsg, "plain warning line");
    qWarning("plain warning line");
    const QByteArray text = fileText(DiagnosticLog::instance().filePath());
    QVERIFY(!text.contains("debug line"));
    QVERIFY(text.contains(" info korvelin.board: board info line"));
    QVERIFY(!text.contains("foreign info line"));
    QVERIFY(text.contains(" warning default: plain warning line"));
}

void DiagnosticLogTest::detachedFailureIsLogged()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^board refresh failed: "_s));
    runDetached(failingTask(u"refresh with Bearer abc.def"_s), "board refresh");
    const QByteArray text = fileText(DiagnosticLog::instance().filePath());
    QVERIFY2(text.contains("korvelin.tasks: board refresh failed: refresh with Bearer ***"), text.constData());
}

void DiagnosticLogTest::rotatesKeepingThreeFiles()
{
    const QString line(999, u'x');
    for (int i = 0; i < 3300; ++i)
        DiagnosticLog::instance().write(QtWarningMsg, "korvelin.board", line);
    const QDir dir(m_dir.path());
    const QString log = DiagnosticLog::instance().filePath();
    QVERIFY(QFile::exists(log + u".1"_s));
    QVERIFY(QFile::exists(log + u".2"_s));
    QVERIFY(!QFile::exists(log + u".3"_s));
    for (const QString &name : dir.entryList(QDir::Files))
        QVERIFY2(QFileInfo(dir.filePath(name)).size() <= DiagnosticLog::rotateBytes, qPrintable(name));
    QVERIFY(QFileInfo(log).size() > 0);
}

KORVELIN_TEST(DiagnosticLogTest)
#include "diagnostic_log_test.moc"
