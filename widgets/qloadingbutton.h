#pragma once

#include "qbutton.h"

#include <memory>

#include <QMovie>

// A QButton that can play an animated icon (a GIF) while a long operation runs.
class QLoadingButton : public QButton
{
    Q_OBJECT

public:
    // The same arguments and defaults as QButton.
    using QButton::QButton;
    ~QLoadingButton() override;

    // Sets the animation to the image at path on the first call (later calls
    // keep the first animation), then stops it. On screens of a higher device
    // pixel ratio it plays the @2x or @3x file beside path, if any. The image
    // is opened when the animation is first started or asked for: a window
    // holds many of these buttons, and most never play.
    void setAnimation(const QString &path);

    // The animation, or null before setAnimation.
    QMovie *animation() const;

public slots:
    void start();
    void stop();
    void onFrameChanged(int frameNumber);

private:
    // Plays a finished animation again, while the button is meant to play.
    void restartAfterFinish();

    QString animationPath;
    mutable std::unique_ptr<QMovie> movie;
    // Between start() and stop().
    bool playing = false;
};
