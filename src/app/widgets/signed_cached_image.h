#pragma once

#include "app_export.h"
#include "widgets/kit/kit_next_turn.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

// A menu, category or brand image from a storage link that may be signed. The image is kept in
// the menu image cache under a key that ignores the link's query (a re-signed link still finds
// its file) and changes with the image's version token (a new image is fetched once). While it
// loads the placeholder shows, and the error placeholder when there is no link or it fails.
class APP_EXPORT SignedCachedImage : public QWidget
{
    Q_OBJECT
public:
    enum class Fit { contain,
                     cover };
    enum class Phase { loading,
                       loaded,
                       failed };
    Q_ENUM(Phase)

    explicit SignedCachedImage(QWidget *parent = nullptr);
    ~SignedCachedImage() override;

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // The image's change time as text, from its record; may be empty.
    void setImageVersionToken(const QString &token);
    QString imageVersionToken() const { return m_versionToken; }
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    // The box the image is drawn in; with neither side given the widget takes its content's size.
    void setBoxSize(std::optional<double> width, std::optional<double> height);
    // Corner radius the whole is clipped to; none: square corners.
    void setBorderRadius(std::optional<double> radius);
    // Content shown while loading and on failure; the widget takes ownership. None: a grey fill.
    void setPlaceholder(QWidget *content);
    void setErrorPlaceholder(QWidget *content);
    // The pixel size the decoded image is kept at (for example 96 × 96 for 44 × 44 thumbnails).
    void setMemCacheSize(std::optional<int> width, std::optional<int> height);

    Phase phase() const { return m_phase; }
    QImage image() const { return m_image; }
    QWidget *placeholder() const { return m_placeholder; }
    QWidget *errorPlaceholder() const { return m_errorPlaceholder; }

    // The key the image is cached under: the link's identity without query or fragment, "||",
    // then the trimmed version token. Links without a scheme or host keep their query.
    static QString cacheKeyFor(const QString &url, const QString &imageVersionToken);

    QSize sizeHint() const override;

Q_SIGNALS:
    void phaseChanged(SignedCachedImage::Phase phase);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleLoad();
    void startLoad();
    void load(quint64 generation, QString key, QString requestUrl, QSize decodeSize);
    void setPhase(Phase phase);
    void applyFrame();
    void layoutContent();
    QSize decodeSize() const;

    QString m_url;
    QString m_versionToken;
    Fit m_fit = Fit::cover;
    std::optional<double> m_boxWidth;
    std::optional<double> m_boxHeight;
    std::optional<double> m_borderRadius;
    std::optional<int> m_memCacheWidth;
    std::optional<int> m_memCacheHeight;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorPlaceholder;
    Phase m_phase = Phase::loading;
    QImage m_image;
    quint64 m_generation = 0;
    KitNextTurn m_loadNext{this, [this] { startLoad(); }};
};
