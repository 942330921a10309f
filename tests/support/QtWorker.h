// The one QCoreApplication of a test process, and a worker QThread with its
// own event loop for the Qt objects under test. Header-only, so only the test
// executables that use Qt link it.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
//
// The thread is a std::thread running a Qt event loop, and functions are
// handed over through a standard mutex and picked up by a 1 ms timer of the
// loop rather than posted as Qt events: Qt's own locks are invisible to
// thread checkers, which would otherwise report every hand-over and the end
// of the thread.
class CQtWorker
{
public:
    CQtWorker()
    {
        qtApplication();
        m_thread = std::thread([this] { body(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_qthread != nullptr; });
    }

    ~CQtWorker()
    {
        run([this] { m_loop->quit(); });
        m_thread.join();
    }

    CQtWorker(const CQtWorker&) = delete;
    CQtWorker& operator=(const CQtWorker&) = delete;

    QThread* thread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_qthread;
    }

    // Moves obj (with its children) to the worker thread.
    void adopt(QObject* obj) { obj->moveToThread(thread()); }

    template <class Fn>
    void run(Fn&& fn)
    {
        bool done = false;
        std::function<void()> job = [&fn] { fn(); };
        std::unique_lock<std::mutex> lock(m_mutex);
        m_jobs.push_back({&job, &done});
        m_changed.wait(lock, [&] { return done; });
    }

private:
    struct CJob
    {
        std::function<void()>* fn;
        bool* done;
    };

    void body()
    {
        QEventLoop loop;
        QTimer pump;
        pump.setTimerType(Qt::PreciseTimer);
        pump.setInterval(1);
        QObject::connect(&pump, &QTimer::timeout, [this] { runPending(); });
        pump.start();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_qthread = QThread::currentThread();
            m_loop = &loop;
        }
        m_changed.notify_all();
        loop.exec();
    }

    void runPending()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_jobs.empty()) {
            const CJob job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            (*job.fn)();
            lock.lock();
            *job.done = true;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;                   // guards everything below but the thread
    std::condition_variable m_changed;    // a job done, or the loop ready
    std::deque<CJob> m_jobs;
    QThread* m_qthread = nullptr;         // Qt's view of the worker thread
    QEventLoop* m_loop = nullptr;         // used on the worker only
    std::thread m_thread;
};

} // namespace OrxTest
