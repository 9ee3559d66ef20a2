#pragma once

#include "qbutton.h"

#include <memory>

class QMovie;

// A QButton that can play an animated icon (a GIF) while a long operation runs.
class QLoadingButton : public QButton
{
    Q_OBJECT

public:
    explicit QLoadingButton(const QList<QString> &backgrounds = {QStringLiteral("#fff")},
                            const QList<QString> &textColours = {QStringLiteral("#fff")},
                            const QList<QString> &radii = {QStringLiteral("6px")},
                            const QString &focusBorder = QStringLiteral("transparent"),
                            const QString &margin = QStringLiteral("0px"),
                            const QString &padding = QStringLiteral("4px"),
                            const QString &minWidth = QStringLiteral("0px"),
                            const QString &minHeight = QStringLiteral("0px"));
    ~QLoadingButton() override;

    // Creates the animation from the image at path on the first call (later
    // calls keep the first animation), then stops it.
    void setAnimation(const QString &path);

    // The animation, or null before setAnimation.
    QMovie *animation() const { return movie.get(); }

public slots:
    void start();
    void stop();
    void onFrameChanged(int frameNumber);

private:
    std::unique_ptr<QMovie> movie;
};
