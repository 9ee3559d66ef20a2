#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Keeps a second copy of the program from running for the same user. The
// running instance holds a small shared-memory segment; its existence alone
// marks the instance. A system semaphore serialises the attach, create and
// detach steps between processes that start at the same time.
class RunGuard
{
public:
    explicit RunGuard(const QString &key);
    ~RunGuard();

    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    bool isAnotherRunning();
    bool tryToRun();
    void release();

    // SHA-1 of the UTF-8 bytes of key + salt, as 40 lowercase hex digits.
    static QString generateKeyHash(const QString &key, const QString &salt);

    QString memoryLockKey() const { return memLockKey; }
    QString sharedMemoryKey() const { return sharedmemKey; }

private:
    const QString key;
    const QString memLockKey;
    const QString sharedmemKey;

    QSharedMemory sharedMem;
    QSystemSemaphore memLock;
};
