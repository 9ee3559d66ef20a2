#pragma once

#include <QString>

// Keeps a second copy of the program from running for the same user. The
// running instance holds an exclusive lock on a small key file; the lock alone
// marks the instance, and the kernel drops it when the process ends, however
// it ends. A second key file is locked around each probe and take, so that
// processes starting at the same time see each other's steps in order.
//
// The key files live where only this user's processes look: in
// XDG_RUNTIME_DIR, or, when that is unset, in a private directory of this user
// under the temporary directory. Another user's instance, running or crashed,
// therefore never counts.
class RunGuard
{
public:
    explicit RunGuard(const QString &key);
    ~RunGuard();

    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    // False also when it cannot be told; errorString() then says why.
    bool isAnotherRunning();
    // True when this guard now holds the slot. False when another instance
    // holds it, or when it cannot be told (errorString() is then not empty).
    bool tryToRun();
    void release();

    // Why the last probe could not tell whether another instance runs; empty
    // when it could.
    QString errorString() const { return error; }

    // SHA-1 of the UTF-8 bytes of key + salt, as 40 lowercase hex digits.
    static QString generateKeyHash(const QString &key, const QString &salt);

    // The directory of this user's key files: XDG_RUNTIME_DIR when it is set,
    // otherwise "lumenforge-<uid>" under TMPDIR (or /tmp), created with
    // mode 0700. Either must be a directory owned by this user that no one
    // else may write to (the fallback one: nobody else may enter). Empty, with
    // the reason in *reason, when there is no such directory.
    static QString keyDirectory(QString *reason);

    QString memoryLockKey() const { return memLockKey; }
    QString sharedMemoryKey() const { return sharedmemKey; }

    // The key file of a derived key name in the key directory.
    static QString keyFilePath(const QString &directory, const QString &name);

private:
    // Opens the serialising lock and waits for it; -1 on failure (error set).
    int acquireMemLock(const QString &directory);
    // Tries to lock the instance key file; the descriptor on success, -1 when
    // another holder exists (*held) or on failure (error set).
    int lockInstanceFile(const QString &directory, bool *held);

    const QString key;
    const QString memLockKey;
    const QString sharedmemKey;

    // The open, locked instance key file while this guard holds the slot.
    int instanceFd = -1;
    QString error;
};
