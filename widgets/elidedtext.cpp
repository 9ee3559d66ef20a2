/*
 * Keeps text from other programs plain and bounded on screen. Free functions do the text work:
 * cutText caps the length without splitting a surrogate pair, elidedLine flattens and elides to a
 * pixel width after cutting, and plainToolTip escapes the text inside a paragraph that keeps
 * blanks. Widget helpers are QObject children of the widget they serve, found again by object name
 * so each is attached at most once, and work as event filters: one shows tooltips literally, one
 * re-elides button text on resize, font or style change, one caps a window's size to its screen.
 * ElidedLabel keeps the whole text and elides only when painting.
 */
#include "elidedtext.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QWindow>

namespace {

constexpr QChar Ellipsis(0x2026);
constexpr QChar ZeroWidthSpace(0x200b);

// C0 controls (tab and newline included), DEL and the Unicode line and paragraph separators.
bool breaksLine(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

QString singleLine(QString text)
{
    for (QChar &c : text) {
        if (breaksLine(c))
            c = QLatin1Char(' ');
    }
    return text;
}

// Lets a tooltip wrap inside runs of characters without blanks.
QString breakLongRuns(const QString &text)
{
    QString out;
    // At most one zero-width space per ToolTipRunLength characters is added: 1000 characters
    // reserve 1025.
    out.reserve(text.size() + text.size() / ElidedText::ToolTipRunLength);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out.append(c);
        // `run` counts characters since the last blank; after 40 in a row a break is added, but
        // not after a high surrogate (the pair would split; the next check follows its low half)
        // nor before a blank or the end. A 100-character word gets breaks after its 40th and 80th
        // characters.
        run = c.isSpace() ? 0 : run + 1;
        if (run >= ElidedText::ToolTipRunLength && !c.isHighSurrogate() && i + 1 < text.size() &&
            !text.at(i + 1).isSpace()) {
            out.append(ZeroWidthSpace);
            run = 0;
        }
    }
    return out;
}

void showPlainToolTip(QHelpEvent *event, QWidget *widget)
{
    const QString tip = widget->toolTip();
    // Hides any tooltip still on screen rather than leaving a stale one.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(tip), widget, QRect(),
                       widget->toolTipDuration());
}

// Shows a widget's tooltip as plain text and keeps its accessible
// description equal to it.
class PlainToolTipFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // Consuming the event keeps Qt's own tooltip from showing the text, which could read it as
        // rich text.
        if (event->type() == QEvent::ToolTip) {
            showPlainToolTip(static_cast<QHelpEvent *>(event), widget);
            return true;
        }
        // Returning false lets the widget still handle the change itself.
        if (event->type() == QEvent::ToolTipChange)
            widget->setAccessibleDescription(widget->toolTip());
        return false;
    }
};

// Elides a button's text to the button's width, again on every resize.
class ButtonElider : public QObject
{
public:
    // Parented to the button, so it is deleted with it.
    explicit ButtonElider(QAbstractButton *elided) : QObject(elided), button(elided) {}

    void setText(const QString &text)
    {
        full = text;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only these events change the room for the text or its width in pixels.
        if (watched == button &&
            (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
             event->type() == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        // The style's content rectangle, not the whole button, is where the text is drawn.
        const int width =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const QString shown = elidedLine(full, button->fontMetrics(), width);
        // Comparing first avoids setting text and tooltip again when nothing changed.
        if (button->text() != shown)
            button->setText(shown);
        // Tooltip only when elided; empty otherwise.
        const QString tip = shown == full ? QString() : full;
        if (button->toolTip() != tip)
            button->setToolTip(tip);
        button->setAccessibleDescription(full);
    }

    QAbstractButton *button;
    QString full;
};

// Sets a window's maximum size to the available area of its screen.
class ScreenBound : public QObject
{
public:
    // Applied at once so a window not yet shown is capped too.
    explicit ScreenBound(QWidget *bound) : QObject(bound), window(bound) { apply(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Show) {
            QWindow *handle = window->windowHandle();
            // The native window exists only once created, so the screen signal is connected at
            // Show; remembering the handle avoids connecting twice on later shows, and the
            // QPointer clears if the handle is destroyed so a new one gets connected.
            if (handle && handle != watchedHandle) {
                watchedHandle = handle;
                connect(handle, &QWindow::screenChanged, this, [this] { apply(); });
            }
            apply();
        }
        return false;
    }

    void apply()
    {
        // No screen means the maximum size is left as it is.
        if (const QScreen *screen = window->screen())
            window->setMaximumSize(screen->availableGeometry().size());
    }

private:
    QWidget *window;
    QPointer<QWindow> watchedHandle;
};

} // namespace

QString cutText(const QString &text, qsizetype maxCharacters)
{
    // Fits: returned unchanged, without an ellipsis. Otherwise "abcdef" with 4 becomes "abcd…"; if
    // the 4th unit were a high surrogate, "abc…". A negative limit leaves just the ellipsis.
    if (text.size() <= maxCharacters)
        return text;
    qsizetype keep = qMax<qsizetype>(0, maxCharacters);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + Ellipsis;
}

QString elidedLine(const QString &text, const QFontMetrics &metrics, int width)
{
    // Zero or negative width shows nothing.
    if (width <= 0)
        return QString();
    // Every character that takes room takes at least a pixel: a line of
    // `width` pixels never shows more than `width` of them.
    const QString head = singleLine(cutText(text, width + 1));
    // singleLine runs on the cut head only, so the scan stays short too.
    return metrics.elidedText(head, Qt::ElideRight, width);
}

QString elideLongWords(const QString &text, const QFontMetrics &metrics, int width,
                       qsizetype maxCharacters)
{
    const QString capped = cutText(text, maxCharacters);
    QString out;
    out.reserve(capped.size());
    qsizetype i = 0;
    // Alternates a run of non-blanks with the blanks after it; blanks are copied unchanged, so
    // wrapping points stay.
    while (i < capped.size()) {
        qsizetype end = i;
        while (end < capped.size() && !capped.at(end).isSpace())
            ++end;
        if (end > i) {
            const QString word = capped.mid(i, end - i);
            // qMax keeps a zero width from asking elidedText for no room at all.
            out += metrics.horizontalAdvance(word) > width
                       ? metrics.elidedText(word, Qt::ElideMiddle, qMax(width, 1))
                       : word;
        }
        qsizetype blanks = end;
        while (blanks < capped.size() && capped.at(blanks).isSpace())
            ++blanks;
        out += QStringView(capped).mid(end, blanks - end);
        i = blanks;
    }
    return out;
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Cutting comes before escaping, so entities such as &lt; do not count toward the limit.
    const QString shown = breakLongRuns(cutText(text, ElidedText::MaxToolTipCharacters));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void showToolTipsAsPlainText(QWidget *widget)
{
    static const QString name = QStringLiteral("plainToolTipFilter");
    // An existing filter makes the call do nothing.
    if (widget->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new PlainToolTipFilter(widget);
    filter->setObjectName(name);
    widget->installEventFilter(filter);
    widget->setAccessibleDescription(widget->toolTip());
}

void setElidedText(QAbstractButton *button, const QString &text)
{
    static const QString name = QStringLiteral("buttonElider");
    // Found by name: the helper classes carry no meta-object of their own.
    auto *elider =
        static_cast<ButtonElider *>(button->findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
    // The size policy and tooltip filter are set only when the elider is first made; later calls
    // only replace the text.
    if (!elider) {
        elider = new ButtonElider(button);
        elider->setObjectName(name);
        button->installEventFilter(elider);
        QSizePolicy policy = button->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        button->setSizePolicy(policy);
        // The elider's tooltip holds the full text, which must show literally.
        showToolTipsAsPlainText(button);
    }
    elider->setText(text);
}

void keepWithinScreen(QWidget *window)
{
    static const QString name = QStringLiteral("screenBound");
    if (window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *bound = new ScreenBound(window);
    bound->setObjectName(name);
    window->installEventFilter(bound);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Plain text is set before the text itself, so it is never parsed as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    setAccessibleDescription(text);
    updateToolTip();
}

int ElidedLabel::textWidth() const
{
    // The same area paintEvent draws in: contents less the label margin on each side.
    return contentsRect().width() - 2 * margin();
}

QString ElidedLabel::shownText() const
{
    return elidedLine(text(), fontMetrics(), textWidth());
}

bool ElidedLabel::isElided() const
{
    return shownText() != text();
}

void ElidedLabel::setMaximumHintWidth(int width)
{
    hintWidth = width;
    updateGeometry();
}

QSize ElidedLabel::extra() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + 2 * margin(),
            margins.top() + margins.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const
{
    // Polishing first makes fontMetrics reflect any style-sheet font.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // Only what the widest hint can show is measured.
    const int width =
        metrics.horizontalAdvance(singleLine(cutText(text(), qMax(hintWidth, 0) + 1)));
    return QSize(qMin(width, hintWidth), metrics.height()) + extra();
}

QSize ElidedLabel::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // An empty label may shrink to no width.
    const int width = text().isEmpty() ? 0 : metrics.horizontalAdvance(Ellipsis);
    return QSize(width, metrics.height()) + extra();
}

bool ElidedLabel::event(QEvent *event)
{
    // Handled before QLabel so the tooltip shows as plain text.
    if (event->type() == QEvent::ToolTip) {
        showPlainToolTip(static_cast<QHelpEvent *>(event), this);
        return true;
    }
    // A new font or style can change whether the text fits; width changes come through
    // resizeEvent.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = elidedLine(text(), fontMetrics(), area.width());
    // Direction follows the shown text itself, while visualAlignment maps leading and trailing
    // alignment by the layout direction.
    const int direction =
        shown.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    const int flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt()) |
        direction;
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    // Tooltip only when the text does not fit; setting only on change avoids needless
    // tooltip-change events.
    const QString tip = isElided() ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
