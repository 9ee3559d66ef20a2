// Text that other programs wrote (robot and workspace names, a child's
// prompt, what a file held) shown in the windows: always as plain text, never
// as markup, and never wider than the screen, however long it is.
#pragma once

#include <QLabel>
#include <QString>

class QAbstractButton;
class QFontMetrics;

namespace ElidedText {

// A tooltip shows at most this many characters of a text.
constexpr int MaxToolTipCharacters = 1000;
// A dialog shows at most this many characters of a text.
constexpr int MaxDialogCharacters = 2000;
// A tooltip may break a run of characters without blanks after this many.
constexpr int ToolTipRunLength = 40;

} // namespace ElidedText

// `text` cut to `maxCharacters`, ending in an ellipsis when cut; a surrogate
// pair is never split.
QString cutText(const QString &text, qsizetype maxCharacters);

// `text` on one line (line breaks and other control characters become
// blanks), elided at the end to fit `width` pixels. Only as much of the text
// as a line of that width can hold is ever measured, so the cost does not
// grow with the text.
QString elidedLine(const QString &text, const QFontMetrics &metrics, int width);

// `text` cut to `maxCharacters`, with every run without blanks that is wider
// than `width` pixels elided in its middle: a word-wrapped label of that
// width then never needs more room than it has.
QString elideLongWords(const QString &text, const QFontMetrics &metrics, int width,
                       qsizetype maxCharacters = ElidedText::MaxDialogCharacters);

// A tooltip that shows `text` literally. Qt reads a tooltip as rich text when
// it looks like markup, so the text is escaped inside a paragraph that keeps
// its blanks and line breaks; long runs without blanks may break, and a text
// longer than MaxToolTipCharacters ends in an ellipsis. Empty for an empty
// text.
QString plainToolTip(const QString &text);

// Makes `widget` show its tooltip property as plain text (through
// plainToolTip) and mirror it into its accessible description.
void showToolTipsAsPlainText(QWidget *widget);

// Shows `text` on `button` elided to the button's width, again whenever the
// button is resized; the whole text goes into the tooltip (when elided) and
// the accessible description. The button's width then no longer follows its
// text: its horizontal size policy becomes Ignored.
void setElidedText(QAbstractButton *button, const QString &text);

// Keeps `window` from growing past the available area of its screen: its
// maximum size follows the screen it is on.
void keepWithinScreen(QWidget *window);

// A one-line label for text from elsewhere: plain text, drawn elided to the
// label's width. text() stays the whole text; the tooltip (when elided) and
// the accessible description carry it too. The size hint is that of the text
// but no wider than maximumHintWidth(), the minimum size hint that of an
// ellipsis, so a long text never widens the layout it is in.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // Hides QLabel::setText so that the tooltip and description follow.
    void setText(const QString &text);

    // The text as it is drawn at the label's present width.
    QString shownText() const;
    bool isElided() const;

    int maximumHintWidth() const { return hintWidth; }
    void setMaximumHintWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int textWidth() const;
    QSize extra() const;
    void updateToolTip();

    int hintWidth = 320;
};
