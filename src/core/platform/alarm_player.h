#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// A sound that could not be loaded or played (no audio device, missing asset).
class APP_EXPORT AlarmPlayError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Plays one packaged sound asset (a path inside the application's resources, such as
// "ringtone/ring1.wav"). Players are made through create(), so tests can swap the factory.
class APP_EXPORT AlarmPlayer
{
public:
    using Factory = std::function<std::unique_ptr<AlarmPlayer>(const QString &playerId)>;

    virtual ~AlarmPlayer();

    // A new player; `playerId` names it in diagnostics.
    static std::unique_ptr<AlarmPlayer> create(const QString &playerId);
    // Replaces the factory; an empty function restores the QSoundEffect player.
    static void setFactory(Factory factory);

    // Repeat until stopped (true) or play once.
    virtual QCoro::Task<void> setLooping(bool looping) = 0;
    // 0.0 to 1.0.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // Loads the asset and starts it; throws AlarmPlayError when it cannot be played.
    virtual QCoro::Task<void> play(QString asset) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Gives up the sound and its device.
    virtual QCoro::Task<void> release() = 0;
};

// What fake players did, shared by every player the fake factory makes.
struct APP_EXPORT FakeAlarmLog {
    // "create:<id>", "loop:1", "volume:1", "play:<asset>", "stop", "release", in call order.
    QList<QString> calls;
    // Players now between a successful play and the next stop.
    int playing = 0;
    bool failPlay = false;
    bool failStop = false;
};

// A player that only writes to its log (CI has no audio device).
class APP_EXPORT FakeAlarmPlayer : public AlarmPlayer
{
public:
    FakeAlarmPlayer(std::shared_ptr<FakeAlarmLog> log, const QString &playerId);

    // A factory making fake players that share `log`.
    static Factory factory(std::shared_ptr<FakeAlarmLog> log);

    QCoro::Task<void> setLooping(bool looping) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> play(QString asset) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> release() override;

private:
    std::shared_ptr<FakeAlarmLog> m_log;
    bool m_playing = false;
};
