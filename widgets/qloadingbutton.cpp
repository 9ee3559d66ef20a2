#include "qloadingbutton.h"

#include "hidpi.h"

#include <QIcon>
#include <QMovie>

QLoadingButton::~QLoadingButton() = default;

void QLoadingButton::setAnimation(const QString &path)
{
    if (!movie) {
        // The frames of a file named @Nx come with ratio N, so the icon keeps
        // its size and gets the screen's pixels.
        movie = std::make_unique<QMovie>(HiDpi::imageFile(path));
        connect(movie.get(), &QMovie::frameChanged, this, &QLoadingButton::onFrameChanged);
        // An animation that plays a limited number of times starts over when
        // it ends. Queued, from the event loop: a movie that fails at once
        // would otherwise restart itself from within its own start() without
        // end.
        if (movie->loopCount() != -1)
            connect(movie.get(), &QMovie::finished, this, &QLoadingButton::restartAfterFinish,
                    Qt::QueuedConnection);
    }
    stop();
}

void QLoadingButton::start()
{
    if (movie) {
        playing = true;
        movie->start();
    }
}

void QLoadingButton::stop()
{
    playing = false;
    if (movie) {
        movie->stop();
        setIcon(QIcon());
    }
}

void QLoadingButton::restartAfterFinish()
{
    // Only an animation that showed a frame and has more than one starts
    // over: one that cannot be decoded would fail again at once, and a still
    // image would restart without pause; both keep what they show.
    if (!playing || !movie || movie->state() != QMovie::NotRunning || !movie->isValid() ||
        movie->currentPixmap().isNull() || movie->frameCount() == 1)
        return;
    movie->start();
}

void QLoadingButton::onFrameChanged(int frameNumber)
{
    Q_UNUSED(frameNumber);
    setIcon(QIcon(movie->currentPixmap()));
}
