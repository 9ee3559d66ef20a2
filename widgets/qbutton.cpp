/*
 * Builds each QButton's style sheet from one shared template. The per-state lists are first
 * completed to four entries, then all seventeen values go into the template in a single arg()
 * call. The constructor applies the result and keeps it for builtStyle(). A click is passed on as
 * onClicked(), and a release of the pointer gives up focus.
 */
#include "qbutton.h"

#include "styles.h"
#include "ui_QButton.h"

// Built on the first call only and returned by reference after that; the checked background is
// fixed in the template and takes no argument.
const QString &buttonStyleTemplate()
{
    static const QString tpl =
        QStringLiteral("QPushButton{background-color: %0; font-weight: bold; font-size: 1em; "
                       "outline: 0; color: %4; border-radius: %9; margin: %13; padding: %14; "
                       "min-width: %15; min-height: %18;} "
                       "QPushButton:disabled{background-color: %1; color: %5; border-radius: %10;} "
                       "QPushButton:hover{background-color: %2; color: %6; border-radius: %11;} "
                       "QPushButton:focus{background-color: %3; color: %7; border: 1px solid %8; "
                       "border-radius: %12;} "
                       "QPushButton:checked{background-color: #8e9297;} ") +
        toolTipStyle();
    return tpl;
}

QStringList completeStateList(const QList<QString> &values)
{
    // Example: {"#111", "#222"} gives {"#111", "#222", "#222", "#222"}, and a list of six keeps
    // only its first four.
    QStringList out = values.mid(0, 4);
    const QString last = out.isEmpty() ? QString() : out.constLast();
    while (out.size() < 4)
        out.append(last);
    return out;
}

QString fillButtonStyle(const QList<QString> &backgrounds, const QList<QString> &textColours,
                        const QList<QString> &radii, const QString &focusBorder,
                        const QString &margin, const QString &padding, const QString &minWidth,
                        const QString &minHeight)
{
    // The template's order differs from the lists' order: %0 takes the normal entry bg[1] and %1
    // the disabled entry bg[0]. So backgrounds {"#888", "#3ba55d"} make normal, hover and focus
    // #3ba55d and disabled #888. %18 takes minHeight, the last argument, because %16 and %17 are
    // absent.
    const QStringList bg = completeStateList(backgrounds);
    const QStringList fg = completeStateList(textColours);
    const QStringList r = completeStateList(radii);
    // One value per placeholder, lowest placeholder number first.
    return buttonStyleTemplate().arg(bg[1], bg[0], bg[2], bg[3], fg[1], fg[0], fg[2], fg[3],
                                     focusBorder, r[1], r[0], r[2], r[3], margin, padding, minWidth,
                                     minHeight);
}

QButton::QButton(const QList<QString> &backgrounds, const QList<QString> &textColours,
                 const QList<QString> &radii, const QString &focusBorder, const QString &margin,
                 const QString &padding, const QString &minWidth, const QString &minHeight)
    : QPushButton(nullptr), ui(std::make_unique<Ui::QButton>())
{
    ui->setupUi(this);
    stateBackgrounds = backgrounds;
    stateTextColours = textColours;
    stateRadii = radii;
    focusBorderColour = focusBorder;
    marginValue = margin;
    paddingValue = padding;
    minWidthValue = minWidth;
    minHeightValue = minHeight;
    setCursor(Qt::PointingHandCursor);
    style = fillButtonStyle(stateBackgrounds, stateTextColours, stateRadii, focusBorderColour,
                            marginValue, paddingValue, minWidthValue, minHeightValue);
    setStyleSheet(style);
}

// Out of line: the form class is complete only here.
QButton::~QButton() = default;

void QButton::on_QButton_clicked()
{
    emit onClicked();
}

// Giving up focus after a pointer release keeps the :focus colours and border for keyboard focus;
// without it a clicked button would keep its focus look.
void QButton::on_QButton_released()
{
    clearFocus();
}
