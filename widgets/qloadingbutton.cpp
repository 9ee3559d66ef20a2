#include "qloadingbutton.h"

#include <QIcon>
#include <QMovie>

QLoadingButton::~QLoadingButton() = default;

void QLoadingButton::setAnimation(const QString &path)
{
    if (!movie) {
        movie = std::make_unique<QMovie>(path);
        connect(movie.get(), &QMovie::frameChanged, this, &QLoadingButton::onFrameChanged);
        // An animation that plays a limited number of times starts over when
        // it ends.
        if (movie->loopCount() != -1)
            connect(movie.get(), &QMovie::finished, this, &QLoadingButton::start);
    }
    stop();
}

void QLoadingButton::start()
{
    if (movie)
        movie->start();
}

void QLoadingButton::stop()
{
    if (movie) {
        movie->stop();
        setIcon(QIcon());
    }
}

void QLoadingButton::onFrameChanged(int frameNumber)
{
    Q_UNUSED(frameNumber);
    setIcon(QIcon(movie->currentPixmap()));
}
