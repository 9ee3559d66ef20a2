#include "qloadingbutton.h"

#include "hidpi.h"

#include <QIcon>
#include <QMovie>

QLoadingButton::~QLoadingButton() = default;

void QLoadingButton::setAnimation(const QString &path)
{
    if (animationPath.isEmpty())
        animationPath = path;
    stop();
}

QMovie *QLoadingButton::animation() const
{
    if (!movie && !animationPath.isEmpty()) {
        // The frames of a file named @Nx come with ratio N, so the icon keeps
        // its size and gets the screen's pixels.
        movie = std::make_unique<QMovie>(HiDpi::imageFile(animationPath));
        auto *self = const_cast<QLoadingButton *>(this);
        connect(movie.get(), &QMovie::frameChanged, self, &QLoadingButton::onFrameChanged);
        // An animation that plays a limited number of times starts over when
        // it ends. Queued, from the event loop: a movie that fails at once
        // would otherwise restart itself from within its own start() without
        // end.
        if (movie->loopCount() != -1)
            connect(movie.get(), &QMovie::finished, self, &QLoadingButton::restartAfterFinish,
                    Qt::QueuedConnection);
    }
    return movie.get();
}

void QLoadingButton::start()
{
    if (QMovie *playable = animation()) {
        playing = true;
        playable->start();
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
