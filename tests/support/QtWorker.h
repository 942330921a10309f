// The one QCoreApplication of a test process, and a worker QThread with its
// own event loop for the Qt objects under test. Header-only, so only the test
// executables that use Qt link it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace OrxTest {

// Created on first use on the calling thread (the test main thread) and kept
// for the life of the process.
inline QCoreApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "orlix_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance()
                                                : new QCoreApplication(argc, argv);
    return *application;
}

// A running event-loop thread. Objects are moved to thread() before they are
// used; run() executes a function on the thread and waits for it.
class CQtWorker
{
public:
    CQtWorker()
    {
        qtApplication();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    ~CQtWorker()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    CQtWorker(const CQtWorker&) = delete;
    CQtWorker& operator=(const CQtWorker&) = delete;

    QThread* thread() { return &m_thread; }

    // The hand-over goes through a standard mutex rather than Qt's blocking
    // connection, so thread checkers see that what the test thread wrote
    // before is visible in fn, and what fn wrote is visible after run().
    template <class Fn>
    void run(Fn&& fn)
    {
        std::mutex mutex;
        std::condition_variable doneCondition;
        bool done = false;
        std::unique_lock<std::mutex> lock(mutex);
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                { std::lock_guard<std::mutex> start(mutex); }
                fn();
                std::lock_guard<std::mutex> finish(mutex);
                done = true;
                doneCondition.notify_one();
            },
            Qt::QueuedConnection);
        doneCondition.wait(lock, [&] { return done; });
    }

    // Moves obj (with its children) to the worker thread.
    void adopt(QObject* obj) { obj->moveToThread(&m_thread); }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
};

} // namespace OrxTest
