#include "runguard.h"

#include <QCryptographicHash>

namespace {
constexpr qsizetype SegmentSize = sizeof(quint64);
}

QString RunGuard::generateKeyHash(const QString &key, const QString &salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

RunGuard::RunGuard(const QString &appKey)
    : key(appKey), memLockKey(generateKeyHash(appKey, QStringLiteral("_memLockKey"))),
      sharedmemKey(generateKeyHash(appKey, QStringLiteral("_sharedmemKey"))),
      sharedMem(sharedmemKey), memLock(memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment left behind by an instance that died has no attachment left;
    // attaching and detaching once here lets the system release it. A segment
    // held by a live instance keeps its attachment and is not affected.
    memLock.acquire();
    {
        QSharedMemory fix(sharedmemKey);
        fix.attach();
    }
    memLock.release();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (sharedMem.isAttached())
        return false;

    memLock.acquire();
    const bool isRunning = sharedMem.attach();
    if (isRunning)
        sharedMem.detach();
    memLock.release();

    return isRunning;
}

bool RunGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;

    memLock.acquire();
    const bool result = sharedMem.create(SegmentSize);
    memLock.release();
    if (!result) {
        release();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    memLock.acquire();
    if (sharedMem.isAttached())
        sharedMem.detach();
    memLock.release();
}
