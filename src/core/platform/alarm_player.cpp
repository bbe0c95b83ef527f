/*
 * Plays alarm sounds through QSoundEffect behind an interface of coroutines, and offers a
 * recording fake in its place. Creation goes through one function that asks a replaceable,
 * program-wide factory first. Starting a sound may wait for it to load, and the player can be
 * released during that wait, so the effect is held by a guarded pointer and tested again
 * afterwards.
 */
#include "platform/alarm_player.h"

#include <QAudioDevice>
#include <QCoroSignal>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <chrono>

namespace {

// How long a packaged WAV may take to load before the alarm counts it as unplayable.
constexpr std::chrono::seconds kLoadLimit{5};

// QSoundEffect under the player interface. The effect loops forever when asked to loop.
class SoundEffectPlayer : public AlarmPlayer
{
public:
    explicit SoundEffectPlayer(const QString &playerId)
        : m_effect(new QSoundEffect())
    {
        m_effect->setObjectName(playerId);
    }
    // Deletion is deferred to the event loop, so the effect is not destroyed in the middle of one
    // of its own signals.
    ~SoundEffectPlayer() override
    {
        if (m_effect)
            m_effect->deleteLater();
    }

    QCoro::Task<void> setLooping(bool looping) override
    {
        effect().setLoopCount(looping ? QSoundEffect::Infinite : 1);
        co_return;
    }

    QCoro::Task<void> setVolume(double volume) override
    {
        // Clamped to 0 to 1: a volume of 1.4 plays at 1.
        effect().setVolume(float(qBound(0.0, volume, 1.0)));
        co_return;
    }

    QCoro::Task<void> play(QString asset) override
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            throw AlarmPlayError("No audio output device.");
        // A local guarded pointer, because this player may be gone when the wait below ends; from
        // here on the code touches only locals, not members. The asset is passed by value for the
        // same reason.
        QPointer<QSoundEffect> effect(&this->effect());
        const QUrl source(QStringLiteral("qrc:/") + asset);
        // Setting the source only when it differs lets a repeated alarm reuse the loaded sound.
        if (effect->source() != source)
            effect->setSource(source);
        // Each pass waits for one status change, and the time limit applies to each wait. The
        // pointer is tested first because the effect can vanish meanwhile.
        while (effect && effect->status() == QSoundEffect::Loading) {
            const auto changed = co_await qCoro(effect.data(), &QSoundEffect::statusChanged, kLoadLimit);
            if (!changed)
                throw AlarmPlayError("The alarm sound did not load in time.");
        }
        if (!effect)
            throw AlarmPlayError("The alarm player was released.");
        if (effect->status() != QSoundEffect::Ready)
            throw AlarmPlayError("The alarm sound could not be loaded: " + asset.toStdString());
        effect->play();
    }

    QCoro::Task<void> stop() override
    {
        // Stopping after a release does nothing, whereas setting the volume or looping then
        // throws.
        if (m_effect)
            m_effect->stop();
        co_return;
    }

    QCoro::Task<void> release() override
    {
        if (m_effect) {
            m_effect->stop();
            m_effect->deleteLater();
            // Cleared at once, since the deferred deletion leaves the object alive for a while; a
            // second release finds nothing to do.
            m_effect = nullptr;
        }
        co_return;
    }

private:
    QSoundEffect &effect()
    {
        if (!m_effect)
            throw AlarmPlayError("The alarm player was released.");
        return *m_effect;
    }

    QPointer<QSoundEffect> m_effect;
};

AlarmPlayer::Factory &factoryOverride()
{
    // Shared by the whole program and empty until setFactory fills it; an empty factory selects
    // the real player.
    static AlarmPlayer::Factory factory;
    return factory;
}

} // namespace

AlarmPlayer::~AlarmPlayer() = default;

std::unique_ptr<AlarmPlayer> AlarmPlayer::create(const QString &playerId)
{
    if (const Factory &factory = factoryOverride())
        return factory(playerId);
    return std::make_unique<SoundEffectPlayer>(playerId);
}

void AlarmPlayer::setFactory(Factory factory)
{
    // Affects players created from now on. Passing an empty factory brings the real player back.
    factoryOverride() = std::move(factory);
}

// ---- FakeAlarmPlayer ----------------------------------------------------------------------

FakeAlarmPlayer::FakeAlarmPlayer(std::shared_ptr<FakeAlarmLog> log, const QString &playerId)
    : m_log(std::move(log))
{
    m_log->calls.append(QStringLiteral("create:") + playerId);
}

AlarmPlayer::Factory FakeAlarmPlayer::factory(std::shared_ptr<FakeAlarmLog> log)
{
    // The lambda holds its own share of the log, so the log lives as long as the factory does.
    return [log](const QString &playerId) -> std::unique_ptr<AlarmPlayer> {
        return std::make_unique<FakeAlarmPlayer>(log, playerId);
    };
}

QCoro::Task<void> FakeAlarmPlayer::setLooping(bool looping)
{
    m_log->calls.append(QStringLiteral("loop:%1").arg(looping ? 1 : 0));
    co_return;
}

QCoro::Task<void> FakeAlarmPlayer::setVolume(double volume)
{
    m_log->calls.append(QStringLiteral("volume:%1").arg(volume));
    co_return;
}

QCoro::Task<void> FakeAlarmPlayer::play(QString asset)
{
    // Recorded before the failure check, so a failed attempt shows up in the log too.
    m_log->calls.append(QStringLiteral("play:") + asset);
    if (m_log->failPlay)
        throw AlarmPlayError("No audio output device.");
    // Counts each player once: two plays in a row raise the count by 1, not 2.
    if (!m_playing) {
        m_playing = true;
        ++m_log->playing;
    }
    co_return;
}

QCoro::Task<void> FakeAlarmPlayer::stop()
{
    m_log->calls.append(QStringLiteral("stop"));
    // A failed stop leaves the player counted as playing.
    if (m_log->failStop)
        throw AlarmPlayError("The player could not stop.");
    if (m_playing) {
        m_playing = false;
        --m_log->playing;
    }
    co_return;
}

QCoro::Task<void> FakeAlarmPlayer::release()
{
    // Only records the call; the count of playing players is lowered by stop alone.
    m_log->calls.append(QStringLiteral("release"));
    co_return;
}
