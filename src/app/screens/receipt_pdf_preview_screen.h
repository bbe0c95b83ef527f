#pragma once

#include "app_export.h"
#include "models/receipt_pdf_document.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QSet>

#include <functional>

class AppHeaderBar;
class QBuffer;
class QPdfDocument;
class QScrollArea;
class ReceiptPreviewStrip;

// A title-bar action of the preview: a pill with icon and label, or in compact windows an
// icon alone with the label as its tooltip. Without an action it is disabled.
class APP_EXPORT ReceiptPreviewActionButton : public QPushButton
{
    Q_OBJECT
public:
    ReceiptPreviewActionButton(LineIcon icon, const QString &label, bool compact, std::function<void()> onPressed,
                               QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    void setOnPressed(std::function<void()> onPressed);
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon m_icon;
    QString m_label;
    bool m_compact;
    std::function<void()> m_onPressed;
};

// A receipt document as one continuous strip of paper, page by page of its preview PDF. Only
// the pages on screen and next to it are rasterised (at most four held); the others keep
// placeholders of their final size. Share saves a copy of the printable PDF; Print goes
// through ReceiptPrintService.
class APP_EXPORT ReceiptPdfPreviewScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr double rasterDpi = 144;
    static constexpr int compactBelowWidth = 620;

    ReceiptPdfPreviewScreen(QString title, ReceiptPdfDocument document, QString fileName, QWidget *parent = nullptr);
    ~ReceiptPdfPreviewScreen() override;

    const ReceiptPdfDocument &document() const { return m_document; }
    double scale() const { return m_scale; }
    const QList<double> &sectionTops() const { return m_sectionTops; }
    const QList<int> &wanted() const { return m_wanted; }
    QList<int> renderedPages() const;
    const QSet<int> &failedPages() const { return m_failed; }
    bool isRendering() const { return m_rendering; }
    bool isPrinting() const { return m_printing; }
    QScrollArea *scrollArea() const { return m_scroll; }

    QCoro::Task<void> shareReceipt();
    QCoro::Task<void> printReceipt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ReceiptPreviewStrip;

    void layoutStrip();
    void scheduleVisible();
    void checkVisible();
    void renderVisible();
    void renderNext();
    void retryPage(int page);
    void refreshActions();
    std::optional<QImage> rasterise(int page, QString *failure);

    ReceiptPdfDocument m_document;
    QString m_fileName;
    AppHeaderBar *m_bar = nullptr;
    ReceiptPreviewActionButton *m_printButton = nullptr;
    ReceiptPreviewActionButton *m_shareButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    ReceiptPreviewStrip *m_strip = nullptr;
    QBuffer *m_previewBuffer = nullptr;
    QPdfDocument *m_pdf = nullptr;

    QHash<int, QImage> m_images;
    QSet<int> m_failed;
    QList<int> m_wanted;
    QList<double> m_sectionTops{0.0};
    bool m_rendering = false;
    bool m_schedulePending = false;
    bool m_printing = false;
    bool m_closed = false;
    double m_scale = 1;
    double m_viewportHeight = 0;
};
