#include "messagedialogs.h"

#include "elidedtext.h"
#include "hidpi.h"
#include "palette.h"
#include "qbutton.h"
#include "styles.h"
#include "windowtext.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace MessageDialogs {

namespace {

QList<bool> &nextAnswers()
{
    static QList<bool> answers;
    return answers;
}

QButton *dialogButton(const QString &text, const QString &objectName)
{
    auto *b =
        new QButton({Palette::Accent, Palette::Window, Palette::Hover, Palette::Tree},
                    {Palette::Disabled, Palette::LightText}, {QStringLiteral("6px")},
                    QStringLiteral("transparent"), QStringLiteral("0px"),
                    QStringLiteral("8px 16px"), QStringLiteral("64px"), QStringLiteral("18px"));
    b->setText(text);
    b->setObjectName(objectName);
    return b;
}

// Widest a word of a dialog's text may be: half the screen.
int widestWord(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen ? screen->availableGeometry().width() / 2 : 640;
}

// Shows `text` on a word-wrapped label as plain text: at most
// MaxDialogCharacters of it, with words too wide for the screen elided; the
// whole text then goes into the tooltip. The accessible description is
// always the whole text.
void showFitted(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->ensurePolished(); // the style sheet's font
    const QString shown = elideLongWords(text, label->fontMetrics(), widestWord(label));
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    showToolTipsAsPlainText(label);
    label->setAccessibleDescription(text);
}

// The frame shared by both kinds: the dialog, its icon, title and text. The
// buttons go into the returned row.
QHBoxLayout *buildFrame(QDialog *dialog, int kind, const QString &title, const QString &text)
{
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget(dialog);
    frame->setObjectName(QStringLiteral("dialog_widget"));
    frame->setStyleSheet(QStringLiteral("QWidget#dialog_widget{background-color: #36393f; "
                                        "border-radius: 8px; border: 1px solid #202225;}"));
    outer->addWidget(frame);

    auto *column = new QVBoxLayout(frame);
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    const QString icon = iconPath(kind);
    if (!icon.isEmpty()) {
        auto *iconLabel = new QLabel(frame);
        iconLabel->setObjectName(QStringLiteral("icon"));
        iconLabel->setPixmap(HiDpi::pixmap(icon));
        iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        iconLabel->setStyleSheet(QStringLiteral("padding: 4px 0px 4px 4px"));
        top->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new QLabel(frame);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignLeft);
    titleLabel->setStyleSheet(QStringLiteral(
        "color: #ecf2f5; font-size: 1.2em; margin-bottom: 8px; padding: 4px 8px 0px 0px; "
        "background-color: #292b2f; padding: 8px; border-top-left-radius: 8px; "
        "border-top-right-radius: 8px;"));
    auto *textLabel = new QLabel(frame);
    textLabel->setObjectName(QStringLiteral("text"));
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignLeft);
    textLabel->setStyleSheet(
        QStringLiteral("color: #ecf2f5; font-size: 1.2em; padding: 0px 8px 4px 2px;"));
    // Texts can carry what a child or a file said: never read as markup, and
    // never wider than the screen.
    for (QLabel *label : {titleLabel, textLabel})
        showFitted(label, label == titleLabel ? title : text);
    texts->addWidget(titleLabel);
    texts->addWidget(textLabel);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    buttons->addStretch();
    column->addLayout(buttons);
    return buttons;
}

void finishAndShow(QDialog *dialog, QButton *defaultButton, QButton *otherButton)
{
    dialog->setStyleSheet(QStringLiteral("QDialog{padding: 12px;}"));
    // Not modal: it would block every other window of the program, the tray
    // icon's menu with them. The dialog never waits for its answer anyway.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    keepWithinScreen(dialog);
    dialog->show();

    if (!nextAnswers().isEmpty()) {
        const bool yes = nextAnswers().takeFirst();
        QButton *target = yes || !otherButton ? defaultButton : otherButton;
        QMetaObject::invokeMethod(target, &QAbstractButton::click, Qt::QueuedConnection);
    }
}

// Closes and deletes the dialog once its button's signal has returned.
void dismiss(QDialog *dialog)
{
    dialog->hide();
    dialog->deleteLater();
}

} // namespace

QString iconPath(int kind)
{
    switch (kind) {
    case Error:
        return QStringLiteral(":/images/error.png");
    case Information:
        return QStringLiteral(":/images/info.png");
    case Warning:
        return QStringLiteral(":/images/warning.png");
    default:
        return QString();
    }
}

QDialog *showMessage(int kind, const QString &title, const QString &text,
                     std::function<void()> closed)
{
    auto *dialog = new QDialog(nullptr);
    QHBoxLayout *row = buildFrame(dialog, kind, title, text);
    QButton *ok = dialogButton(WindowText::tr("OK"), QStringLiteral("ok"));
    row->addWidget(ok);
    row->addStretch();

    auto answer = [dialog, closed = std::move(closed)] {
        if (dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        if (closed)
            closed();
        dismiss(dialog);
    };
    QObject::connect(ok, &QButton::onClicked, dialog, answer);
    // Escape and the window manager's close answer it too.
    QObject::connect(dialog, &QDialog::rejected, dialog, answer);
    finishAndShow(dialog, ok, nullptr);
    return dialog;
}

QDialog *showQuestion(int kind, const QString &title, const QString &text,
                      std::function<void(bool)> answered)
{
    auto *dialog = new QDialog(nullptr);
    QHBoxLayout *row = buildFrame(dialog, kind, title, text);
    QButton *yes = dialogButton(WindowText::tr("Yes"), QStringLiteral("yes"));
    QButton *no = dialogButton(WindowText::tr("No"), QStringLiteral("no"));
    row->addWidget(yes);
    row->addWidget(no);
    row->addStretch();

    auto answer = [dialog, answered](bool value) {
        // Once only, even if both buttons are clicked before it goes away.
        if (dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        if (answered)
            answered(value);
        dismiss(dialog);
    };
    QObject::connect(yes, &QButton::onClicked, dialog, [answer] { answer(true); });
    QObject::connect(no, &QButton::onClicked, dialog, [answer] { answer(false); });
    // Escape and the window manager's close say "No".
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer(false); });
    finishAndShow(dialog, yes, no);
    return dialog;
}

QButton *button(QDialog *dialog, const QString &name)
{
    return dialog ? dialog->findChild<QButton *>(name) : nullptr;
}

void setNextAnswer(bool yes)
{
    nextAnswers().append(yes);
}

void clearNextAnswers()
{
    nextAnswers().clear();
}

} // namespace MessageDialogs
